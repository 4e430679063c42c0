#pragma once

#include "KareKesici/Klip.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <memory_resource>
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
// Bytes the per-frame measurements of one clip may hold.
inline constexpr long long enCokBayt = 1LL << 30;

// The measurement bytes still free for the clips of one cut, shared by the clips measured at once; each
// frame takes its share before it is measured.
class Butce {
public:
    explicit Butce(long long bayt) : kalan_(bayt) {}
    // Takes `bayt`; false (taking nothing) when fewer are left.
    bool al(long long bayt) {
        long long k = kalan_.load(std::memory_order_relaxed);
        while (k >= bayt)
            if (kalan_.compare_exchange_weak(k, k - bayt, std::memory_order_relaxed)) return true;
        return false;
    }

private:
    std::atomic<long long> kalan_;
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
