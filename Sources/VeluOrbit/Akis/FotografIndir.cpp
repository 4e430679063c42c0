#include "FotografIndir.h"

#include "Platform/media/HeifImage.h"
#include "SunucuAktarim.h"
#include "SunucuIndirme.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <memory>

namespace {

// Whether the bytes are a picture, cheaply enough for the main thread: Qt's formats are decoded small, and
// a phone photo's container is only read, since HEIF has no small decoding (a camera picture takes a second
// and hundreds of megabytes). The photo step decodes every picture again, off the main thread.
bool resimMi(const QByteArray& veri) {
    if (platform::isHeif(veri)) return !platform::heifImageSize(veri).isEmpty();
    QBuffer tampon;
    tampon.setData(veri);
    tampon.open(QIODevice::ReadOnly);
    QImageReader okuyucu(&tampon);
    okuyucu.setDecideFormatFromContent(true);
    const QSize boyut = okuyucu.size();
    if (!boyut.isValid() || boyut.isEmpty()) return false;
    okuyucu.setScaledSize(boyut.scaled(64, 64, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return !okuyucu.read().isNull();
}

} // namespace

FotografIndirici::FotografIndirici(QObject* parent) : QObject(parent) {}

QString FotografIndirici::dosyaAdi(const QUrl& adres) {
    QString ad;
    for (const QChar c : adres.fileName())
        if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_'))
            ad += c;
    while (ad.startsWith(QLatin1Char('.')))
        ad.remove(0, 1);
    return ad.isEmpty() ? QStringLiteral("web-foto") : ad.left(100);
}

void FotografIndirici::indir(const QUrl& adres, const QString& klasor,
                             std::function<void(std::optional<QString>)> bitti) {
    if (!SunucuIndirme::webAdresi(adres)) {
        bitti(std::nullopt);
        return;
    }
    QNetworkRequest istek(adres);
    SunucuAktarim::Kurallar kurallar;
    kurallar.bostaMs = bostaSureMs;
    kurallar.toplamMs = toplamSureMs;
    kurallar.enCokBayt = enCokBayt;
    kurallar.yonlendirme = SunucuAktarim::Yonlendirme::web;
    auto veri = std::make_shared<QByteArray>();
    SunucuAktarim::Olaylar olaylar;
    olaylar.parca = [veri](const QByteArray& parca) {
        *veri += parca;
        return true;
    };
    olaylar.bitince = [veri, klasor, adres, bitti = std::move(bitti)](QNetworkReply* yanit,
                                                                      SunucuAktarim::Bitis bitis) {
        const std::optional<int> kod = SunucuAktarim::httpKodu(yanit);
        if (bitis != SunucuAktarim::Bitis::yanit || yanit->error() != QNetworkReply::NoError || !kod ||
            !SunucuAktarim::basariliKod(*kod) || !resimMi(*veri))
            return bitti(std::nullopt);
        const QString yol = QDir(klasor).filePath(dosyaAdi(adres));
        QSaveFile dosya(yol);
        if (!dosya.open(QIODevice::WriteOnly) || dosya.write(*veri) != veri->size() || !dosya.commit())
            return bitti(std::nullopt);
        bitti(yol);
    };
    // The transfer belongs to this object: gone with it, it never answers.
    SunucuAktarim::aktar(istek, std::nullopt, kurallar, std::move(olaylar), this);
}
