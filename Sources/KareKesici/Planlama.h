#pragma once

// Motion planning: between the analysis and the writing of a cut, decides for every motion clip which
// source frames become frames of the set, at which scale and canvas position each is drawn, and which
// manifest values, ranges, notes and warnings follow.

#include "KareKesici/Analiz.h"
#include "KareKesici/KareKesici.h"

#include <QMap>
#include <QString>
#include <QVariantMap>
#include <vector>

// One frame of a plan: the source frame and where the top-left corner of the drawn source picture lies
// on the canvas (pixels from the left and top edges).
struct KarePlani {
    int kaynak = 0;
    int ox = 0;
    int oy = 0;
    friend bool operator==(const KarePlani&, const KarePlani&) = default;
};

// One plan: one folder of the set.
struct HareketPlani {
    QString ad;
    double olcek = 1; // canvas pixels per source pixel
    std::vector<KarePlani> kareler;
    friend bool operator==(const HareketPlani&, const HareketPlani&) = default;
};

namespace Planlama {

// What the planning of a cut decides. The report receives notes, warnings, ranges, the common scale and
// the measured speeds; the manifest values are returned beside the plans.
struct Sonuc {
    QMap<QString, std::vector<HareketPlani>> planlar; // by motion (clip) name; "jump" holds "jump", "fall"
    QVariantMap manifest;
};

// Plans every analysed motion (motion name → analysis; "walk" and "idle" must be there). Appends to the
// report's notes and warnings. Throws KesimHatasi::eksikHareket when the walk clip holds no cycle.
Sonuc planla(const QMap<QString, KlipAnalizi>& analizler, KesimRaporu& rapor);

// The grids of its clip's measurement that the planning of motion `hareket` reads: the loop search of the
// walk and the run compares grey grids; the calm poses, happy and turn compare masks; held and jump read
// only boxes and areas.
Analiz::Izgaralar okunanIzgaralar(const QString& hareket);

// The step of a range from a to e sampled with divisor d: ⌊(e − a) / d⌉, 1 when below 2.
int adim(int a, int e, int bolen);

} // namespace Planlama
