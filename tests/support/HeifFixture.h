#pragma once

#include <QImage>
#include <QString>

namespace testsupport {

// Writes `image` as a HEIC file (HEVC in HEIF) through libheif's encoder. `exifOrientation` (1 to 8, as in
// EXIF) is stored as the file's rotation and mirroring, the way phones store a portrait photo taken
// sideways. False when no HEVC encoder is available or the write fails.
bool writeHeic(const QImage& image, const QString& path, int exifOrientation = 1);

} // namespace testsupport
