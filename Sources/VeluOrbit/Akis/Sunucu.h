#pragma once

#include "SunucuHatasi.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

// A pet as the pet service reports it.
struct HayvanDurumu {
    struct Klip {
        QString hareket; // the motion name as the service gave it
        QUrl adres;      // absolute http(s) address of the clip file
        bool operator==(const Klip&) const = default;
    };

    QString durum;       // status word, unchanged ("queued", "image", "done", "failed", ...)
    double ilerleme = 0; // always within 0...1
    QList<Klip> klipler; // in reply order

    bool operator==(const HayvanDurumu&) const = default;
};

// The outcome of one asynchronous call: a value or the client's error.
template <class T> class Sonuc {
public:
    Sonuc(T deger) : v_(std::move(deger)) {}
    Sonuc(SunucuHatasi hata) : v_(std::move(hata)) {}

    bool basarili() const { return v_.index() == 0; }
    const T& deger() const { return std::get<0>(v_); }
    const SunucuHatasi& hata() const { return std::get<1>(v_); }

private:
    std::variant<T, SunucuHatasi> v_;
};

// The value of a call that returns nothing.
struct Bos {
    bool operator==(const Bos&) const = default;
};

// A pending call. Cancelling ends the transfer with the network layer's cancellation error, which
// reaches the callback as `SunucuHatasi::ag` (the callback is still called, exactly once).
class SunucuIstegi {
public:
    struct Durum;
    SunucuIstegi() = default;
    explicit SunucuIstegi(std::shared_ptr<Durum> d) : d_(std::move(d)) {}
    void iptal() const;
    bool bitti() const;

private:
    std::shared_ptr<Durum> d_;
};

// The client of the pet service. Calls are asynchronous: each returns at once and calls its callback
// exactly once, later, on the calling thread (which must run a Qt event loop; the flow calls from the
// main thread). Transfers run in the network layer; the main thread is never blocked. The create and
// status requests follow a redirect only within the base address's origin (scheme, host, port): one
// elsewhere is answered as the redirect status it was. Clip downloads follow redirects across the web,
// never from https down to http. Every redirect is a request of its own, under the same limits afresh.
class Sunucu {
public:
    explicit Sunucu(QUrl taban) : taban(std::move(taban)) {}

    // The base address, without a trailing slash.
    QUrl taban;
    // The largest clip `indir` accepts, in bytes; a bigger one is refused rather than filling the disk.
    qint64 klipSiniri = 512LL * 1024 * 1024;
    // The largest reply of the create and status requests that is read.
    qint64 yanitSiniri = 8LL * 1024 * 1024;
    // Time limits in milliseconds: the longest wait for data on an open transfer (per request kind)
    // and the longest a whole transfer may take.
    struct Sureler {
        int bosta = 20000;   // clip downloads, and every request without its own limit
        int uretim = 120000; // the create request
        int durum = 60000;   // the status request
        int toplam = 180000; // any transfer as a whole
    };
    Sureler sureler;

    // The client for the configured base address: TAMSEL_API, else the application property
    // "TamselAPI" (a text set on the QCoreApplication instance); nothing when no usable address is set.
    static std::optional<Sunucu> ortamdan();
    // The rule behind `ortamdan`: the first present, non-empty text decides alone; one trailing "/" is
    // dropped; it must parse as a URL with a scheme and a host.
    static std::optional<Sunucu> adresten(const std::optional<QString>& ortam,
                                          const std::optional<QString>& bilgi);

    // Uploads the photos and the kind; gives the new pet's identifier.
    SunucuIstegi uretimBaslat(const QStringList& fotograflar, const QString& tur,
                              std::function<void(Sonuc<QString>)> bitince) const;
    // Reads a pet's status.
    SunucuIstegi hayvan(const QString& id, std::function<void(Sonuc<HayvanDurumu>)> bitince) const;
    // Downloads a clip to `hedef` (replacing a file there, creating its folder). The file appears at
    // `hedef` only once the whole clip has arrived.
    SunucuIstegi indir(const QUrl& adres, const QString& hedef,
                       std::function<void(Sonuc<Bos>)> bitince) const;

    // --- the wire format, exposed for tests ---

    // The multipart body of the create request for the given photo contents.
    static QByteArray cokParcaliGovde(const QString& sinir, const QString& tur,
                                      const QList<QByteArray>& fotolar);
    // "tamsel-" and a new random UUID in upper case.
    static QString yeniSinir();
    // The base address with path components appended ("v1/pets", "v1/pets/<id>").
    QUrl adres(const QString& yol) const;
    // Reads a status reply object.
    static Sonuc<HayvanDurumu> durumuCoz(const QJsonObject& nesne);
    // Reads a create reply object: the "pet_id".
    static Sonuc<QString> kimligiCoz(const QJsonObject& nesne);
    // How a finished exchange of the create or status request reads: status code (0 when not HTTP)
    // and body.
    static Sonuc<QJsonObject> yanitiCoz(int kod, const QByteArray& govde);
    // Whether a text the service gave may name a folder or file of ours: one plain path component.
    static bool duzAd(const QString& ad);
};
