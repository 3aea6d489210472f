#pragma once

namespace re2 {
class RE2;
}

namespace larkspire::git {

// In the output of an automated bisect run: the exit code of the test command
// that stopped it (group 1).
const re2::RE2& BisectExitCodePattern();

// One pair line of range-diff output: old position or "-", old hash, relation
// sign (= ! < >), new position or "-", new hash, optional subject.
const re2::RE2& RangeDiffPairPattern();

}  // namespace larkspire::git
