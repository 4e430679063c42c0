#include "GirisAkisi.h"
#include "Platform/Background.h"
#include "Platform/media/HeifImage.h"
#include "Temel/Dil.h"
#include "Temel/Metinler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QStringBuilder>
#include <QUuid>
#include <filesystem>
#include <system_error>

namespace {
constexpr int fotoSiniri = 3;
constexpr int uzunKenarFoto = 2048;
constexpr int uzunKenarKucuk = 360;
constexpr int enKucukKenar = 64;
constexpr int jpegKalitesi = 86;

QString ucFotoUyarisi() {
    return L(QStringLiteral("En çok üç fotoğraf ekleyebilirsin."),
             QStringLiteral("You can add up to three photos."));
}

// A JPEG cut short still decodes (the decoder pads the missing rows with grey), so a file whose
// last scan has no end marker after it is treated as broken.
bool jpegEksik(const QByteArray& veri) {
    const qsizetype sos = veri.lastIndexOf(QByteArrayLiteral("\xFF\xDA"));
    if (sos < 0) return true;
    return veri.indexOf(QByteArrayLiteral("\xFF\xD9"), sos) < 0;
}

// Reads a picture upright, decoded at (about) the asked size rather than whole, with its longest side at
// most `uzunKenar`. A null image when it is no picture.
QImage oku(QIODevice* aygit, const QByteArray* veri, int uzunKenar) {
    // Phone photos (HEIC) have a decoder of their own, with the same upright and size rules.
    if (veri && platform::isHeif(*veri)) return platform::decodeHeif(*veri, uzunKenar);
    QImageReader okuyucu(aygit);
    okuyucu.setDecideFormatFromContent(true);
    okuyucu.setAutoTransform(true);
    const QSize boyut = okuyucu.size();
    if (boyut.isValid() && std::max(boyut.width(), boyut.height()) > uzunKenar)
        okuyucu.setScaledSize(boyut.scaled(uzunKenar, uzunKenar, Qt::KeepAspectRatio));
    QImage resim = okuyucu.read();
    if (resim.isNull()) return {};
    if (veri && veri->startsWith(QByteArrayLiteral("\xFF\xD8\xFF")) && jpegEksik(*veri)) return {};
    if (std::max(resim.width(), resim.height()) > uzunKenar)
        resim = resim.scaled(uzunKenar, uzunKenar, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return resim;
}

QImage dosyadanOku(const QString& yol, int uzunKenar) {
    QFile dosya(yol);
    if (!dosya.open(QIODevice::ReadOnly) || dosya.size() <= 0) return {};
    // Mapped rather than read: the decoder and the completeness check share the bytes without a copy.
    uchar* harita = dosya.map(0, dosya.size());
    if (!harita) return {};
    const QByteArray veri = QByteArray::fromRawData(reinterpret_cast<const char*>(harita), dosya.size());
    QBuffer tampon;
    tampon.setData(veri);
    if (!tampon.open(QIODevice::ReadOnly)) return {};
    QImage resim = oku(&tampon, &veri, uzunKenar);
    tampon.close();
    dosya.unmap(harita);
    return resim;
}
} // namespace

FotoHazirla::Sonuc FotoHazirla::jpeg(const QString& kaynak, const QString& hedef, int uzunKenar) {
    const QImage resim = dosyadanOku(kaynak, uzunKenar);
    if (resim.isNull()) return {};
    if (resim.width() < enKucukKenar || resim.height() < enKucukKenar) return {};

    // A fresh image carries none of the source's metadata; see-through parts become white.
    QImage duz(resim.size(), QImage::Format_RGB32);
    duz.fill(Qt::white);
    {
        QPainter boya(&duz);
        boya.drawImage(0, 0, resim);
    }

    std::error_code ec;
    std::filesystem::create_directories(QFile::encodeName(QFileInfo(hedef).absolutePath()).toStdString(), ec);
    if (ec) return {false, platform::diskFault(ec)};
    // Encoded in memory first: the writer's failures then say nothing but what the disk said.
    QByteArray veri;
    {
        QBuffer tampon(&veri);
        tampon.open(QIODevice::WriteOnly);
        QImageWriter yazici(&tampon, "jpeg");
        yazici.setQuality(jpegKalitesi);
        if (!yazici.write(duz)) return {};
    }
    QSaveFile dosya(hedef);
    if (!dosya.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !platform::writeAll(dosya, veri)) {
        const platform::DiskFault disk = platform::diskFault(dosya);
        dosya.cancelWriting();
        return {false, disk};
    }
    if (!dosya.commit()) return {false, platform::diskFault(dosya)};
    return {true};
}

std::optional<QImage> GirisAkisi::kucukResim(const QString& dosya) {
    QImage resim = dosyadanOku(dosya, uzunKenarKucuk);
    if (resim.isNull()) return std::nullopt;
    return resim;
}

QString GirisAkisi::fotoKlasoru() const {
    return Depo::kok() + QStringLiteral("/fotograflar");
}

struct GirisAkisi::FotoGorevi {
    QStringList dosyalar;
    int sira = 0;
};

void GirisAkisi::fotoEkle(const QStringList& dosyalar) {
    uyariKoy(std::nullopt);
    auto gorev = std::make_shared<FotoGorevi>(FotoGorevi{dosyalar, 0});
    // The task starts after this call returns; it belongs to the model and ends with it.
    QMetaObject::invokeMethod(
        this, [this, gorev] { fotoIsle(gorev); }, Qt::QueuedConnection);
}

void GirisAkisi::fotoIsle(std::shared_ptr<FotoGorevi> gorev) {
    if (gorev->sira >= gorev->dosyalar.size()) return;
    if (fotograflar_.size() >= fotoSiniri) {
        uyariKoy(ucFotoUyarisi());
        gunluk(QStringLiteral("fotoğraf eklenmedi: sınır 3"));
        return;
    }
    const QString kaynak = gorev->dosyalar.at(gorev->sira);
    const QString ad = QStringLiteral("foto-") %
                       QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper() %
                       QStringLiteral(".jpg");
    const QString hedef = QDir(fotoKlasoru()).filePath(ad);

    platform::runInBackground(
        this,
        [kaynak, hedef]() -> HazirFoto {
            const FotoHazirla::Sonuc yazim = FotoHazirla::jpeg(kaynak, hedef, uzunKenarFoto);
            if (!yazim) return {std::nullopt, yazim.disk};
            std::optional<QImage> kucuk = kucukResim(hedef);
            if (!kucuk) QFile::remove(hedef); // a file that is not listed would only take space
            return {kucuk};
        },
        [this, gorev, kaynak, hedef](const HazirFoto& hazir) { fotoHazir(gorev, kaynak, hedef, hazir); });
}

void GirisAkisi::fotoAcilamadi(const QString& ad) {
    uyariKoy(L(QStringLiteral("Bu dosya bir fotoğraf olarak açılamadı."),
               QStringLiteral("This file couldn't be opened as a photo.")));
    gunluk(QStringLiteral("fotoğraf açılamadı: ") + ad);
}

void GirisAkisi::fotoHazir(std::shared_ptr<FotoGorevi> gorev, const QString& kaynak, const QString& hedef,
                           const HazirFoto& hazir) {
    const std::optional<QImage>& kucuk = hazir.kucuk;
    if (!kucuk && hazir.disk != platform::DiskFault::none) {
        // The photo was fine; the disk took no copy of it. Later photos would fare no better.
        uyariKoy(Metin::diskHatasi(hazir.disk));
        gunluk(QStringLiteral("fotoğraf kaydedilemedi: ") + QFileInfo(kaynak).fileName());
        return;
    }
    if (!kucuk) {
        fotoAcilamadi(QFileInfo(kaynak).fileName());
        ++gorev->sira;
        fotoIsle(gorev);
        return;
    }
    if (fotograflar_.size() >= fotoSiniri) {
        QFile::remove(hedef);
        uyariKoy(ucFotoUyarisi());
        gunluk(QStringLiteral("fotoğraf eklenmedi: sınır 3"));
        return;
    }
    const QString ad = QFileInfo(hedef).fileName();
    fotograflar_.append(Foto{ad, hedef, *kucuk});
    const qint64 boyut = QFileInfo(hedef).size();
    gunluk(QStringLiteral("fotoğraf eklendi (%1/3): %2×%3 küçük resim, %4 KB")
               .arg(fotograflar_.size())
               .arg(kucuk->width())
               .arg(kucuk->height())
               .arg(boyut > 0 ? boyut / 1024 : 0));
    durum_.fotograflar.clear();
    for (const Foto& f : std::as_const(fotograflar_))
        durum_.fotograflar.append(f.id);
    emit fotograflarDegisti();
    emit degisti();
    kaydet();
    ++gorev->sira;
    fotoIsle(gorev);
}

void GirisAkisi::fotoSil(const QString& id) {
    const auto it =
        std::find_if(fotograflar_.begin(), fotograflar_.end(), [&](const Foto& f) { return f.id == id; });
    if (it == fotograflar_.end()) return;
    QFile::remove(it->dosya);
    fotograflar_.erase(it);
    durum_.fotograflar.clear();
    for (const Foto& f : std::as_const(fotograflar_))
        durum_.fotograflar.append(f.id);
    emit fotograflarDegisti();
    emit degisti();
    uyariKoy(std::nullopt);
    kaydet();
    gunluk(QStringLiteral("fotoğraf çıkarıldı (%1/3)").arg(fotograflar_.size()));
}
