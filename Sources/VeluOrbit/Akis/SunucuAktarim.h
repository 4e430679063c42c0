#pragma once

// What every transfer of the pet service client shares: the one transfer client, the request headers,
// the whole-transfer limit, the bounded read buffer and the reading of the HTTP status. Internal to the
// client and its file download.

#include "Sunucu.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

struct SunucuIstegi::Durum {
    QPointer<QNetworkReply> yanit;
    bool bitti = false;
};

namespace SunucuAktarim {

// The most a reply keeps waiting to be read. Past it the network layer stops reading from the socket
// until the reader catches up, so a body that outruns the main thread (or never ends) cannot pile up in
// memory.
constexpr qint64 okumaTamponu = 1024 * 1024;

// One transfer client per thread that calls (in practice the main thread), made on first use and kept
// until the program ends.
QNetworkAccessManager* oturum();

// A request with the headers every exchange carries and the longest wait for data on an open transfer.
QNetworkRequest istekHazirla(const QUrl& adres, int bostaMs);

// Bounds a transfer just started: its read buffer, and its whole length in time (`*asildi` is set when
// the limit ends it).
void sinirla(QNetworkReply* yanit, int toplamMs, bool* asildi);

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
