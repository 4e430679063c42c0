/*
 * Paints a cartoon animal from formulas and turns the frames into pictures, measurements or video
 * files whose right answers are known. Settings pass through tamamla, poz turns a frame index into
 * a stance, and boyat rasterises it into planar YUV. From there ciz returns the picture, olc hands
 * it to Analiz::kareOlc and yaz encodes it with FFmpeg. gercek uses the same timing and stance
 * functions, so its expected values follow the drawing. sesYaz and hamYaz stand apart: one writes
 * a WAV tone, the other muxes raw frames, including truncated ones. FFmpeg errors surface as
 * std::runtime_error.
 */
#include "support/SentetikKlip.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace sentetik {

namespace {

constexpr double pi = 3.14159265358979323846;

// Parts of the animal; each paints its own luma, the animal shares one chroma far from the key.
enum Parca : std::uint8_t { zemin = 0, govde, bacak, bas, goz, kuyruk };

// Indexed by Parca, so the order must follow the enum: zemin reads 170 and kuyruk 95. These are
// limited-range values, which yaz stretches when full range is asked for.
constexpr std::uint8_t parcaY[] = {170, 100, 80, 115, 30, 95};
constexpr std::uint8_t hayvanCb = 110, hayvanCr = 165;
// Backdrop chroma, 63 away from the animal's in Cb and 139 in Cr.
constexpr std::uint8_t anahtarCb = 47, anahtarCr = 26;

// Everything that moves, for one frame.
struct Poz {
    double sx = 1;                     // facing: 1 right, -1 mirrored (turn)
    double yukari = 0;                 // whole animal raised (jump), pixels
    double comel = 0;                  // body lowered, legs shortened (crouch, sit, sleep), pixels
    double arkaDusus = 0;              // rear of the body lowered further (sit), pixels
    double basDy = 0;                  // head moved down (+) or up (-), pixels
    double kuyrukAci = 0.6;            // tail angle, radians above the horizontal
    double ayakX[4] = {0, 0, 0, 0};    // foot offsets from the hips, pixels
    double ayakKalk[4] = {0, 0, 0, 0}; // foot lift, pixels
    bool bacakYok = false;             // legs folded away (sleep)
    bool griZemin = false;             // unkeyable backdrop (held's first frames)
};

// Body measures as fractions of the frame, with y growing downward. For 320 x 240: cx 160, zeminY
// 204, bacakBoy 48, govdeRx 70.4, govdeRy 24, and hips at about 97, 139, 181 and 223.
struct Geometri {
    double cx, zeminY, bacakBoy, govdeRx, govdeRy, basR, ayakG;
    double kalcaX[4];
    explicit Geometri(const Ayar& a) {
        cx = a.w * 0.5;
        zeminY = std::round(a.h * 0.85);
        bacakBoy = a.h * 0.2;
        govdeRx = a.w * 0.22;
        govdeRy = a.h * 0.1;
        basR = a.h * 0.07;
        // The floor of 6 pixels takes over on narrow frames: width 160 would give 4, while width
        // 320 gives 8.
        ayakG = std::max(6.0, std::round(a.w / 40.0));
        // Back legs then front legs, each pair wide apart, so that no two feet share a contact.
        const double k[4] = {-0.9, -0.3, 0.3, 0.9};
        for (int i = 0; i < 4; ++i)
            kalcaX[i] = cx + k[i] * govdeRx;
    }
};

// A label canvas holding one Parca per luma pixel. Later shapes overwrite earlier ones, so the
// order of painting decides what is in front. sx squeezes or mirrors x about cx and must not be
// zero, because kendi divides by it.
struct Tuval {
    int w, h;
    std::vector<std::uint8_t> etiket;
    double cx, sx;
    // Screen x of a point given in the animal's own (facing-right) frame.
    double ekran(double x) const { return cx + (x - cx) * sx; }
    double kendi(double x) const { return cx + (x - cx) / sx; }

