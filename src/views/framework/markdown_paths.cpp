// The path rules of the previews.

#include "views/framework/markdown_paths.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "base/strings.h"
#include "views/framework/framework_part.h"

namespace larkspire::views {
namespace {

// The extension of the last path segment in lower case, dot included; empty
// when the segment has no dot.
std::string extensionOf(std::string_view path) {
  // The folders are cut off first, so a dot in a folder name does not count: "v1.2/README" has no
  // extension.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : base::ToLower(name.substr(dot));
}

}  // namespace

bool isImagePath(std::string_view path) {
  static const char* const kImage[] = {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".svg", ".webp"};
  // The entries of kImage carry the dot and are in lower case to match this form: "a.PNG" gives
  // ".png".
  const std::string ext = extensionOf(path);
  return std::find(std::begin(kImage), std::end(kImage), ext) != std::end(kImage);
}

bool isMarkdownPath(std::string_view path) {
  const std::string ext = extensionOf(path);
  return ext == ".md" || ext == ".markdown";
}

std::optional<std::string> markdownImagePath(std::string_view markdownPath, std::string_view ref) {
  ref = base::TrimSpace(ref);
  // The empty test comes first because front() needs at least one character. The colon test also
  // turns away drive paths such as "C:/a.png".
  if (ref.empty() || ref.find(':') != std::string_view::npos || ref.front() == '/' ||
      ref.front() == '\\') {
    return std::nullopt;
  }
  const size_t slash = markdownPath.rfind('/');
  std::string joined;
  if (slash != std::string_view::npos) joined.append(markdownPath.substr(0, slash)).append("/");
  joined.append(ref);

  // The parts are views into joined, which must not change until out is built.
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  for (;;) {
    const size_t at = rest.find('/');
    const std::string_view part = rest.substr(0, at);
    // A ".." that has no folder left to remove is kept, and such entries can stand only at the
    // front, so one look at the first part tells whether the path leaves the repository. From
    // docs/guide.md, "../img/a.png" gives "img/a.png", while "../../a.png" leaves "..", "a.png"
    // and is refused.
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // Has to come before the step below: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 1);
  }
  if (parts.empty()) return std::nullopt;  // the repository's top folder itself
  if (parts.front() == "..") return std::nullopt;
  std::string out;
  for (auto part : parts) {
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

bool markdownLinkAllowed(std::string_view url) {
  for (char c : url) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and be refused
    // as control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = base::ToLower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return false;
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  const size_t end = rest.find_first_of("/?#");
  return !rest.substr(0, end).empty();
}

void openMarkdownLink(FrameworkPart& fw, std::string_view url) {
  if (!fw.host() || !markdownLinkAllowed(url)) return;
  if (base::Err err = fw.host()->OpenURL(url)) fw.reportError(err);
}

}  // namespace larkspire::views
