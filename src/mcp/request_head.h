#pragma once

// The request line and header fields of one HTTP/1.1 request, as the
// automation server's own layer reads them before the HTTP library does:
// whether the block is well formed, and what it says about the body.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace larkspire::mcp {

struct RequestHead {
  // False for a block that parsers could read differently: a field name that
  // is empty or holds white space or other characters outside a token, a
  // line folded onto the one before (beginning with a blank or a tab), or a
  // control character (NUL, a lone CR or LF) in the request line or a value,
  // or a body declared both by Content-Length and by Transfer-Encoding.
  bool WellFormed = false;
  // The request target as sent (the path, with its query when there is one).
  std::string Target;
  // Every header field in order, empty values included, with the blanks
  // around each value trimmed: what the handler screens, since the HTTP
  // library leaves out fields it reads differently (an empty value).
  std::vector<std::pair<std::string, std::string>> Fields;
  // The declared body length, when one Content-Length field holds digits.
  std::optional<size_t> Length;
  // Content-Length given more than once or not as digits.
  bool LengthInvalid = false;
  // A Transfer-Encoding field is present.
  bool Chunked = false;
  // An Expect field is present (the client may wait for "100 Continue").
  bool Expects = false;
};

// Reads block: the request line and fields, each ending in CR LF, up to and
// including the empty line.
RequestHead ReadRequestHead(std::string_view block);

}  // namespace larkspire::mcp
