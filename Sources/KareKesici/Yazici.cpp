#include "KareKesici/Yazici.h"

#include "KareKesici/Anahtar.h"
#include "KareKesici/Havuz.h"
#include "KareKesici/KareSeti.h"
#include "KareKesici/KesimHatasi.h"
#include "KareKesici/Klip.h"
#include "KareKesici/Png.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

// The per-pixel loops are written to vectorise; the optimiser's default cost model at -O2 leaves most of
// them scalar, so they are compiled with the full one.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("O3")
#endif

namespace Yazici {

namespace {

namespace fs = std::filesystem;
using KareSeti::tuvalGenisligi;
using KareSeti::tuvalYuksekligi;

fs::path yerelYol(const QString& yol) {
    return fs::path(yol.toStdString());
}

QString sistemHatasi(const std::error_code& ec) {
    return QString::fromLocal8Bit(ec.message());
}

// Creates the plan folder and clears it of the frames of an earlier cut; other files stay.
void klasorHazirla(const QString& klasor) {
    const auto hata = [&klasor](const std::error_code& ec) {
        return KesimHatasi::yazilamadi(klasor + QStringLiteral(": ") + sistemHatasi(ec));
    };
    std::error_code ec;
    const fs::path yol = yerelYol(klasor);
    fs::create_directories(yol, ec);
    if (ec) throw hata(ec);
    if (!fs::is_directory(yol, ec)) throw hata(ec ? ec : std::make_error_code(std::errc::not_a_directory));
    std::vector<fs::path> silinecek;
    for (fs::directory_iterator it(yol, ec), son; !ec && it != son; it.increment(ec)) {
        const QString uzanti = QString::fromStdString(it->path().extension().string()).toLower();
        if (uzanti == QLatin1String(".png")) silinecek.push_back(it->path());
    }
    if (ec) throw hata(ec);
    for (const auto& p : silinecek) {
        fs::remove_all(p, ec);
        if (ec) throw hata(ec);
    }
}

// Weights of one axis of the resampling: for each drawn pixel the source pixels it covers and their share.
// A triangle filter that widens with the reduction, so that downscaling averages every source pixel
// (no aliasing) and enlarging interpolates linearly.
struct Eksen {
    std::vector<int> ilk;       // first source pixel per drawn pixel
    std::vector<int> sayi;      // source pixels per drawn pixel
    std::vector<float> agirlik; // sayi entries per drawn pixel, in order, summing to 1
    std::vector<int> konum;     // offset into agirlik per drawn pixel

