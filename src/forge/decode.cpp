#include <sstream>

#include "base/strings.h"
#include "forge/internal.h"

namespace larkspire::forge::internal {

base::Err decodeError(std::string_view path, base::Err cause) {
  return base::Wrapf(std::move(cause), "forge: decode {}", path);
}

base::Result<Json> decodeBody(std::string_view path, std::string_view body) {
  if (base::TrimSpace(body).empty()) return base::Fail(decodeError(path, ErrEndOfInput));
  // The first value of the text; anything after it is not looked at.
  std::istringstream in{std::string(body)};
  Json doc;
  try {
    in >> doc;
  } catch (const nlohmann::json::parse_error& e) {
    // Running out of text inside the value is an unexpected end; anything
    // else is a malformed reply.
    const std::string what = e.what();
    if (what.find("unexpected end of input") != std::string::npos || e.byte >= body.size()) {
      return base::Fail(decodeError(path, ErrUnexpectedEnd));
    }
    return base::Fail(decodeError(path, base::Errorf("invalid JSON at byte {}", e.byte)));
  } catch (const std::exception&) {
    return base::Fail(decodeError(path, base::New("invalid JSON")));
  }
  return doc;
}

}  // namespace larkspire::forge::internal

namespace larkspire::forge::internal {

base::Err requestNoReply(const Client& c, const base::Context& ctx, std::string_view method,
                         const std::string& path, const std::optional<Json>& body) {
  std::string text;
  if (body) text = base::json::Dump(*body);
  return c.request(ctx, method, path, body ? &text : nullptr, nullptr);
}

}  // namespace larkspire::forge::internal
