#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

// Generated pictures for the photo intake tests.
namespace testsupport {

// A picture of the given size: a red top-left quarter on blue, so that orientation can be checked.
QImage dortluResim(int genislik, int yukseklik);

// JPEG bytes of an image, with an EXIF block carrying `yon` (1...8) as its orientation tag when yon > 0.
QByteArray jpegBaytlari(const QImage& resim, int yon = 0);

// A PNG header that claims a picture of the given size, followed by a cut-off data chunk.
QByteArray sahteBuyukPng(int genislik, int yukseklik);

// Writes bytes to a file (creating its folder); false on failure.
bool dosyaYaz(const QString& yol, const QByteArray& veri);

} // namespace testsupport
