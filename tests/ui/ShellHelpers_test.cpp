#include "ui/ShellHelpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <fstream>

using namespace brindle;

namespace {

std::string Bytes(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

// By bytes: a name that is not UTF-8 would not survive a trip through QString.
void WriteFile(const std::string& path) {
  std::ofstream file(path);
  QVERIFY(file.good());
}

}  // namespace

// Stands in for the desktop's file manager on a private session bus.
class TFakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public Q_SLOTS:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_EMIT Shown(uris, startupId);
  }

 Q_SIGNALS:
  void Shown(const QStringList& uris, const QString& startupId);
};

class TShellHelpersTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void cleanupTestCase();
  void TypeNames();
  void IconsComeFromTheTheme();
  void UrlsKeepEveryByte();
  void MissingPathShowsNothing();
  void FileManagerIsAskedToSelectTheItem();

 private:
  QTemporaryDir FTree;
  QProcess FBus;
};

void TShellHelpersTest::initTestCase() {
  QLocale::setDefault(QLocale(QLocale::English));
  QVERIFY(FTree.isValid());
}

void TShellHelpersTest::cleanupTestCase() {
  if (FBus.state() != QProcess::NotRunning) {
    FBus.terminate();
    FBus.waitForFinished(5000);
  }
}

void TShellHelpersTest::TypeNames() {
  struct TCase {
    const char* nameOrMask;
    const char* expected;
  };
  const TCase cases[] = {
      {"*.mp3", "MP3 audio"},
      {"song.mp3", "MP3 audio"},
      {"/music/Album/Song.MP3", "MP3 audio"},  // extension matching ignores case
      {".txt", "plain text document"},         // a bare extension, not a hidden file
      {"*.jpg", "JPEG image"},
      {"*.xyzunknown", ""},
      {"noextension", ""},
      {"*.", ""},
      {"", ""},
  };
  for (const TCase& test : cases) {
    const QString got = GetFileTypeName(QString::fromUtf8(test.nameOrMask));
    QVERIFY2(
        got == QString::fromUtf8(test.expected),
        qPrintable(QStringLiteral("%1 gave \"%2\"").arg(QString::fromUtf8(test.nameOrMask), got)));
  }
}

void TShellHelpersTest::IconsComeFromTheTheme() {
  // Offscreen there is no icon theme at all: no icon, and no crash.
  QVERIFY(GetFileIcon(QStringLiteral("*.flac")).isNull());
  QVERIFY(GetFileIcon(QString()).isNull());

  QIcon::setThemeSearchPaths(QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                       QStringLiteral("icons"),
                                                       QStandardPaths::LocateDirectory));
  QIcon::setThemeName(QStringLiteral("Adwaita"));
  if (!QIcon::hasThemeIcon(QStringLiteral("audio-x-generic")))
    QSKIP("the Adwaita icon theme is not installed");
  // Adwaita has no "audio-mpeg", only the generic icon.
  const QIcon music = GetFileIcon(QStringLiteral("*.ogg"));
  QVERIFY(!music.isNull());
  QCOMPARE(GetFileIcon(QStringLiteral("other.ogg")).cacheKey(), music.cacheKey());
  QVERIFY(!GetFileIcon(QStringLiteral("*.png")).isNull());
}

void TShellHelpersTest::UrlsKeepEveryByte() {
  struct TCase {
    std::string path;
    const char* url;
  };
  const TCase cases[] = {
      {"/", "file:///"},
      {"/music/a b/Song.mp3", "file:///music/a%20b/Song.mp3"},
      {"/x/caf\xc3\xa9", "file:///x/caf%C3%A9"},
      {"/x/not\xffutf8", "file:///x/not%FFutf8"},
      {"/x/100%#?;", "file:///x/100%25%23%3F%3B"},
  };
  for (const TCase& test : cases) QCOMPARE(FileUrlOfPath(test.path), QString::fromLatin1(test.url));
}

void TShellHelpersTest::MissingPathShowsNothing() {
  const std::string base = Bytes(FTree.path());
  for (const std::string& path :
       {base + "/missing.mp3", base + "/missing/", base + "/missing//", std::string()}) {
    QVERIFY2(!ShowFileInExplorer(path), path.c_str());
  }
}

void TShellHelpersTest::FileManagerIsAskedToSelectTheItem() {
  // A private bus with nothing on it but our fake file manager: the user's own desktop (and
  // its real file manager) must never be touched by a test.
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (daemon.isEmpty()) QSKIP("dbus-daemon is not installed");
  const QString config = FTree.filePath(QStringLiteral("bus.conf"));
  {
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
        "<policy context=\"default\"><allow send_destination=\"*\"/>"
        "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
  }
  FBus.start(daemon, {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
  QVERIFY(FBus.waitForReadyRead(10000));
  const QByteArray address = FBus.readLine().trimmed();
  QVERIFY(!address.isEmpty());
  qputenv("DBUS_SESSION_BUS_ADDRESS", address);

  QVERIFY(QDBusConnection::sessionBus().isConnected());
  // Its own connection, as a real file manager would have, so each request really goes
  // through the bus (Qt would hand a call to its own connection over directly).
  QDBusConnection bus =
      QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("fileManager"));
  QVERIFY(bus.isConnected());
  TFakeFileManager fileManager;
  QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                             QDBusConnection::ExportAllSlots));
  QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  QSignalSpy shown(&fileManager, &TFakeFileManager::Shown);

  const std::string base = Bytes(FTree.path());
  QVERIFY(QDir().mkpath(FTree.filePath(QStringLiteral("Album"))));
  const std::string song = base + "/Album/a b\xff.mp3";
  WriteFile(song);
  QVERIFY(!QTest::currentTestFailed());

  struct TCase {
    std::string path;
    QString shown;
  };
  const TCase cases[] = {
      {song, FileUrlOfPath(song)},
      {base + "/Album/", FileUrlOfPath(base + "/Album")},
      {base + "/Album//", FileUrlOfPath(base + "/Album")},
  };
  for (const TCase& test : cases) {
    QVERIFY(ShowFileInExplorer(test.path));
    QVERIFY(shown.wait(10000));
    const QList<QVariant> call = shown.takeFirst();
    QCOMPARE(call.at(0).toStringList(), QStringList{test.shown});
  }
  bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fileManager"));
  // QTemporaryDir cannot remove a name that is not UTF-8.
  QCOMPARE(std::remove(song.c_str()), 0);
}

QTEST_MAIN(TShellHelpersTest)
#include "ShellHelpers_test.moc"
