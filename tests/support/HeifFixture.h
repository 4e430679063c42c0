#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace testsupport {

// Writes `image` as a HEIC file (HEVC in HEIF) through libheif's encoder. `exifOrientation` (1 to 8, as in
// EXIF) is stored as the file's rotation and mirroring, the way phones store a portrait photo taken
// sideways. False when no HEVC encoder is available or the write fails.
bool writeHeic(const QImage& image, const QString& path, int exifOrientation = 1);

// The HEIF file with every image's declared size (its "ispe" property) changed to w × h, the pictures
// themselves left as they are: a small file that claims a huge picture.
QByteArray withDeclaredSize(QByteArray heif, quint32 w, quint32 h);

} // namespace testsupport
