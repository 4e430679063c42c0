#include "GirisVarliklari.h"

#include "Platform/Background.h"
#include "Platform/media/VideoFrames.h"
#include "Platform/system/DataFolder.h"
#include "Platform/system/Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <cmath>

QList<QImage> OyuncuDizisi::sira() const {
    if (!ileriGeri || kareler.size() < 3) return kareler;
    QList<QImage> s = kareler;
    for (qsizetype i = kareler.size() - 2; i >= 1; --i)
        s.append(kareler[i]);
    return s;
}

double OyuncuDizisi::sure() const {
    const qsizetype n = ileriGeri && kareler.size() >= 3 ? 2 * kareler.size() - 2 : kareler.size();
    return kareHizi > 0 ? n / kareHizi : 0;
}

namespace GirisVarliklari {

namespace {

using Manifest = QHash<QString, QJsonObject>;

// The folder and the manifest are worked out once (thread-safe) and then fixed; `kilit` guards the cache
// only and is never held while decoding.
struct Durum {
    QMutex birKez;
    bool kokHazir = false;
    std::optional<QString> kok;
    bool manifestHazir = false;
    Manifest manifest;

    QMutex kilit;
    QHash<QString, OyuncuDizisi> onbellek;
};

// Never destroyed: a loading job still running on the thread pool when the program exits must not find
// its cache and lock already torn down by the static destructors.
Durum& durum() {
    static Durum* d = new Durum;
    return *d;
}

std::optional<QString> kokuBul() {
    if (auto yol = platform::envNonEmpty("TAMSEL_GIRIS_VARLIK")) return *yol;
    const QString kaynaklar = platform::resourcesFolder();
    if (kaynaklar.isEmpty()) return std::nullopt;
    const QString klasor = QDir(kaynaklar).filePath(QStringLiteral("giris"));
    if (!QFileInfo::exists(QDir(klasor).filePath(QStringLiteral("oyuncular.json")))) return std::nullopt;
    return klasor;
}

Manifest manifestiOku(const std::optional<QString>& kok) {
    if (!kok) return {};
    QFile dosya(QDir(*kok).filePath(QStringLiteral("oyuncular.json")));
    if (!dosya.open(QIODevice::ReadOnly)) return {};
    QJsonParseError hata{};
    const QJsonDocument belge = QJsonDocument::fromJson(dosya.readAll(), &hata);
    if (hata.error != QJsonParseError::NoError || !belge.isObject()) return {};
    Manifest m;
    const QJsonObject ust = belge.object();
    for (auto it = ust.begin(); it != ust.end(); ++it) {
        if (!it.value().isObject()) return {};
        m.insert(it.key(), it.value().toObject());
    }
    return m;
}

// A number entry, absent when the key is missing or holds another JSON type (or a value that is not finite).
std::optional<double> sayi(const QJsonObject& o, const char* anahtar) {
    const QJsonValue v = o.value(QLatin1String(anahtar));
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    return v.toDouble();
}

void hazirlaKok(Durum& d) {
    if (!d.kokHazir) {
        d.kok = kokuBul();
        d.kokHazir = true;
    }
}

// The manifest entry of one clip, read from the manifest that is fixed after its first reading.
std::optional<QJsonObject> girdi(const QString& ad) {
    Durum& d = durum();
    QMutexLocker l(&d.birKez);
    hazirlaKok(d);
    if (!d.manifestHazir) {
        d.manifest = manifestiOku(d.kok);
        d.manifestHazir = true;
    }
    const auto it = d.manifest.constFind(ad);
    if (it == d.manifest.constEnd()) return std::nullopt;
    return *it;
}

} // namespace

std::optional<QString> kok() {
    Durum& d = durum();
    QMutexLocker l(&d.birKez);
    hazirlaKok(d);
    return d.kok;
}

std::optional<OyuncuDizisi> yukle(const QString& ad) {
    Durum& d = durum();
    {
        QMutexLocker l(&d.kilit);
        const auto it = d.onbellek.constFind(ad);
        if (it != d.onbellek.constEnd()) return *it;
    }
    const std::optional<QString> klasor = kok();
    if (!klasor) return std::nullopt;
    const std::optional<QJsonObject> e = girdi(ad);
    if (!e) return std::nullopt;

    QList<QImage> kareler = platform::decodeVideoFrames(QDir(*klasor).filePath(ad + QStringLiteral(".mov")));
    if (kareler.isEmpty()) return std::nullopt;

    OyuncuDizisi dizi;
    // A rate of zero or below (or not finite) would make one pass last forever or backwards: the default.
    const std::optional<double> hiz = sayi(*e, "kareHizi");
    dizi.kareHizi = hiz && *hiz > 0 ? *hiz : 24;
    // Likewise a size of zero or below would give the actors an empty or inverted body.
    auto kenar = [&](const char* anahtar, int kareninki) {
        const std::optional<double> v = sayi(*e, anahtar);
        return v && *v > 0 ? *v : double(kareninki);
    };
    const double en = kenar("en", kareler.first().width());
    const double boy = kenar("boy", kareler.first().height());
    const QJsonValue ileriGeri = e->value(QLatin1String("ileriGeri"));
    dizi.ileriGeri = ileriGeri.isBool() && ileriGeri.toBool();
    dizi.zeminHizi = sayi(*e, "zeminHizi");
    dizi.merkez = sayi(*e, "merkez").value_or(0.5);
    dizi.boyut = QSizeF(en * 0.5, boy * 0.5);
    dizi.kareler = std::move(kareler);

    QMutexLocker l(&d.kilit);
    d.onbellek.insert(ad, dizi);
    return dizi;
}

void hazirla(const QStringList& adlar, std::function<void(QHash<QString, OyuncuDizisi>)> sonra) {
    auto yukleHepsi = [adlar] {
        QHash<QString, OyuncuDizisi> sonuc;
        for (const QString& ad : adlar)
            if (auto dizi = yukle(ad)) sonuc.insert(ad, std::move(*dizi));
        return sonuc;
    };
    platform::runInBackground(yukleHepsi, [sonra = std::move(sonra)](QHash<QString, OyuncuDizisi> sonuc) {
        if (sonra) sonra(std::move(sonuc));
    });
}

void yalnizcaTut(const QSet<QString>& adlar) {
    Durum& d = durum();
    QMutexLocker l(&d.kilit);
    d.onbellek.removeIf([&](auto it) { return !adlar.contains(it.key()); });
}

void testIcinUnut() {
    Durum& d = durum();
    {
        QMutexLocker l(&d.birKez);
        d.kokHazir = false;
        d.kok.reset();
        d.manifestHazir = false;
        d.manifest.clear();
    }
    QMutexLocker l(&d.kilit);
    d.onbellek.clear();
}

} // namespace GirisVarliklari
