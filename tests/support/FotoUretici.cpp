/*
 * Makes small image inputs for tests: a picture with one marked corner, its JPEG bytes with an
 * optional orientation tag, and a PNG whose header can claim any size. The byte builders work in
 * memory, and dosyaYaz puts their result on disk.
 */
#include "support/FotoUretici.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

namespace testsupport {

// Red fills the top left quarter and blue the rest, so the red corner shows where a rotation has
// taken the top left. Halves round down: a width of 5 gives 2 red columns.
QImage dortluResim(int genislik, int yukseklik) {
    QImage resim(genislik, yukseklik, QImage::Format_RGB32);
    resim.fill(QColor(0, 0, 255));
    QPainter boya(&resim);
    boya.fillRect(0, 0, genislik / 2, yukseklik / 2, QColor(255, 0, 0));
    return resim;
}

QByteArray jpegBaytlari(const QImage& resim, int yon) {
    QByteArray jpeg;
    QBuffer tampon(&jpeg);
    tampon.open(QIODevice::WriteOnly);
    resim.save(&tampon, "JPEG", 90);
    // Zero or less means no tag at all. Other values are written as given, in a single byte,
    // without a check against the valid orientations.
    if (yon <= 0) return jpeg;

    // APP1 "Exif": a big-endian TIFF header and one IFD with the single Orientation (0x0112) entry.
    QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                         // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8); // tag, SHORT, count 1
    tiff += char(0);
    tiff += char(yon);
    tiff += QByteArray(2, '\0'); // value padding
    tiff += QByteArray(4, '\0'); // no next IFD
    const QByteArray veri = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray app1("\xFF\xE1", 2);
    // The segment length counts its own two bytes but not the marker. Here the TIFF part is 26
    // bytes and the "Exif" prefix 6, so the length is 34, written as 00 22.
    const quint16 uzunluk = quint16(veri.size() + 2);
    app1 += char(uzunluk >> 8);
    app1 += char(uzunluk & 0xFF);
    app1 += veri;
    // The first two bytes are the JPEG start marker; the new segment must come directly after it,
    // ahead of the segments already there.
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

namespace {
quint32 crc32(const QByteArray& veri, quint32 crc = 0) {
    crc = ~crc;
    for (const char c : veri) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}
} // namespace

// The result is 45 bytes long whatever size is asked for, since only the header carries the
// dimensions. A width of 20000 is stored as 00 00 4E 20.
QByteArray sahteBuyukPng(int genislik, int yukseklik) {
    auto parca = [](const QByteArray& tur, const QByteArray& veri) {
        QByteArray p;
        const quint32 n = qToBigEndian(quint32(veri.size()));
        p.append(reinterpret_cast<const char*>(&n), 4);
        p += tur + veri;
        // A PNG checksum covers the chunk's type and data, but not its length field.
        const quint32 c = qToBigEndian(crc32(tur + veri));
        p.append(reinterpret_cast<const char*>(&c), 4);
        return p;
    };
    QByteArray ihdr;
    const quint32 g = qToBigEndian(quint32(genislik)), y = qToBigEndian(quint32(yukseklik));
    ihdr.append(reinterpret_cast<const char*>(&g), 4);
    ihdr.append(reinterpret_cast<const char*>(&y), 4);
    ihdr += QByteArray("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png += parca("IHDR", ihdr);
    // A data chunk that claims far more bytes than follow.
    const quint32 uzun = qToBigEndian(quint32(1 << 20));
    png.append(reinterpret_cast<const char*>(&uzun), 4);
    png += "IDAT";
    png += QByteArray("\x78\x9C\x00\x00", 4);
    return png;
}

bool dosyaYaz(const QString& yol, const QByteArray& veri) {
    // A folder that cannot be made shows up as a failed open below.
    QDir().mkpath(QFileInfo(yol).absolutePath());
    QFile dosya(yol);
    return dosya.open(QIODevice::WriteOnly) && dosya.write(veri) == veri.size();
}

} // namespace testsupport
