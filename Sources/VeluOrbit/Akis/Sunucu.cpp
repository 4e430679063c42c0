/*
 * Turns calls on the pet service into network requests and their replies into a Sonuc that holds
 * either a checked value or a SunucuHatasi. Both JSON calls pass through gonder, which gathers the
 * body, sorts out how the transfer ended and gives the bytes to yanitiCoz; the caller's own step
 * then picks out and checks the fields it needs. The identifier obtained by starting a pet is the
 * one later asked about, and it has to pass the same name check both times. Clips go another way,
 * straight to a file, with their outcomes mapped onto the same error type.
 */
#include "Sunucu.h"

#include "Platform/system/Environment.h"
#include "SunucuAktarim.h"
#include "SunucuIndirme.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QUuid>

namespace {

using namespace SunucuAktarim;

// Multipart lines end in CR LF on every platform, so a bare newline must not replace this.
const QByteArray crlf = QByteArrayLiteral("\r\n");

} // namespace

// --- base address ---

std::optional<Sunucu> Sunucu::adresten(const std::optional<QString>& ortam,
                                       const std::optional<QString>& bilgi) {
    // An empty value counts as unset, so an empty `ortam` falls through to `bilgi`. A non-empty
    // but malformed `ortam` does not: it yields nullopt even when `bilgi` is good.
    QString metin;
    if (ortam && !ortam->isEmpty())
        metin = *ortam;
    else if (bilgi && !bilgi->isEmpty())
        metin = *bilgi;
    else
        return std::nullopt;
    if (metin.endsWith(QLatin1Char('/'))) metin.chop(1);
    const QUrl url(metin, QUrl::StrictMode);
    // A scheme and a host are both required. "localhost:8080" is refused, because it parses as
    // scheme "localhost" with no host.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return Sunucu(url);
}

std::optional<Sunucu> Sunucu::ortamdan() {
    std::optional<QString> bilgi;
    if (QCoreApplication* uygulama = QCoreApplication::instance()) {
        // Without an application object, or with a property that is not a string, `bilgi` stays
        // unset and the environment alone decides.
        const QVariant v = uygulama->property("TamselAPI");
        if (v.typeId() == QMetaType::QString) bilgi = v.toString();
    }
    return adresten(platform::envValue("TAMSEL_API"), bilgi);
}

QUrl Sunucu::adres(const QString& yol) const {
    QUrl url = taban;
    QString yolu = url.path();
    if (!yolu.endsWith(QLatin1Char('/'))) yolu += QLatin1Char('/');
    url.setPath(yolu + yol);
    return url;
}

bool Sunucu::duzAd(const QString& ad) {
    // "." and ".." consist of allowed characters but mean folders, so they are refused by name
    // before the character check.
    if (ad.isEmpty() || ad.size() > 128 || ad == QLatin1String(".") || ad == QLatin1String(".."))
        return false;
    // Code units are compared with ASCII ranges because QChar's letter test would also accept
    // letters of other alphabets. With slash and percent excluded, an accepted name stays a single
    // path segment.
    for (const QChar c : ad) {
        const char16_t u = c.unicode();
        const bool izinli = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                            u == '.' || u == '_' || u == '-';
        if (!izinli) return false;
    }
    return true;
}

// --- wire format ---

