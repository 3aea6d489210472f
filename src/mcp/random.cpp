/*
 * Fills a buffer from the kernel's random generator, asking again until it is full, and writes
 * each byte as two hexadecimal digits.
 */
#include "mcp/random.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace larkspire::mcp {

base::Result<std::string> RandomHex(size_t n) {
  std::vector<unsigned char> bytes(n);
  size_t filled = 0;
  while (filled < n) {
    const ssize_t got = ::getrandom(bytes.data() + filled, n - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return base::Fail(base::SystemError(errno, "getrandom"));
    }
    // getrandom may give fewer bytes than asked for, so the next call continues after them.
    filled += static_cast<size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace larkspire::mcp
