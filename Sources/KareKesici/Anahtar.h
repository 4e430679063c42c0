#pragma once

#include "KareKesici/Klip.h"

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
// three chroma rows in use are kept, so the scratch `satirlar` holds 3 * (cw + w) floats instead of a whole
// frame's sums.
void alfaSatirSatir(const YuvKare& kare, std::vector<std::uint8_t>& cikti, std::vector<float>& satirlar);

// The same alpha, one luma row at a time, for callers that look at a few rows and never need the plane:
// rows are asked for in increasing order (rows may be skipped), and each equals that row of `alfa`.
// `satirlar` is the scratch of `alfaSatirSatir`, kept by the caller; the frame must outlive the keyer.
class SatirAnahtari {
public:
    SatirAnahtari(const YuvKare& kare, std::vector<float>& satirlar);
    // Writes the w alpha bytes of luma row y (0 <= y < h, not below the row asked for before). False when
    // the row is backdrop throughout (all zero), which is found without keying it pixel by pixel.
    bool satir(int y, std::uint8_t* cikti);

private:
    // Chroma row r's distances (and their largest) into the ring, and its horizontal sums when `toplam`.
    void uzaklikHazirla(int r);
    const float* yatay(int r);

    const YuvKare& kare_;
    int w_, h_, cw_, ch_;
    float* d_ = nullptr;     // distances of chroma row r at (r % 3) * cw
    float* halka_ = nullptr; // horizontal sums of chroma row r at (r % 3) * w
    float enBuyuk_[3] = {};  // largest distance of each ring row
    bool toplandi_[3] = {};  // whether the ring row's sums are there
    int hazir_ = -1;         // last chroma row whose distances are in the ring
};

} // namespace Anahtar
