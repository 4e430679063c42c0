#pragma once

// A writable video-range 4:2:0 frame for the cutter's tests, laid out as decoded frames reach the cutter:
// luma rows, then rows of interleaved Cb, Cr, each row possibly longer than its samples.

#include "KareKesici/Klip.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Chroma samples per row and rows (by default those 4:2:0 gives the luma size), bytes past the samples
// at the end of each luma and chroma row, the luma value of every pixel, and the colour matrix.
struct KareDuzeni {
    int cw = -1, ch = -1;
    int yDolgu = 0, cDolgu = 0;
    std::uint8_t luma = 0;
    bool bt601 = false;
};

struct TestKaresi {
    int w, h, cw, ch, yAdim, cAdim;
    bool bt601;
    std::vector<std::uint8_t> y, c; // chroma 0 until painted

    TestKaresi(int w_, int h_, KareDuzeni d = {})
        : w(w_), h(h_), cw(d.cw < 0 ? (w_ + 1) / 2 : d.cw), ch(d.ch < 0 ? (h_ + 1) / 2 : d.ch),
          yAdim(w_ + d.yDolgu), cAdim(2 * cw + d.cDolgu), bt601(d.bt601),
          y(std::size_t(yAdim) * std::size_t(h_), d.luma), c(std::size_t(cAdim) * std::size_t(ch), 0) {}

    // Chroma samples cx0 … cx1 of rows cy0 … cy1 (inclusive), or all of them, set to (cb, cr).
    void boya(int cx0, int cy0, int cx1, int cy1, std::uint8_t cb, std::uint8_t cr) {
        for (int r = cy0; r <= cy1; ++r)
            for (int k = cx0; k <= cx1; ++k) {
                c[std::size_t(r) * std::size_t(cAdim) + 2 * std::size_t(k)] = cb;
                c[std::size_t(r) * std::size_t(cAdim) + 2 * std::size_t(k) + 1] = cr;
            }
    }
    void boya(std::uint8_t cb, std::uint8_t cr) { boya(0, 0, cw - 1, ch - 1, cb, cr); }

    YuvKare gorunum() const { return YuvKare{w, h, y.data(), yAdim, c.data(), cAdim, cw, ch, bt601}; }
};

} // namespace testsupport