    // Drawn pixels d0 … d1 − 1 of a drawn size `hedef` from a source of `kaynak` pixels.
    Eksen(int kaynak, int hedef, int d0, int d1) {
        const double oran = double(kaynak) / hedef;
        const double genislik = std::max(oran, 1.0);
        std::vector<double> w;
        for (int d = d0; d < d1; ++d) {
            const double merkez = (d + 0.5) * oran;
            const int a = std::max(0, int(std::floor(merkez - genislik + 0.5)));
            const int b = std::min(kaynak, int(std::floor(merkez + genislik + 0.5)));
            konum.push_back(int(agirlik.size()));
            double toplam = 0;
            w.clear();
            for (int x = a; x < b; ++x) {
                const double t = std::abs((x + 0.5 - merkez) / genislik);
                const double v = t < 1 ? 1 - t : 0;
                w.push_back(v);
                toplam += v;
            }
            int ilkX = a, n = int(w.size());
            if (toplam <= 0) { // cannot happen for a positive width; keep the nearest pixel then
                ilkX = std::clamp(int(merkez), 0, kaynak - 1);
                n = 1;
                w.assign(1, 1.0);
                toplam = 1;
            }
            ilk.push_back(ilkX);
            sayi.push_back(n);
            for (double v : w)
                agirlik.push_back(float(v / toplam));
        }
    }
};

// The rectangle of a frame's pixels that the key left visible (inclusive); empty when x1 < x0.
struct Gorunur {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// Draws the premultiplied RGBA source (w × h) scaled to W × H with its top-left corner at (ox, oy) onto the
// cleared canvas; what falls outside the canvas is cut off. Source pixels outside `g` are transparent (all
// zero) and contribute nothing, so only the visible part of the picture is resampled; `kaynak` holds just
// that part, from pixel (g.x0, g.y0) on, in rows of g.x1 − g.x0 + 1 pixels. Returns the canvas rectangle
// drawn (inclusive; empty when x1 < x0).
Gorunur ciz(const std::uint8_t* kaynak, int w, int h, const Gorunur& g, int W, int H, int ox, int oy,
            std::uint8_t* tuval, std::vector<float>& yatay) {
    const int X0 = std::max(0, ox), X1 = std::min(tuvalGenisligi, ox + W);
    const int Y0 = std::max(0, oy), Y1 = std::min(tuvalYuksekligi, oy + H);
    if (X0 >= X1 || Y0 >= Y1 || w <= 0 || h <= 0 || g.x1 < g.x0 || g.y1 < g.y0) return {};
    const Eksen ex(w, W, X0 - ox, X1 - ox);
    const Eksen ey(h, H, Y0 - oy, Y1 - oy);
    const auto kesisir = [](const Eksen& e, int i, int a, int b) {
        return e.ilk[size_t(i)] <= b && e.ilk[size_t(i)] + e.sayi[size_t(i)] - 1 >= a;
    };
    // Drawn columns and rows that reach visible source pixels.
    int i0 = 0, i1 = X1 - X0, j0 = 0, j1 = Y1 - Y0;
    while (i0 < i1 && !kesisir(ex, i0, g.x0, g.x1))
        ++i0;
    while (i1 > i0 && !kesisir(ex, i1 - 1, g.x0, g.x1))
        --i1;
    while (j0 < j1 && !kesisir(ey, j0, g.y0, g.y1))
        ++j0;
    while (j1 > j0 && !kesisir(ey, j1 - 1, g.y0, g.y1))
        --j1;
    if (i0 >= i1 || j0 >= j1) return {};
    const int ky0 = std::max(g.y0, ey.ilk[size_t(j0)]);
    int ky1 = ky0;
    for (int j = j0; j < j1; ++j)
        ky1 = std::max(ky1, ey.ilk[size_t(j)] + ey.sayi[size_t(j)]);
    ky1 = std::min(ky1, g.y1 + 1);
    const int gen = i1 - i0;
    // Horizontal pass over the visible source rows that reach the drawn rows.
    yatay.resize(size_t(ky1 - ky0) * gen * 4);
    for (int y = ky0; y < ky1; ++y) {
        const std::uint8_t* satir = kaynak + size_t(y - g.y0) * size_t(g.x1 - g.x0 + 1) * 4;
        float* cikis = yatay.data() + size_t(y - ky0) * gen * 4;
        for (int i = i0; i < i1; ++i) {
            const int a = std::max(ex.ilk[size_t(i)], g.x0);
            const int b = std::min(ex.ilk[size_t(i)] + ex.sayi[size_t(i)], g.x1 + 1);
            const float* ag = ex.agirlik.data() + ex.konum[size_t(i)] + (a - ex.ilk[size_t(i)]);
            const std::uint8_t* p = satir + size_t(a - g.x0) * 4;
            float r = 0, gr = 0, bl = 0, al = 0;
            for (int x = a; x < b; ++x, ++ag, p += 4) {
                if (p[3] == 0) continue; // transparent pixels are all zero
                r += *ag * p[0], gr += *ag * p[1], bl += *ag * p[2], al += *ag * p[3];
            }
            float* c = cikis + 4 * (i - i0);
            c[0] = r, c[1] = gr, c[2] = bl, c[3] = al;
        }
    }
    // Vertical pass into the canvas.
    const auto bayt = [](float v) { return std::uint8_t(std::clamp(int(v + 0.5f), 0, 255)); };
    for (int j = j0; j < j1; ++j) {
        const int a = std::max(ey.ilk[size_t(j)], ky0);
        const int b = std::min(ey.ilk[size_t(j)] + ey.sayi[size_t(j)], ky1);
        const float* ag0 = ey.agirlik.data() + ey.konum[size_t(j)] + (a - ey.ilk[size_t(j)]);
        std::uint8_t* hedef = tuval + size_t(Y0 + j) * tuvalGenisligi * 4 + size_t(X0 + i0) * 4;
        const float* taban = yatay.data() + size_t(a - ky0) * gen * 4;
        for (int i = 0; i < gen; ++i) {
            float r = 0, gr = 0, bl = 0, al = 0;
            const float* p = taban + 4 * i;
            const float* ag = ag0;
            for (int y = a; y < b; ++y, ++ag, p += size_t(gen) * 4)
                r += *ag * p[0], gr += *ag * p[1], bl += *ag * p[2], al += *ag * p[3];
            hedef[4 * i] = bayt(r), hedef[4 * i + 1] = bayt(gr), hedef[4 * i + 2] = bayt(bl),
                      hedef[4 * i + 3] = bayt(al);
        }
    }
    return {X0 + i0, Y0 + j0, X0 + i1 - 1, Y0 + j1 - 1};
}

// Converts the keyed frame into premultiplied RGBA. Only the rectangle of pixels the key left visible is
// kept: `rgba` receives that rectangle, row after row, and the rectangle is returned (empty when nothing is
// visible).
Gorunur donustur(const YuvKare& kare, const std::vector<std::uint8_t>& alfa,
                 std::vector<std::uint8_t>& rgba) {
    Gorunur g{kare.w, kare.h, -1, -1};
    for (int r = 0; r < kare.h; ++r) {
        const std::uint8_t* as = alfa.data() + size_t(r) * kare.w;
        int c0 = 0, c1 = kare.w - 1;
        while (c0 <= c1 && as[c0] == 0)
            ++c0;
        if (c0 > c1) continue;
        while (as[c1] == 0)
            --c1;
        g.x0 = std::min(g.x0, c0), g.x1 = std::max(g.x1, c1);
        g.y0 = std::min(g.y0, r), g.y1 = r;
    }
    if (g.x1 < g.x0) return {};
    const size_t gen = size_t(g.x1 - g.x0 + 1);
    // Every byte of it is written below, so a larger frame's buffer need not carry the last one's over.
    const size_t boy = gen * size_t(g.y1 - g.y0 + 1) * 4;
    if (rgba.capacity() < boy) rgba.clear();
    rgba.resize(boy);
    for (int r = g.y0; r <= g.y1; ++r) {
        const std::uint8_t* as = alfa.data() + size_t(r) * kare.w;
        const std::uint8_t* ys = kare.yTaban + size_t(r) * kare.yAdim;
        const std::uint8_t* cs = kare.cTaban + size_t(std::min(r / 2, kare.ch - 1)) * kare.cAdim;
        std::uint8_t* cikis = rgba.data() + size_t(r - g.y0) * gen * 4;
        for (int c = g.x0; c <= g.x1; ++c) {
            if (as[c] == 0) {
                std::fill_n(cikis + 4 * size_t(c - g.x0), 4, std::uint8_t(0));
                continue;
            }
            const std::uint8_t* cb = cs + 2 * std::min(c / 2, kare.cw - 1);
            const auto p = piksel(ys[c], cb[0], cb[1], as[c], kare.bt601);
            std::copy(p.begin(), p.end(), cikis + 4 * size_t(c - g.x0));
        }
    }
    return g;
}

// The PNG stores straight (not premultiplied) alpha. Only the drawn rectangle `r` can hold non-zero pixels;
// `dosya` is zero outside the rectangle drawn before (`onceki`), which is cleared first.
void duzAlfa(const std::uint8_t* tuval, std::uint8_t* dosya, const Gorunur& r, const Gorunur& onceki) {
    constexpr size_t satir = size_t(tuvalGenisligi) * 4;
    for (int y = onceki.y0; y <= onceki.y1; ++y)
        std::fill_n(dosya + y * satir + size_t(onceki.x0) * 4, size_t(onceki.x1 - onceki.x0 + 1) * 4,
                    std::uint8_t(0));
    for (int y = r.y0; y <= r.y1; ++y) {
        const std::uint8_t* p = tuval + y * satir + size_t(r.x0) * 4;
        std::uint8_t* d = dosya + y * satir + size_t(r.x0) * 4;
        for (int x = r.x0; x <= r.x1; ++x, p += 4, d += 4) {
            const unsigned a = p[3];
            if (a == 255 || a == 0) {
                std::memcpy(d, p, 4);
                continue;
            }
            for (int k = 0; k < 3; ++k)
                d[k] = std::uint8_t(std::min(255u, (p[k] * 255u + a / 2) / a));
            d[3] = std::uint8_t(a);
        }
    }
}

} // namespace

std::array<std::uint8_t, 4> piksel(int y, int cb, int cr, int alfa, bool bt601) {
    if (alfa == 0) return {0, 0, 0, 0};
    const float Y = float(y - 16) * 1.164f;
    const float u = float(cb - 128), v = float(cr - 128);
    float R, G, B;
    if (bt601) {
        R = Y + 1.596f * v;
        G = Y - 0.392f * u - 0.813f * v;
        B = Y + 2.017f * u;
    } else {
        R = Y + 1.793f * v;
        G = Y - 0.213f * u - 0.533f * v;
        B = Y + 2.112f * u;
    }
    R = std::clamp(R, 0.f, 255.f);
    G = std::clamp(G, 0.f, 255.f);
    B = std::clamp(B, 0.f, 255.f);
    // Light bounced off the green backdrop tints fur green; no natural colour is greener than this.
    G = std::min(G, 0.7f * R + 0.27f * B);
    const float a = float(alfa) / 255.f;
    return {std::uint8_t(int(R * a + 0.5f)), std::uint8_t(int(G * a + 0.5f)), std::uint8_t(int(B * a + 0.5f)),
            std::uint8_t(alfa)};
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

int ciziliBoy(double s, int kenar) {
    return int(KareSeti::yuvarla(s * kenar / 2)) * 2;
}

std::vector<int> yaz(const QString& klip, const std::vector<HareketPlani>& planlar, const QString& cikti,
                     const std::function<void()>& kareBitti, KareKesici::Havuz* havuz,
                     const KlipBilgisi* bilinen) {
    if (!havuz) {
        KareKesici::Havuz satirda(0, 1);
        return yaz(klip, planlar, cikti, kareBitti, &satirda, bilinen);
    }
    const QDir kok(cikti);

    // Requests per source frame, in the order plans and positions are listed.
    struct Istek {
        size_t plan;
        size_t sira;
    };
    std::vector<std::vector<Istek>> istekler;
    int sonGerekli = -1;
    for (size_t i = 0; i < planlar.size(); ++i) {
        klasorHazirla(kok.filePath(planlar[i].ad));
        for (size_t j = 0; j < planlar[i].kareler.size(); ++j) {
            const int k = planlar[i].kareler[j].kaynak;
            if (k < 0) continue;
            if (size_t(k) >= istekler.size()) istekler.resize(size_t(k) + 1);
            istekler[size_t(k)].push_back({i, j});
            sonGerekli = std::max(sonGerekli, k);
        }
    }
    std::unique_ptr<std::atomic<int>[]> yazilan(new std::atomic<int>[planlar.size()]());
    const auto sonuc = [&] {
        std::vector<int> v(planlar.size());
        for (size_t i = 0; i < planlar.size(); ++i)
            v[i] = yazilan[i].load();
        return v;
    };
    if (sonGerekli < 0) return sonuc();

    // Each needed frame is copied out of the decoder into a slot and keyed, converted, drawn and encoded
    // on the pool, while decoding goes on; every frame's files depend on that frame alone.
    const auto kareYaz = [&](KareKesici::KareYuvasi& y, int n) {
        const YuvKare& kare = y.kare;
        Anahtar::alfaSatirSatir(kare, y.alfa, y.gecici);
        const Gorunur gorunur = donustur(kare, y.alfa, y.rgba);
        constexpr size_t tuvalBoyu = size_t(tuvalGenisligi) * tuvalYuksekligi * 4;
        // Both canvases of the slot are zero outside the rectangle drawn last (`y.cizilen*`), so clearing
        // that rectangle clears them.
        try {
            if (y.tuval.size() != tuvalBoyu || y.duz.size() != tuvalBoyu) {
                y.tuval.assign(tuvalBoyu, 0);
                y.duz.assign(tuvalBoyu, 0);
                y.cizilenX0 = 0, y.cizilenY0 = 0, y.cizilenX1 = -1, y.cizilenY1 = -1;
            }
        } catch (const std::bad_alloc&) {
            throw KesimHatasi::yazilamadi(QStringLiteral("tuval açılamadı"));
        }
        for (const Istek& istek : istekler[size_t(n)]) {
            const HareketPlani& plan = planlar[istek.plan];
            const KarePlani& f = plan.kareler[istek.sira];
            const Gorunur onceCizilen{y.cizilenX0, y.cizilenY0, y.cizilenX1, y.cizilenY1};
            for (int r = onceCizilen.y0; r <= onceCizilen.y1; ++r)
                std::fill_n(y.tuval.data() + (size_t(r) * tuvalGenisligi + size_t(onceCizilen.x0)) * 4,
                            size_t(onceCizilen.x1 - onceCizilen.x0 + 1) * 4, std::uint8_t(0));
            // Until both canvases are consistent again, the slot counts them as wholly drawn.
            y.cizilenX0 = 0, y.cizilenY0 = 0, y.cizilenX1 = tuvalGenisligi - 1,
            y.cizilenY1 = tuvalYuksekligi - 1;
            const Gorunur cizilen = ciz(y.rgba.data(), kare.w, kare.h, gorunur, ciziliBoy(plan.olcek, kare.w),
                                        ciziliBoy(plan.olcek, kare.h), f.ox, f.oy, y.tuval.data(), y.yatay);
            duzAlfa(y.tuval.data(), y.duz.data(), cizilen, onceCizilen);
            y.cizilenX0 = cizilen.x0, y.cizilenY0 = cizilen.y0, y.cizilenX1 = cizilen.x1,
            y.cizilenY1 = cizilen.y1;
            const QString dosya =
                kok.filePath(plan.ad + QLatin1Char('/') + KareSeti::kareDosyaAdi(int(istek.sira)));
            const QByteArray png =
                Png::kodla(y.duz.data(), tuvalGenisligi, tuvalYuksekligi, tuvalGenisligi * 4, cizilen.x0,
                           cizilen.y0, cizilen.x1 + 1, cizilen.y1 + 1, y.suzulmus);
            QFile cikis(dosya);
            if (png.isEmpty() || !cikis.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                cikis.write(png) != png.size() || !cikis.flush())
                throw KesimHatasi::yazilamadi(dosya);
            cikis.close();
            if (cikis.error() != QFileDevice::NoError) throw KesimHatasi::yazilamadi(dosya);
            ++yazilan[istek.plan];
            if (kareBitti) kareBitti();
        }
    };

    // Needed frames are decoded straight into a free slot; the others are only counted.
    KareKesici::YuvaVerici yuvalar(*havuz);
    Klip::OkumaAyari ayar;
    ayar.cozucuIsParcacigi = havuz->cozucuIsParcacigi();
    ayar.kareBellegi = havuz->kareBellegi();
    ayar.gerekli = [&istekler](int n) { return n < int(istekler.size()) && !istekler[size_t(n)].empty(); };
    ayar.hedef = [&yuvalar](int, int w, int h) { return yuvalar.yer(w, h); };
    ayar.bilinen = bilinen;
    ayar.ilkGerekli = int(std::find_if(istekler.begin(), istekler.end(),
                                       [](const std::vector<Istek>& v) { return !v.empty(); }) -
                          istekler.begin());
    KareKesici::IsGrubu grup(*havuz);
    try {
        Klip::oku(
            klip,
            [&](int n, const YuvKare& kare) {
                if (grup.hataVar()) return false; // a frame failed: its error ends the writer
                // Only frames with requests reach here.
                grup.ekle(yuvalar.al(kare), [&kareYaz, n](KareKesici::KareYuvasi& y) { kareYaz(y, n); });
                return n < sonGerekli;
            },
            ayar);
    } catch (...) {
        grup.bekle(); // the tasks use this call's plans and requests
        throw;
    }
    grup.bitir();
    return sonuc();
}

} // namespace Yazici
