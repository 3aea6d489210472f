/*
 * Reads a request head in one pass, cutting off one CR LF line at a time: first the request line,
 * then fields until the empty line. WellFormed starts false and is set only at the end, so an
 * early return refuses the block, though Target and Fields may already hold what was read.
 */
#include "mcp/request_head.h"

#include <cstring>

#include "base/strings.h"

namespace larkspire::mcp {
namespace {

bool tokenChar(char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // strchr also finds the terminating NUL, so NUL has to be ruled out first.
  return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// A control character other than the tab, or DEL.
bool control(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u < 0x20 && c != '\t') || u == 0x7f;
}

bool hasControl(std::string_view s) {
  for (char c : s) {
    if (control(c)) return true;
  }
  return false;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<size_t> digits(std::string_view s) {
  // Eighteen digits stay below 10^18, so n cannot overflow a 64-bit size_t.
  if (s.empty() || s.size() > 18) return std::nullopt;
  size_t n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n;
}

}  // namespace

RequestHead ReadRequestHead(std::string_view block) {
  RequestHead out;
  bool first = true, lengthSeen = false;
  while (true) {
    const size_t eol = block.find("\r\n");
    if (eol == std::string_view::npos) return out;  // no empty line
    const std::string_view line = block.substr(0, eol);
    block.remove_prefix(eol + 2);
    if (first) {
      first = false;
      if (line.empty() || hasControl(line)) return out;
      // METHOD SP target SP version
      const size_t from = line.find(' '), to = line.rfind(' ');
      // In "GET / HTTP/1.1" the blanks are at 3 and 5, which leaves "/". With a single blank both
      // searches find the same place and the line is refused.
      if (from == std::string_view::npos || to <= from) return out;
      out.Target = std::string(line.substr(from + 1, to - from - 1));
      continue;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return out;  // folded
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string_view::npos) return out;
    const std::string_view name = line.substr(0, colon);
    for (char c : name) {
      // This also refuses a blank before the colon, as in "Host : x".
      if (!tokenChar(c)) return out;
    }
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (hasControl(value)) return out;
    out.Fields.emplace_back(std::string(name), std::string(value));
    const std::string lower = base::ToLower(name);
    if (lower == "content-length") {
      // A second Content-Length voids the first even when both are equal, and a third cannot
      // restore it. This alone does not clear WellFormed, so callers must check LengthInvalid too.
      out.Length = lengthSeen ? std::nullopt : digits(value);
      out.LengthInvalid = !out.Length;
      lengthSeen = true;
    } else if (lower == "transfer-encoding") {
      out.Chunked = true;
    } else if (lower == "expect") {
      out.Expects = true;
    }
  }
  // Which of the two frames the body is read differently by different
  // parsers: such a request is never served.
  out.WellFormed = !(out.Chunked && (out.Length || out.LengthInvalid));
  return out;
}

}  // namespace larkspire::mcp
