/*
 * Builds error texts and walks error chains through unwrap, comparing nodes by identity or by
 * type.
 */
#include "base/error.h"

#include <errno.h>

#include <cctype>
#include <cstring>
#include <ostream>

namespace larkspire::base {

std::string ErrnoText(int errnum) {
  char buf[256];
  // GNU strerror_r returns the message, not always in buf.
  std::string text = strerror_r(errnum, buf, sizeof buf);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string SystemFailure::what() const {
  std::string out = op_;
  if (!path_.empty()) out += " " + path_;
  out += ": " + ErrnoText(errnum_);
  return out;
}

bool Is(const Err& err, const Err& target) {
  // A null target stands for success, so it matches only a null err.
  if (!target) return !err;
  for (Err cur = err; cur; cur = cur->unwrap()) {
    if (cur == target) return true;
  }
  return false;
}

void PrintTo(const Err& err, std::ostream* os) {
  if (!err) {
    *os << "no error";
    return;
  }
  *os << "error \"" << err.what() << '"';
}

void detail::PrintResultTo(bool hasValue, const Err& err, std::ostream* os) {
  if (hasValue) {
    *os << "a value";
    return;
  }
  PrintTo(err, os);
}

bool IsNotExist(const Err& err) {
  auto sys = As<SystemFailure>(err);
  // False for success too, as there is no node to find in a null chain.
  return sys && sys->errnum() == ENOENT;
}

}  // namespace larkspire::base
