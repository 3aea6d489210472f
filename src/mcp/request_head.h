#pragma once

// The request line and header fields of one HTTP/1.1 request, as the
// automation server's own layer reads them before the HTTP library does:
// whether the block is well formed, and what it says about the body.

#include <cstddef>
#include <optional>
#include <string_view>

namespace larkspire::mcp {

struct RequestHead {
  // False for a block that parsers could read differently: a field name that
  // is empty or holds white space or other characters outside a token, a
  // line folded onto the one before (beginning with a blank or a tab), or a
  // control character (NUL, a lone CR or LF) in the request line or a value.
  bool WellFormed = false;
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
