/*
 * Turns clip measurements into drawing plans: picks a frame range and step for a motion, computes
 * scale and canvas offsets, and records the matching manifest values, ranges, notes and warnings.
 * The walk has to be planned first, because its scale S is reused by the other motions except held
 * and its speed V is the yardstick for the run. Kurallar chooses the frames; a helper bound to one
 * clip then converts half-grid boxes to source pixels and builds the placements around the canvas
 * anchors.
 */
#include "KareKesici/Planlama.h"

#include "KareKesici/KareSeti.h"
#include "KareKesici/KesimHatasi.h"
#include "KareKesici/Kurallar.h"

#include <QVariantList>
#include <algorithm>
#include <cmath>

namespace Planlama {

// The divisor is roughly the number of steps wanted over the range: 10 to 150 with divisor 28
// gives 140 / 28 = 5, while 0 to 40 gives about 1.4 and so 1. An empty or reversed range also
// gives 1, so the step stays positive.
int adim(int a, int e, int bolen) {
    const double adim = KareSeti::yuvarla(double(e - a) / bolen);
    return adim < 2 ? 1 : int(adim);
}

// The two flags are filled by position, grey grids first and masks second. A name found in neither
// list, such as held or jump, yields false for both, so a motion whose rule starts reading a grid
// must be added here.
Analiz::Izgaralar okunanIzgaralar(const QString& hareket) {
    const auto biri = [&hareket](std::initializer_list<const char*> adlar) {
        return std::any_of(adlar.begin(), adlar.end(),
                           [&hareket](const char* ad) { return hareket == QLatin1String(ad); });
    };
    return {biri({"walk", "run"}), biri({"idle", "sit", "sleep", "happy", "turn"})};
}

namespace {

using KareSeti::merkezX;
using KareSeti::yuvarla;
using KareSeti::zeminY;

// A union box in source pixels.
struct PikselKutu {
    // x1 and y1 lie one past the last covered cell, so x1 - x0 and y1 - y0 are the full width and
    // height.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

QString sayi(int n) {
    return QString::number(n);
}

// Planning of one clip: its measurements with the conversions from half-grid cells to source pixels.
class Klipte {
public:
    // Keeps a reference, so the analysis must outlive this object. The factors are source pixels
    // per grid cell: a 1280 pixel picture on 640 columns gives 2. The lower bound of 1 avoids
    // dividing by zero when the grid is empty.
    explicit Klipte(const KlipAnalizi& a)
        : a_(a), sx_(double(a.bilgi.w) / std::max(1, a.hw)), sy_(double(a.bilgi.h) / std::max(1, a.hh)) {}

    const KlipAnalizi& analiz() const { return a_; }
    double fps() const { return a_.bilgi.fps; }
    // Gives -1 for a clip without measurements.
    int sonKare() const { return int(a_.olcumler.size()) - 1; }

    const std::optional<Olcum::Kutu>& kutu(int kare) const {
        // The function returns a reference, so an index outside the clip needs an empty optional
        // that outlives the call. Callers can then treat such a frame like one that does not show
        // the animal.
        static const std::optional<Olcum::Kutu> yok;
        if (kare < 0 || kare >= int(a_.olcumler.size())) return yok;
        return a_.olcumler[size_t(kare)].kutu;
    }

    // The box around the animal over the frames that show it. A list in which no frame shows the animal
    // has no such box; the whole picture stands in for it, so that scale and offsets stay finite.
    PikselKutu birlesikKutu(const std::vector<int>& kareler) const {
        bool var = false;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (int k : kareler) {
            const auto& b = kutu(k);
            if (!b) continue;
            if (!var) {
                x0 = b->x0, y0 = b->y0, x1 = b->x1, y1 = b->y1;
                var = true;
            } else {
                x0 = std::min(x0, b->x0), y0 = std::min(y0, b->y0);
                x1 = std::max(x1, b->x1), y1 = std::max(y1, b->y1);
            }
        }
        if (!var) return {0, 0, double(a_.bilgi.w), double(a_.bilgi.h)};
        // Cell indices are inclusive, hence the + 1 on the far edges: columns 10 to 19 at 2 pixels
        // per cell become 20 to 40, a width of 20.
        return {x0 * sx_, y0 * sy_, (x1 + 1) * sx_, (y1 + 1) * sy_};
    }

