/*
 * Turns larkspire: links and launch arguments into routes to show or folders to name, and carries
 * requests from outside into the running App. ParseDeepLink splits a link into a decoded host and
 * path, and DeepLinkRoute picks the route from them. A second launch is logged, brings the window
 * forward, sends its links through onOpenURL one by one and then names in a toast the folders that
 * were not opened.
 */
#include "app/deep_links.h"

#include "base/path.h"

namespace larkspire::app {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

base::Result<std::string> percentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Two characters must follow the percent sign: %4 at the end fails, while %41 gives 4 * 16 + 1
    // = 65, the letter A.
    if (i + 2 >= s.size()) {
      return base::Fail(base::Errorf("invalid URL escape {:?}", std::string(s.substr(i))));
    }
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) {
      return base::Fail(base::Errorf("invalid URL escape {:?}", std::string(s.substr(i, 3))));
    }
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

std::string_view trimSlashes(std::string_view s) {
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  while (!s.empty() && s.back() == '/') s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsDeepLinkArg(std::string_view arg) {
  return arg.size() >= kDeepLinkPrefix.size() && arg.starts_with(kDeepLinkPrefix);
}

std::vector<std::string> LaunchPaths(const std::vector<std::string>& args, std::string_view cwd) {
  std::vector<std::string> paths;
  bool optionsEnded = false;
  for (const std::string& arg : args) {
    // Links are dropped whether or not -- came before, so a link after it is not taken for a
    // folder either.
    if (arg.empty() || IsDeepLinkArg(arg)) continue;
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && arg.starts_with('-')) continue;
    paths.push_back(base::CleanPath(arg.starts_with('/') ? arg : base::JoinPath(cwd, arg)));
  }
  return paths;
}

base::Result<DeepLink> ParseDeepLink(std::string_view url) {
  // Read as unsigned, so that the bytes of UTF-8 text, 0x80 and up, do not turn negative and get
  // refused as 0x20 or below.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7f)
      return base::Fail(base::New("URL holds a space or control character"));
  }
  auto colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(0, colon) != "larkspire") {
    return base::Fail(base::New("not a larkspire: URL"));
  }
  std::string_view rest = url.substr(colon + 1);
  // Query and fragment carry nothing for a route.
  rest = rest.substr(0, rest.find_first_of("?#"));
  DeepLink link;
  std::string_view path = rest;
  if (rest.starts_with("//")) {
    std::string_view authority = rest.substr(2);
    auto slash = authority.find('/');
    path = slash == std::string_view::npos ? std::string_view() : authority.substr(slash);
    authority = authority.substr(0, slash);
    if (authority.find_first_of("@:[]") != std::string_view::npos) {
      return base::Fail(base::New("deep link host may not hold a user or port"));
    }
    auto host = percentDecode(authority);
    if (!host) return base::Fail(host.error());
    link.Host = std::move(*host);
  }
  auto decoded = percentDecode(path);
  if (!decoded) return base::Fail(decoded.error());
  // Outer slashes go after decoding while inner ones stay: /a/b/ becomes a/b, and DeepLinkRoute
  // puts a single leading slash back.
  link.Path = std::string(trimSlashes(*decoded));
  return link;
}

// The path counts just when the host is empty; with neither, the workbench is shown.
std::string DeepLinkRoute(const DeepLink& link) {
  if (link.Host == "home") return "/workbench";
  if (!link.Host.empty()) return "/" + link.Host;
  if (!link.Path.empty()) return "/" + link.Path;
  return "/workbench";
}

}  // namespace larkspire::app

// ---- the outside world reaching the running program -------------------------

#include "app/shell_app.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/window/window_seams.h"

namespace larkspire::app {

void App::onSecondInstance(const std::vector<std::string>& args, const std::string& cwd) {
  std::string list;
  for (const auto& a : args) {
    if (!list.empty()) list += ' ';
    list += a;
  }
  logger.Info("second instance", "args", list, "cwd", cwd);
  showWindow();
  for (const auto& arg : args) {
    if (IsDeepLinkArg(arg)) onOpenURL(arg);
  }
  // Folders are not opened by a second launch; the user is told which.
  const std::vector<std::string> folders = LaunchPaths(args, cwd);
  // A launch with links or options alone ends here, so no toast appears.
  if (folders.empty()) return;
  std::string named;
  for (const auto& f : folders) {
    if (!named.empty()) named += ", ";
    named += base::Quote(f);
  }
  if (auto* views = activeViews()) {
    views::frameworkOf(*views).ShowToast(locales::ToastSecondLaunchFolders(named));
  }
}

void App::onOpenURL(std::string_view text) {
  auto link = ParseDeepLink(text);
  // A refused link is logged and returns before showWindow, so by itself it does not bring a
  // window forward.
  if (!link) {
    logger.Warn("invalid deep link", "url", text, "err", link.error());
    return;
  }
  showWindow();
  auto* views = activeViews();
  if (!views) return;
  std::string route = DeepLinkRoute(*link);
  logger.Info("deep link", "url", text, "route", route);
  views::frameworkOf(*views).Navigate(route);
}

void App::onOpenFile(std::string_view path) {
  logger.Info("open file requested", "path", path);
  showWindow();
  if (auto* views = activeViews()) views::openFileIn(*views, path);
}

}  // namespace larkspire::app
