/*
 * Talks to the pet service: uploads photos to create a pet, asks for its state and downloads
 * clips. A request returns a handle at once and delivers a `Sonuc`, value or error, to its
 * callback later, so the calling thread needs a running event loop. JSON requests go through
 * `gonder` and `yanitiCoz`, then `kimligiCoz` or `durumuCoz` picks out the fields. Downloads
 * stream into a temporary file that is moved into place after the transfer has succeeded. The
 * handle and the reply's handlers share one `Durum`.
 */
#include "Sunucu.h"

#include "Platform/DataFolder.h"
#include "Platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUuid>

// Shared by the handle and the reply's handlers. `yanit` becomes null when the reply is deleted,
// and `bitti` is set before the callback runs, so cancelling from inside the callback does
// nothing.
struct SunucuIstegi::Durum {
    QPointer<QNetworkReply> yanit;
    bool bitti = false;
};

// Aborting makes the reply emit `finished`, so a cancelled request still calls back, with an
// error, possibly before this returns. A result posted by `sonraBildir` has no reply to abort and
// arrives anyway.
void SunucuIstegi::iptal() const {
    if (d_ && !d_->bitti && d_->yanit) d_->yanit->abort();
}

// A handle without state counts as finished.
bool SunucuIstegi::bitti() const {
    return !d_ || d_->bitti;
}

namespace {

const QByteArray crlf = QByteArrayLiteral("\r\n");

// One transfer client per thread that calls (in practice the main thread), made on first use and kept
// until the program ends. On the main thread it belongs to the application object, so transfers still
// running at quit are aborted before Qt's network thread goes away. Cookies and credentials live in
// memory only; there is no cache.
QNetworkAccessManager* oturum() {
    thread_local QNetworkAccessManager* yonetici = [] {
        QCoreApplication* app = QCoreApplication::instance();
        auto* y = new QNetworkAccessManager(app && app->thread() == QThread::currentThread() ? app : nullptr);
        // Redirects are followed, except from https down to http, which ends as a transport error.
        y->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return y;
    }();
    return yonetici;
}

QNetworkRequest istekHazirla(const QUrl& adres, int bostaMs) {
    QNetworkRequest istek(adres);
    istek.setRawHeader("Accept", "application/json");
    istek.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Tamsel-macOS"));
    // An idle limit: it starts again whenever data moves, so a slow but steady transfer is bounded
    // only by `toplamSureyiKur`.
    istek.setTransferTimeout(bostaMs);
    istek.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    istek.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    return istek;
}

// Calls `f` with `deger` on the calling thread's event loop, after the caller has returned.
template <class T> SunucuIstegi sonraBildir(std::function<void(Sonuc<T>)> f, Sonuc<T> deger) {
    auto durum = std::make_shared<SunucuIstegi::Durum>();
    // Even an error known at once is delivered this way, so callers can store the returned handle
    // before their callback runs.
    QTimer::singleShot(0, [f = std::move(f), deger, durum] {
        durum->bitti = true;
        f(deger);
    });
    return SunucuIstegi(durum);
}

// Network-level failures (no connection, refused, time-out, cancelled, proxy) as opposed to errors
// Qt derives from an HTTP status.
bool tasimaHatasi(QNetworkReply::NetworkError e) {
    // Qt numbers connection errors below 100 and proxy errors below 200. A 404 arrives as 203 and
    // so does not count here, which leaves its body to be read.
    return e != QNetworkReply::NoError && e < 200;
}

// Empty when no HTTP status was received at all, for instance after a refused connection.
std::optional<int> httpKodu(QNetworkReply* yanit) {
    const QVariant v = yanit->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!v.isValid()) return std::nullopt;
    return v.toInt();
}

bool basariliKod(int kod) {
    return kod >= 200 && kod <= 299;
}

