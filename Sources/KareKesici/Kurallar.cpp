/*
 * Turns the per-frame measurements of a clip (grey images, masks, boxes, bottom edges) into frame
 * numbers to cut at, a loop period and a ground speed. The public functions don't call on one
 * another, except that the two that look for calm frames share the smoothed motion curve of
 * `hareket`. The loop search runs through one `Farklar` object, which remembers a median per lag
 * and holds one row of differences at a time, so its calls are cheapest when lags are prepared
 * together first. Elsewhere the pattern is a curve over the frames, a threshold taken from the
 * clip's own median, minimum or maximum, and a fallback answer for short or featureless clips.
 * Image rows grow downwards: a larger bottom value is nearer the ground.
 */
#include "KareKesici/Kurallar.h"

#include "KareKesici/Paralel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <unordered_map>

namespace Kurallar {

namespace {

// Stands for "no value" in the loop search: it loses every comparison for a smaller difference
// against a finite one.
constexpr double sonsuz = std::numeric_limits<double>::infinity();

// Nearest integer, halves away from zero, kept inside the int range.
int yuvarla(double x) {
    // NaN is the one value unequal to itself; it becomes 0, since converting it to int is
    // undefined.
    if (!(x == x)) return 0;
    const double r = std::round(x);
    // The limits are tested before the cast, because casting a double outside the int range is
    // undefined too.
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// Cuts towards zero (2.9 gives 2) with the same guards as `yuvarla`; used for frame counts that
// must not be rounded up past a limit in seconds.
int kes(double x) {
    if (!(x == x)) return 0;
    const double t = std::trunc(x);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// The grey differences of frames one lag apart, g(x, x + L), and the repeat differences built on them.
// Only one lag's row of differences lives at a time on each thread, so memory grows with the clip's length,
// never with its square; the per-lag medians are kept.
class Farklar {
public:
    // `atla` must be at least 1, because the rows start at frame atla - 1; `donguBul` sees to
    // that. The analysis is held by reference and has to outlive this object.
    Farklar(const KlipAnalizi& a, int atla) : a_(a), n_(static_cast<int>(a.olcumler.size())), atla_(atla) {}

    // D(L): the median over the starts atla .. n - L - 2 of d(a, L).
    double tekrar(int L) {
        // Lags below 2 count as infinitely different, so a neighbour test at the low end still
        // works and such a lag cannot win.
        if (L < 2) return sonsuz;
        if (auto it = D_.find(L); it != D_.end()) return it->second;
        const double sonuc = hesapla(L, satir_);
        // The condition mirrors the early return of `hesapla`: without starts the row was not
        // refilled, and calling it current would let `satirHazirla` skip the fill and `lag` read
        // another lag's differences.
        satirL_ = atla_ < n_ - L - 1 ? L : -1;
        D_.emplace(L, sonuc);
        return sonuc;
    }

    // D(L) for every lag L0 … L1 not known yet, the lags shared out over the cores: each lag's row and
    // median are its own, computed as `tekrar` computes them, so the values do not depend on the threads.
    void hepsi(int L0, int L1) {
        // The missing lags are listed before the threads start, so that the map is not touched
        // while they run.
        std::vector<int> eksik;
        for (int L = std::max(L0, 2); L <= L1; ++L)
            if (!D_.contains(L)) eksik.push_back(L);
        std::vector<double> sonuc(eksik.size());
        // A few lags per thread at the least: a short clip's rows are not worth a thread each.
        const int cekirdek = int(std::max(1u, std::thread::hardware_concurrency()));
        // With 30 missing lags and 8 cores this asks for 7 threads; with 3 lags, 3 / 4 = 0 is
        // raised to 1. `cekirdek` is at least 1 even when the core count is unknown (reported as
        // 0), which `clamp` needs for its bounds to be in order.
        KareKesici::paralel(int(eksik.size()), std::clamp(int(eksik.size()) / 4, 1, cekirdek), [&](int i) {
            // A row per call, not `satir_`, which the threads would overwrite for one another; the
            // result goes to a slot of its own, and the map is filled afterwards on the calling
            // thread.
            std::vector<float> satir;
            sonuc[std::size_t(i)] = hesapla(eksik[std::size_t(i)], satir);
        });
        for (std::size_t i = 0; i < eksik.size(); ++i)
            D_.emplace(eksik[i], sonuc[i]);
    }

    // Makes the row of lag L current (the starts of d(., L) read it).
    void satirHazirla(int L) {
        // The check saves refilling when the last `tekrar` happened to compute this very lag; a
        // value taken from the map leaves the row as it was.
        if (satirL_ == L) return;
        satirDoldur(L, satir_);
        satirL_ = L;
    }

    // d(s, L) for the current row's lag.
    double lag(int s) const { return lagDegeri(satir_, s); }

private:
    void satirDoldur(int L, std::vector<float>& satir) const {
        // Entries before atla - 1 and after n - 1 - L stay 0 and mean nothing; the starts in use
        // do not reach them. With n = 100, L = 20 and atla = 6, entries 5 … 79 are filled and
        // starts 6 … 78 are valid.
        satir.assign(static_cast<std::size_t>(std::max(n_, 0)), 0.0f);
        for (int x = atla_ - 1; x + L <= n_ - 1; ++x)
            satir[static_cast<std::size_t>(x)] =
                static_cast<float>(Analiz::fark(a_.olcumler[static_cast<std::size_t>(x)].gri,
                                                a_.olcumler[static_cast<std::size_t>(x + L)].gri));
    }

    // Averages the differences at s - 1, s and s + 1, so one pair of frames that happens to match
    // does not make a good seam by itself. Needs both neighbours of s in the row.
    static double lagDegeri(const std::vector<float>& satir, int s) {
        const auto g = [&](int x) { return static_cast<double>(satir[static_cast<std::size_t>(x)]); };
        return (g(s - 1) + (g(s + 1) + g(s))) / 3;
    }

    // D(L) with `satir` as the row's room (left holding the row of L when the lag has starts).
    double hesapla(int L, std::vector<float>& satir) const {
        // No start fits when atla > n - L - 2; this return also keeps the size passed to `reserve`
        // from going negative.
        if (L < 2 || atla_ >= n_ - L - 1) return sonsuz;
        satirDoldur(L, satir);
        std::vector<double> d;
        d.reserve(static_cast<std::size_t>(n_ - L - 1 - atla_));
        for (int s = atla_; s <= n_ - L - 2; ++s)
            d.push_back(lagDegeri(satir, s));
        return Analiz::ortanca(std::move(d));
    }

    const KlipAnalizi& a_;
    int n_;
    int atla_;
    // Medians by lag; entries are added and not changed, as the analysis is constant.
    std::unordered_map<int, double> D_;
    std::vector<float> satir_;
    // The lag whose differences `satir_` holds, -1 when it holds none that may be used.
    int satirL_ = -1;
};

// Bottom edge of the box per frame, 0 for a frame without a box. `ziplama` therefore sees a
// boxless frame as very high up, not as standing on the ground.
std::vector<double> altlar(const KlipAnalizi& a) {
    std::vector<double> v;
    v.reserve(a.olcumler.size());
    for (const Olcum& o : a.olcumler)
        v.push_back(o.kutu ? static_cast<double>(o.kutu->y1) : 0.0);
    return v;
}

// Top edge of the box per frame; 0 means either no box or a box touching the first row, and
// `ziplama` treats the two alike.
std::vector<double> ustler(const KlipAnalizi& a) {
    std::vector<double> v;
    v.reserve(a.olcumler.size());
    for (const Olcum& o : a.olcumler)
        v.push_back(o.kutu ? static_cast<double>(o.kutu->y0) : 0.0);
    return v;
}

} // namespace

// Finds the period first, by comparing medians over many starts, and then the start, by the
// smallest single seam difference near that period. Gives nothing when the range of lags is empty
// or no start fits.
std::optional<Dongu> donguBul(const KlipAnalizi& a, double enAzSaniye, double enCokSaniye) {
    const int n = static_cast<int>(a.olcumler.size());
    const double fps = a.bilgi.fps;
    // At 24 fps a minimum of 0.5 s gives 12 frames. The upper limit leaves at least 8 frames
    // beyond the longest lag, and is truncated so that the period stays within the seconds asked
    // for.
    const int Lmin = std::max(4, yuvarla(enAzSaniye * fps));
    const int Lmax = std::min(n - 8, kes(enCokSaniye * fps));
    if (Lmin >= Lmax) return std::nullopt;
    // The first quarter second is not considered as a loop start (6 frames at 24 fps); the floor
    // of 1 keeps the row index atla - 1 valid.
    const int atla = std::max(1, yuvarla(fps * 0.25));

    Farklar f(a, atla);
    f.hepsi(Lmin - 1, Lmax + 1); // every lag the search below looks at

    // The best local minimum is preferred to the plain minimum, which could sit at an end of the
    // range merely because the curve is still falling there. On equal values the shorter lag
    // stays.
    int P0 = -1;
    double enIyi = 0;
    for (int L = Lmin; L <= Lmax; ++L) {
        const double d = f.tekrar(L);
        if (f.tekrar(L - 1) >= d && f.tekrar(L + 1) >= d && (P0 < 0 || d < enIyi)) {
            P0 = L;
            enIyi = d;
        }
    }
    // Without a local minimum, as when the curve falls or rises through the whole range, the
    // smallest value is taken, ends included.
    if (P0 < 0) {
        for (int L = Lmin; L <= Lmax; ++L) {
            const double d = f.tekrar(L);
            if (P0 < 0 || d < enIyi) {
                P0 = L;
                enIyi = d;
            }
        }
    }

    // A period about half as long that repeats nearly as well is the true one.
    std::vector<int> yarilar = {P0 / 2 - 1, P0 / 2, (P0 + 1) / 2, (P0 + 1) / 2 + 1};
    // Even periods give a duplicate: 24 yields 11, 12, 12, 13, while 25 yields 11, 12, 13, 14.
    // Sorted order makes the shortest acceptable half win.
    std::sort(yarilar.begin(), yarilar.end());
    yarilar.erase(std::unique(yarilar.begin(), yarilar.end()), yarilar.end());
    int P = P0;
    // A half must be a local minimum itself and at most 10 % worse than P0. It may be shorter than
    // `Lmin`, and its lags may lie outside those prepared by `hepsi`; `tekrar` then computes them
    // on demand.
    const double sinir = 1.1 * f.tekrar(P0);
    for (int O : yarilar) {
        if (O < 4) continue;
        const double d = f.tekrar(O);
        if (f.tekrar(O - 1) >= d && f.tekrar(O + 1) >= d && d <= sinir) {
            P = O;
            break;
        }
    }

    // The median may be off by a frame for the best seam, so one lag either side is tried as well.
    // The strict comparison keeps the earliest start and the shorter lag on ties.
    double best = sonsuz;
    Dongu dongu;
    for (int L = P - 1; L <= P + 1; ++L) {
        if (L < 4 || atla > n - L - 2) continue;
        // Must come before `lag`, which has no lag argument and reads whatever row is current.
        f.satirHazirla(L);
        for (int s = atla; s <= n - L - 2; ++s) {
            const double d = f.lag(s);
            if (d < best) {
                best = d;
                dongu.ilk = s;
                dongu.uzunluk = L;
            }
        }
    }
    if (best == sonsuz) return std::nullopt;
    dongu.dikisFarki = best;
    dongu.tekrarFarki = f.tekrar(dongu.uzunluk);
    return dongu;
}

// Follows the places where something touches the ground from frame to frame, fits a line to each
// track and takes the weighted median slope, in pixels per frame. The range is clipped to the clip
// and needs at least 7 frames; fewer than 3 usable tracks give nothing.
std::optional<Hiz> zeminHizi(const KlipAnalizi& an, int ilk, int son, double enCokAdim) {
    const int n = static_cast<int>(an.olcumler.size());
    const int a = std::max(ilk, 0);
    const int b = std::min(son, n - 1);
    // Widened before subtracting, since caller-given limits far apart could overflow an int.
    if (static_cast<long long>(b) - a < 6) return std::nullopt;

    int G = 0;
    bool kutuVar = false;
    for (int f = a; f <= b; ++f)
        if (const auto& k = an.olcumler[static_cast<std::size_t>(f)].kutu) {
            G = kutuVar ? std::max(G, k->y1) : k->y1;
            kutuVar = true;
        }
    // A column counts as touching within 1.5 % of the height above the lowest bottom edge, at
    // least 2 rows: hh = 360 gives 5.4, so 5 rows.
    const int bant = std::max(2, yuvarla(an.hh * 0.015));
    const int esik = G - bant;

    std::vector<Iz> acik, kapali;
    std::vector<double> temas;
    std::vector<char> alindi;
    for (int f = a; f <= b; ++f) {
        const auto& alt = an.olcumler[static_cast<std::size_t>(f)].alt;
        // The column count is also limited by the data, so a shorter edge list is not read past
        // its end.
        const int hw = std::min(an.hw, static_cast<int>(alt.size()));
        auto basiyor = [&](int j) { return alt[static_cast<std::size_t>(j)] >= esik; };

        temas.clear();
        int j = 0;
        while (j < hw) {
            if (!basiyor(j)) {
                ++j;
                continue;
            }
            const int s = j;
            while (j < hw && basiyor(j))
                ++j;
            // The middle of the run is the contact's position: columns 10 … 13 give 11.5.
            const int e = j - 1;
            // Keep runs that neither touch the left edge nor reach the right one, two columns or wider.
            if (s >= 1 && j < hw && e - s + 1 >= 2) temas.push_back((s + e) * 0.5);
        }
        alindi.assign(temas.size(), 0);

        std::vector<Iz> devam;
        devam.reserve(acik.size() + temas.size());
        // Tracks choose in turn and a taken contact is closed to the rest. Continued tracks
        // precede new ones in the list, so the older ones choose first.
        for (Iz& iz : acik) {
            const double p = iz.x.back();
            // Predicts by repeating the last step: after 50 and 47 the contact nearest 44 is
            // taken. The allowed window is lopsided, up to `enCokAdim` to the left but 1.5 columns
            // to the right, as contacts are expected to drift left.
            const double tahmin = iz.x.size() >= 2 ? p + (p - iz.x[iz.x.size() - 2]) : p;
            int secilen = -1;
            double enYakin = 0;
            for (std::size_t k = 0; k < temas.size(); ++k) {
                const double c = temas[k];
                if (alindi[k] || c < p - enCokAdim || c > p + 1.5) continue;
                const double uzak = std::abs(c - tahmin);
                if (secilen < 0 || uzak < enYakin) {
                    secilen = static_cast<int>(k);
                    enYakin = uzak;
                }
            }
            if (secilen >= 0) {
                iz.x.push_back(temas[static_cast<std::size_t>(secilen)]);
                alindi[static_cast<std::size_t>(secilen)] = 1;
                devam.push_back(std::move(iz));
            } else {
                // One frame without a match ends a track, so its points belong to consecutive
                // frames and the fit below can use their index as time.
                kapali.push_back(std::move(iz));
            }
        }
        for (std::size_t k = 0; k < temas.size(); ++k)
            if (!alindi[k]) devam.push_back(Iz{{temas[k]}, f});
        acik = std::move(devam);
    }
    // Tracks still running at the last frame count as well.
    for (Iz& iz : acik)
        kapali.push_back(std::move(iz));

    struct Cift {
        double egim;
        int agirlik;
    };
    std::vector<Cift> ciftler;
    int toplam = 0;
    for (const Iz& iz : kapali) {
        const int m = static_cast<int>(iz.x.size());
        if (m < 4) continue;
        // Longer tracks lose their first and last point before the fit; one of 4 points keeps them
        // all. A track of 5 is thus fitted on 3 points, the fewest that occur, so `payda` is at
        // least 2 and the division is defined.
        const int bas = m == 4 ? 0 : 1;
        const int adet = m == 4 ? 4 : m - 2;
        double ortK = 0, ortX = 0;
        for (int k = 0; k < adet; ++k) {
            ortK += k;
            ortX += iz.x[static_cast<std::size_t>(bas + k)];
        }
        ortK /= adet;
        ortX /= adet;
        double pay = 0, payda = 0;
        for (int k = 0; k < adet; ++k) {
            const double dk = k - ortK;
            pay += dk * (iz.x[static_cast<std::size_t>(bas + k)] - ortX);
            payda += dk * dk;
        }
        const double egim = pay / payda;
        // Standing or right-moving contacts are left out; the slope is in columns per frame.
        if (egim < -0.15) {
            ciftler.push_back({egim, adet});
            toplam += adet;
        }
    }
    if (ciftler.size() < 3) return std::nullopt;

    // Weighted median, each slope weighing as many points as it was fitted on. Slopes -3, -2, -1
    // with weights 3, 5, 4 total 12; the running sum goes 3, 8 and reaches 6 at -2.
    std::stable_sort(ciftler.begin(), ciftler.end(),
                     [](const Cift& x, const Cift& y) { return x.egim < y.egim; });
    double sigma = ciftler[ciftler.size() / 2].egim;
    int birikim = 0;
    for (const Cift& c : ciftler) {
        birikim += c.agirlik;
        if (birikim >= toplam * 0.5) {
            sigma = c.egim;
            break;
        }
    }
    Hiz hiz;
    // The sign is turned so that leftward drift is a positive speed, and columns are scaled to
    // pixels: -2 columns with w = 1920 and hw = 480 gives 8.
    hiz.kareBasinaPiksel = -sigma * an.bilgi.w / std::max(an.hw, 1);
    hiz.izSayisi = static_cast<int>(ciftler.size());
    hiz.noktaSayisi = toplam;
    return hiz;
}

// Difference of each mask from the one before, smoothed over `yaricap`. Frame 0 has no predecessor
// and borrows frame 1's value, so that it does not pass for a still frame.
std::vector<double> hareket(const KlipAnalizi& a, int yaricap) {
    const std::size_t n = a.olcumler.size();
    if (n == 0) return {};
    std::vector<double> v(n, 0.0);
    for (std::size_t i = 1; i < n; ++i)
        v[i] = Analiz::ayrisma(a.olcumler[i].maske, a.olcumler[i - 1].maske);
    if (n > 1) v[0] = v[1];
    return Analiz::yumusat(v, yaricap);
}

// Finds where the clip has settled into the pose of its last fifth: first the mask must stay as
// different from frame 0 as the tail is, then the motion must die down. Clips under 13 frames
// start at 0.
int sakinBaslangic(const KlipAnalizi& an) {
    const int n = static_cast<int>(an.olcumler.size());
    if (n < 13) return 0;
    std::vector<double> a(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        a[static_cast<std::size_t>(i)] =
            Analiz::ayrisma(an.olcumler[static_cast<std::size_t>(i)].maske, an.olcumler[0].maske);
    const std::vector<double> m = hareket(an, 2);

    // With 100 frames the tail is 80 … 99.
    const int kuyruk = 4 * n / 5;
    const std::vector<double> aKuyruk(a.begin() + kuyruk, a.end());
    const double mu = Analiz::ortanca(aKuyruk);
    std::vector<double> sapma;
    sapma.reserve(aKuyruk.size());
    for (double x : aKuyruk)
        sapma.push_back(std::abs(x - mu));
    const double delta = Analiz::ortanca(std::move(sapma));
    // Median and median deviation resist a few odd tail frames. With mu = 0.40 and delta = 0.01
    // the threshold is 0.37; the 0.01 floor stops a perfectly still tail from making it too tight.
    const double teta = mu - std::max(0.01, 3 * delta);

    int c = 0;
    // Searching from the end finds the last frame below the threshold, so an earlier brief
    // crossing does not count as arrival. If the very last frame is below it, c becomes n; the
    // loop's j < n - 1 test then keeps `m` from being read out of range.
    for (int i = n - 1; i >= 0; --i)
        if (a[static_cast<std::size_t>(i)] < teta) {
            c = i + 1;
            break;
        }
    const double nu = Analiz::ortanca(std::vector<double>(m.begin() + kuyruk, m.end()));
    const double hareketEsigi = std::max(0.012, 1.5 * nu);
    int j = c;
    while (j < n - 1 && m[static_cast<std::size_t>(j)] > hareketEsigi)
        ++j;
    // Leaves about a second of frames after the start: 100 frames at 24 fps allow 75 at most.
    // Clips shorter than that get 0.
    return std::max(0, std::min(j, n - 1 - yuvarla(an.bilgi.fps)));
}

// Picks a calm first frame early in the clip, then a calm last frame whose mask is far from it.
// Too short a clip is returned whole.
Sevilme sevilme(const KlipAnalizi& an) {
    const int n = static_cast<int>(an.olcumler.size());
    const double fps = an.bilgi.fps;
    const std::vector<double> m = hareket(an, 1);
    const int lo = yuvarla(0.25 * fps);
    // At 24 fps the start is sought in frames 6 … 29. The n - 2 limit guarantees a frame after
    // `ilk`, on which the code below relies.
    const int hi = std::min(yuvarla(1.2 * fps), n - 2);
    if (hi <= lo) return {0, n - 1};

    double enAz = m[static_cast<std::size_t>(lo)];
    for (int i = lo; i <= hi; ++i)
        enAz = std::min(enAz, m[static_cast<std::size_t>(i)]);
    // Takes the earliest frame within 15 % of the least motion, not the minimum itself, which
    // might come much later for a tiny gain.
    const double mu = 1.15 * enAz;
    int ilk = lo;
    for (int i = lo; i <= hi; ++i)
        if (m[static_cast<std::size_t>(i)] <= mu) {
            ilk = i;
            break;
        }

    std::vector<double> d(static_cast<std::size_t>(n));
    const auto& bas = an.olcumler[static_cast<std::size_t>(ilk)].maske;
    for (int i = 0; i < n; ++i)
        d[static_cast<std::size_t>(i)] = Analiz::ayrisma(an.olcumler[static_cast<std::size_t>(i)].maske, bas);
    double dmax = d[static_cast<std::size_t>(ilk + 1)];
    for (int i = ilk + 1; i < n; ++i)
        dmax = std::max(dmax, d[static_cast<std::size_t>(i)]);
    // The mask hardly changes after the start, so there is no distinct end pose to look for.
    if (dmax <= 0.05) return {ilk, n - 1};

    const double teta = 0.85 * dmax;
    // The maximum lies after `ilk` and exceeds 85 % of itself, so the loop stops inside the clip
    // and E is a valid index.
    int E = ilk + 1;
    while (E < n && d[static_cast<std::size_t>(E)] < teta)
        ++E;
    // Among the frames that far from the start, the calmest wins, the earliest on ties.
    int e = E;
    for (int i = E; i < n; ++i)
        if (d[static_cast<std::size_t>(i)] >= teta &&
            m[static_cast<std::size_t>(i)] < m[static_cast<std::size_t>(e)])
            e = i;

    int son;
    // An end closer than 0.6 s (14 frames at 24 fps) is rejected in favour of the frame most
    // unlike the start, which is accepted at whatever distance it lies.
    if (e - ilk >= kes(0.6 * fps)) {
        son = e;
    } else if (ilk == n - 2) {
        son = n - 1;
    } else {
        son = ilk + 1;
        for (int i = ilk + 1; i < n; ++i)
            if (d[static_cast<std::size_t>(i)] > d[static_cast<std::size_t>(son)]) son = i;
    }
    return {ilk, son};
}

// Skips opening frames whose area is over 1.5 times the median. With a median of 1000, areas 2600,
// 1800, 1400 give frame 2. When no frame before the limit passes, the limit itself is returned
// untested.
int ilkTemizKare(const KlipAnalizi& an, int enCok) {
    const int n = static_cast<int>(an.olcumler.size());
    std::vector<double> alanlar;
    alanlar.reserve(an.olcumler.size());
    for (const Olcum& o : an.olcumler)
        alanlar.push_back(static_cast<double>(o.alan));
    const double mu = Analiz::ortanca(alanlar);
    if (mu <= 0) return 0;
    const int lim = std::min(n - 2, enCok);
    if (lim < 1) return 0;
    for (int i = 0; i < lim; ++i)
        if (alanlar[static_cast<std::size_t>(i)] <= 1.5 * mu) return i;
    return lim;
}

// Takes the clip from 5 % in to its end (100 frames: 5 … 99) and measures how far the first
// frame's mask is from the mirrored last one. The difference stays 1 when either frame has no box.
Donus donus(const KlipAnalizi& an) {
    const int n = static_cast<int>(an.olcumler.size());
    Donus sonuc;
    // A one-frame clip would start before its first frame; it keeps its one frame instead.
    sonuc.ilk = std::max(0, std::min(n - 2, yuvarla(0.05 * n)));
    sonuc.son = std::max(0, n - 1);
    sonuc.aynaAyrisma = 1;
    if (n < 1) return sonuc;
    const Olcum& ilkO = an.olcumler.front();
    const Olcum& sonO = an.olcumler.back();
    if (!ilkO.kutu || !sonO.kutu) return sonuc;
    const int gw = an.gw, gh = an.gh;
    // 0.25 x (x0 + x1) is a box centre in quarter-grid columns taken from half-grid cell indices; a half-grid
    // cell's centre lies an eighth of a column left of that, so the two centres together sit a quarter column
    // too far right. Without the correction an exact mirror image comes out one column off.
    const int l = yuvarla(0.25 * (ilkO.kutu->x0 + ilkO.kutu->x1) + 0.25 * (sonO.kutu->x0 + sonO.kutu->x1) -
                          0.25 - (gw - 1));
    std::vector<std::uint8_t> ayna(static_cast<std::size_t>(std::max(gw, 0)) * std::max(gh, 0), 0);
    const auto& kaynak = sonO.maske;
    for (int r = 0; r < gh; ++r)
        for (int j = 0; j < gw; ++j) {
            // Mirrors the column and shifts it by l, so that the two box centres coincide. With gw
            // = 40, cells 50 … 70 and their mirror 9 … 29 give 9.5 + 30 - 0.25 - 39 = 0.25, hence
            // l = 0. Columns shifted in from outside stay empty.
            const long long t = static_cast<long long>(gw) - 1 - j + l;
            const std::size_t k = static_cast<std::size_t>(r) * gw + static_cast<std::size_t>(t);
            if (t >= 0 && t < gw && k < kaynak.size()) ayna[static_cast<std::size_t>(r) * gw + j] = kaynak[k];
        }
    sonuc.aynaAyrisma = Analiz::ayrisma(ilkO.maske, ayna);
    return sonuc;
}

// Splits a jump into crouch, flight and landing from the box edges: flight is the longest run of
// frames with the bottom clearly above ground level, and the crouch is sought before it.
Ziplama ziplama(const KlipAnalizi& an) {
    const int n = static_cast<int>(an.olcumler.size());
    const std::vector<double> alt = altlar(an);
    const std::vector<double> ust = ustler(an);
    const double hh = an.hh;

    double B = n > 0 ? alt[0] : 0;
    for (double x : alt)
        B = std::max(B, x);
    // Ground level is the median of the bottoms within 3 % of the lowest one, so a single low
    // outlier does not set it.
    std::vector<double> zemindekiler;
    for (double x : alt)
        if (x >= B - 0.03 * hh) zemindekiler.push_back(x);
    const double g = Analiz::ortanca(std::move(zemindekiler));

    int p = -1, q = -1;
    for (int i = 0; i < n;) {
        if (!(alt[static_cast<std::size_t>(i)] < g - 0.02 * hh)) {
            ++i;
            continue;
        }
        const int s = i;
        while (i < n && alt[static_cast<std::size_t>(i)] < g - 0.02 * hh)
            ++i;
        // Strictly longer, so the first of equally long runs stays.
        if (p < 0 || (i - 1) - s > q - p) {
            p = s;
            q = i - 1;
        }
    }

    // Without a run of 3 frames, or with fewer than 4 frames before it to hold a crouch, fixed
    // fifths are returned and marked as the fallback: 50 frames give 10, 40 and the middle 25.
    if (p < 0 || q - p + 1 < 3 || p < 4)
        return Ziplama{n / 5, 4 * n / 5, (n / 5 + 4 * n / 5) / 2, 0, 0, true, n / 5};

    const auto U = [&](int i) { return ust[static_cast<std::size_t>(i)]; };
    const auto A = [&](int i) { return alt[static_cast<std::size_t>(i)]; };
    // The crouch is the frame before take-off with the lowest top edge.
    int c = 0;
    for (int i = 1; i < p; ++i)
        if (U(i) > U(c)) c = i;
    double t0 = U(0);
    for (int i = 0; i <= c; ++i)
        t0 = std::min(t0, U(i));
    // Walks back from the crouch while the top is at least halfway down: from 40 at its highest to
    // 80 at the crouch, the cut starts where it has passed 60.
    const double yari = t0 + 0.5 * (U(c) - t0);
    int u = c;
    while (u >= 1 && U(u - 1) >= yari)
        --u;

    Ziplama z;
    z.ilk = u;
    // Four frames of landing are kept where the clip has them.
    z.son = std::min(q + 4, n - 1);
    int tepe = p;
    for (int i = p + 1; i <= q; ++i)
        if (A(i) < A(tepe)) tepe = i;
    // Two frames before the highest point, but not before take-off.
    int f = std::max(p, tepe - 2);
    // A top below 1 means the box touches the upper edge or is absent. The nearest frame to tepe -
    // 2 without that is taken instead, from tepe - 4 to tepe and the earlier on ties; if none
    // qualifies, the first choice stands.
    if (U(f) < 1) {
        int secilen = -1;
        for (int k = std::max(p, tepe - 4); k <= tepe; ++k) {
            if (U(k) < 1) continue;
            if (secilen < 0 || std::abs(k - (tepe - 2)) < std::abs(secilen - (tepe - 2))) secilen = k;
        }
        if (secilen >= 0) f = secilen;
    }
    z.dusus = f;
    z.havaIlk = p;
    z.havaSon = q;
    z.yedek = false;
    z.comelme = c;
    return z;
}

} // namespace Kurallar
