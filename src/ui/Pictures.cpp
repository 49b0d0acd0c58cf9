#include "ui/Pictures.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace brindle {

namespace {

QString ResourcePath(const QString& name) {
  return QStringLiteral(":/pictures/%1.svg").arg(name);
}

// Renders into a transparent image. Checking for the resource first keeps QtSvg from logging
// "Cannot open file" for a name that simply is not there.
QImage Render(const QString& name, int size) {
  if (size <= 0 || name.isEmpty()) return {};
  const QString path = ResourcePath(name);
  if (!QFile::exists(path)) return {};
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) return {};
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, size, size));
  return image;
}

}  // namespace

QPixmap LoadPicture(const QString& name, int size) {
  // The wizard asks for the same few pictures again and again (every category toggle, every
  // animation frame at 10 per second); rendering an SVG each time would be wasted work.
  static QHash<QString, QPixmap> cache;
  const QString key = name + QLatin1Char('@') + QString::number(size);
  if (const auto found = cache.constFind(key); found != cache.constEnd()) return *found;

  QImage image = Render(name, size);
  if (!image.isNull()) {
    // SourceIn keeps the artwork's coverage (its alpha, antialiased edges included) and
    // replaces every colour with white.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), Qt::white);
  }
  QPixmap pixmap = image.isNull() ? QPixmap() : QPixmap::fromImage(image);
  cache.insert(key, pixmap);
  return pixmap;
}

QPixmap LoadColourPicture(const QString& name, int size) {
  const QImage image = Render(name, size);
  return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

}  // namespace brindle