// Ends a transfer that runs past the whole-transfer limit.
void toplamSureyiKur(QNetworkReply* yanit, int ms, bool* asildi) {
    // As a child of the reply the timer dies with it. `asildi` must stay valid until then; the
    // callers point it into state that the reply's connections hold.
    auto* zamanlayici = new QTimer(yanit);
    zamanlayici->setSingleShot(true);
    QObject::connect(zamanlayici, &QTimer::timeout, yanit, [yanit, asildi] {
        *asildi = true;
        // The flag has to be set first, because `abort` can run the `finished` handler at once and
        // that handler reads it.
        yanit->abort();
    });
    zamanlayici->start(ms);
}

} // namespace

// --- base address ---

std::optional<Sunucu> Sunucu::adresten(const std::optional<QString>& ortam,
                                       const std::optional<QString>& bilgi) {
    // `ortam` goes before `bilgi`, and an empty text counts as not given. A malformed `ortam`
    // yields no server; it does not fall back to `bilgi`.
    QString metin;
    if (ortam && !ortam->isEmpty())
        metin = *ortam;
    else if (bilgi && !bilgi->isEmpty())
        metin = *bilgi;
    else
        return std::nullopt;
    if (metin.endsWith(QLatin1Char('/'))) metin.chop(1);
    const QUrl url(metin, QUrl::StrictMode);
    // A bare host name without a scheme parses as a relative path and is turned down here.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
    return Sunucu(url);
}

std::optional<Sunucu> Sunucu::ortamdan() {
    std::optional<QString> bilgi;
    if (QCoreApplication* uygulama = QCoreApplication::instance()) {
        // A property of another type is ignored, not converted to text.
        const QVariant v = uygulama->property("TamselAPI");
        if (v.typeId() == QMetaType::QString) bilgi = v.toString();
    }
    return adresten(platform::envValue("TAMSEL_API"), bilgi);
}

QUrl Sunucu::adres(const QString& yol) const {
    QUrl url = taban;
    QString yolu = url.path();
    // A base path of "/api" and `v1/pets` make "/api/v1/pets"; an empty base path makes
    // "/v1/pets". `yol` therefore comes without a leading slash.
    if (!yolu.endsWith(QLatin1Char('/'))) yolu += QLatin1Char('/');
    url.setPath(yolu + yol);
    return url;
}

