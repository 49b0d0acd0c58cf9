#include "ui/ShellHelpers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QUrl>

#include "platform/RevealPath.h"

namespace brindle {

namespace {

// The name to look a type up by: "x.<extension>" for anything with an extension. Qt reads a
// lone ".txt" as a hidden file without one, and "*.mp3" is a mask rather than a name; both
// become "x.txt" and "x.mp3". Without an extension the name is looked up as it is.
QString LookupName(const QString& nameOrMask) {
  const QString name = nameOrMask.mid(nameOrMask.lastIndexOf(QLatin1Char('/')) + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return name;
  return QStringLiteral("x.") + name.mid(dot + 1);
}

QMimeType TypeOf(const QString& lookupName) {
  static const QMimeDatabase database;
  return database.mimeTypeForFile(lookupName, QMimeDatabase::MatchExtension);
}

QIcon ThemeIcon(const QString& iconName) {
  return !iconName.isEmpty() && QIcon::hasThemeIcon(iconName) ? QIcon::fromTheme(iconName)
                                                              : QIcon();
}

bool OpenFolder(const std::string& folder) {
  return QDesktopServices::openUrl(QUrl(FileUrlOfPath(folder), QUrl::StrictMode));
}

}  // namespace

QString FileUrlOfPath(const std::string& absolutePath) {
  const QByteArray bytes(absolutePath.data(), static_cast<qsizetype>(absolutePath.size()));
  return QStringLiteral("file://") + QString::fromLatin1(bytes.toPercentEncoding("/"));
}

QString GetFileTypeName(const QString& nameOrMask) {
  if (nameOrMask.isEmpty()) return {};
  static QHash<QString, QString> cache;
  const QString key = LookupName(nameOrMask);
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
  const QMimeType type = TypeOf(key);
  // The database's answer for "no idea" is application/octet-stream ("unknown"): that is not
  // a type name worth showing.
  QString name = !type.isValid() || type.isDefault() ? QString() : type.comment();
  cache.insert(key, name);
  return name;
}

QIcon GetFileIcon(const QString& nameOrMask) {
  if (nameOrMask.isEmpty()) return {};
  // One result tree row per file asks for its icon at every paint; a theme lookup goes through
  // the theme's index files, so each extension is looked up once.
  static QHash<QString, QIcon> cache;
  const QString key = LookupName(nameOrMask);
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;
  const QMimeType type = TypeOf(key);
  // Themes often have only the generic icons ("audio-x-generic", not "audio-mpeg").
  QIcon icon = ThemeIcon(type.iconName());
  if (icon.isNull()) icon = ThemeIcon(type.genericIconName());
  cache.insert(key, icon);
  return icon;
}

bool ShowFileInExplorer(const std::string& path) {
  std::string absolute = path;
  if (!absolute.empty() && absolute.front() != '/') {
    const QByteArray current = QFile::encodeName(QDir::currentPath());
    absolute =
        std::string(current.constData(), static_cast<std::size_t>(current.size())) + "/" + absolute;
  }
  std::string folder;
  std::string name;
  if (!ResolveRevealPath(absolute, folder, name)) return false;
  const std::string item = folder + name;

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return OpenFolder(folder);

  QDBusMessage request = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"),
      QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  request << QStringList{FileUrlOfPath(item)} << QString();
  // Never wait for the bus on the GUI thread: a file manager that has to start first, or a
  // bus that hangs, must not freeze the window. Its failure is handled when it arrives.
  const QDBusPendingCall pending = bus.asyncCall(request, kRevealTimeoutMs);
  if (pending.isFinished() && pending.isError()) return OpenFolder(folder);
  auto* watcher = new QDBusPendingCallWatcher(pending, QCoreApplication::instance());
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [folder](QDBusPendingCallWatcher* finished) {
                     // No file manager on the bus (ServiceUnknown) or no answer in time: the
                     // user still gets the folder, from whatever the desktop opens folders with.
                     if (finished->isError()) static_cast<void>(OpenFolder(folder));
                     finished->deleteLater();
                   });
  return true;
}

}  // namespace brindle
