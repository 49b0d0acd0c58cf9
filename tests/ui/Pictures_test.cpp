#include "ui/Pictures.h"

#include <QImage>
#include <QTest>

using namespace brindle;

class TPicturesTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void EveryPictureLoadsAtItsSize_data();
  void EveryPictureLoadsAtItsSize();
  void PicturesAreWhiteOnTransparent();
  void MissingPictureIsNull();
  void ProgramIconKeepsItsColours();
};

void TPicturesTest::EveryPictureLoadsAtItsSize_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("size");
  for (const char* name : {"seldrive", "filetype", "scanconfig"})
    QTest::newRow(name) << QString::fromLatin1(name) << 512;
  for (const char* name :
       {"back",      "next",  "help",  "search", "details", "executable", "documents",
        "image",     "music", "video", "phone",  "console", "archive",    "checked",
        "unchecked", "r1",    "r2",    "r3",     "r4",      "r5"})
    QTest::newRow(name) << QString::fromLatin1(name) << 48;
}

void TPicturesTest::EveryPictureLoadsAtItsSize() {
  QFETCH(QString, name);
  QFETCH(int, size);
  const QPixmap picture = LoadPicture(name, size);
  QVERIFY(!picture.isNull());
  QCOMPARE(picture.size(), QSize(size, size));
  // Something is drawn, and not the whole square.
  const QImage image = picture.toImage();
  int opaque = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
  QVERIFY2(opaque > size * size / 100, "almost nothing drawn");
  QVERIFY2(opaque < size * size / 2, "more ink than a line drawing has");
  // Asking again gives the cached picture, not a new rendering.
  QCOMPARE(LoadPicture(name, size).cacheKey(), picture.cacheKey());
}

void TPicturesTest::PicturesAreWhiteOnTransparent() {
  // "brindle" is drawn in colour: tinted, it turns white too.
  for (const char* name : {"checked", "brindle"}) {
    const QImage image =
        LoadPicture(QLatin1String(name), 48).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (qAlpha(pixel) < 32) continue;  // too faint for its colour to be exact
        QVERIFY2(qRed(pixel) >= 250 && qGreen(pixel) >= 250 && qBlue(pixel) >= 250, name);
      }
  }
  // The animation frames differ from each other: each is turned further.
  QVERIFY(LoadPicture(QStringLiteral("r1"), 48).toImage() !=
          LoadPicture(QStringLiteral("r2"), 48).toImage());
}

void TPicturesTest::MissingPictureIsNull() {
  struct TCase {
    const char* name;
    int size;
  };
  for (const TCase& test :
       {TCase{"no-such-picture", 48}, TCase{"", 48}, TCase{"next", 0}, TCase{"next", -5}}) {
    const QPixmap picture = LoadPicture(QString::fromLatin1(test.name), test.size);
    QVERIFY2(picture.isNull(), test.name);
    QVERIFY2(LoadColourPicture(QString::fromLatin1(test.name), test.size).isNull(), test.name);
  }
  // A size asked for once as missing does not spoil the real picture at that name.
  QVERIFY(!LoadPicture(QStringLiteral("next"), 48).isNull());
}

void TPicturesTest::ProgramIconKeepsItsColours() {
  const QImage icon = LoadColourPicture(QStringLiteral("brindle"), 32).toImage();
  QCOMPARE(icon.size(), QSize(32, 32));
  const QRgb corner = icon.pixel(3, 16);  // the green tile, not tinted white
  QVERIFY(qAlpha(corner) > 200);
  QVERIFY(qGreen(corner) > qRed(corner));
  QVERIFY(qRed(corner) < 100);
}

QTEST_MAIN(TPicturesTest)
#include "Pictures_test.moc"
