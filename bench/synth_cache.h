#pragma once

// Big synthetic repositories kept between benchmark runs: generated once
// under a cache folder and marked complete, so later runs start at once.

#include <string>
#include <string_view>

#include "base/error.h"
#include "synth_repo.h"

namespace larkspire::bench {

// $LARKSPIRE_BENCH_CACHE, else $XDG_CACHE_HOME/larkspire-bench, else
// ~/.cache/larkspire-bench.
std::string CacheDir();

// The repository opts describes (opts.Dir, normally under CacheDir()),
// generated first when it is missing or incomplete. The generator runs in a
// child process, so its in-memory import stream does not count towards the
// benchmark's peak memory; program names the caller in progress lines.
base::Err CachedRepo(const SynthOptions& opts, std::string_view program);

}  // namespace larkspire::bench
