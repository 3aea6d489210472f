/*
 * Builds coded errors and reads the code back from a chain of causes; Is rests on CodeOf, which
 * rests on AsError.
 */
#include "apperr/error.h"

namespace larkspire::apperr {

std::string Error::what() const {
  // Op is not checked for being empty: with Msg "msg" it then gives ": msg".
  std::string text = Op;
  if (!Msg.empty()) text += ": " + Msg;
  if (Err) text += ": " + Err.what();
  return text;
}

base::Err New(Code code, std::string op, std::string msg) {
  return std::make_shared<const Error>(std::move(code), std::move(op), std::move(msg), nullptr);
}

base::Err Wrap(Code code, std::string op, base::Err err) {
  if (!err) return nullptr;
  return std::make_shared<const Error>(std::move(code), std::move(op), std::string(),
                                       std::move(err));
}

std::shared_ptr<const Error> AsError(const base::Err& err) {
  return base::As<Error>(err);
}

Code CodeOf(const base::Err& err) {
  auto first = AsError(err);
  // An empty code on the first Error yields Internal without looking deeper.
  return first && !first->Code.empty() ? first->Code : codes::Internal;
}

bool Is(const base::Err& err, std::string_view code) {
  return CodeOf(err) == code;
}

}  // namespace larkspire::apperr