    // Finds the shape's bounding box on screen, then asks icinde about each pixel centre mapped
    // back to the animal's own frame, so the shapes need no knowledge of mirroring. With cx 160
    // and sx -1, x 200 to 220 maps to 120 and 100; the swap restores the order. The box is widened
    // by a pixel and clipped to the canvas, so a shape wholly outside paints nothing.
    template <class Icinde> void boya(double x0, double x1, double y0, double y1, Parca p, Icinde icinde) {
        double a = ekran(x0), b = ekran(x1);
        if (a > b) std::swap(a, b);
        const int ix0 = std::max(0, static_cast<int>(std::floor(a)) - 1);
        const int ix1 = std::min(w - 1, static_cast<int>(std::ceil(b)) + 1);
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)) - 1);
        const int iy1 = std::min(h - 1, static_cast<int>(std::ceil(y1)) + 1);
        for (int y = iy0; y <= iy1; ++y)
            for (int x = ix0; x <= ix1; ++x)
                if (icinde(kendi(x + 0.5), y + 0.5)) etiket[static_cast<std::size_t>(y) * w + x] = p;
    }
    // Half-open edges: unmirrored and unsqueezed, a leg 8 wide covers exactly 8 pixel centres, and
    // one ending at y 204 has row 203 as its last.
    void dikdortgen(double x0, double y0, double x1, double y1, Parca p) {
        boya(x0, x1, y0, y1, p, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }
    void elips(double ox, double oy, double rx, double ry, Parca p) {
        boya(ox - rx, ox + rx, oy - ry, oy + ry, p, [&](double x, double y) {
            const double dx = (x - ox) / rx, dy = (y - oy) / ry;
            return dx * dx + dy * dy <= 1;
        });
    }
    // Keeps the points within r of the segment from a to b. t is the projection onto the segment,
    // clamped to its ends, which rounds them off. The two ends must differ, since the squared
    // length is the divisor.
    void kapsul(double ax, double ay, double bx, double by, double r, Parca p) {
        boya(std::min(ax, bx) - r, std::max(ax, bx) + r, std::min(ay, by) - r, std::max(ay, by) + r, p,
             [&](double x, double y) {
                 const double vx = bx - ax, vy = by - ay;
                 const double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
                 const double dx = x - ax - t * vx, dy = y - ay - t * vy;
                 return dx * dx + dy * dy <= r * r;
             });
    }
};

// Labels the shapes from back to front, then derives luma from each label and chroma from groups
// of labels. Deriving both from one canvas keeps the planes in register.
Resim boyat(const Ayar& a, const Poz& p) {
    const Geometri g(a);
    Tuval t{a.w, a.h, std::vector<std::uint8_t>(static_cast<std::size_t>(a.w) * a.h, zemin), g.cx, p.sx};
    // Raising subtracts and crouching adds because y grows downward. At 320 x 240 the body centre
    // rests at 156; a jump of 60 lifts it to 96.
    const double govdeY = g.zeminY - g.bacakBoy - p.yukari + p.comel;
    // Legs first, the body covers their tops.
    if (!p.bacakYok)
        for (int i = 0; i < 4; ++i) {
            // The foot follows yukari but not comel, so a crouch shortens the legs from above and
            // leaves the soles on the floor.
            const double ayakAlt = g.zeminY - p.yukari - p.ayakKalk[i];
            const double x = g.kalcaX[i] + p.ayakX[i];
            t.dikdortgen(x - g.ayakG / 2, govdeY, x + g.ayakG / 2, ayakAlt, bacak);
        }
    const double arkaX = g.cx - g.govdeRx;
    // The tail starts inside the rear of the body, whose ellipses are painted afterwards and hide
    // the root. It follows half of arkaDusus, and its radius stays at 1.5 pixels or more so that
    // it survives small frames.
    t.kapsul(arkaX + g.govdeRx * 0.1, govdeY - g.govdeRy * 0.3 + p.arkaDusus * 0.5,
             arkaX - g.govdeRx * 0.55 * std::cos(p.kuyrukAci),
             govdeY - g.govdeRy * 0.3 + p.arkaDusus * 0.5 - g.govdeRx * 0.55 * std::sin(p.kuyrukAci),
             std::max(1.5, a.h * 0.012), kuyruk);
    // Two overlapping ellipses, so that sitting can lower the rear while the front stays. Offset
    // 0.35 plus radius 0.65 makes them reach exactly govdeRx to either side of cx.
    t.elips(g.cx + g.govdeRx * 0.35, govdeY, g.govdeRx * 0.65, g.govdeRy, govde);
    t.elips(g.cx - g.govdeRx * 0.35, govdeY + p.arkaDusus, g.govdeRx * 0.65, g.govdeRy, govde);
    const double basX = g.cx + g.govdeRx * 1.05, basY = govdeY - g.govdeRy * 0.9 + p.basDy;
    t.elips(basX, basY, g.basR, g.basR, bas);
    t.elips(basX + g.basR * 0.45, basY - g.basR * 0.25, g.basR * 0.18, g.basR * 0.18, goz);

    Resim r;
    r.w = a.w;
    r.h = a.h;
    r.y.resize(t.etiket.size());
    for (std::size_t i = 0; i < t.etiket.size(); ++i)
        r.y[i] = parcaY[t.etiket[i]];
    r.cb.resize(static_cast<std::size_t>(r.cw()) * r.ch());
    r.cr.resize(r.cb.size());
    for (int cy = 0; cy < r.ch(); ++cy)
        for (int cx = 0; cx < r.cw(); ++cx) {
            // A chroma sample is the animal's when any luma pixel it covers is (mirror-symmetric for even w).
            bool hayvan = false;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // Clamping makes a chroma sample that hangs over an odd right or bottom edge
                    // reuse the last column or row instead of reading past the canvas.
                    const int x = std::min(2 * cx + dx, a.w - 1), y = std::min(2 * cy + dy, a.h - 1);
                    hayvan = hayvan || t.etiket[static_cast<std::size_t>(y) * a.w + x] != zemin;
                }
            const std::size_t k = static_cast<std::size_t>(cy) * r.cw() + cx;
            // 128 in both planes is neutral grey. It replaces just the backdrop's chroma; luma and
            // the animal keep their values.
            r.cb[k] = hayvan ? hayvanCb : (p.griZemin ? 128 : anahtarCb);
            r.cr[k] = hayvan ? hayvanCr : (p.griZemin ? 128 : anahtarCr);
        }
    return r;
}

