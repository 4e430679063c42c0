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
#include <memory>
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

// Pixels x0 … x1 − 1 of row y of `kare` converted as `piksel` does, with the alpha of those pixels at
// `alfa[x0 … x1 − 1]`; pixel x goes to `cikti[4 (x − x0)]`. Eight pixels at a time where the processor
// allows, with the same bytes.
void satirDonustur(const YuvKare& kare, int y, const std::uint8_t* alfa, int x0, int x1, std::uint8_t* cikti);

// The drawn size of a w × h source at scale s: both sides rounded to an even number of pixels.
int ciziliBoy(double s, int kenar);

// Where a frame is drawn: its scale and the canvas position of its top-left corner.
struct Yerlesim {
    double olcek = 1;
    int ox = 0, oy = 0;
};

// A canvas rectangle, inclusive; empty when x1 < x0.
struct Dikdortgen {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};

// Keys one frame and draws it on the canvas, as many times as plans place it. Its buffers are kept from
// frame to frame whatever the frames' sizes and the plans' scales, so a writer keeps one per thread.
class KareCizici {
public:
    KareCizici();
    ~KareCizici();
    KareCizici(const KareCizici&) = delete;
    KareCizici& operator=(const KareCizici&) = delete;

    // Keys the rows of `kare` that any of `yerler` draws. The frame must stay valid until the last `ciz`.
    // Throws KesimHatasi when the canvas cannot be had.
    void hazirla(const YuvKare& kare, const std::vector<Yerlesim>& yerler);
    // Draws the keyed frame at `yer` (one of those given to `hazirla`): the triangle filter of the frame's
    // premultiplied pixels, rounded to bytes, then stored with straight alpha. Returns the rectangle
    // drawn; the canvas is zero outside it.
    Dikdortgen ciz(const Yerlesim& yer);
    // The canvas: tuvalGenisligi × tuvalYuksekligi straight RGBA pixels, rows of tuvalGenisligi × 4 bytes.
    const std::uint8_t* tuval() const;

private:
    struct Ic;
    std::unique_ptr<Ic> ic_;
};

} // namespace Yazici
