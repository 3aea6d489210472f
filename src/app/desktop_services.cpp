/*
 * Carries a window's requests to the desktop through Qt, D-Bus and the file system. Text comes in
 * as UTF-8 and is turned into QString for Qt and back for the caller. The file pickers run a
 * dialog to its end, while the error dialog and the file manager call return early and report
 * through a callback. The login item is a text file: one function finds its path, another builds
 * its content, and the switch writes or removes it.
 */
#include "app/desktop_services.h"

#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "platform/open_folder.h"
#include "platform/paths.h"

namespace larkspire::app::desktop {

namespace {

// The length is passed along because a string_view need not end in a null byte.
QString q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string s8(const QString& s) {
  return s.toUtf8().toStdString();
}
// The cast is unchecked: parent must have been a QWidget* when it became a void*, or be null.
QWidget* widget(void* parent) {
  return static_cast<QWidget*>(parent);
}
// "/a/b.txt" gives "/a"; a bare name such as "b.txt" gives the empty string.
std::string dirOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// Extensions are given without the dot, since "*." is put before each one here.
std::string NameFilter(const std::vector<std::string>& extensions) {
  if (extensions.empty()) return {};
  std::string out = "Files (";
  for (size_t i = 0; i < extensions.size(); ++i) {
    if (i) out += ' ';
    out += "*." + extensions[i];
  }
  return out + ")";
}

// exec() runs its own event loop until the dialog closes, so other handlers may run before this
// returns.
base::Result<std::string> PickFile(void* parent, std::string_view title,
                                   const std::vector<std::string>& extensions) {
  QFileDialog dialog(widget(parent), q(title));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (!extensions.empty()) dialog.setNameFilter(q(NameFilter(extensions)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return s8(dialog.selectedFiles().first());
}

base::Result<std::string> PickFolder(void* parent, std::string_view title,
                                     std::string_view acceptLabel) {
  QFileDialog dialog(widget(parent), q(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, q(acceptLabel));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return s8(dialog.selectedFiles().first());
}

base::Result<std::string> SaveFile(void* parent, std::string_view title,
                                   std::string_view defaultName,
                                   const std::vector<std::string>& extensions) {
  // This yields a path and writes nothing; AnyFile lets the user name a file that does not exist
  // yet.
  QFileDialog dialog(widget(parent), q(title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.selectFile(q(defaultName));
  if (!extensions.empty()) dialog.setNameFilter(q(NameFilter(extensions)));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return s8(dialog.selectedFiles().first());
}

void ShowErrorDialog(std::string_view title, std::string_view message,
                     std::function<void()> closed) {
  auto* box = new QMessageBox(QMessageBox::Critical, q(title), q(message), QMessageBox::Ok);
  // Nobody keeps a pointer to the box: it lives on the heap and deletes itself once closed.
  box->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)](int) {
    if (closed) closed();
  });
  // open(), not exec(): the event loop keeps running, so a quit request
  // (a signal, the session ending) still gets through.
  box->open();
}

std::vector<std::string> ClipboardFiles() {
  std::vector<std::string> out;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasUrls()) return out;
  for (const QUrl& url : data->urls()) {
    // URLs of other kinds, such as a copied web link, are skipped, so the list can be empty
    // although the clipboard holds URLs.
    if (url.isLocalFile()) out.push_back(s8(url.toLocalFile()));
  }
  return out;
}

std::string ClipboardImage() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return {};
  // The first type present wins, so PNG is taken before JPEG when both are offered. The bytes are
  // returned still encoded, in the format the clipboard holds.
  for (const char* type : {"image/png", "image/jpeg", "image/gif", "image/bmp"}) {
    if (data->hasFormat(type)) return data->data(type).toStdString();
  }
  return {};
}

std::string ClipboardText() {
  return s8(QGuiApplication::clipboard()->text());
}

void Copy(std::string_view text) {
  QGuiApplication::clipboard()->setText(q(text));
}

void CopyFiles(const std::vector<std::string>& paths) {
  // An empty list leaves the clipboard as it was instead of clearing it.
  if (paths.empty()) return;
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(q(p)));
  data->setUrls(urls);
  // The clipboard takes ownership of data, so it must not be deleted here.
  QGuiApplication::clipboard()->setMimeData(data);
}

void Reveal(std::string_view path, std::function<void(base::Err)> failed) {
  if (path.empty()) return;
  // The reply arrives after this function has returned, when the caller's view may be gone; the
  // fallback therefore holds its own copy.
  std::string item(path);
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                     "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(q(item)).toString()} << QString();
  // Both failure paths below share this, and failed has been moved into it. It is called only when
  // opening the folder fails too.
  auto fallback = [item, failed = std::move(failed)] {
    std::string folder = dirOf(item);
    if (auto err = platform::OpenFolder(folder); err && failed) failed(std::move(err));
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Without a session bus the fallback runs at once, so failed can be called before Reveal
  // returns.
  if (!bus.isConnected()) {
    fallback();
    return;
  }
  // Asynchronous: a file manager that is slow to start must not freeze the
  // window.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [fallback](QDBusPendingCallWatcher* w) {
                     // A file manager that is absent, refuses the call or stays silent for 5000 ms
                     // ends up here as an error.
                     if (w->isError()) fallback();
                     // The watcher is still emitting its signal, so its deletion waits for the
                     // event loop.
                     w->deleteLater();
                   });
}