    // Counts frames whose box touches the top row or an outer column; a box touching both sides
    // counts once, and the bottom edge is not looked at. Frames without a box are skipped in the
    // counts but remain in the total shown in the message.
    void kesikUyarisi(const QString& ad, const std::vector<int>& kareler, QStringList& uyarilar) const {
        int ust = 0, yan = 0;
        for (int k : kareler) {
            const auto& b = kutu(k);
            if (!b) continue;
            if (b->y0 <= 0) ++ust;
            if (b->x0 <= 0 || b->x1 >= a_.hw - 1) ++yan;
        }
        const QString n = sayi(int(kareler.size()));
        if (ust > 0)
            uyarilar << ad + ": " + sayi(ust) + "/" + n + " karede hayvan videonun üst kenarında kesik";
        if (yan > 0)
            uyarilar << ad + ": " + sayi(yan) + "/" + n + " karede hayvan videonun yan kenarında kesik";
    }

    // A frame's bottom in source pixels; a frame without the animal counts as one half-grid row.
    double alt(int kare) const {
        const auto& b = kutu(kare);
        return b ? sy_ * (b->y1 + 1) : sy_;
    }
    // A frame's box centre in source pixels; a frame without the animal counts as the picture's centre.
    double merkez(int kare) const {
        const auto& b = kutu(kare);
        // The midpoint is taken between x0 and x1 + 1, the outer edges of the box: columns 10 to
        // 19 at 2 pixels per cell give 2 * 30 / 2 = 30. The leading double keeps the halving from
        // truncating.
        return b ? sx_ * (b->x0 + b->x1 + 1) / 2 : a_.bilgi.w / 2.0;
    }

    // Each frame's own centre and bottom, each averaged with its neighbours, on the anchors.
    HareketPlani kutuHizali(const QString& ad, const std::vector<int>& kareler, double s) const {
        std::vector<double> merkezler, altlar;
        for (int k : kareler) {
            merkezler.push_back(merkez(k));
            altlar.push_back(alt(k));
        }
        // Neighbours here are entries of the sampled list, not of the clip, so with a step of 5
        // the averaged frames lie 5 source frames apart.
        merkezler = Analiz::yumusat(merkezler, 1);
        altlar = Analiz::yumusat(altlar, 1);
        HareketPlani plan{ad, s, {}};
        // The offset is the anchor minus the scaled position: a centre at 300 with scale 0.5 gives
        // merkezX - 150, so the drawn centre lands on merkezX. Rounding comes last, after
        // smoothing and scaling, so that errors do not add up.
        for (size_t i = 0; i < kareler.size(); ++i)
            plan.kareler.push_back(
                {kareler[i], int(yuvarla(merkezX - merkezler[i] * s)), int(yuvarla(zeminY - altlar[i] * s))});
        return plan;
    }

    // The union box's centre on the centre line and each frame's bottom, averaged with up to two
    // neighbours on each side, on the ground line: for poses that barely move.
    HareketPlani oturan(const QString& ad, const std::vector<int>& kareler, double s) const {
        // One horizontal offset serves the whole list, so sideways movement within the pose is
        // kept, whereas kutuHizali follows the centre and takes it out.
        const int ox = sabitOx(birlesikKutu(kareler), s);
        std::vector<double> altlar;
        for (int k : kareler)
            altlar.push_back(alt(k));
        altlar = Analiz::yumusat(altlar, 2);
        HareketPlani plan{ad, s, {}};
        for (size_t i = 0; i < kareler.size(); ++i)
            plan.kareler.push_back({kareler[i], ox, int(yuvarla(zeminY - altlar[i] * s))});
        return plan;
    }

    // Centres the scaled box on merkezX: a box from 100 to 300 at scale 0.5 has its centre at 200,
    // giving merkezX - 100.
    static int sabitOx(const PikselKutu& b, double s) {
        return int(yuvarla(merkezX - (b.x0 + b.x1) / 2 * s));
    }