// Share of the cycle a foot stays planted. With the legs a quarter cycle apart and donem a
// multiple of four, a walk has two or three feet down and a run one or two.
double adimOrani(Hareket h) {
    return h == Hareket::run ? 0.4 : 0.6;
}

// Gait: each foot is planted for a share of the cycle and slides backward at the ground speed, then swings
// forward lifted well clear of the ground. Legs are a quarter cycle apart.
void yuru(const Ayar& a, int i, Poz& p) {
    const double oran = adimOrani(a.hareket);
    // The distance the ground covers while a foot is down. At 2 pixels per frame and a 24-frame
    // walk it is 2 * 0.6 * 24 = 28.8, so a foot lands at +14 and leaves near -14.
    const double adim = a.zeminHizi * oran * a.donem; // stride
    const double faz0[4] = {0.0, 0.5, 0.25, 0.75};
    for (int k = 0; k < 4; ++k) {
        // Each leg's place in its own cycle. donem must be positive here, which tamamla ensures.
        const int f = (i + static_cast<int>(std::lround(faz0[k] * a.donem))) % a.donem;
        const int basma = static_cast<int>(std::lround(oran * a.donem));
        if (f < basma) {
            // Moves back by zeminHizi per frame, so a planted foot stands still relative to ground
            // scrolling at that speed.
            p.ayakX[k] = std::round(adim / 2 - a.zeminHizi * f);
            p.ayakKalk[k] = 0;
        } else {
            const double s = static_cast<double>(f - basma) / (a.donem - basma);
            // The swing begins where the stance ended: s is 0 at f == basma, giving -adim / 2, and
            // the next landing at f 0 brings it to +adim / 2. The lift is at full height from the
            // first swing frame, 12 pixels at height 240, so planted and lifted feet differ
            // clearly.
            p.ayakX[k] = std::round(-adim / 2 + adim * s);
            p.ayakKalk[k] = std::round(a.h * 0.05);
        }
    }
    p.kuyrukAci = 0.6 + 0.4 * std::sin(2 * pi * i / a.donem);
}

// Key frame indexes of a clip. poz draws by them and gercek reports them, so a change here moves
// both together.
struct Zamanlar {
    int sakin, durus, havaIlk, havaSon, bozuk, donusBas, donusSon;
};

// For 100 frames: sakin 45, durus 40, flight 35 to 59, turn 20 to 80. Take-off is never before
// frame 10, which leaves room for the crouch that starts 8 frames earlier. In a very short clip
// the flight may therefore run past the last frame.
Zamanlar zamanlar(const Ayar& a) {
    Zamanlar z{};
    const int n = a.kare;
    z.sakin = static_cast<int>(std::lround(n * 0.45));
    z.durus = static_cast<int>(std::lround(n * 0.4));
    z.havaIlk = std::max(10, static_cast<int>(std::lround(n * 0.35)));
    z.havaSon = z.havaIlk + std::max(3, static_cast<int>(std::lround(n * 0.25))) - 1;
    z.bozuk = 3;
    z.donusBas = static_cast<int>(std::lround(n * 0.2));
    z.donusSon = static_cast<int>(std::lround(n * 0.8));
    return z;
}

// Linear progress from 0 at bas to 1 at son, held outside: from 15 to 45, frame 30 gives 0.5. When
// rounding leaves no span it becomes a step at son, avoiding a division by zero.
double rampa(int i, int bas, int son) {
    if (son <= bas) return i >= son ? 1 : 0;
    return std::clamp(static_cast<double>(i - bas) / (son - bas), 0.0, 1.0);
}

