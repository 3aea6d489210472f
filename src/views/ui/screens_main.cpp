// Renders the main screens offscreen to PNG files, light and dark, in every
// language of the catalogue, so the look can be judged without a desktop:
//   larkspire-screens <folder>   writes <page>-<light|dark>-<language>.png

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <cstdio>
#include <string>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/fake_host.h"
#include "views/ui/window_view.h"

namespace {

std::string shownLocale = "en";
std::string currentLocale() { return shownLocale; }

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
        if (!view.grab().save(file)) {
          std::fprintf(stderr, "could not write %s\n", file.toLocal8Bit().constData());
          ++failures;
        } else {
          std::printf("%s\n", file.toLocal8Bit().constData());
        }
      }
    }
  }
  locales::SetLocaleProvider(nullptr);
  return failures == 0 ? 0 : 1;
}
