#pragma once

#include <QByteArray>
#include <QImage>

namespace platform {

// Phone photos in HEIF containers (HEIC from cameras, and AVIF), which Qt's image readers do not take.

// Whether the bytes start like a HEIF file: an "ftyp" box naming a HEIF brand.
bool isHeif(const QByteArray& head);

// The size of the primary image as the file declares it, read without decoding any picture; an empty size
// when the bytes are no HEIF file, or when the picture is larger than any camera makes (it would take
// gigabytes to decode).
QSize heifImageSize(const QByteArray& bytes);

// The primary image, upright (the file's rotation and mirroring applied, as a camera's orientation is for
// JPEG), its longest side at most `longestSide` pixels (smaller images keep their size). A null image when
// the bytes cannot be decoded or the picture is too large (see heifImageSize).
QImage decodeHeif(const QByteArray& bytes, int longestSide);

} // namespace platform
