#pragma once

// The path rules of the previews: which files show as a picture or as
// rendered Markdown, and where a Markdown document's image reference points.
// Both the diff viewer and the Files tab preview by them.

#include <optional>
#include <string>
#include <string_view>

namespace larkspire::views {

struct FrameworkPart;

// Whether a path names an image: the extension of its last segment, in
// lower case, is .png, .jpg, .jpeg, .gif, .bmp, .svg or .webp.
bool isImagePath(std::string_view path);
// Whether a path names a Markdown file (.md, .markdown).
bool isMarkdownPath(std::string_view path);
// The repository path of an image reference of the Markdown file at
// markdownPath: trimmed, joined to the file's folder and cleaned. Nothing for
// an empty reference, one with a scheme (any ":"), an absolute one, or one
// that leaves the repository.
std::optional<std::string> markdownImagePath(std::string_view markdownPath, std::string_view ref);
// Whether a link of a preview may open: an http or https URL with a host.
bool markdownLinkAllowed(std::string_view url);
// Opens a link of a preview through the window's host when it may; a
// failure goes to the banner.
void openMarkdownLink(FrameworkPart& fw, std::string_view url);

}  // namespace larkspire::views
