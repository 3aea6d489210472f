#pragma once

// What the pictures of the whole window share: an app over the real Git
// service with a repository open, the host's queued work run out, and the
// window shown, settled and saved as folder/name-theme-language.png.

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPixmap;

namespace larkspire::service {
struct Services;
}  // namespace larkspire::service

namespace larkspire::views {

struct App;
class FakeHost;
class WindowView;

// Runs the host's queued work until none is left.
void drain(FakeHost& host);

// Services holding only the real Git service.
service::Services gitServices();

// An app over services drawn in theme without motion, on the workbench with
// the recent list loaded; root, when not empty, is opened and the host
// drained.
std::unique_ptr<App> newRepoApp(FakeHost& host, const char* theme, const std::string& root,
                                const service::Services& services);
// The same over gitServices().
std::unique_ptr<App> newRepoApp(FakeHost& host, const char* theme, const std::string& root);

// The file a picture is saved in: folder/name-theme-language.png.
QString shotFile(const QString& folder, const char* name, const char* theme, const char* language);
// Saves picture in file and prints its path; false, said on stderr, when it
// could not be written.
bool savePicture(const QPixmap& picture, const QString& file);

// Three rounds of syncing the window, running the host's work and Qt's
// events, so that what the first frames asked for is drawn.
void settle(WindowView& view, FakeHost& host);
// Shows the window over app at size offscreen, settles it and saves its
// picture in shotFile(folder, name, theme, language); false when it could
// not be written.
bool saveWindowShot(App& app, FakeHost& host, QSize size, const QString& folder, const char* name,
                    const char* theme, const char* language);
// A picture of the window over an app without services that shows the
// repository "larkspire" (/home/me/src/larkspire) on main, after arrange
// has set the scene.
struct FixtureShot {
  const char* name;
  std::function<void(App&)> arrange;
};
// Draws each shot at size and saves it in shotFile(folder, name, theme,
// language); returns the number of pictures that failed.
int renderFixtureShots(const std::vector<FixtureShot>& shots, QSize size, const QString& folder,
                       const char* theme, const char* language);

// The window's commit bar alone at twice the density, saved in
// folder/name-bar@2x-theme-language.png; true as well when the window shows
// no commit bar, false when the picture could not be written.
bool saveCommitBarShot(WindowView& view, const QString& folder, const char* name, const char* theme,
                       const char* language);

}  // namespace larkspire::views
