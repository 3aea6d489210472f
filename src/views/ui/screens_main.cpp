// Renders the main screens offscreen to PNG files, light and dark, in every
// language of the catalogue, so the look can be judged without a desktop:
//   larkspire-screens <folder>   writes <page>-<light|dark>-<language>.png
// and the design kit's gallery as gallery-<light|dark>-<language>.png, also
// at twice the pixel density as gallery@2x-….png to judge icons and text.

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <string>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/fake_host.h"
#include "views/ui/kit/gallery.h"
#include "views/ui/window_view.h"

namespace {

std::string shownLocale = "en";
std::string currentLocale() { return shownLocale; }

bool save(const QPixmap& pixmap, const QString& file) {
  if (!pixmap.save(file)) {
    std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
    return false;
  }
  std::printf("%s\n", file.toLocal8Bit().constData());
  return true;
}

// The gallery at 1x and 2x: the widgets paint themselves into a pixmap of
// the given density, so icons are drawn at that density too.
int renderGallery(const QString& folder, const char* theme, const char* language) {
  larkspire::views::kit::Gallery gallery(std::string_view(theme) == "dark");
  gallery.setAttribute(Qt::WA_DontShowOnScreen);
  gallery.show();
  const QSize hint = gallery.sizeHint();
  gallery.resize(std::max(1300, hint.width()), std::max(900, hint.height()));
  QApplication::processEvents();
  int failures = 0;
  for (const qreal dpr : {1.0, 2.0}) {
    QPixmap pixmap(gallery.size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    gallery.render(&pixmap);
    const QString file = QStringLiteral("%1/gallery%2-%3-%4.png")
                             .arg(folder, dpr > 1 ? QStringLiteral("@2x") : QString(), theme,
                                  language);
    if (!save(pixmap, file)) ++failures;
  }
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace larkspire;
  QApplication qapp(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
  QDir().mkpath(folder);
  locales::Init();
  locales::SetLocaleProvider(&currentLocale);

  struct Screen {
    const char* name;
    const char* route;
    bool failing = false;  // with an error line and a toast
  };
  const Screen screens[] = {
      {"workbench", "/workbench"}, {"not-found", "/notes"}, {"error", "/workbench", true}};
  int failures = 0;
  for (const char* language : {"en", "zh-Hans"}) {
    shownLocale = language;
    for (const char* theme : {"light", "dark"}) {
      for (const auto& screen : screens) {
        views::FakeHost host;
        auto app = views::New(&host, "dev", false, true, {});
        app->settings.Theme = theme;
        app->Navigate(screen.route);
        if (screen.failing) {
          app->ShowError(locales::ErrorsNotFound());
          app->toastMsg = locales::WorkbenchSyncCanceled();
          app->toastActionLabel = locales::WorkbenchOpenRepo();
          app->toastAction = [] {};
        }
        views::WindowView view(*app);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(1300, 900);
        view.show();
        view.sync();
        QApplication::processEvents();
        const QString file = QStringLiteral("%1/%2-%3-%4.png")
                                 .arg(folder, screen.name, theme, language);
        if (!save(view.grab(), file)) ++failures;
      }
      failures += renderGallery(folder, theme, language);
    }
  }
  locales::SetLocaleProvider(nullptr);
  return failures == 0 ? 0 : 1;
}