// A pure function of settings and index, so frames can be asked for in any order. The settings
// must already have been through tamamla, since the gait divides by donem.
Poz poz(const Ayar& a, int i) {
    Poz p;
    const Zamanlar z = zamanlar(a);
    const Geometri g(a);
    switch (a.hareket) {
    case Hareket::walk:
    case Hareket::run:
        yuru(a, i, p);
        break;
    case Hareket::idle:
        // Looks around and wags, then stands still with the head a little lower.
        p.basDy = i < z.sakin ? a.h * 0.03 * std::sin(2 * pi * i / 9.0) : a.h * 0.02;
        p.kuyrukAci = i < z.sakin ? 0.6 + 0.5 * std::sin(2 * pi * i / 7.0) : 0.3;
        break;
    case Hareket::sit: {
        // For 100 frames the move runs from frame 15 to 45 and is then held. At height 240 the
        // rear ends 33.6 + 7.2 = 40.8 pixels lower, the front just 7.2.
        const double u = rampa(i, z.sakin / 3, z.sakin);
        p.arkaDusus = u * g.bacakBoy * 0.7;
        p.comel = u * g.bacakBoy * 0.15;
        p.kuyrukAci = 0.6 - 0.8 * u;
        break;
    }
    case Hareket::sleep: {
        const double u = rampa(i, z.sakin / 3, z.sakin);
        p.comel = u * g.bacakBoy * 0.9;
        p.basDy = u * g.basR * 1.5;
        p.kuyrukAci = 0.6 - 0.9 * u;
        // The legs shrink with the sinking body and vanish when the ramp completes at sakin.
        p.bacakYok = u >= 0.999;
        break;
    }
    case Hareket::happy: {
        // Still stance, then the head goes up, the body down and the tail high, and the pose is held.
        const double u = rampa(i, z.durus, z.sakin);
        // basDy is relative to the body, which sinks at the same time: at height 240 the head
        // rises 20.2 against a body 14.4 lower, a net rise of about 6 pixels.
        p.basDy = -u * g.basR * 1.2;
        p.comel = u * g.bacakBoy * 0.3;
        p.kuyrukAci = 0.6 + 0.9 * u;
        break;
    }
    case Hareket::turn: {
        const double u = rampa(i, z.donusBas, z.donusSon);
        p.sx = u >= 1 ? -1.0 : std::cos(pi * u);
        // Near the middle of the turn the cosine passes through zero, where the animal would
        // vanish and kendi would divide by almost nothing. A width of at least 0.3 is kept with
        // its sign, so the facing flips in one frame.
        if (std::abs(p.sx) < 0.3) p.sx = p.sx < 0 ? -0.3 : 0.3;
        break;
    }
    case Hareket::jump: {
        // Crouch down to a deepest frame two before take-off, rise a little, fly a parabola, land, stand.
        const int deep = z.havaIlk - 2, bas = z.havaIlk - 8;
        if (i >= bas && i <= deep)
            p.comel = g.bacakBoy * 0.4 * (i - bas) / (deep - bas);
        else if (i == z.havaIlk - 1)
            p.comel = g.bacakBoy * 0.2;
        if (i >= z.havaIlk && i <= z.havaSon) {
            const int N = z.havaSon - z.havaIlk + 1;
            // s skips 0 and 1, so the first and last flight frames are already off the floor. With
            // 25 flight frames at height 240, the first is 9 pixels up and the middle one, s =
            // 13/26, is 60.
            const double s = static_cast<double>(i - z.havaIlk + 1) / (N + 1);
            p.yukari = std::round(a.h * 0.25 * 4 * s * (1 - s));
        }
        break;
    }
    case Hareket::held: {
        p.griZemin = i < z.bozuk;
        p.yukari = a.h * 0.08;
        p.basDy = a.h * 0.01 * std::sin(2 * pi * i / 11.0);
        // Adding k shifts each foot's phase by one radian, so the dangling legs don't swing in
        // unison.
        for (int k = 0; k < 4; ++k)
            p.ayakX[k] = std::round(a.w * 0.01 * std::sin(2 * pi * i / 13.0 + k));
        break;
    }
    }
    return p;
}

// FFmpeg reports failure with negative codes; zero and positive results pass. ne names the failed
// step in the exception text.
void kontrol(int r, const char* ne) {
    if (r < 0) {
        char t[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(r, t, sizeof t);
        throw std::runtime_error(std::string(ne) + ": " + t);
    }
}

// Owns the FFmpeg objects and frees them on normal return and when kontrol throws halfway. Members
// not yet allocated are null, which the free calls accept. The output file is closed before its
// context goes, since the context holds the pointer to it.
struct Yazici {
    AVFormatContext* bicim = nullptr;
    AVCodecContext* kodcu = nullptr;
    AVFrame* kare = nullptr;
    AVPacket* paket = nullptr;
    ~Yazici() {
        av_packet_free(&paket);
        av_frame_free(&kare);
        avcodec_free_context(&kodcu);
        if (bicim) {
            if (bicim->pb) avio_closep(&bicim->pb);
            avformat_free_context(bicim);
        }
    }
};

// Sends one frame, or null at the end to start flushing, then writes out the packets that are
// ready. The encoder may hold frames back, so one call can yield no packet or several. EAGAIN
// means it wants more input, EOF that flushing is complete.
void bosalt(Yazici& y, AVStream* iz, bool son) {
    kontrol(avcodec_send_frame(y.kodcu, son ? nullptr : y.kare), "send_frame");
    while (true) {
        const int r = avcodec_receive_packet(y.kodcu, y.paket);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        kontrol(r, "receive_packet");
        // The muxer may have replaced the stream's time base while writing the header, so encoder
        // timestamps must be converted.
        av_packet_rescale_ts(y.paket, y.kodcu->time_base, iz->time_base);
        y.paket->stream_index = iz->index;
        kontrol(av_interleaved_write_frame(y.bicim, y.paket), "write_frame");
    }
}

// Stretches limited-range luma, 16 to 235, to 0 to 255: the backdrop's 170 becomes 179. Values
// beyond the range are clamped.
std::uint8_t tamAraligaY(std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround((v - 16) * 255.0 / 219.0), 0L, 255L));
}
// Chroma stretches around its neutral 128, which stays put: the backdrop's Cb 47 becomes 36.
std::uint8_t tamAraligaC(std::uint8_t v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround((v - 128) * 255.0 / 224.0 + 128), 0L, 255L));
}

} // namespace

