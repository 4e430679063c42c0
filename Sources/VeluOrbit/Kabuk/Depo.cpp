/*
 * Keeps one state record as the JSON file durum.json in the platform's data folder, and tests
 * whether a folder holds a frame set. yaz turns the record into text with kodla, and oku reads it
 * back through coz, so a key added to one side must be added to the other. yaz reports a failure
 * through the log alone, while oku gives an empty optional.
 */
#include "Depo.h"

#include "Platform/DataFolder.h"
#include "Platform/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Depo {

// The folder is looked up on the first call and kept for the rest of the run.
QString kok() {
    static const QString folder = platform::dataFolder();
    return folder;
}

QByteArray kodla(const KayitliDurum& d) {
    QJsonObject o; // QJsonObject keeps its keys sorted, so the output is sorted as required
    if (d.ad) o.insert(QStringLiteral("ad"), *d.ad);
    o.insert(QStringLiteral("fotograflar"), QJsonArray::fromStringList(d.fotograflar));
    o.insert(QStringLiteral("girisBitti"), d.girisBitti);
    if (d.hayvan) o.insert(QStringLiteral("hayvan"), *d.hayvan);
    o.insert(QStringLiteral("tur"), d.tur);
    if (d.uretilen) o.insert(QStringLiteral("uretilen"), *d.uretilen);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// A missing key and an explicit null both count as absent. A value of another type clears ok,
// which is never set back to true here, so coz can share one flag over three calls and test it
// once at the end.
static std::optional<QString> optionalText(const QJsonObject& o, const char* key, bool& ok) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) ok = false;
    return v.toString();
}

// Accepts a record whole or not at all: one photo entry that is not a string rejects the entire
// file. Unknown keys are ignored.
std::optional<KayitliDurum> coz(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue tur = o.value(QStringLiteral("tur"));
    const QJsonValue fotograflar = o.value(QStringLiteral("fotograflar"));
    const QJsonValue girisBitti = o.value(QStringLiteral("girisBitti"));
    if (!tur.isString() || !fotograflar.isArray() || !girisBitti.isBool()) return std::nullopt;

    KayitliDurum d;
    d.tur = tur.toString();
    for (const QJsonValue& v : fotograflar.toArray()) {
        if (!v.isString()) return std::nullopt;
        d.fotograflar.append(v.toString());
    }
    d.girisBitti = girisBitti.toBool();
    bool ok = true;
    d.uretilen = optionalText(o, "uretilen", ok);
    d.hayvan = optionalText(o, "hayvan", ok);
    d.ad = optionalText(o, "ad", ok);
    if (!ok) return std::nullopt;
    return d;
}

void yaz(const KayitliDurum& durum) {
    const QString folder = kok();
    if (!QDir().mkpath(folder)) {
        platform::logLine(QStringLiteral("[depo] durum yazılamadı: ") +
                          platform::describeFileError(folder, QStringLiteral("klasör oluşturulamadı")));
        return;
    }
    QString error;
    if (!platform::writeFileAtomically(QDir(folder).filePath(QStringLiteral("durum.json")), kodla(durum),
                                       &error))
        platform::logLine(QStringLiteral("[depo] durum yazılamadı: ") + error);
}

std::optional<KayitliDurum> oku() {
    QFile file(QDir(kok()).filePath(QStringLiteral("durum.json")));
    // A file that does not exist yet is a normal first start, so it is not logged.
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        platform::logLine(QStringLiteral("[depo] durum okunamadı: ") + file.errorString());
        return std::nullopt;
    }
    auto durum = coz(file.readAll());
    if (!durum)
        platform::logLine(QStringLiteral("[depo] durum okunamadı: bozuk dosya, varsayılanlarla başlanıyor"));
    return durum;
}

// Needs velu.json and at least one name ending in lower-case ".png" in idle, walk or sit. One
// frame in one of these folders is enough, and a missing folder just lists nothing.
bool kareSetiVar(const QString& klasor) {
    const QDir dir(klasor);
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("velu.json")))) return false;
    for (const char* hareket : {"idle", "walk", "sit"}) {
        const QStringList names = QDir(dir.filePath(QLatin1String(hareket)))
                                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString& name : names)
            if (name.endsWith(QLatin1String(".png"), Qt::CaseSensitive)) return true;
    }
    return false;
}

} // namespace Depo
