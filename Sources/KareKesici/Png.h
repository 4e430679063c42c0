#pragma once

// PNG encoding of the set's frames: 8-bit RGBA (straight alpha) in the sRGB colour space. The frames are
// mostly transparent, so rows and columns outside the drawn rectangle are known to be zero: they are
// neither filtered nor read by the compression. The bytes depend only on the pixels.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace Png {

// Encodes a w × h image of straight RGBA rows `satirBayt` apart whose pixels outside columns x0 … x1 − 1
// and rows y0 … y1 − 1 are all zero. Each row gets the filter of the least sum of absolute filtered bytes.
// `satirTamponu` is scratch space, reused by the caller.
QByteArray kodla(const std::uint8_t* rgba, int w, int h, int satirBayt, int x0, int y0, int x1, int y1,
                 std::vector<std::uint8_t>& satirTamponu);

// CRC-32 (ISO 3309) as PNG chunks use it.
std::uint32_t crc(const std::uint8_t* p, std::size_t n, std::uint32_t onceki = 0);

} // namespace Png