QString hareketAdi(Hareket h) {
    switch (h) {
    case Hareket::walk:
        return QStringLiteral("walk");
    case Hareket::sit:
        return QStringLiteral("sit");
    case Hareket::run:
        return QStringLiteral("run");
    case Hareket::idle:
        return QStringLiteral("idle");
    case Hareket::sleep:
        return QStringLiteral("sleep");
    case Hareket::jump:
        return QStringLiteral("jump");
    case Hareket::happy:
        return QStringLiteral("happy");
    case Hareket::turn:
        return QStringLiteral("turn");
    case Hareket::held:
        return QStringLiteral("held");
    }
    return {};
}

const std::vector<Hareket>& tumHareketler() {
    static const std::vector<Hareket> hepsi = {Hareket::walk,  Hareket::sit,   Hareket::run,
                                               Hareket::idle,  Hareket::sleep, Hareket::jump,
                                               Hareket::happy, Hareket::turn,  Hareket::held};
    return hepsi;
}

// Fills in a cycle length and ground speed that are not positive, and leaves given ones alone, so
// running it twice changes nothing. A walk at 30 fps and width 320 gets 24 frames and 2 pixels per
// frame. The minimum of 4 frames leaves the quarter-cycle leg offsets at least one frame apart.
Ayar tamamla(Ayar a) {
    if (a.donem <= 0)
        a.donem =
            std::max(4, static_cast<int>(std::lround((a.hareket == Hareket::run ? 0.45 : 0.8) * a.fps)));
    if (a.zeminHizi <= 0) a.zeminHizi = a.hareket == Hareket::run ? a.w / 64.0 : a.w / 160.0;
    return a;
}

// The expected answers for a clip, computed without drawing it. The flight and crouch fields are
// filled for whatever motion is set, but describe the picture just for jump.
Gercek gercek(const Ayar& ayar) {
    const Ayar a = tamamla(ayar);
    const Zamanlar z = zamanlar(a);
    Gercek g;
    g.donem = a.donem;
    g.zeminHizi = a.zeminHizi;
    g.zeminSatiri = static_cast<int>(Geometri(a).zeminY);
    g.sakinKare = z.sakin;
    g.durusKare = z.durus;
    g.havaIlk = z.havaIlk;
    g.havaSon = z.havaSon;
    // The highest frame as the half grid sees it: the earliest frame whose feet row is the highest.
    const Geometri geo(a);
    g.tepe = z.havaIlk;
    int enUst = 1 << 30;
    // The second bound ignores flight frames beyond the end of a short clip.
    for (int i = z.havaIlk; i <= z.havaSon && i < a.kare; ++i) {
        const int satir = static_cast<int>(std::floor((geo.zeminY - poz(a, i).yukari - 1) / 2));
        // Lowest foot row, halved. With 100 frames at height 240, frames 46 to 48 all rise 60
        // pixels and fall in half row 71; the strict comparison picks 46, though the parabola
        // peaks at 47.
        if (satir < enUst) {
            enUst = satir;
            g.tepe = i;
        }
    }
    // These offsets repeat those in poz's jump case and must change with them.
    g.comelme = z.havaIlk - 2;
    g.comelmeBas = z.havaIlk - 8;
    g.bozukKare = z.bozuk;
    return g;
}

// Goes through the same steps as yaz, so this is the picture as it stands before range conversion
// and encoding.
Resim ciz(const Ayar& ayar, int kare) {
    const Ayar a = tamamla(ayar);
    return boyat(a, poz(a, kare));
}

