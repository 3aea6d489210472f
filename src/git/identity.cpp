/*
 * Builds git command lines around text from the caller and refuses unfit text before the runner is
 * called. Configuration writes check the key and the value, while the three commands that take a
 * commit share one hash check. Each command places --end-of-options before that text, so git reads
 * it as an operand. Parsing the signature output is separate from running git and works on any
 * text.
 */
#include "git/identity.h"

#include <vector>

#include "base/strings.h"
#include "git/args.h"

namespace larkspire::git {
namespace {

bool hasLineBreakOrNul(std::string_view s) {
  // The length 3 keeps the NUL in the search set; without it the set would end before the NUL.
  return s.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos;
}

// A hash from rev-parse is plain hexadecimal; anything else never reaches git.
base::Err refuseNonHash(std::string_view hash) {
  // Empty text needs its own test, since a search in it finds no wrong character. Length is not
  // checked: "abc" passes, "HEAD" fails at the H.
  if (hash.empty() || hash.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
    return base::New("invalid commit hash " + base::Quote(hash));
  }
  return nullptr;
}

}  // namespace

base::Err SetConfig(const Runner& runner, const base::Context& ctx, ConfigScope scope,
                    std::string_view key, std::string_view value) {
  TRY(RefuseOptionLike("configuration key", key));
  TRY(RefuseOptionLike("configuration value", value));
  if (hasLineBreakOrNul(key) || hasLineBreakOrNul(value)) {
    return base::New("configuration key or value holds a line break");
  }
  std::vector<std::string> args{"config"};
  if (scope == ConfigScope::Local) args.emplace_back("--local");
  if (scope == ConfigScope::Global) args.emplace_back("--global");
  args.insert(args.end(), {"--end-of-options", std::string(key), std::string(value)});
  return runner.RunOK(ctx, args);
}

base::Result<std::string> CommitObject(const Runner& runner, const base::Context& ctx,
                                       std::string_view hash) {
  TRY(refuseNonHash(hash));
  return runner.Output(ctx, {"cat-file", "commit", "--end-of-options", std::string(hash)});
}

base::Result<SignatureFields> ReadSignatureFields(const Runner& runner, const base::Context& ctx,
                                                  std::string_view hash) {
  TRY(refuseNonHash(hash));
  // The closing "--" ends the revisions, so git does not consider the hash as a file name.
  auto out = TRY(runner.Output(ctx, {"log", "-1", "--format=%G?%n%GS%n%GK%n%GF", "--end-of-options",
                                     std::string(hash), "--"}));
  return ParseSignatureFields(out);
}

SignatureFields ParseSignatureFields(std::string_view out) {
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.remove_suffix(1);
  std::string_view parts[4];
  size_t n = 0;
  while (n < 4) {
    // The fourth part takes all that is left: "U\ns\nk\nf\nextra" ends with "f\nextra". With fewer
    // lines the loop stops early and the remaining parts stay empty.
    size_t lf = n < 3 ? out.find('\n') : std::string_view::npos;
    parts[n++] = out.substr(0, lf);
    if (lf == std::string_view::npos) break;
    out.remove_prefix(lf + 1);
  }
  SignatureFields f;
  f.Status = base::TrimSpace(parts[0]);
  // assign(1, 'E'), not = "E": GCC 12 at -O3 warns falsely about overlap there.
  if (f.Status.empty()) f.Status.assign(1, 'E');
  f.Signer = base::TrimSpace(parts[1]);
  f.Key = base::TrimSpace(parts[2]);
  f.Fingerprint = base::TrimSpace(parts[3]);
  return f;
}

Result VerifyCommit(const Runner& runner, const base::Context& ctx, std::string_view hash) {
  if (auto err = refuseNonHash(hash)) {
    // Result carries its error in a field, so the refusal is wrapped in one and callers check Err
    // either way.
    Result refused;
    refused.Err = err;
    return refused;
  }
  return runner.Run(ctx, {"verify-commit", "--raw", "--end-of-options", std::string(hash)});
}

}  // namespace larkspire::git