// Takes 1 to 128 ASCII letters, digits, dots, underscores and dashes. Without slashes the name
// stays a single path segment, and the two dot names are refused because they mean the folder
// itself and its parent.
bool Sunucu::duzAd(const QString& ad) {
    if (ad.isEmpty() || ad.size() > 128 || ad == QLatin1String(".") || ad == QLatin1String(".."))
        return false;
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
    // The boundary must not occur inside a photo, which a random UUID makes practically certain.
    // Its 43 characters stay under the multipart limit of 70.
    return QStringLiteral("tamsel-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Writes the "kind" field, then one "photo" part per picture, numbered from 1. The doubled line
// break is the empty line that separates a part's headers from its content, and the two dashes
// after the last boundary end the body.
QByteArray Sunucu::cokParcaliGovde(const QString& sinir, const QString& tur,
                                   const QList<QByteArray>& fotolar) {
    const QByteArray s = sinir.toUtf8();
    QByteArray govde;
    govde += "--" + s + crlf;
    govde += "Content-Disposition: form-data; name=\"kind\"" + crlf + crlf;
    govde += tur.toUtf8() + crlf;
    for (qsizetype i = 0; i < fotolar.size(); ++i) {
        govde += "--" + s + crlf;
        govde += "Content-Disposition: form-data; name=\"photo\"; filename=\"foto-" +
                 QByteArray::number(i + 1) + ".jpg\"" + crlf;
        govde += "Content-Type: image/jpeg" + crlf + crlf;
        govde += fotolar.at(i);
        govde += crlf;
    }
    govde += "--" + s + "--" + crlf;
    return govde;
}

// The status decides first. A 2xx code needs a JSON object, or the reply is malformed; another
// code becomes a status error carrying the body's "error" text if there is one. So 404 with
// {"error": "yok"} gives 404 and "yok", and 404 with an HTML page gives 404 and an empty text.
Sonuc<QJsonObject> Sunucu::yanitiCoz(int kod, const QByteArray& govde) {
    QJsonParseError hata{};
    const QJsonDocument belge = QJsonDocument::fromJson(govde, &hata);
    const bool nesne = hata.error == QJsonParseError::NoError && belge.isObject();
    if (basariliKod(kod)) {
        if (nesne) return belge.object();
        QStringDecoder cozucu(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // A short piece of the body goes along as a hint. Stateless decoding also reports a
        // character cut off at the end, and the hint is then left empty.
        const QString parca = cozucu.decode(govde.left(120));
        return SunucuHatasi::bozukYanit(cozucu.hasError() ? QString() : parca);
    }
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

// Only a missing or non-text status fails the whole reply. Unusable progress becomes 0 and
// unusable clips are left out, so a caller still learns the status.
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
    // A share from 0 to 1: 1.7 becomes 1 and -0.2 becomes 0.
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
                // From here on a bad entry costs only itself; the other clips are kept.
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

// Sends one create or status request and reads its JSON object reply.
SunucuIstegi gonder(QNetworkRequest istek, const std::optional<QByteArray>& govde, const Sunucu& sunucu,
                    std::function<void(Sonuc<QJsonObject>)> bitince) {
    // Signals arrive through the event loop, so the handlers connected below miss nothing.
    QNetworkReply* yanit = govde ? oturum()->post(istek, *govde) : oturum()->get(istek);
    auto durum = std::make_shared<SunucuIstegi::Durum>();
    durum->yanit = yanit;

    struct Okuma {
        QByteArray govde;
        bool sureAsildi = false;
        bool cokBuyuk = false;
    };
    // The connections keep this alive until the reply is destroyed, which also covers the pointer
    // handed to the timer.
    auto okuma = std::make_shared<Okuma>();
    toplamSureyiKur(yanit, sunucu.sureler.toplam, &okuma->sureAsildi);
    // Copied, because the `Sunucu` may be gone by the time data arrives.
    const qint64 sinir = sunucu.yanitSiniri;
    QObject::connect(yanit, &QNetworkReply::readyRead, yanit, [yanit, okuma, sinir] {
        okuma->govde += yanit->readAll();
        // Checked on each piece, so an oversized body is cut off early instead of being collected
        // whole.
        if (okuma->govde.size() > sinir) {
            okuma->cokBuyuk = true;
            yanit->abort();
        }
    });
    QObject::connect(yanit, &QNetworkReply::finished, yanit,
                     [yanit, okuma, durum, bitince = std::move(bitince)] {
                         // Picks up bytes that came after the last `readyRead`. An aborted reply
                         // is already closed and cannot be read.
                         if (yanit->isOpen()) okuma->govde += yanit->readAll();
                         durum->bitti = true;
                         // The reply is still emitting this signal, so it must not be deleted on
                         // the spot.
                         yanit->deleteLater();
                         // Both limits end in `abort`, which Qt reports as a cancelled operation;
                         // testing the flags first keeps the real reason.
                         if (okuma->cokBuyuk)
                             return bitince(SunucuHatasi::bozukYanit(QStringLiteral("yanıt çok büyük")));
                         if (okuma->sureAsildi)
                             return bitince(SunucuHatasi::ag(QStringLiteral("zaman aşımı")));
                         if (tasimaHatasi(yanit->error()))
                             return bitince(SunucuHatasi::ag(yanit->errorString()));
                         // HTTP errors come here as well, since their body may hold the service's
                         // message. A missing status is passed on as 0, which is not a success.
                         bitince(Sunucu::yanitiCoz(httpKodu(yanit).value_or(0), okuma->govde));
                     });
    return SunucuIstegi(durum);
}

} // namespace

SunucuIstegi Sunucu::uretimBaslat(const QStringList& fotograflar, const QString& tur,
                                  std::function<void(Sonuc<QString>)> bitince) const {
    // All photos are read into memory before anything is sent, so one unreadable file means no
    // request at all.
    QList<QByteArray> icerikler;
    for (const QString& yol : fotograflar) {
        QFile dosya(yol);
        if (!dosya.open(QIODevice::ReadOnly))
            return sonraBildir<QString>(std::move(bitince),
                                        SunucuHatasi::bozukYanit(QStringLiteral("fotoğraf okunamadı")));
        icerikler.append(dosya.readAll());
        // `readAll` cannot signal a failure itself: it would just return fewer bytes, and a
        // cut-off photo would be sent.
        if (dosya.error() != QFileDevice::NoError)
            return sonraBildir<QString>(std::move(bitince),
                                        SunucuHatasi::bozukYanit(QStringLiteral("fotoğraf okunamadı")));
    }
    const QString sinir = yeniSinir();
    QNetworkRequest istek = istekHazirla(adres(QStringLiteral("v1/pets")), sureler.uretim);
    // Must be the same boundary as in the body, or the server cannot split the parts.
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
        return sonraBildir<HayvanDurumu>(std::move(bitince),
                                         SunucuHatasi::bozukYanit(QStringLiteral("pet_id geçersiz")));
    const QNetworkRequest istek = istekHazirla(adres(QStringLiteral("v1/pets/") + id), sureler.durum);
    return gonder(istek, std::nullopt, *this, [bitince = std::move(bitince)](Sonuc<QJsonObject> s) {
        if (!s.basarili()) return bitince(s.hata());
        bitince(durumuCoz(s.deger()));
    });
}

// Streams a clip to disk while counting its bytes. A file already at `hedef` stays untouched until
// the transfer has succeeded.
SunucuIstegi Sunucu::indir(const QUrl& adres, const QString& hedef,
                           std::function<void(Sonuc<Bos>)> bitince) const {
    const QString dosyaAdi = adres.fileName();
    const QString sema = adres.scheme().toLower();
    if (!adres.isValid() || adres.host().isEmpty() ||
        (sema != QLatin1String("http") && sema != QLatin1String("https")))
        return sonraBildir<Bos>(std::move(bitince),
                                SunucuHatasi::bozukYanit(QStringLiteral("klip adresi geçersiz")));

    struct Indirme {
        // Deletes itself along with this struct, so the error returns during the transfer need no
        // clean-up.
        QTemporaryFile gecici{QDir::tempPath() + QStringLiteral("/tamsel-klip-XXXXXX")};
        qint64 boyut = 0;
        bool sureAsildi = false;
        bool cokBuyuk = false;
        QString yazmaHatasi;
    };
    auto in = std::make_shared<Indirme>();
    if (!in->gecici.open())
        return sonraBildir<Bos>(
            std::move(bitince),
            SunucuHatasi::bozukYanit(QStringLiteral("klip kaydedilemedi: ") + in->gecici.errorString()));

    QNetworkReply* yanit = oturum()->get(istekHazirla(adres, sureler.bosta));
    auto durum = std::make_shared<SunucuIstegi::Durum>();
    durum->yanit = yanit;
    toplamSureyiKur(yanit, sureler.toplam, &in->sureAsildi);
    const qint64 sinir = klipSiniri;

    // Used by `readyRead` and once more by `finished` for the remaining bytes.
    auto kabulEt = [yanit, in, sinir](QByteArray parca) {
        // After the first failure later pieces are dropped, so the recorded reason stays and
        // nothing is written behind a gap.
        if (in->cokBuyuk || !in->yazmaHatasi.isEmpty()) return;
        in->boyut += parca.size();
        // A clip of exactly the limit still passes.
        if (in->boyut > sinir) {
            in->cokBuyuk = true;
            yanit->abort();
            return;
        }
        // Writes are buffered, so a full disk may show up only at the `flush` after the transfer.
        if (in->gecici.write(parca) != parca.size()) {
            in->yazmaHatasi = in->gecici.errorString();
            yanit->abort();
        }
    };
    QObject::connect(yanit, &QNetworkReply::metaDataChanged, yanit, [yanit, in, sinir] {
        const QVariant uzunluk = yanit->header(QNetworkRequest::ContentLengthHeader);
        const std::optional<int> kod = httpKodu(yanit);
        // Stops before the body is fetched when the announced length is already too large. The
        // header can be absent, so `kabulEt` counts regardless.
        if (kod && basariliKod(*kod) && uzunluk.isValid() && uzunluk.toLongLong() > sinir) {
            in->cokBuyuk = true;
            yanit->abort();
        }
    });
    QObject::connect(yanit, &QNetworkReply::readyRead, yanit,
                     [yanit, kabulEt] { kabulEt(yanit->readAll()); });
    QObject::connect(
        yanit, &QNetworkReply::finished, yanit,
        [yanit, in, durum, kabulEt, hedef, dosyaAdi, bitince = std::move(bitince)] {
            if (yanit->isOpen()) kabulEt(yanit->readAll());
            durum->bitti = true;
            yanit->deleteLater();
            const std::optional<int> kod = httpKodu(yanit);
            // The recorded reasons come first, since each of them ended the transfer through
            // `abort` and would otherwise look like a plain cancel.
            if (in->cokBuyuk)
                return bitince(SunucuHatasi::bozukYanit(QStringLiteral("klip çok büyük: ") + dosyaAdi));
            if (!in->yazmaHatasi.isEmpty())
                return bitince(
                    SunucuHatasi::bozukYanit(QStringLiteral("klip kaydedilemedi: ") + in->yazmaHatasi));
            if (in->sureAsildi) return bitince(SunucuHatasi::ag(QStringLiteral("zaman aşımı")));
            // Comes before Qt's own error because a 404 sets both, and the code tells the caller
            // more.
            if (kod && !basariliKod(*kod)) return bitince(SunucuHatasi::durum(*kod, dosyaAdi));
            if (yanit->error() != QNetworkReply::NoError)
                return bitince(SunucuHatasi::ag(yanit->errorString()));
            if (!kod) return bitince(SunucuHatasi::durum(0, dosyaAdi));

            // The whole clip is here: only now does it take the target's place, through a
            // name in the target's folder so that the last step is a rename there.
            if (!in->gecici.flush())
                return bitince(SunucuHatasi::bozukYanit(QStringLiteral("klip kaydedilemedi: ") +
                                                        in->gecici.errorString()));
            // `QFile::rename` does not replace an existing file, so the target name must be free
            // for the last step.
            QFile::remove(hedef);
            const QString klasor = QFileInfo(hedef).absolutePath();
            if (!QDir().mkpath(klasor))
                return bitince(SunucuHatasi::bozukYanit(
                    QStringLiteral("klip kaydedilemedi: ") +
                    platform::describeFileError(klasor, QStringLiteral("klasör oluşturulamadı"))));
            // For `yuru.mov` this is `yuru.mov.indiriliyor`, in the same folder; a leftover of
            // that name is cleared next.
            const QString ara = hedef + QStringLiteral(".indiriliyor");
            QFile::remove(ara);
            in->gecici.close();
            // Otherwise the clip would be deleted under its new name when `in` is destroyed. From
            // here on the failure branches have to remove the files themselves.
            in->gecici.setAutoRemove(false);
            const QString geciciYol = in->gecici.fileName();
            if (!in->gecici.rename(ara)) {
                const QString neden = in->gecici.errorString();
                QFile::remove(geciciYol);
                QFile::remove(ara);
                return bitince(SunucuHatasi::bozukYanit(QStringLiteral("klip kaydedilemedi: ") + neden));
            }
            QFile son(ara);
            if (!son.rename(hedef)) {
                const QString neden = son.errorString();
                // The temporary file has already become `ara`, so this is the only one left to
                // remove.
                QFile::remove(ara);
                return bitince(SunucuHatasi::bozukYanit(QStringLiteral("klip kaydedilemedi: ") + neden));
            }
            bitince(Bos{});
        });
    return SunucuIstegi(durum);
}