base::Err OpenPath(std::string_view path) {
  if (path.empty()) return base::New("path is empty");
  // fromLocalFile takes the text as a file name, so a "#" or "?" in it does not start a fragment
  // or query.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(q(path)))) {
    return base::Errorf("cannot open {}", path);
  }
  return nullptr;
}

base::Err OpenURL(std::string_view url) {
  // StrictMode makes a malformed address invalid instead of repairing it. An address without a
  // scheme has an empty one and is refused below, as is a "file:" address.
  QUrl parsed(q(url), QUrl::StrictMode);
  QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) {
    return base::Errorf("not a web address: {}", url);
  }
  if (!QDesktopServices::openUrl(parsed)) return base::Errorf("cannot open {}", url);
  return nullptr;
}

base::Result<std::string> AutostartPath() {
  std::string base;
  // An unset, empty or relative value falls through to the home folder: "/tmp/cfg" is used,
  // "relative/config" is not.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else {
    // Never a folder relative to wherever the program runs, nor "/.config".
    auto home = platform::HomeDir();
    if (!home) return base::Fail(base::Wrap(home.error(), "autostart folder"));
    if (!home->starts_with('/')) {
      return base::Fail(base::New("autostart folder: $HOME is not absolute"));
    }
    base = *home + "/.config";
  }
  return base + "/autostart/larkspire.desktop";
}

base::Result<std::string> AutostartEntry(std::string_view exe) {
  // An entry is UTF-8 text with one key per line: a path that is not UTF-8
  // or holds a line break cannot be written into one, and an entry that the
  // desktop ignores would say "starts at login" while nothing does.
  if (!base::ValidUTF8(exe) || exe.find_first_of("\n\r") != std::string_view::npos) {
    return base::Fail(
        base::Errorf("autostart: the program path {} cannot be written into a "
                     "desktop entry",
                     base::Quote(exe)));
  }
  // Inside a quoted Exec argument ", `, $ and \ take a backslash, and the
  // entry's own escaping doubles the backslash again; % starts a field code
  // and is written twice.
  std::string quoted = "\"";
  // Going byte by byte is fine for UTF-8: the bytes of a multibyte character are all above the
  // ASCII range and match none of these cases.
  for (char c : exe) {
    if (c == '"' || c == '`' || c == '$') {
      // This literal is two backslashes in the file, so $ becomes \\$. Reading the entry's value
      // leaves \$, and unquoting the Exec argument leaves $.
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      // Four backslashes in the file: the first reading halves them to two, the second to one.
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Larkspire\n"
      "Exec=";
  entry += quoted;
  entry +=
      "\n"
      "Icon=larkspire\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

// This searches the text and does not compare the Exec path, so an entry for another program path
// still counts as on. A missing or unreadable file counts as off.
bool LaunchAtLogin() {
  auto path = AutostartPath();
  if (!path) return false;
  auto content = base::ReadFile(*path);
  return content.has_value() &&
         content->find("X-GNOME-Autostart-enabled=false") == std::string::npos &&
         content->find("Hidden=true") == std::string::npos;
}

base::Err SetLaunchAtLogin(bool enabled, std::string_view exe) {
  auto path = AutostartPath();
  if (!path) return path.error();
  if (!enabled) {
    // An entry that is already gone is a success, so switching off twice is harmless. exe is not
    // used on this branch.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) {
      return base::SystemError(errno, "remove", *path);
    }
    return nullptr;
  }
  // The entry is built before the disk is touched, so a refused path leaves an existing entry
  // unchanged and creates no folder.
  auto entry = AutostartEntry(exe);
  if (!entry) return entry.error();
  // The autostart folder may not exist yet, and the write needs it.
  if (auto err = base::MkdirAll(dirOf(*path), 0700)) return err;
  return base::WriteFileAtomic(*path, *entry, 0644);
}

}  // namespace larkspire::app::desktop
