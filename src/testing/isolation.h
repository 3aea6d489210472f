#pragma once

#include <string>

namespace larkspire::testing {

// Points HOME, the XDG folders, TMPDIR and Git's identity at a private temporary
// folder for the whole test process, so no test reads or writes the user's
// configuration. Called once by the test main; removes the folder at exit.
void IsolateProcess();

// The private folder made by IsolateProcess.
const std::string& IsolationRoot();

// The git executable found on PATH.
const std::string& GitPath();

}  // namespace larkspire::testing
