// larkspire-synth-repo: writes a synthetic repository for benchmarks and
// manual experiments.

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "synth_repo.h"

namespace {

using larkspire::bench::SynthOptions;

constexpr std::string_view kUsage =
    "usage: larkspire-synth-repo --commits N --files M --changed K --seed S "
    "[--merge-every E] DIR";

// Returns exit status 2 for a wrong command line; main uses 1 for failures while finding git or
// generating.
int UsageError(std::string_view problem) {
  fmt::print(stderr, "larkspire-synth-repo: {}\n{}\n", problem, kUsage);
  return 2;
}

// Accepts text only if all of it is one number that fits T. Empty text, "12x", "+5" and values out
// of range give nullopt; "-5" parses for int but not for an unsigned type.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  SynthOptions opts;
  // Record which required options were given, since the defaults in SynthOptions would hide a
  // missing one.
  bool commits = false, files = false, changed = false, seed = false;

  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      fmt::print("{}\n", kUsage);
      return 0;
    }
    if (!arg.starts_with("--")) {
      if (!opts.Dir.empty()) return UsageError("more than one folder given");
      opts.Dir = arg;
      continue;
    }
    // Both "--name value" and "--name=value".
    std::string_view name = arg, value;
    if (size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc) {
      // Takes the next argument whatever it looks like and steps past it. In "--commits --files 5"
      // the value is "--files", which then fails as a number.
      value = argv[++i];
    } else {
      return UsageError(fmt::format("{} needs a value", name));
    }

    // Leaves the field untouched on bad input. A null seen marks an option that may be omitted, as
    // --merge-every may, keeping its default of 10.
    auto setInt = [&](int& field, bool* seen) {
      auto number = ParseNumber<int>(value);
      if (!number || *number < 0) return false;
      field = *number;
      if (seen) *seen = true;
      return true;
    };
    bool ok;
    if (name == "--commits") {
      ok = setInt(opts.Commits, &commits);
    } else if (name == "--files") {
      ok = setInt(opts.Files, &files);
    } else if (name == "--changed") {
      ok = setInt(opts.Changed, &changed);
    } else if (name == "--merge-every") {
      ok = setInt(opts.MergeEvery, nullptr);
    } else if (name == "--seed") {
      // Parsed apart from the others because a seed may use the full 64-bit range.
      auto number = ParseNumber<uint64_t>(value);
      ok = number.has_value();
      if (ok) opts.Seed = *number;
      seed = ok;
    } else {
      return UsageError(fmt::format("unknown option {}", name));
    }
    if (!ok) return UsageError(fmt::format("{}: not a non-negative number: {}", name, value));
  }

  if (!commits || !files || !changed || !seed) {
    return UsageError("--commits, --files, --changed and --seed are required");
  }
  if (opts.Dir.empty()) return UsageError("no target folder given");

  // GenerateRepo checks the options again; checking here first reports bad counts as a usage
  // error, before git is looked up or the disk touched.
  if (auto err = larkspire::bench::ValidateOptions(opts)) return UsageError(err.what());
  auto git = larkspire::bench::FindOnPath("git");
  if (!git) {
    fmt::print(stderr, "larkspire-synth-repo: {}\n", git.error().what());
    return 1;
  }
  opts.Git = *git;

  auto ctx = larkspire::base::Context::Background();
  if (auto err = larkspire::bench::GenerateRepo(ctx, opts)) {
    fmt::print(stderr, "larkspire-synth-repo: {}\n", err.what());
    return 1;
  }
  return 0;
}
