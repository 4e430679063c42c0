/*
 * Writes PNG frame folders and manifest files for tests; folders are made on demand, files of the
 * same name are overwritten, and neither function returns a result.
 */
#include "support/FrameSetFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>

namespace testsupport {

void writeFrames(const QString& set, const QString& move, int count, QSize size, QColor color) {
    const QString folder = QDir(set).filePath(move);
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        const int w = std::max(size.width() / 6, 1);
        // The block moves 7 pixels a frame and wraps: at width 480 it is 80 wide and its left edge
        // stays within 0..399.
        p.fillRect(QRect((i * 7) % std::max(size.width() - w, 1), size.height() / 3, w, size.height() / 3),
                   color);
        p.end();
        img.save(QDir(folder).filePath(QString::asprintf("%03d.png", i)), "PNG");
    }
}

void writeManifest(const QString& set, const QByteArray& text) {
    QDir().mkpath(set);
    QFile f(QDir(set).filePath(QStringLiteral("velu.json")));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text);
}

} // namespace testsupport
