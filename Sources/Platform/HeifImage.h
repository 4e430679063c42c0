#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

// Phone photos in HEIF containers (HEIC from cameras, and AVIF), which Qt's image readers do not take.

// Whether the bytes start like a HEIF file: an "ftyp" box naming a HEIF brand.
bool isHeif(const QByteArray& head);

// The primary image, upright (the file's rotation and mirroring applied, as a camera's orientation is for
// JPEG), its longest side at most `longestSide` pixels (smaller images keep their size). A null image when
// the bytes cannot be decoded.
QImage decodeHeif(const QByteArray& bytes, int longestSide);

} // namespace platform