    // All frames share one offset, so the movement inside the source picture, such as the body's
    // rise and fall in a step, survives unchanged.
    static HareketPlani sabit(const QString& ad, const std::vector<int>& kareler, double s, int ox, int oy) {
        HareketPlani plan{ad, s, {}};
        for (int k : kareler)
            plan.kareler.push_back({k, ox, oy});
        return plan;
    }

private:
    const KlipAnalizi& a_;
    double sx_, sy_;
};

QVariantMap dongu(double loop) {
    return {{QStringLiteral("loop"), loop}};
}
// The loop time covers the way forward and the way back, which is why callers that derive it from
// a range double the range's duration.
QVariantMap gidipGelen(double loop) {
    return {{QStringLiteral("loop"), loop}, {QStringLiteral("pingpong"), true}};
}

std::vector<int> ardisik(int ilk, int son) {
    return KesimAraligi{ilk, son, 1}.kareler();
}

} // namespace

// Motions other than the walk are skipped when the map lacks them. Notes and warnings are appended
// in planning order, and the report may already be partly filled if a run stops with an exception.
Sonuc planla(const QMap<QString, KlipAnalizi>& analizler, KesimRaporu& rapor) {
    Sonuc sonuc;
    QVariantMap& manifest = sonuc.manifest;
    auto& notlar = rapor.notlar;
    auto& uyarilar = rapor.uyarilar;

    // Walk: the cycle sets the common scale and the walking speed that the run is measured against.
    const auto yurume = analizler.constFind(QStringLiteral("walk"));
    if (yurume == analizler.cend()) throw KesimHatasi::eksikHareket(QStringLiteral("walk"));
    double S = 1, V = 48;
    {
        const Klipte klip(*yurume);
        const auto d = Kurallar::donguBul(*yurume, 0.5, 2.6);
        if (!d) throw KesimHatasi::eksikHareket(QStringLiteral("walk (klip döngü aramak için çok kısa)"));
        const int s = d->ilk, L = d->uzunluk;
        rapor.araliklar.insert(QStringLiteral("walk"), {s, s + L - 1, 1});
        const auto kareler = ardisik(s, s + L - 1);
        const PikselKutu b = klip.birlesikKutu(kareler);
        // The smaller ratio fits the union box into 300 by 238 canvas pixels without distortion: a
        // box 400 wide and 340 high gives min(0.7, 0.75) = 0.7. Changing these limits resizes the
        // other motions drawn with S as well.
        S = std::min(238 / (b.y1 - b.y0), 300 / (b.x1 - b.x0));
        rapor.olcek = S;
        // The vertical offset puts the bottom of the union box on zeminY, so the lowest frame
        // touches the ground and the others keep their height relative to it.
        sonuc.planlar[QStringLiteral("walk")] = {Klipte::sabit(
            QStringLiteral("walk"), kareler, S, Klipte::sabitOx(b, S), int(yuvarla(zeminY - b.y1 * S)))};
        klip.kesikUyarisi(QStringLiteral("walk"), kareler, uyarilar);
        // The cycle lasts L frame times, not L - 1, because the last frame is also shown before
        // the first returns: 30 frames at 24 per second take 1.25 seconds.
        const double T = L / klip.fps();
        manifest[QStringLiteral("walk")] = dongu(yuvarla(T, 3));
        notlar << QString::asprintf("walk: kareler %d–%d (%d kare, %.3f sn tam adım); ek yeri farkı %.2f, "
                                    "dönem ortancası %.2f; ölçek %.4f",
                                    s, s + L - 1, L, T, d->dikisFarki, d->tekrarFarki, S);
        if (d->dikisFarki > 6)
            uyarilar << QString::asprintf("walk: döngünün ek yeri belirgin olabilir (fark %.1f)",
                                          d->dikisFarki);
        // Half a cycle is added on both sides, so the estimate looks at about two cycles: s = 40
        // and L = 30 give frames 25 to 84.
        const auto hiz = Kurallar::zeminHizi(*yurume, s - L / 2, s + L - 1 + L / 2, 0.05 * yurume->hw);
        if (!hiz) {
            uyarilar << QStringLiteral(
                "walk: zemin hızı ölçülemedi (yeterli velu izi yok); 48 nokta/sn varsayıldı, "
                "yürürken ayak kayabilir");
            // The assumed speed goes to the manifest but not to olculenYurumeHizi, which is set
            // only from a real measurement.
            V = 48;
        } else {
            const double p = hiz->kareBasinaPiksel;
            // Pixels per frame times frames per second gives source pixels per second; S turns
            // them into canvas pixels and the half into points. With 24 fps, 8 pixels and S = 0.5
            // this is 24 * 8 * 0.5 * 0.5 = 48.
            V = klip.fps() * p * S * 0.5;
            rapor.olculenYurumeHizi = V;
            notlar << QString::asprintf(
                "walk: zemin hızı %.1f nokta/sn (%d velu izi, %d kare; %.2f kaynak piksel/kare)", V,
                hiz->izSayisi, hiz->noktaSayisi, p);
        }
        manifest[QStringLiteral("walkSpeed")] = yuvarla(V, 1);
    }

    // Run: played 1.25 times faster than filmed; without a cycle it is left out.
    if (const auto kosu = analizler.constFind(QStringLiteral("run")); kosu != analizler.cend()) {
        const Klipte klip(*kosu);
        const auto d = Kurallar::donguBul(*kosu, 0.3, 1.3);
        if (!d) {
            uyarilar << QStringLiteral("run: döngü bulunamadı, koşma atlandı");
        } else {
            const int s = d->ilk, L = d->uzunluk;
            rapor.araliklar.insert(QStringLiteral("run"), {s, s + L - 1, 1});
            const auto kareler = ardisik(s, s + L - 1);
            const PikselKutu b = klip.birlesikKutu(kareler);
            // Uses the walk's S rather than a scale fitted to this box, so the animal does not
            // change size between walking and running.
            sonuc.planlar[QStringLiteral("run")] = {Klipte::sabit(
                QStringLiteral("run"), kareler, S, Klipte::sabitOx(b, S), int(yuvarla(zeminY - b.y1 * S)))};
            klip.kesikUyarisi(QStringLiteral("run"), kareler, uyarilar);
            const double T = L / klip.fps();
            // Faster playback shortens the loop: a stride of 0.6 seconds is listed as 0.48.
            manifest[QStringLiteral("run")] = dongu(yuvarla(T / 1.25, 2));
            notlar << QString::asprintf(
                "run: kareler %d–%d (%d kare, %.3f sn tek sıçrama; %.2f kat hızlı oynar); ek yeri farkı %.2f",
                s, s + L - 1, L, T, 1.25, d->dikisFarki);
            // Searches from two cycles before the loop up to the clip's end, and allows a larger
            // step than the walk, 0.12 of the grid width against 0.05.
            const auto hiz = Kurallar::zeminHizi(*kosu, s - 2 * L, klip.sonKare(), 0.12 * kosu->hw);
            double R = 0;
            const double b2 = hiz ? klip.fps() * hiz->kareBasinaPiksel * S * 0.5 : 0;
            // A run no faster than 1.5 times the walk is treated as a failed measurement: with V =
            // 48 the value must exceed 72. A missing estimate counts as 0 and takes the same
            // fallback.
            if (hiz && b2 > 1.5 * V) {
                rapor.olculenKosmaHizi = b2;
                // The frames play 1.25 times faster, so the ground must pass equally faster or the
                // feet would slide: 100 becomes 125, while 170 would give 212.5 and is capped at
                // 200.
                R = std::min(200.0, 1.25 * b2);
                notlar << QString::asprintf(
                    "run: zemin hızı %.1f nokta/sn (%d velu izi, %d kare), %.2f kat hızlı "
                    "oynayınca %.0f; kullanılan %.0f (tavan %.0f)",
                    b2, hiz->izSayisi, hiz->noktaSayisi, 1.25, 1.25 * b2, R, 200.0);
            } else {
                // Derives the speed from the walk by a fixed ratio, so 48 becomes 172. V is a
                // double, so the division is not truncated.
                R = V * 43 / 12;
                uyarilar << QString::asprintf(
                    "run: zemin hızı ölçülemedi (yere basan velu izi çok az); yürüme "
                    "hızının %.1f katı alındı (%.0f nokta/sn), koşarken ayak kayabilir",
                    43.0 / 12, R);
            }
            manifest[QStringLiteral("runSpeed")] = int(yuvarla(R));
        }
    }

    // Calm poses: from the frame where the pose has settled to the clip's end, played forward and back.
    struct Sakin {
        const char* ad;
        int bolen;
        double enAz, enCok;
    };
    // The table holds the sampling divisor and the shortest and longest loop in seconds; a larger
    // divisor means a finer step and more frames.
    for (const Sakin& poz : {Sakin{"idle", 28, 5, 6}, Sakin{"sit", 22, 5, 7}, Sakin{"sleep", 16, 7, 8}}) {
        const QString ad = QString::fromLatin1(poz.ad);
        const auto it = analizler.constFind(ad);
        if (it == analizler.cend()) continue;
        const Klipte klip(*it);
        const int a = Kurallar::sakinBaslangic(*it), e = klip.sonKare();
        const int st = adim(a, e, poz.bolen);
        const KesimAraligi aralik{a, e, st};
        rapor.araliklar.insert(ad, aralik);
        const auto kareler = aralik.kareler();
        sonuc.planlar[ad] = {klip.oturan(ad, kareler, S)};
        klip.kesikUyarisi(ad, kareler, uyarilar);
        // There and back over a to e takes twice the range. For idle, 140 frames at 24 fps would
        // last 11.67 seconds and are held to 6, so a long clip plays faster than filmed.
        manifest[ad] = gidipGelen(yuvarla(std::clamp(2.0 * (e - a) / klip.fps(), poz.enAz, poz.enCok), 2));
        notlar << ad + ": kareler " + sayi(a) + "–" + sayi(e) + ", " + sayi(st) + " karede bir (" +
                      sayi(int(kareler.size())) + " kare); poz " + sayi(a) + ". karede oturdu";
    }

    // Happy: from the calm stance to the pose of enjoyment, played forward and back.
    if (const auto it = analizler.constFind(QStringLiteral("happy")); it != analizler.cend()) {
        const Klipte klip(*it);
        const auto sv = Kurallar::sevilme(*it);
        const int a = sv.ilk, e = sv.son, st = adim(a, e, 13);
        const KesimAraligi aralik{a, e, st};
        rapor.araliklar.insert(QStringLiteral("happy"), aralik);
        const auto kareler = aralik.kareler();
        sonuc.planlar[QStringLiteral("happy")] = {klip.oturan(QStringLiteral("happy"), kareler, S)};
        klip.kesikUyarisi(QStringLiteral("happy"), kareler, uyarilar);
        // The loop time is fixed, so the length of the chosen range affects the number of frames
        // but not the duration.
        manifest[QStringLiteral("happy")] = gidipGelen(2.5);
        notlar << "happy: kareler " + sayi(a) + "–" + sayi(e) + ", " + sayi(st) + " karede bir (" +
                      sayi(int(kareler.size())) + " kare); duruş " + sayi(a) + ", keyif pozu " + sayi(e);
    }

    // Held: its own scale, the top of its union box hanging from the held line.
    if (const auto it = analizler.constFind(QStringLiteral("held")); it != analizler.cend()) {
        const Klipte klip(*it);
        // k is both the number of leading frames dropped and the index of the first frame used.
        const int k = Kurallar::ilkTemizKare(*it, 12);
        if (k >= 1) notlar << "held: baştaki " + sayi(k) + " kare atlandı (zemin yeşil değil)";
        const int e = klip.sonKare(), st = adim(k, e, 36);
        const KesimAraligi aralik{k, e, st};
        const auto kareler = aralik.kareler();
        const PikselKutu b = klip.birlesikKutu(kareler);
        const double B = b.y1 - b.y0;
        // Scales the union box to a height of 289 canvas pixels, so a box of 578 gives 0.5. Only
        // the height is fitted, and the lower bound of 1 keeps the scale finite for a flat box.
        const double H = 289 / std::max(B, 1.0);
        rapor.araliklar.insert(QStringLiteral("held"), aralik);
        sonuc.planlar[QStringLiteral("held")] = {
            Klipte::sabit(QStringLiteral("held"), kareler, H, Klipte::sabitOx(b, H),
                          int(yuvarla(KareSeti::tutulmaUstY - b.y0 * H)))};
        klip.kesikUyarisi(QStringLiteral("held"), kareler, uyarilar);
        const double v = 2.0 * (e - k) / klip.fps();
        // Clamps to 5 to 7 seconds: 72 frames at 24 fps give 2 * 72 / 24 = 6, which is kept.
        manifest[QStringLiteral("held")] = gidipGelen(v < 5 ? 5.0 : yuvarla(std::min(v, 7.0), 2));
        notlar << QString::asprintf(
            "held: kareler %d–%d, %d karede bir (%d kare); ölçek %.4f (kutu boyu %.0f "
            "kaynak piksel)",
            k, e, st, int(kareler.size()), H, B);
    }

    // Turn: each frame placed on its own smoothed box.
    if (const auto it = analizler.constFind(QStringLiteral("turn")); it != analizler.cend()) {
        const Klipte klip(*it);
        const auto dn = Kurallar::donus(*it);
        // A one-frame clip yields a range starting before the clip; its one frame is the whole turn.
        const int a = std::max(0, dn.ilk), e = dn.son, st = adim(a, e, 17);
        const KesimAraligi aralik{a, e, st};
        rapor.araliklar.insert(QStringLiteral("turn"), aralik);
        const auto kareler = aralik.kareler();
        sonuc.planlar[QStringLiteral("turn")] = {klip.kutuHizali(QStringLiteral("turn"), kareler, S)};
        klip.kesikUyarisi(QStringLiteral("turn"), kareler, uyarilar);
        manifest[QStringLiteral("turn")] = dongu(0.8);
        notlar << QString::asprintf(
            "turn: kareler %d–%d, %d karede bir (%d kare); son karenin aynası ilk kareden "
            "%.2f ayrışıyor",
            a, e, st, int(kareler.size()), dn.aynaAyrisma);
        // A large difference only adds a warning; the plan and the manifest entry stay as they
        // are.
        if (dn.aynaAyrisma > 0.4)
            uyarilar << QString::asprintf(
                "turn: dönüş tamamlanmamış olabilir (aynalı son kare ilk kareden %.2f "
                "ayrışıyor)",
                dn.aynaAyrisma);
    }

    // Jump and the fall pose taken from it; the pet animates the height itself, so no manifest entry.
    if (const auto it = analizler.constFind(QStringLiteral("jump")); it != analizler.cend()) {
        const Klipte klip(*it);
        const auto z = Kurallar::ziplama(*it);
        const int a = z.ilk, e = z.son, f = z.dusus, st = adim(a, e, 17);
        const KesimAraligi aralik{a, e, st};
        rapor.araliklar.insert(QStringLiteral("jump"), aralik);
        rapor.araliklar.insert(QStringLiteral("fall"), {f, f, 1});
        const auto kareler = aralik.kareler();
        // Aligning the bottoms to the ground line takes the filmed rise out of the frames; left
        // in, it would add to the height the pet animates. Both plans are stored under the key
        // "jump", with fall as a one-frame plan of its own.
        sonuc.planlar[QStringLiteral("jump")] = {klip.kutuHizali(QStringLiteral("jump"), kareler, S),
                                                 klip.kutuHizali(QStringLiteral("fall"), {f}, S)};
        klip.kesikUyarisi(QStringLiteral("jump"), kareler, uyarilar);
        // The fallback range brings a warning in place of the note, so the crouch and airborne
        // frame numbers are reported only when the jump was found.
        if (z.yedek)
            uyarilar << "jump: ayakların yerden kesildiği kareler bulunamadı; klibin ortası alındı (" +
                            sayi(a) + "–" + sayi(e) + ")";
        else
            notlar << "jump: kareler " + sayi(a) + "–" + sayi(e) + ", " + sayi(st) + " karede bir (" +
                          sayi(int(kareler.size())) + " kare); en derin çömelme " + sayi(z.comelme) +
                          ", havada " + sayi(z.havaIlk) + "–" + sayi(z.havaSon) + "; fall: kare " + sayi(f);
    }

    // Written for any set, since it depends on none of the clips.
    manifest[QStringLiteral("hover")] = QVariantList{72, 42, 40};
    return sonuc;
}

} // namespace Planlama
