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

// The same alpha plane, byte for byte, computed row by row: the horizontal sums of only the three chroma rows
// in use are kept, so the scratch `satirlar` holds cw + 3 * w floats instead of a whole frame's sums.
void alfaSatirSatir(const YuvKare& kare, std::vector<std::uint8_t>& cikti, std::vector<float>& satirlar);

} // namespace Anahtar
