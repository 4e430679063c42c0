#pragma once

// What every web transfer of the application shares: the one transfer client, the request headers, the
// following of redirects, the limits in time and bytes, and the reading of the HTTP status. Used by the
// pet service client, its file download and the photo download.

#include "Sunucu.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QObject;

struct SunucuIstegi::Durum {
    QPointer<QNetworkReply> yanit;
    bool bitti = false;
};

namespace SunucuAktarim {

// The most a reply keeps waiting to be read. Past it the network layer stops reading from the socket
// until the reader catches up, so a body that outruns the main thread (or never ends) cannot pile up in
// memory. The network layer drops this limit on a reply once it has followed a redirect itself, which is
// why `aktar` follows every redirect with a request of its own.
constexpr qint64 okumaTamponu = 1024 * 1024;

// One transfer client per thread that calls (in practice the main thread), made on first use and kept
// until the program ends.
QNetworkAccessManager* oturum();

// A request with the headers every exchange with the pet service carries and the longest wait for data
// on an open transfer.
QNetworkRequest istekHazirla(const QUrl& adres, int bostaMs);

// Where a transfer may be sent on by a redirect.
enum class Yonlendirme {
    ayniKaynak, // only within the first address's scheme, host and port: what the pet service gets
                // (the user's photos among it) never goes anywhere else
    web,        // to any http or https address, but never from https down to http
};

// The limits of one transfer. Every request it makes, the first and each redirect's, gets them afresh,
// except the whole-transfer time, which runs once from the start.
struct Kurallar {
    int bostaMs = 20000;   // the longest wait for data on each request
    int toplamMs = 180000; // the longest the whole transfer may take, redirects included
    qint64 enCokBayt =
        0; // the most body bytes taken from the reply; a longer or announced-longer body ends it
    Yonlendirme yonlendirme = Yonlendirme::ayniKaynak;
    int enCokYonlendirme = 5;
};

// How a transfer ended.
enum class Bitis {
    yanit,            // the last reply ended by itself: its status and error say how it went
    cokBuyuk,         // its body passed `enCokBayt`, or announced that it would
    sureAsildi,       // `toplamMs` passed
    yonlendirmeReddi, // a redirect the rules refuse, or one too many: the last reply holds its status
    durduruldu,       // the reader of the body asked to stop
};

struct Olaylar {
    // Each piece of the last reply's body, in order, as it arrives. Returning false ends the transfer.
    std::function<bool(const QByteArray&)> parca;
    // Called once at the end, with the last reply (valid during the call only).
    std::function<void(QNetworkReply*, Bitis)> bitince;
};

// Sends `istek` (a POST of `govde` when given, else a GET) and follows redirects under `kurallar`: a 303,
// or a 301/302 to a POST, goes on as a GET without a body; a 307/308 sends the same request again. Bodies
// of redirects are never read. Without a `baglam`, the transfer lives as long as the transfer client;
// with one, it ends silently (no `bitince`) when that object goes.
SunucuIstegi aktar(QNetworkRequest istek, std::optional<QByteArray> govde, const Kurallar& kurallar,
                   Olaylar olaylar, QObject* baglam = nullptr);

// Whether a redirect from `nereden` to `nereye` is allowed for a transfer that started at `ilk`.
bool yonlendirmeIzinli(Yonlendirme kural, const QUrl& ilk, const QUrl& nereden, const QUrl& nereye);

// The HTTP status of a reply, none when the reply was not HTTP.
std::optional<int> httpKodu(QNetworkReply* yanit);

inline bool basariliKod(int kod) {
    return kod >= 200 && kod <= 299;
}

// Network-level failures (no connection, refused, time-out, cancelled, proxy) as opposed to errors Qt
// derives from an HTTP status.
inline bool tasimaHatasi(QNetworkReply::NetworkError e) {
    return e != QNetworkReply::NoError && e < 200;
}

// Calls `f` with `deger` on the calling thread's event loop, after the caller has returned: an
// asynchronous call that fails before it starts still answers later, like every other.
template <class T> SunucuIstegi sonraBildir(std::function<void(T)> f, T deger) {
    auto durum = std::make_shared<SunucuIstegi::Durum>();
    QTimer::singleShot(0, [f = std::move(f), deger = std::move(deger), durum] {
        durum->bitti = true;
        f(deger);
    });
    return SunucuIstegi(durum);
}

} // namespace SunucuAktarim
