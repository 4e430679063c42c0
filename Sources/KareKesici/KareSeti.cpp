#include "KareKesici/KareSeti.h"

#include "KareKesici/KesimHatasi.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>

namespace KareSeti {

QString kareDosyaAdi(int j) {
    return QString::asprintf("%03d.png", j);
}

double yuvarla(double x) {
    return std::round(x);
}

double yuvarla(double x, int basamak) {
    const double carpan = std::pow(10.0, basamak);
    return std::round(x * carpan) / carpan;
}

QByteArray manifestMetni(const QVariantMap& manifest) {
    // QJsonObject keeps its keys sorted, so every object comes out in ascending key order.
    return QJsonDocument(QJsonObject::fromVariantMap(manifest)).toJson(QJsonDocument::Indented);
}

void manifestYaz(const QString& klasor, const QVariantMap& manifest) {
    const QByteArray metin = manifestMetni(manifest);
    // QSaveFile writes a temporary file beside the target and renames it over the old manifest only when
    // everything was written; on any failure the temporary file is removed and the old manifest stays.
    QSaveFile dosya(QDir(klasor).filePath(QString::fromLatin1(manifestAdi)));
    const auto hata = [&dosya] {
        return KesimHatasi::yazilamadi(QStringLiteral("velu.json: ") + dosya.errorString(),
                                       platform::diskFault(dosya));
    };
    if (!dosya.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) throw hata();
    if (!platform::writeAll(dosya, metin)) {
        auto h = hata();
        dosya.cancelWriting();
        throw h;
    }
    if (!dosya.commit()) throw hata();
}

} // namespace KareSeti
