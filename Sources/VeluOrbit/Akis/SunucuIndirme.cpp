#include "SunucuIndirme.h"

#include "Platform/DataFolder.h"
#include "SunucuAktarim.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSaveFile>

namespace SunucuIndirme {

namespace {

using Tur = IndirmeSonucu::Tur;

struct Indirme {
    // Writes beside the target and takes its place only on commit; dropping it removes what it wrote.
    std::unique_ptr<QSaveFile> dosya;
    qint64 boyut = 0;
    bool sureAsildi = false;
    bool cokBuyuk = false;
    QString yazmaHatasi;
};

IndirmeSonucu hata(Tur tur, QString metin = {}, int kod = 0) {
    return {tur, kod, std::move(metin)};
}

// How the finished transfer ends, once every byte it brought has been handled.
IndirmeSonucu sonucu(QNetworkReply* yanit, Indirme& in) {
    using namespace SunucuAktarim;
    const std::optional<int> kod = httpKodu(yanit);
    if (in.cokBuyuk) return hata(Tur::cokBuyuk);
    if (!in.yazmaHatasi.isEmpty()) return hata(Tur::yazilamadi, in.yazmaHatasi);
    if (in.sureAsildi) return hata(Tur::ag, QStringLiteral("zaman aşımı"));
    if (kod && !basariliKod(*kod)) return hata(Tur::durum, {}, *kod);
    if (yanit->error() != QNetworkReply::NoError) return hata(Tur::ag, yanit->errorString());
    if (!kod) return hata(Tur::durum);
    if (!in.dosya->commit()) return hata(Tur::yazilamadi, in.dosya->errorString());
    return {};
}

} // namespace

bool webAdresi(const QUrl& adres) {
    const QString sema = adres.scheme().toLower();
    return adres.isValid() && !adres.host().isEmpty() &&
           (sema == QLatin1String("http") || sema == QLatin1String("https"));
}

SunucuIstegi indir(const QUrl& adres, const QString& hedef, const Sinirlar& sinirlar,
                   std::function<void(IndirmeSonucu)> bitince) {
    using namespace SunucuAktarim;
    if (!webAdresi(adres)) return sonraBildir(std::move(bitince), hata(Tur::adresGecersiz));

    const QString klasor = QFileInfo(hedef).absolutePath();
    if (!QDir().mkpath(klasor))
        return sonraBildir(std::move(bitince),
                           hata(Tur::yazilamadi, platform::describeFileError(
                                                     klasor, QStringLiteral("klasör oluşturulamadı"))));
    auto in = std::make_shared<Indirme>();
    in->dosya = std::make_unique<QSaveFile>(hedef);
    if (!in->dosya->open(QIODevice::WriteOnly))
        return sonraBildir(std::move(bitince), hata(Tur::yazilamadi, in->dosya->errorString()));

    QNetworkReply* yanit = oturum()->get(istekHazirla(adres, sinirlar.bostaMs));
    auto durum = std::make_shared<SunucuIstegi::Durum>();
    durum->yanit = yanit;
    sinirla(yanit, sinirlar.toplamMs, &in->sureAsildi);
    const qint64 enCok = sinirlar.enCokBayt;

    auto kabulEt = [yanit, in, enCok](const QByteArray& parca) {
        if (in->cokBuyuk || !in->yazmaHatasi.isEmpty()) return;
        in->boyut += parca.size();
        if (in->boyut > enCok) {
            in->cokBuyuk = true;
            yanit->abort();
            return;
        }
        if (in->dosya->write(parca) != parca.size()) {
            in->yazmaHatasi = in->dosya->errorString();
            yanit->abort();
        }
    };
    // A success reply that announces a body too long is refused before any of it is read.
    QObject::connect(yanit, &QNetworkReply::metaDataChanged, yanit, [yanit, in, enCok] {
        const QVariant uzunluk = yanit->header(QNetworkRequest::ContentLengthHeader);
        const std::optional<int> kod = httpKodu(yanit);
        if (kod && basariliKod(*kod) && uzunluk.isValid() && uzunluk.toLongLong() > enCok) {
            in->cokBuyuk = true;
            yanit->abort();
        }
    });
    QObject::connect(yanit, &QNetworkReply::readyRead, yanit,
                     [yanit, kabulEt] { kabulEt(yanit->readAll()); });
    QObject::connect(yanit, &QNetworkReply::finished, yanit,
                     [yanit, in, durum, kabulEt, bitince = std::move(bitince)] {
                         if (yanit->isOpen()) kabulEt(yanit->readAll());
                         durum->bitti = true;
                         yanit->deleteLater();
                         const IndirmeSonucu s = sonucu(yanit, *in);
                         in->dosya.reset(); // an uncommitted temporary file goes with it
                         bitince(s);
                     });
    return SunucuIstegi(durum);
}

} // namespace SunucuIndirme
