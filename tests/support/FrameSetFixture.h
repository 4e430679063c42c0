#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

namespace testsupport {

// Writes `count` PNG frames "000.png", "001.png", ... into <set>/<move>, each a transparent canvas
// of `size` with a coloured block whose position follows the frame number.
void writeFrames(const QString& set, const QString& move, int count, QSize size = QSize(480, 340),
                 QColor color = QColor(230, 140, 60));

// Writes <set>/velu.json with exactly these bytes.
void writeManifest(const QString& set, const QByteArray& text);

} // namespace testsupport
