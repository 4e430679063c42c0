#pragma once

// The frame writer: draws the planned frames of one motion as PNG files of the set. It decodes the clip a
// second time, up to the last frame any plan needs, keys each needed frame, converts it to premultiplied
// RGBA with the green spill taken out and draws it on the 480 × 340 canvas at the plan's scale and offset.

#include "KareKesici/Klip.h"
#include "KareKesici/Planlama.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace KareKesici {
class Havuz;
}

namespace Yazici {

// Writes the frames of `planlar` (the plans of one motion) from the clip at `klip` into their folders in
// `cikti`, after removing the PNG files those folders held. The clip is decoded on the calling thread; the
// needed frames are keyed, drawn and encoded on the pool's workers (on the calling thread without a pool).
// `kareBitti` is called after each PNG, on the thread that wrote it, possibly from several at once. Returns
// the number of frames written per plan (fewer than planned only when the clip ends early). Throws
// KesimHatasi: the first failure of a frame, or the decoding error. With `bilinen` (the facts of the clip's
// analysis), decoding starts at the last key frame before the first planned frame.
std::vector<int> yaz(const QString& klip, const std::vector<HareketPlani>& planlar, const QString& cikti,
                     const std::function<void()>& kareBitti = {}, KareKesici::Havuz* havuz = nullptr,
                     const KlipBilgisi* bilinen = nullptr);

// One pixel's colour conversion: video-range Y, Cb, Cr in the given matrix and the key's alpha to
// premultiplied R, G, B, A with the green spill limited.
std::array<std::uint8_t, 4> piksel(int y, int cb, int cr, int alfa, bool bt601);

// The drawn size of a w × h source at scale s: both sides rounded to an even number of pixels.
int ciziliBoy(double s, int kenar);

} // namespace Yazici
