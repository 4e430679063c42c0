#pragma once

#include "KareKesici/Klip.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Green-screen key on chroma only: 0 where the backdrop (Cb 47, Cr 26) shows, 255 on the animal.
namespace Anahtar {

// 65,536 distances, index Cb * 256 + Cr: sqrt(((Cb - 47)^2 + (Cr - 26)^2) / 130050), built once on first use.
const float* uzaklik();

// Keys `kare` into `cikti` (exactly w * h bytes, row-major). `gecici` is scratch space of at least
// cw * ch + w * ch floats. Both lists are reused by the caller frame after frame; sized lists allocate
// nothing.
void alfa(const YuvKare& kare, std::vector<std::uint8_t>& cikti, std::vector<float>& gecici);

// The same alpha plane, byte for byte, computed row by row: the distances and horizontal sums of only the
// three chroma rows in use are kept, so the scratch `satirlar` holds 3 * (cw + w) floats and a few bytes per
// block of columns (`SatirAnahtari::geciciBoyu`) instead of a whole frame's sums.
void alfaSatirSatir(const YuvKare& kare, std::vector<std::uint8_t>& cikti, std::vector<float>& satirlar);

// The same alpha, one luma row at a time, for callers that look at a few rows and never need the plane:
// rows are asked for in increasing order (rows may be skipped), and each equals that row of `alfa`.
// `satirlar` is the scratch of `alfaSatirSatir`, kept by the caller; the frame must outlive the keyer.
//
// Most of a frame is plain backdrop or the animal's plain inside, where every one of a pixel's nine
// distances is far below the ramp (alpha 0) or far above it (alpha 255). Rows are therefore looked at in
// blocks of `blokGenisligi` columns: a block whose distances all lie on one side of the ramp, with margin,
// is known without keying it pixel by pixel, and only the other blocks look distances up and sum them.
class SatirAnahtari {
public:
    static constexpr int blokGenisligi = 32;
    // Kinds of block: every alpha 0, every alpha 255, or neither (keyed pixel by pixel).
    enum Blok : std::uint8_t { karisik = 0, bos = 1, dolu = 2 };

    // Keeps a reference to the frame, so the frame must outlive the keyer: a temporary one is refused.
    SatirAnahtari(const YuvKare& kare, std::vector<float>& satirlar);
    SatirAnahtari(YuvKare&&, std::vector<float>&) = delete;
    // Floats of scratch the keyer of a frame of luma width w and chroma width cw takes.
    static std::size_t geciciBoyu(int w, int cw);

    // Writes the w alpha bytes of luma row y (0 <= y < h, not below the row asked for before). False when
    // the row is backdrop throughout (all zero), which is found without keying it pixel by pixel.
    bool satir(int y, std::uint8_t* cikti);
    // The same row, but only the blocks of kind `karisik` are written; the kinds of its blocks are then in
    // `bloklar(y)`. False when every block is `bos`.
    bool karisikBloklar(int y, std::uint8_t* cikti);
    // The kinds of the blocks of row y, one of the last two rows asked for; block b holds the columns
    // b * blokGenisligi up to the next block or the row's end.
    const std::uint8_t* bloklar(int y) const { return tur_ + (y & 1) * static_cast<std::size_t>(nb_); }
    // Writes the known blocks (`bos`, `dolu`) among blocks b0 … b1 of row y, one of the last two rows asked
    // for, into its alpha bytes `cikti`; `karisikBloklar` leaves them out.
    void bilinenBloklar(int y, std::uint8_t* cikti, int b0, int b1) const;
    int blokSayisi() const { return nb_; }

private:
    // Chroma row r's block kinds into the ring; its distances and sums are made only where needed.
    void satirHazirla(int r);
    // Chroma row r's horizontal sums over the columns of blocks b0..b1.
    const float* yatay(int r, int b0, int b1);

    const YuvKare& kare_;
    int w_, h_, cw_, ch_, nb_, ng_;
    float* d_ = nullptr;                // distances of chroma row r at (r % 3) * cw
    float* halka_ = nullptr;            // horizontal sums of chroma row r at (r % 3) * w
    std::uint8_t* satirTuru_ = nullptr; // block kinds of chroma row r at (r % 3) * nb
    std::uint8_t* toplandi_ = nullptr;  // whether a block's sums are there, at (r % 3) * nb
    std::uint8_t* olculdu_ = nullptr;   // whether a group of 16 samples has its distances, at (r % 3) * ng
    std::uint8_t* tur_ = nullptr;       // block kinds of the last two luma rows, at (y & 1) * nb
    std::uint8_t* yakin_ = nullptr;     // one bit per chroma sample of the row being prepared: below the ramp
    std::uint8_t* uzak_ = nullptr;      // and above it
    bool bosSatir_[3] = {};             // every sample of the ring row below the ramp
    int hazir_ = -1;                    // last chroma row in the ring
};

} // namespace Anahtar