QString Sunucu::yeniSinir() {
    // A fresh random boundary is made for each request since the photos are not searched for it; a
    // boundary occurring inside a photo would split that part in two.
    return QStringLiteral("tamsel-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray Sunucu::cokParcaliGovde(const QString& sinir, const QString& tur,
                                   const QList<QByteArray>& fotolar) {
    const QByteArray s = sinir.toUtf8();
    QByteArray govde;
    govde += "--" + s + crlf;
    govde += "Content-Disposition: form-data; name=\"kind\"" + crlf + crlf;
    govde += tur.toUtf8() + crlf;
    // The photos share one field name and are told apart by file name, counted from 1: two photos
    // become foto-1.jpg and foto-2.jpg.
    for (qsizetype i = 0; i < fotolar.size(); ++i) {
        govde += "--" + s + crlf;
        govde += "Content-Disposition: form-data; name=\"photo\"; filename=\"foto-" +
                 QByteArray::number(i + 1) + ".jpg\"" + crlf;
        govde += "Content-Type: image/jpeg" + crlf + crlf;
        govde += fotolar.at(i);
        // This line break belongs to the next boundary, not to the photo, so the image bytes
        // arrive unchanged.
        govde += crlf;
    }
    govde += "--" + s + "--" + crlf;
    return govde;
}

Sonuc<QJsonObject> Sunucu::yanitiCoz(int kod, const QByteArray& govde) {
    QJsonParseError hata{};
    const QJsonDocument belge = QJsonDocument::fromJson(govde, &hata);
    const bool nesne = hata.error == QJsonParseError::NoError && belge.isObject();
    if (basariliKod(kod)) {
        if (nesne) return belge.object();
        // Cutting at 120 bytes can split a multi-byte character. A stateless decoder reports that
        // as an error, and the excerpt is then left empty instead of ending in a broken character.
        QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString parca = cozucu.decode(govde.left(120));
        return SunucuHatasi::bozukYanit(cozucu.hasError() ? QString() : parca);
    }
    // The text stays empty when the body is not an object or its "error" is not a string; the
    // status code is still reported.
    QString metin;
    if (nesne) {
        const QJsonValue v = belge.object().value(QStringLiteral("error"));
        if (v.isString()) metin = v.toString();
    }
    return SunucuHatasi::durum(kod, metin);
}

Sonuc<QString> Sunucu::kimligiCoz(const QJsonObject& nesne) {
    const QJsonValue v = nesne.value(QStringLiteral("pet_id"));
    if (!v.isString() || v.toString().isEmpty()) return SunucuHatasi::bozukYanit(QStringLiteral("pets"));
    // The identifier names the pet's folder on disk: nothing but one plain name is taken.
    if (!duzAd(v.toString())) return SunucuHatasi::bozukYanit(QStringLiteral("pet_id geçersiz"));
    return v.toString();
}

Sonuc<HayvanDurumu> Sunucu::durumuCoz(const QJsonObject& nesne) {
    const QJsonValue durum = nesne.value(QStringLiteral("status"));
    if (!durum.isString()) return SunucuHatasi::bozukYanit(QStringLiteral("pets"));

    HayvanDurumu h;
    h.durum = durum.toString();
    const QJsonValue ilerleme = nesne.value(QStringLiteral("progress"));
    double p = 0;
    if (ilerleme.isDouble())
        p = ilerleme.toDouble();
    else if (ilerleme.isBool())
        p = ilerleme.toBool() ? 1 : 0;
    // Clamps to 0..1, so 1.4 becomes 1 and a missing or negative value 0. uretimiYokla computes
    // 0.04 + 0.76 * ilerleme from it, which therefore stays between 0.04 and 0.80.
    h.ilerleme = p > 1 ? 1 : (p >= 0 ? p : 0); // NaN lands on 0 too

    const QJsonValue klipler = nesne.value(QStringLiteral("clips"));
    if (klipler.isArray()) {
        const QJsonArray dizi = klipler.toArray();
        // Only a list made wholly of objects counts; anything else is an empty list.
        const bool hepsiNesne =
            std::all_of(dizi.begin(), dizi.end(), [](const QJsonValue& v) { return v.isObject(); });
        if (hepsiNesne) {
            for (const QJsonValue& v : dizi) {
                const QJsonObject k = v.toObject();
                const QJsonValue hareket = k.value(QStringLiteral("motion"));
                const QJsonValue adres = k.value(QStringLiteral("url"));
                // An object with a missing or unfit field is skipped alone, and the rest of the
                // list is kept. If that leaves a required motion without a clip, klipleriIndir
                // ends with KlipEksik.
                if (!hareket.isString() || !adres.isString()) continue;
                // The motion names a file of ours and the address is fetched: plain names and web
                // addresses only.
                if (!duzAd(hareket.toString())) continue;
                const QUrl url(adres.toString(), QUrl::StrictMode);
                const QString sema = url.scheme().toLower();
                if (!url.isValid() || url.host().isEmpty() ||
                    (sema != QLatin1String("http") && sema != QLatin1String("https")))
                    continue;
                h.klipler.append({hareket.toString(), url});
            }
        }
    }
    return h;
}

// --- requests ---

namespace {

// Sends one create or status request and reads its JSON object reply. Redirects stay on the service's
// own origin: one elsewhere is answered as the redirect status it was.
SunucuIstegi gonder(QNetworkRequest istek, std::optional<QByteArray> govde, const Sunucu& sunucu,
                    std::function<void(Sonuc<QJsonObject>)> bitince) {
    // Shared by the two callbacks below: one appends to it as data arrives, the other parses it
    // once the transfer has ended.
    auto okunan = std::make_shared<QByteArray>();
    Kurallar kurallar;
    kurallar.bostaMs = istek.transferTimeout();
    kurallar.toplamMs = sunucu.sureler.toplam;
    kurallar.enCokBayt = sunucu.yanitSiniri;
    kurallar.yonlendirme = Yonlendirme::ayniKaynak;
    Olaylar olaylar;
    olaylar.parca = [okunan](const QByteArray& parca) {
        *okunan += parca;
        return true;
    };
    olaylar.bitince = [okunan, bitince = std::move(bitince)](QNetworkReply* yanit, Bitis bitis) {
        switch (bitis) {
        case Bitis::cokBuyuk:
            return bitince(SunucuHatasi::bozukYanit(QStringLiteral("yanıt çok büyük")));
        // A timeout is reported as a network failure, which uretimiYokla answers by polling again;
        // the oversized reply above ends the job instead.
        case Bitis::sureAsildi:
            return bitince(SunucuHatasi::ag(QStringLiteral("zaman aşımı")));
        // Location may be relative, so it is resolved against the reply's own address first;
        // otherwise there might be no host left to log.
        case Bitis::yonlendirmeReddi: {
            // Only where it pointed goes into the log: no path, query or credentials of the address.
            const QUrl nereye = yanit->url().resolved(QUrl::fromEncoded(yanit->rawHeader("Location")));
            return bitince(SunucuHatasi::durum(httpKodu(yanit).value_or(0),
                                               QStringLiteral("yönlendirme reddedildi: ") +
                                                   nereye
                                                       .adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                                 QUrl::RemoveQuery | QUrl::RemoveFragment)
                                                       .toString()));
        }
        case Bitis::yanit:
        case Bitis::durduruldu:
            break;
        }
        // Qt sets error() for HTTP statuses such as 404 too, so a set error alone does not mean
        // the network failed. What tasimaHatasi does not claim goes on to yanitiCoz, which can
        // still read the service's own error text.
        if (tasimaHatasi(yanit->error())) return bitince(SunucuHatasi::ag(yanit->errorString()));
        bitince(Sunucu::yanitiCoz(httpKodu(yanit).value_or(0), *okunan));
    };
    return aktar(std::move(istek), std::move(govde), kurallar, std::move(olaylar));
}

} // namespace

