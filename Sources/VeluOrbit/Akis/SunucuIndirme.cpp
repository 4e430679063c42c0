/*
 * Streams a web file into a QSaveFile and reduces the outcome to one IndirmeSonucu. indir checks
 * the address, folder and file first, answering failures there through sonraBildir, then hands
 * aktar two callbacks that share one Indirme: one writes each piece, the other judges the end
 * through sonucu. The target is replaced only by the commit in sonucu, after the status and the
 * transport error have both passed.
 */
#include "SunucuIndirme.h"

#include "Platform/system/DataFolder.h"
#include "SunucuAktarim.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace SunucuIndirme {

namespace {

using Tur = IndirmeSonucu::Tur;

struct Indirme {
    // Writes beside the target and takes its place only on commit; dropping it removes what it wrote.
    std::unique_ptr<QSaveFile> dosya;
    QString yazmaHatasi;
};

IndirmeSonucu hata(Tur tur, QString metin = {}, int kod = 0) {
    return {tur, kod, std::move(metin)};
}

// How the finished transfer ends, once every byte it brought has been handled.
IndirmeSonucu sonucu(QNetworkReply* yanit, SunucuAktarim::Bitis bitis, Indirme& in) {
    using namespace SunucuAktarim;
    const std::optional<int> kod = httpKodu(yanit);
    switch (bitis) {
    case Bitis::cokBuyuk:
        return hata(Tur::cokBuyuk);
    case Bitis::durduruldu:
        return hata(Tur::yazilamadi, in.yazmaHatasi);
    case Bitis::sureAsildi:
        return hata(Tur::ag, QStringLiteral("zaman aşımı"));
    case Bitis::yonlendirmeReddi:
        return hata(Tur::durum, {}, kod.value_or(0));
    case Bitis::yanit:
        break;
    }
    // The status is tested first because Qt also reports HTTP failures as network errors: a 404
    // must come out as durum with kod 404, not as ag. A 200 cut off midway passes here and is
    // caught by the error check that follows.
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
    // Held by both callbacks, so the open file lives as long as the transfer keeps either of them.
    auto in = std::make_shared<Indirme>();
    in->dosya = std::make_unique<QSaveFile>(hedef);
    if (!in->dosya->open(QIODevice::WriteOnly))
        return sonraBildir(std::move(bitince), hata(Tur::yazilamadi, in->dosya->errorString()));

    Kurallar kurallar;
    kurallar.bostaMs = sinirlar.bostaMs;
    kurallar.toplamMs = sinirlar.toplamMs;
    kurallar.enCokBayt = sinirlar.enCokBayt;
    // A clip may lie on another host than the service's (a file store); redirects stay on the web.
    kurallar.yonlendirme = Yonlendirme::web;
    Olaylar olaylar;
    olaylar.parca = [in](const QByteArray& parca) {
        if (in->dosya->write(parca) == parca.size()) return true;
        // Saved at once, because sonucu reads it only after the false below has ended the transfer
        // as durduruldu.
        in->yazmaHatasi = in->dosya->errorString();
        return false;
    };
    olaylar.bitince = [in, bitince = std::move(bitince)](QNetworkReply* yanit, Bitis bitis) {
        const IndirmeSonucu s = sonucu(yanit, bitis, *in);
        // Must come before the callback, so that the caller finds either the committed file or the
        // untouched target, with no temporary beside it.
        in->dosya.reset(); // an uncommitted temporary file goes with it
        bitince(s);
    };
    return aktar(istekHazirla(adres, sinirlar.bostaMs), std::nullopt, kurallar, std::move(olaylar));
}

} // namespace SunucuIndirme