// Packs luma first, then Cb and Cr interleaved. The result points into tampon, so it is valid
// until that buffer is resized or destroyed; a second call with the same buffer overwrites the
// first picture.
YuvKare nv12(const Resim& r, std::vector<std::uint8_t>& tampon, bool bt601) {
    const std::size_t yBoy = r.y.size();
    tampon.resize(yBoy + 2 * r.cb.size());
    std::copy(r.y.begin(), r.y.end(), tampon.begin());
    for (std::size_t k = 0; k < r.cb.size(); ++k) {
        tampon[yBoy + 2 * k] = r.cb[k];
        tampon[yBoy + 2 * k + 1] = r.cr[k];
    }
    YuvKare k;
    k.w = r.w;
    k.h = r.h;
    k.yTaban = tampon.data();
    k.yAdim = r.w;
    k.cTaban = tampon.data() + yBoy;
    k.cAdim = 2 * r.cw();
    k.cw = r.cw();
    k.ch = r.ch();
    k.bt601 = bt601;
    return k;
}

// Measures the painted frames directly, in order, with no codec loss. The working buffers are
// reused from frame to frame. bilgi is filled by hand because no file is opened to supply it.
KlipAnalizi olc(const Ayar& ayar) {
    const Ayar a = tamamla(ayar);
    KlipAnalizi analiz;
    std::vector<std::uint8_t> alfa, maske, tampon;
    std::vector<float> gecici;
    for (int i = 0; i < a.kare; ++i) {
        const Resim r = boyat(a, poz(a, i));
        Analiz::kareOlc(nv12(r, tampon, a.bt601), analiz, alfa, gecici, maske);
    }
    analiz.bilgi.w = a.w;
    analiz.bilgi.h = a.h;
    analiz.bilgi.fps = a.fps;
    analiz.bilgi.kare = a.kare;
    analiz.bilgi.bt601 = a.bt601;
    return analiz;
}

// The extension agrees with the container yaz picks for the same encoding.
QString dosyaAdi(Hareket h, Kodlama k) {
    return hareketAdi(h) + (k == Kodlama::kayipsiz ? QStringLiteral(".mkv") : QStringLiteral(".mp4"));
}

