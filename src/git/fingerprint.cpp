/*
 * Streams two git diffs and then a serialised status into one SHA-256 context, so memory use does
 * not grow with the size of the diff. The order of the updates is part of the result, and status
 * entries are hashed in the order the status lists them. A failed diff returns early through TRY,
 * while a status or root that cannot be read only leaves its part out. A hash context that could
 * not be set up is reported at the very end, when the digest is asked for.
 */
#include "git/fingerprint.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "base/rooted.h"
#include "git/status.h"

namespace larkspire::git {
namespace {

// A null ctx_ marks a digest that could not be set up: update then does nothing and hex returns
// the error. hex finalises the context, so it is called once, after the last update.
class sha256 {
 public:
  sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) ctx_.reset();
  }
  void update(std::string_view data) {
    if (ctx_ && !data.empty()) EVP_DigestUpdate(ctx_.get(), data.data(), data.size());
  }
  base::Result<std::string> hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    if (!ctx_ || EVP_DigestFinal_ex(ctx_.get(), digest.data(), &len) != 1) {
      return base::Fail(base::New("sha-256 digest unavailable"));
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
      // High half first: byte 0x3a gives 3, then 10, and so "3a".
      out += kHex[digest[i] >> 4];
      out += kHex[digest[i] & 0xf];
    }
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

// Appends c as UTF-8. Zero adds nothing, so an unset letter leaves an empty field. For U+00E9 the
// first byte is 0xC0 | 3 = 0xC3 and the last is 0x80 | 0x29 = 0xA9.
void appendLetter(std::string& out, char32_t c) {
  if (c < 0x80) {
    if (c != 0) out += static_cast<char>(c);
    return;
  }
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// Feeds the standard output of git args into the digest as it arrives.
base::Err digestOutput(const base::Context& ctx, const Runner& runner,
                       std::vector<std::string> args, bool staged, sha256& digest) {
  if (staged) args.emplace_back("--cached");
  return runner.StreamChunks(
      ctx,
      [&](std::string_view chunk) {
        digest.update(chunk);
        return true;
      },
      [] {}, args);
}

}  // namespace

base::Result<std::string> DiffFingerprint(const base::Context& ctx, const Runner& runner,
                                          const std::string& root, bool staged) {
  sha256 digest;
  TRY(digestOutput(ctx, runner, {"diff", "--raw", "-z", "--no-ext-diff", "--no-color"}, staged,
                   digest));
  // The length is given because a view made from "\0" alone would be empty and separate nothing.
  digest.update(std::string_view("\0", 1));
  TRY(digestOutput(ctx, runner, {"diff", "--no-ext-diff", "--no-color"}, staged, digest));

  auto status = ReadStatus(runner, ctx);
  if (status) {
    using namespace std::string_view_literals;
    std::string part;
    // The sv suffix keeps the NULs inside the literal; as a plain C string it would end at the
    // first one and add nothing.
    part += "\0branch\0"sv;
    part += status->Branch;
    part += "\0head\0"sv;
    part += status->HeadOID;
    part += '\0';
    part += status->Detached ? "true" : "false";
    digest.update(part);

    // Links are never followed: a changed link counts by its own size and
    // time, and a link on the way to an entry leaves the entry unexamined.
    std::optional<base::Root> top;
    if (auto opened = base::Root::Open(root, {.Links = base::RootLinks::Never})) {
      top.emplace(std::move(*opened));
    }
    for (const FileStatus& f : status->Files) {
      part.clear();
      part += '\0';
      part += f.Path;
      part += '\0';
      appendLetter(part, f.Index);
      part += '\0';
      appendLetter(part, f.Worktree);
      if (top) {
        // A failed lstat, as for a deleted file, leaves out size and time but keeps the path and
        // letters.
        if (auto st = top->Lstat(f.Path)) {
          part += '\0';
          part += std::to_string(static_cast<int64_t>(st->st_size));
          part += '\0';
          part += std::to_string(static_cast<int64_t>(st->st_mtim.tv_sec) * 1'000'000'000 +
                                 st->st_mtim.tv_nsec);
        }
      }
      digest.update(part);
    }
  }
  return digest.hex();
}

}  // namespace larkspire::git
