#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The saved state of the onboarding and of pet making, stored as durum.json.
struct KayitliDurum {
    std::optional<QString> uretilen;     // the pet being made, as the pet service named it
    QString tur = QStringLiteral("cat"); // "cat" or "dog"
    QStringList fotograflar;             // photo file names inside fotograflar/, in the order added
    std::optional<QString> hayvan;       // the finished pet: hayvanlar/<hayvan>
    std::optional<QString> ad;           // the pet's name; absent while unnamed
    bool girisBitti = false;             // onboarding finished

    bool operator==(const KayitliDurum&) const = default;
};

// The data folder: where it is, the writer of durum.json, and the frame-set test.
namespace Depo {

// The data folder (no trailing slash), worked out once per process: TAMSEL_HOME (a leading "~"
// expanded) when set and non-empty, else $XDG_DATA_HOME/Tamsel. Not created here.
QString kok();

// Writes durum.json atomically with permissions 0600; failures are logged and swallowed.
void yaz(const KayitliDurum& durum);

// The largest durum.json that is read; a longer one counts as unreadable. The record is a few hundred
// bytes.
constexpr qint64 enBuyukDurum = 1024 * 1024;

// Reads durum.json. Nothing when the file is missing. A file that exists but cannot be used (not a
// plain file, unreadable, longer than `enBuyukDurum`, undecodable) is logged and kept aside as
// "durum.json.bozuk-<time>", so that no later write loses it; when a finished pet's whole frame set
// lies in hayvanlar/, the state goes on with that pet (see `kareSetliHayvan`) and is written at once,
// else nothing is returned.
std::optional<KayitliDurum> oku();

// The pet of hayvanlar/ whose kareler folder holds a usable frame set, the most recently made one when
// there are several; nothing when there is none.
std::optional<QString> kareSetliHayvan();

// Makes the data folder and what the application keeps in it (the state file and its kept copies, the
// photos, the pets) owner-only, as they stand; anything else the folder holds is left alone.
void gizliTut();

// Whether a folder holds a usable frame set: velu.json plus a ".png" in idle, walk or sit.
bool kareSetiVar(const QString& klasor);

// The JSON encoding of the record: pretty-printed, keys sorted, absent optionals left out.
QByteArray kodla(const KayitliDurum& durum);
// Decodes a record; nothing when a required key is missing or of the wrong type.
std::optional<KayitliDurum> coz(const QByteArray& json);

} // namespace Depo
