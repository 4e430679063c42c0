#pragma once

// Synthetic green-screen motion clips with known ground truth: a simple animal (body, head, legs, tail) on
// the key green, painted directly in 4:2:0 video range and encoded with FFmpeg. Free of any test framework so
// that tools and benchmarks can use it too.

#include "KareKesici/Analiz.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace sentetik {

enum class Hareket { walk, sit, run, idle, sleep, jump, happy, turn, held };

// "walk", "sit", ...: the motion's name as the cutter knows it.
QString hareketAdi(Hareket h);
// The nine motions in the cutter's order.
const std::vector<Hareket>& tumHareketler();

enum class Kodlama {
    kayipsiz, // FFV1 in Matroska: decoded frames equal the painted ones
    kayipli,  // H.264 (libx264) in MP4; MPEG-4 Part 2 when libx264 is missing
};

struct Ayar {
    Hareket hareket = Hareket::walk;
    int w = 320;
    int h = 240;
    double fps = 30;
    int kare = 60;
    Kodlama kodlama = Kodlama::kayipsiz;
    int donem = 0; // gait cycle in frames; 0 = 0.8 s for walk, 0.45 s for run
    // Speed of the planted feet, source pixels per frame; 0 = w / 160 walk, w / 64 run. Keep the stride
    // (speed x period x 0.6 walk, 0.4 run) below about w / 11, or neighbouring feet touch.
    double zeminHizi = 0;
    bool bt601 = false;     // colour matrix tag of the stream (the painted sample values do not change)
    bool tamAralik = false; // store full-range samples, tagged as full range
    bool rgb = false;       // lossless only: store the frames converted to RGB (FFV1 bgr0)
};

// What was painted, for checking the measurements.
struct Gercek {
    int donem = 0;        // walk, run: cycle length in frames
    double zeminHizi = 0; // walk, run: backward speed of planted feet, source pixels per frame
    int zeminSatiri = 0;  // luma row just below the standing feet
    int sakinKare =
        0; // idle, sit, sleep: first frame of the still pose; happy: first frame of the enjoying pose
    int durusKare = 0; // happy: last frame of the start stance (still from frame 0 up to here)
    int havaIlk = 0;   // jump: first and last frame with the feet off the ground
    int havaSon = 0;
    int tepe = 0;       // jump: highest frame (earliest of equals)
    int comelme = 0;    // jump: deepest crouch
    int comelmeBas = 0; // jump: the crouch starts going down after this frame
    int bozukKare = 0;  // held: leading frames painted on a grey (unkeyable) ground
};

// One painted frame, planar 4:2:0, chroma (w + 1) / 2 x (h + 1) / 2.
struct Resim {
    int w = 0, h = 0;
    std::vector<std::uint8_t> y, cb, cr;
    int cw() const { return (w + 1) / 2; }
    int ch() const { return (h + 1) / 2; }
};

// The Ayar with its zero defaults filled in.
Ayar tamamla(Ayar a);
Gercek gercek(const Ayar& a);
Resim ciz(const Ayar& a, int kare);

// Interleaves a painted frame into NV12 (`tampon` keeps the bytes) and returns a view of it.
YuvKare nv12(const Resim& r, std::vector<std::uint8_t>& tampon, bool bt601 = false);
// Measures the painted frames directly, without encoding (exact, fast); `bilgi` as decoding would give it.
KlipAnalizi olc(const Ayar& a);

// Encodes the clip to `yol` (container chosen by the coding, whatever the name). Throws std::runtime_error,
// also for a `kare` below 1 (muxers drop or mangle empty tracks; `hamYaz` with 0 frames makes a video track
// without frames).
void yaz(const QString& yol, const Ayar& a);
// The file name `yaz` suits: "<motion>.mkv" (lossless) or "<motion>.mp4" (lossy).
QString dosyaAdi(Hareket h, Kodlama k);
// Writes all nine motions into `klasor` with `temel`'s size, rate, length and coding; returns motion → path.
std::map<QString, QString> hepsiniYaz(const QString& klasor, Ayar temel);

// An audio-only file: `saniye` seconds of a 440 Hz tone as 16-bit PCM WAV.
void sesYaz(const QString& yol, double saniye = 1.0);
// A Matroska file of `kare` raw 4:2:0 frames of `w` x `h` at `fps`, each painted by `boya` (grey without
// it) on a picture filled with 0x80. Sizes too large to paint are written into the header as they are,
// with at most one frame of a few bytes (the file stays small); a `kare` of 0 gives a video track without
// frames. The frame `kirikKare` is cut short, so that decoding fails there.
void hamYaz(const QString& yol, int w, int h, int kare, double fps = 30,
            const std::function<void(int, Resim&)>& boya = {}, int kirikKare = -1);

} // namespace sentetik
