#pragma once

// The frame cutter: turns the green-screen motion clips of one pet into a frame set (numbered PNG frames
// per plan and the manifest "velu.json") and a report. No user interface, no settings, no logging: its
// notes and warnings go into the report, which the caller logs.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

// The range of source frames one plan was cut from.
struct KesimAraligi {
    int ilk = 0;  // first source frame
    int son = -1; // last source frame, inclusive
    int adim = 1; // step between used source frames

    // ilk, ilk + step, … up to and including son (step at least 1); empty when son < ilk.
    std::vector<int> kareler() const;
    int uzunluk() const { return son - ilk; }

    friend bool operator==(const KesimAraligi&, const KesimAraligi&) = default;
};

// The report of one cut.
struct KesimRaporu {
    QMap<QString, int> kareSayilari;         // frames written per plan ("fall" included)
    QVariantMap manifest;                    // the manifest exactly as written to velu.json
    QStringList notlar;                      // information lines, in the order they arose
    QStringList uyarilar;                    // warnings: missing clips first, then the planning's
    QMap<QString, KesimAraligi> araliklar;   // source frame range per plan
    double olcek = 0;                        // common scale, canvas pixels per source pixel
    std::optional<double> olculenYurumeHizi; // measured walking speed, points per second
    std::optional<double> olculenKosmaHizi;  // measured running speed, when clearly above walking
    double sure = 0;                         // seconds from the start of the cut to the manifest
};

namespace KareKesici {

// The motions whose clips the cutter takes, in the order of warnings, checks and writing.
extern const QStringList hareketler;

// Bytes the measurements of a cut's clips may hold together. At 1080p a frame keeps about 130 KB (one quarter
// grid), so this holds some 2,500 such frames, over ten seconds of every clip; with the decoders and frames
// in flight a cut then stays within a few hundred megabytes.
inline constexpr long long enCokOlcumBayti = 320LL << 20;

// Progress: a fraction 0…1 and the motion it concerns ("" for the final 1). Called on worker threads,
// possibly from several at once and not always in increasing order.
using Ilerleme = std::function<void(double, const QString&)>;

// Cuts the clips (motion name → local file path; names not in `hareketler` are ignored) into the set
// folder `cikti`, which is created when missing. Blocks until the manifest is written; throws KesimHatasi.
// `isciSayisi` is the number of worker threads that key, measure, draw and encode the frames (0: one per
// core); each clip is decoded on a thread of its own besides. The result does not depend on it.
// `olcumButcesi` bounds the bytes the measurements of all clips hold together until planning; a set that
// needs more is refused as too long (KesimHatasi::klipOkunamadi, "<clip>: klip çok uzun (<length>)", naming
// the clip that holds the most).
KesimRaporu setKes(const QMap<QString, QString>& klipler, const QString& cikti, const Ilerleme& ilerleme = {},
                   int isciSayisi = 0, long long olcumButcesi = enCokOlcumBayti);

// A text table of one clip's per-frame measurements, for examining a clip by hand. Throws KesimHatasi.
QString analizDokumu(const QString& klip);

} // namespace KareKesici
