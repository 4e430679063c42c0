#pragma once

#include "KareKesici/KesimHatasi.h"
#include "KareKesici/Klip.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace KareKesici {
class Havuz;
}

// One frame's measurement on the half grid (w/2 x h/2) and quarter grid (w/4 x h/4). The grids of an
// analysed clip live in the clip's measurement memory (`KlipAnalizi::bellek`): a measurement moved out of
// its analysis must not outlive it, while copies take ordinary memory.
struct Olcum {
    struct Kutu {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // inclusive half-grid cells
        bool operator==(const Kutu&) const = default;
    };
    std::optional<Kutu> kutu;             // none when no cell counts as animal
    float alan = 0;                       // sum of half-grid masks / 255
    std::pmr::vector<std::uint8_t> gri;   // gw * gh mean luma per quarter-grid block; empty when not kept
    std::pmr::vector<std::uint8_t> maske; // gw * gh mean alpha per quarter-grid block; empty when not kept
    std::pmr::vector<std::int16_t> alt;   // hw: lowest animal row per half-grid column, -1 when none
};

// One clip's measurement.
struct KlipAnalizi {
    KlipBilgisi bilgi;
    // Holds the grids of `olcumler` (declared first, so it outlives them); none for hand-made analyses.
    std::shared_ptr<std::pmr::memory_resource> bellek;
    std::vector<Olcum> olcumler;
    int hw = 0, hh = 0, gw = 0, gh = 0;

    KlipAnalizi() = default;
    KlipAnalizi(const KlipAnalizi&) = default;
    KlipAnalizi(KlipAnalizi&&) noexcept = default;
    ~KlipAnalizi() = default;
    // Member by member would replace `bellek` first and free the measurements' memory under them.
    KlipAnalizi& operator=(const KlipAnalizi& o);
    KlipAnalizi& operator=(KlipAnalizi&& o) noexcept;
};

namespace Analiz {

// Frames a clip may have before measurement refuses it (bounded time and memory for hostile input).
inline constexpr int enCokKare = 20000;
// Bytes the per-frame measurements of one clip may hold: those of a cut (see KareKesici::enCokOlcumBayti).
inline constexpr long long enCokBayt = 320LL << 20;

// The measurement bytes still free for the clips of one cut, shared by the clips measured at once; each
// frame takes its share before it is measured. When they run out, the clip to blame is the one holding the
// most, not the one that happened to ask last.
class Butce {
public:
    explicit Butce(long long bayt) : kalan_(bayt) {}
    // A clip about to be measured (`ad` its file name); the number to take its frames' shares under.
    int kaydol(const QString& ad);
    // Takes `bayt` for one frame of clip `klip`; false (taking nothing) when fewer are left.
    bool al(int klip, long long bayt);
    // Clip `klip` is measured whole: its frame count is its length.
    void bitti(int klip);
    // The refusal of a set too long for the budget: KesimHatasi::klipOkunamadi naming the clip that holds the
    // most and its length in frames (at least the frames measured so far, while it is still measured).
    KesimHatasi cokUzun() const;

private:
    struct Pay {
        QString ad;
        long long bayt = 0;
        int kare = 0;
        bool bitti = false;
    };
    std::atomic<long long> kalan_;
    mutable std::mutex kilit_;
    std::deque<Pay> paylar_;
};

// The quarter grids a measurement keeps besides the box, area and lowest rows. Each takes a sixteenth of the
// frame's pixels in bytes for every frame until planning, so a clip whose rules read neither keeps neither;
// a grid left out stays empty.
struct Izgaralar {
    bool gri = true;
    bool maske = true;
};

// Decodes, keys and measures every frame of the clip. Throws the decoding errors unchanged.
KlipAnalizi olc(const QString& yol);
// The same, decoding on the calling thread and keying and measuring the frames on the pool's workers, the
// measurements taken from the cut's `butce` besides the clip's own bound, keeping only `izgaralar`. Both
// refuse the clip with KesimHatasi::klipOkunamadi ("klip çok uzun") when passed.
KlipAnalizi olc(const QString& yol, KareKesici::Havuz& havuz, Butce* butce = nullptr,
                Izgaralar izgaralar = {});

// Measures one decoded frame into `analiz` (appends an Olcum). The lists are the reusable alpha rows,
// keying scratch and half-grid mask rows of the clip (two rows of each are all a frame needs).
void kareOlc(const YuvKare& kare, KlipAnalizi& analiz, std::vector<std::uint8_t>& alfa,
             std::vector<float>& gecici, std::vector<std::uint8_t>& yarimMaske);

// Sum of |a[k] - b[k]| over the shorter length divided by the length of a (1 when a is empty).
double fark(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// 1 - sum(min) / sum(max) over the shorter length; 0 when the sum of maxima is 0 or a list is empty.
double ayrisma(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// Median; 0 for an empty list.
double ortanca(std::vector<double> x);
// Moving mean of radius r with windows shortened at both ends; x unchanged when r < 1.
std::vector<double> yumusat(const std::vector<double>& x, int r);

} // namespace Analiz