// Sets up muxer and encoder, then paints, converts and encodes frame by frame. A failure throws,
// possibly leaving a partial file behind.
void yaz(const QString& yol, const Ayar& ayar) {
    const Ayar a = tamamla(ayar);
    if (a.kare < 1 || a.w < 2 || a.h < 2 || !(a.fps > 0)) throw std::runtime_error("bad clip settings");
    const QByteArray dosya = QFile::encodeName(yol);
    Yazici y;
    const bool kayipsiz = a.kodlama == Kodlama::kayipsiz;
    kontrol(
        avformat_alloc_output_context2(&y.bicim, nullptr, kayipsiz ? "matroska" : "mp4", dosya.constData()),
        "output");
    // Lossless clips use FFV1. Others prefer libx264 and fall back to MPEG-4 where the FFmpeg
    // build lacks it, so lossy pixels can differ between machines.
    const AVCodec* kodek = nullptr;
    if (kayipsiz)
        kodek = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    else if (!(kodek = avcodec_find_encoder_by_name("libx264")))
        kodek = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!kodek) throw std::runtime_error("no encoder");
    AVStream* iz = avformat_new_stream(y.bicim, nullptr);
    y.kodcu = avcodec_alloc_context3(kodek);
    if (!iz || !y.kodcu) throw std::runtime_error("alloc");
    // The limit is large enough to recover broadcast rates: 29.97002997 becomes 30000/1001. The
    // time base is the inverse, so one tick is one frame.
    const AVRational oran = av_d2q(a.fps, 1001000);
    y.kodcu->width = a.w;
    y.kodcu->height = a.h;
    // RGB is honoured for lossless clips alone; with a lossy encoding the flag has no effect.
    const bool rgb = a.rgb && kayipsiz;
    y.kodcu->pix_fmt = rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
    y.kodcu->time_base = av_inv_q(oran);
    y.kodcu->framerate = oran;
    y.kodcu->gop_size = 12;
    y.kodcu->color_range = a.tamAralik ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    y.kodcu->colorspace = rgb ? AVCOL_SPC_RGB : a.bt601 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
    y.kodcu->color_primaries = a.bt601 ? AVCOL_PRI_SMPTE170M : AVCOL_PRI_BT709;
    y.kodcu->color_trc = a.bt601 ? AVCOL_TRC_SMPTE170M : AVCOL_TRC_BT709;
    // Must be set before the encoder opens: containers such as MP4 keep the codec headers in the
    // file header instead of in the stream.
    if (y.bicim->oformat->flags & AVFMT_GLOBALHEADER) y.kodcu->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (std::string(kodek->name) == "libx264") {
        // The encoder announces itself with its whole option line on every clip; warnings still show.
        if (av_log_get_level() > AV_LOG_WARNING) av_log_set_level(AV_LOG_WARNING);
        av_opt_set(y.kodcu->priv_data, "preset", "veryfast", 0);
        av_opt_set(y.kodcu->priv_data, "crf", "20", 0);
        av_opt_set(y.kodcu->priv_data, "x264-params", "log=-1", 0);
    } else if (!kayipsiz) {
        y.kodcu->bit_rate = static_cast<int64_t>(a.w) * a.h * 4;
    }
    kontrol(avcodec_open2(y.kodcu, kodek, nullptr), "open encoder");
    // Copied after opening, because the encoder creates its header data then, and before the file
    // header is written from these parameters.
    kontrol(avcodec_parameters_from_context(iz->codecpar, y.kodcu), "parameters");
    iz->time_base = y.kodcu->time_base;
    iz->avg_frame_rate = oran;
    kontrol(avio_open(&y.bicim->pb, dosya.constData(), AVIO_FLAG_WRITE), "avio_open");
    kontrol(avformat_write_header(y.bicim, nullptr), "header");

    y.kare = av_frame_alloc();
    y.paket = av_packet_alloc();
    if (!y.kare || !y.paket) throw std::runtime_error("alloc");
    y.kare->format = y.kodcu->pix_fmt;
    y.kare->width = a.w;
    y.kare->height = a.h;
    kontrol(av_frame_get_buffer(y.kare, 0), "frame buffer");
    // RGB frames are painted in YUV as usual and converted with the tagged matrix.
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> yuv(rgb ? av_frame_alloc() : nullptr,
                                                     [](AVFrame* f) { av_frame_free(&f); });
    std::unique_ptr<SwsContext, void (*)(SwsContext*)> cevirici(nullptr,
                                                                [](SwsContext* c) { sws_freeContext(c); });
    if (rgb) {
        yuv->format = AV_PIX_FMT_YUV420P;
        yuv->width = a.w;
        yuv->height = a.h;
        kontrol(av_frame_get_buffer(yuv.get(), 0), "frame buffer");
        cevirici.reset(sws_getContext(a.w, a.h, AV_PIX_FMT_YUV420P, a.w, a.h, AV_PIX_FMT_BGR0,
                                      SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                      nullptr));
        if (!cevirici) throw std::runtime_error("sws");
        const int* k = sws_getCoefficients(a.bt601 ? SWS_CS_ITU601 : SWS_CS_ITU709);
        // Gives the scaler the clip's own matrix and source range, with full-range RGB out;
        // otherwise its defaults would apply. The last three values leave brightness, contrast and
        // saturation unchanged, 1 << 16 being 1.0 in fixed point.
        sws_setColorspaceDetails(cevirici.get(), k, a.tamAralik ? 1 : 0, k, 1, 0, 1 << 16, 1 << 16);
    }
    for (int i = 0; i < a.kare; ++i) {
        // The encoder may still hold a reference to the previous frame's buffer; this gives a
        // private copy when it does, so painting cannot alter a queued frame.
        kontrol(av_frame_make_writable(y.kare), "writable");
        const Resim r = boyat(a, poz(a, i));
        AVFrame* hedef = rgb ? yuv.get() : y.kare;
        for (int row = 0; row < a.h; ++row)
            for (int x = 0; x < a.w; ++x) {
                const std::uint8_t v = r.y[static_cast<std::size_t>(row) * a.w + x];
                // Rows are stepped by linesize, which may be wider than the picture because of
                // alignment.
                hedef->data[0][row * hedef->linesize[0] + x] = a.tamAralik ? tamAraligaY(v) : v;
            }
        for (int row = 0; row < r.ch(); ++row)
            for (int x = 0; x < r.cw(); ++x) {
                const std::size_t k = static_cast<std::size_t>(row) * r.cw() + x;
                hedef->data[1][row * hedef->linesize[1] + x] = a.tamAralik ? tamAraligaC(r.cb[k]) : r.cb[k];
                hedef->data[2][row * hedef->linesize[2] + x] = a.tamAralik ? tamAraligaC(r.cr[k]) : r.cr[k];
            }
        if (rgb)
            sws_scale(cevirici.get(), hedef->data, hedef->linesize, 0, a.h, y.kare->data, y.kare->linesize);
        y.kare->pts = i;
        y.kare->color_range = y.kodcu->color_range;
        y.kare->colorspace = y.kodcu->colorspace;
        bosalt(y, iz, false);
    }
    // Flushing must come before the trailer, or frames the encoder still holds would be missing
    // from the file.
    bosalt(y, iz, true);
    kontrol(av_write_trailer(y.bicim), "trailer");
}

std::map<QString, QString> hepsiniYaz(const QString& klasor, Ayar temel) {
    QDir().mkpath(klasor);
    std::map<QString, QString> yollar;
    for (Hareket h : tumHareketler()) {
        Ayar a = temel;
        a.hareket = h;
        // Zeros make tamamla choose cycle and speed for each motion; values in temel would
        // otherwise force one gait on walk and run alike.
        a.donem = 0;
        a.zeminHizi = 0;
        const QString yol = QDir(klasor).filePath(dosyaAdi(h, a.kodlama));
        yaz(yol, a);
        yollar[hareketAdi(h)] = yol;
    }
    return yollar;
}