SunucuIstegi Sunucu::uretimBaslat(const QStringList& fotograflar, const QString& tur,
                                  std::function<void(Sonuc<QString>)> bitince) const {
    // All photos are read into memory before anything is sent, and one unreadable photo fails the
    // whole call. That failure also reaches the caller through `bitince`.
    QList<QByteArray> icerikler;
    for (const QString& yol : fotograflar) {
        QFile dosya(yol);
        if (!dosya.open(QIODevice::ReadOnly))
            return sonraBildir<Sonuc<QString>>(
                std::move(bitince), SunucuHatasi::bozukYanit(QStringLiteral("fotoğraf okunamadı")));
        icerikler.append(dosya.readAll());
        // readAll returns whatever it got when a read fails midway, so only error() tells a
        // cut-off photo from a whole one.
        if (dosya.error() != QFileDevice::NoError)
            return sonraBildir<Sonuc<QString>>(
                std::move(bitince), SunucuHatasi::bozukYanit(QStringLiteral("fotoğraf okunamadı")));
    }
    const QString sinir = yeniSinir();
    QNetworkRequest istek = istekHazirla(adres(QStringLiteral("v1/pets")), sureler.uretim);
    // The header must name the very boundary the body is built with, or the parts cannot be found.
    istek.setHeader(QNetworkRequest::ContentTypeHeader,
                    QStringLiteral("multipart/form-data; boundary=") + sinir);
    return gonder(istek, cokParcaliGovde(sinir, tur, icerikler), *this,
                  [bitince = std::move(bitince)](Sonuc<QJsonObject> s) {
                      if (!s.basarili()) return bitince(s.hata());
                      bitince(kimligiCoz(s.deger()));
                  });
}

SunucuIstegi Sunucu::hayvan(const QString& id, std::function<void(Sonuc<HayvanDurumu>)> bitince) const {
    // The identifier goes into the request path (and, later, a folder name): only a plain name.
    if (!duzAd(id))
        return sonraBildir<Sonuc<HayvanDurumu>>(std::move(bitince),
                                                SunucuHatasi::bozukYanit(QStringLiteral("pet_id geçersiz")));
    const QNetworkRequest istek = istekHazirla(adres(QStringLiteral("v1/pets/") + id), sureler.durum);
    return gonder(istek, std::nullopt, *this, [bitince = std::move(bitince)](Sonuc<QJsonObject> s) {
        // The error is passed on unchanged because uretimiYokla looks at its kind to choose
        // between polling again and giving up.
        if (!s.basarili()) return bitince(s.hata());
        bitince(durumuCoz(s.deger()));
    });
}

SunucuIstegi Sunucu::indir(const QUrl& adres, const QString& hedef,
                           std::function<void(Sonuc<Bos>)> bitince) const {
    using Tur = SunucuIndirme::IndirmeSonucu::Tur;
    // Errors name a clip by the last segment of its path alone, which keeps the host and query of
    // the address out of them.
    const QString dosyaAdi = adres.fileName();
    // Filled by position: size limit, idle time, total time.
    const SunucuIndirme::Sinirlar sinirlar{klipSiniri, sureler.bosta, sureler.toplam};
    return SunucuIndirme::indir(
        adres, hedef, sinirlar, [dosyaAdi, bitince = std::move(bitince)](SunucuIndirme::IndirmeSonucu s) {
            // klipIndir treats these failures alike: it tries a clip up to three times and reports
            // the error of the last try.
            switch (s.tur) {
            case Tur::tamam:
                return bitince(Bos{});
            case Tur::adresGecersiz:
                return bitince(SunucuHatasi::bozukYanit(QStringLiteral("klip adresi geçersiz")));
            case Tur::ag:
                return bitince(SunucuHatasi::ag(s.metin));
            case Tur::durum:
                return bitince(SunucuHatasi::durum(s.kod, dosyaAdi));
            case Tur::cokBuyuk:
                return bitince(SunucuHatasi::bozukYanit(QStringLiteral("klip çok büyük: ") + dosyaAdi));
            case Tur::yazilamadi:
                return bitince(SunucuHatasi::bozukYanit(QStringLiteral("klip kaydedilemedi: ") + s.metin));
            }
        });
}
