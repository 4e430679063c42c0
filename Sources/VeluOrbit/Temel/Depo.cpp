/*
 * Keeps the progress of onboarding and pet making in a small JSON file in the data folder, and
 * recovers what it can when that file is unusable. Writing goes from a record through kodla() to
 * an atomic file replacement; reading goes through a size-limited read and then coz(). When
 * reading fails, oku() sets the file aside and looks among the pet folders for a finished frame
 * set to continue with. Only the folder path is kept in memory, so each read reflects the disk.
 */
#include "Depo.h"

#include "Platform/system/DataFolder.h"
#include "Platform/system/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Depo {

QString kok() {
    static const QString folder = platform::dataFolder();
    return folder;
}

// An optional that is set but empty is written as "" and reads back as set, so it stays distinct
// from an absent one.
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

// A missing key and a JSON null both count as absent. A wrong type clears `ok`, which is never set
// back to true here, so one flag can cover several calls; the value returned in that case is an
// empty string and must be discarded.
static std::optional<QString> optionalText(const QJsonObject& o, const char* key, bool& ok) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) ok = false;
    return v.toString();
}

// All or nothing: {"tur":"dog","fotograflar":[],"girisBitti":false} decodes, but adding "ad":5
// rejects the whole record. Unknown keys are ignored, and the text in `tur` is not compared with
// the known kinds.
std::optional<KayitliDurum> coz(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // A top-level array is valid JSON and parses without error, so being an object is tested
    // separately.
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
    // mkpath also succeeds when the folder already exists, so this fails only if the folder cannot
    // be made.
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

namespace {

// The state file's contents, or why they cannot be used.
std::optional<QByteArray> durumIcerigi(const QString& yol, QString* neden) {
    // isFile() follows links and would accept a link to a plain file, hence the separate link
    // test.
    const QFileInfo bilgi(yol);
    // A link, a folder or a device is no state file of ours; opening a pipe would wait forever.
    if (bilgi.isSymLink() || !bilgi.isFile()) {
        *neden = QStringLiteral("düz dosya değil");
        return std::nullopt;
    }
    QFile file(yol);
    if (!file.open(QIODevice::ReadOnly)) {
        *neden = file.errorString();
        return std::nullopt;
    }
    // Asking for one byte more than the limit tells a full-size file from a longer one without
    // loading the rest: 1048576 bytes are accepted, and a result of 1048577 means too large.
    const QByteArray icerik = file.read(enBuyukDurum + 1);
    // This form of read() returns just the bytes it got, so a failure shows only in error();
    // without this test, a partial read would be taken for the file's whole content.
    if (file.error() != QFileDevice::NoError) {
        *neden = file.errorString();
        return std::nullopt;
    }
    if (icerik.size() > enBuyukDurum) {
        *neden = QStringLiteral("dosya çok büyük");
        return std::nullopt;
    }
    return icerik;
}

// Moves the unreadable state file out of the way of the next write, under a name no earlier copy has.
void kenaraKoy(const QString& yol) {
    const QString zaman = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString hedef = yol + QStringLiteral(".bozuk-") + zaman;
    // The first name has no number, and later ones in the same second end in -2, -3 and so on.
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to see that
    // the name is taken.
    for (int i = 2; QFileInfo(hedef).exists() || QFileInfo(hedef).isSymLink(); ++i)
        hedef = yol + QStringLiteral(".bozuk-") + zaman + QLatin1Char('-') + QString::number(i);
    // QFile::rename does not overwrite an existing target; it fails instead, and the failure is
    // logged.
    if (QFile::rename(yol, hedef))
        platform::logLine(QStringLiteral("[depo] okunamayan durum saklandı: ") + QFileInfo(hedef).fileName());
    else
        platform::logLine(
            platform::describeFileError(yol, QStringLiteral("[depo] okunamayan durum saklanamadı")));
}

} // namespace

std::optional<KayitliDurum> oku() {
    const QString yol = QDir(kok()).filePath(QStringLiteral("durum.json"));
    // A dangling link fails exists() but is not a missing file: it goes on to be reported and set
    // aside like other unusable files.
    if (!QFileInfo(yol).exists() && !QFileInfo(yol).isSymLink()) return std::nullopt;
    QString neden;
    std::optional<KayitliDurum> durum;
    if (const auto icerik = durumIcerigi(yol, &neden)) {
        durum = coz(*icerik);
        if (durum) return durum;
        neden = QStringLiteral("bozuk dosya");
    }
    // Looked up before logging, so that the message can say whether the state continues with a pet
    // or starts from defaults.
    const std::optional<QString> hayvan = kareSetliHayvan();
    platform::logLine(QStringLiteral("[depo] durum okunamadı: ") + neden +
                      (hayvan ? QStringLiteral(", hayvanlar/") + *hayvan + QStringLiteral(" ile sürdürülüyor")
                              : QStringLiteral(", varsayılanlarla başlanıyor")));
    // This must precede yaz() below, which writes to the same path and would replace the file that
    // is to be kept.
    kenaraKoy(yol);
    if (!hayvan) return std::nullopt;
    // The finished pet stays; its name was in the lost file, so the arrival step asks for it again.
    KayitliDurum kurtarilan;
    // The other fields keep their defaults: no pet in the making, no photos, `tur` "cat" and
    // onboarding unfinished.
    kurtarilan.hayvan = *hayvan;
    yaz(kurtarilan);
    return kurtarilan;
}

// Depends only on the folders on disk, not on the state file, which is why oku() can use it when
// that file is lost. A missing hayvanlar folder lists as empty and gives nothing.
std::optional<QString> kareSetliHayvan() {
    const QDir hayvanlar(QDir(kok()).filePath(QStringLiteral("hayvanlar")));
    std::optional<QString> bulunan;
    QDateTime enYeni;
    for (const QString& ad : hayvanlar.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        const QString kareler = hayvanlar.filePath(ad) + QStringLiteral("/kareler");
        if (!kareSetiVar(kareler)) continue;
        // The time is that of the kareler folder itself, which moves when entries directly inside
        // it are added, removed or renamed, not when a file deeper down is rewritten.
        const QDateTime zaman = QFileInfo(kareler).lastModified();
        // The first usable pet is taken without comparing, as enYeni holds no valid time yet. With
        // equal times, the one listed earlier stays.
        if (!bulunan || zaman > enYeni) {
            bulunan = ad;
            enYeni = zaman;
        }
    }
    return bulunan;
}

void gizliTut() {
    const QDir klasor(kok());
    if (!klasor.exists()) return;
    // The execute bit on a folder is the right to enter it; without it the owner could not open
    // the files inside.
    QFile::setPermissions(klasor.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The pattern takes in both durum.json and the copies kenaraKoy() made, since their names
    // begin the same way.
    QStringList kendi = klasor.entryList({QStringLiteral("durum.json*")}, QDir::Files | QDir::Hidden);
    kendi << QStringLiteral("fotograflar") << QStringLiteral("hayvanlar");
    for (const QString& ad : std::as_const(kendi))
        platform::makeTreePrivate(klasor.filePath(ad));
}

// Only names are examined: velu.json is not parsed and no picture is opened. One picture in one of
// the three folders is enough, so velu.json with walk/0.png passes, while walk/0.PNG alone does
// not. A missing motion folder lists as empty.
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