// Writes a mono 16-bit PCM WAV at 8000 Hz holding a 440 Hz sine. One second is 8000 samples, so
// 16000 data bytes and a RIFF size of 16036. Zero or negative lengths still give one sample.
void sesYaz(const QString& yol, double saniye) {
    const int hiz = 8000;
    const int ornek = std::max(1, static_cast<int>(saniye * hiz));
    QByteArray v;
    // Bytes are appended lowest first, as WAV requires, whatever the host's byte order.
    auto u32 = [&](quint32 x) {
        for (int i = 0; i < 4; ++i)
            v.append(static_cast<char>((x >> (8 * i)) & 0xff));
    };
    auto u16 = [&](quint16 x) {
        v.append(static_cast<char>(x & 0xff));
        v.append(static_cast<char>(x >> 8));
    };
    v.append("RIFF");
    u32(36 + ornek * 2);
    v.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(hiz);
    u32(hiz * 2);
    u16(2);
    u16(16);
    v.append("data");
    u32(ornek * 2);
    for (int i = 0; i < ornek; ++i)
        u16(static_cast<quint16>(static_cast<qint16>(8000 * std::sin(2 * pi * 440 * i / hiz))));
    QFile f(yol);
    if (!f.open(QIODevice::WriteOnly) || f.write(v) != v.size()) throw std::runtime_error("cannot write wav");
}

// Muxes uncompressed frames without an encoder, so the stream can declare sizes and carry packets
// an encoder would refuse. boya paints each frame in place, and kirikKare names one to cut short;
// an index outside the clip leaves them whole.
void hamYaz(const QString& yol, int w, int h, int kare, double fps,
            const std::function<void(int, Resim&)>& boya, int kirikKare) {
    const QByteArray dosya = QFile::encodeName(yol);
    Yazici y;
    kontrol(avformat_alloc_output_context2(&y.bicim, nullptr, "matroska", dosya.constData()), "output");
    AVStream* iz = avformat_new_stream(y.bicim, nullptr);
    if (!iz) throw std::runtime_error("alloc");
    const AVRational oran = av_d2q(fps, 1001000);
    AVCodecParameters* p = iz->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_RAWVIDEO;
    p->codec_tag = avcodec_pix_fmt_to_codec_tag(AV_PIX_FMT_YUV420P);
    p->format = AV_PIX_FMT_YUV420P;
    p->width = w;
    p->height = h;
    iz->time_base = av_inv_q(oran);
    iz->avg_frame_rate = oran;
    kontrol(avio_open(&y.bicim->pb, dosya.constData(), AVIO_FLAG_WRITE), "avio_open");
    kontrol(avformat_write_header(y.bicim, nullptr), "header");

    Resim r;
    r.w = w, r.h = h;
    const long long boy = static_cast<long long>(w) * h + 2LL * r.cw() * r.ch();
    // Frames above 64 MiB, or without area, are not built: the file declares the size but carries
    // at most one 64-byte packet, so huge dimensions cost no memory.
    const bool olagan = w > 0 && h > 0 && boy <= (64LL << 20);
    if (!olagan) kare = std::min(kare, 1);
    y.paket = av_packet_alloc();
    if (!y.paket) throw std::runtime_error("alloc");
    // Matroska without any block does not read back; an empty block is skipped by the demuxer.
    const bool bos = kare == 0;
    for (int i = 0; i < std::max(kare, 1); ++i) {
        QByteArray veri(bos ? 0 : olagan ? static_cast<int>(boy) : 64, '\x80');
        if (olagan && boya && !bos) {
            r.y.assign(static_cast<std::size_t>(w) * h, 0x80);
            r.cb.assign(static_cast<std::size_t>(r.cw()) * r.ch(), 0x80);
            r.cr = r.cb;
            // boya starts from a mid-grey picture and must keep the plane sizes, because the
            // planes are copied into a buffer of exactly boy bytes.
            boya(i, r);
            char* d = veri.data();
            std::copy(r.y.begin(), r.y.end(), d);
            std::copy(r.cb.begin(), r.cb.end(), d + r.y.size());
            std::copy(r.cr.begin(), r.cr.end(), d + r.y.size() + r.cb.size());
        }
        if (i == kirikKare) veri.truncate(veri.size() / 2);
        kontrol(av_new_packet(y.paket, static_cast<int>(veri.size())), "packet");
        std::copy(veri.begin(), veri.end(), y.paket->data);
        y.paket->pts = y.paket->dts = i;
        y.paket->duration = 1;
        y.paket->flags |= AV_PKT_FLAG_KEY;
        y.paket->stream_index = iz->index;
        // Converts frame counts to the stream's time base, which Matroska sets to milliseconds: at
        // 25 fps, frame 3 gets 120.
        av_packet_rescale_ts(y.paket, av_inv_q(oran), iz->time_base);
        kontrol(av_interleaved_write_frame(y.bicim, y.paket), "write_frame");
    }
    kontrol(av_write_trailer(y.bicim), "trailer");
}

} // namespace sentetik
