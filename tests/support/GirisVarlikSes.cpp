/*
 * Synthesises the sounds sample by sample, with no recorded material. The two loops add their
 * voices into zeroed stereo buffers through a helper that wraps indexes, so tails running past the
 * end sound at the start, and are then scaled to a set peak. The click is a short mono burst
 * written straight into its buffer. Noise comes from generators with fixed seeds.
 */
#include "ortak/Rng.h"
#include "support/GirisVarlikCizim.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The onboarding's sounds: the music loop, the snow walk and the click.

namespace girisvarlik {

namespace {

constexpr double pi = 3.14159265358979323846;

using ortak::Rng;

// Equal temperament: 69 gives 440 Hz and 12 steps double the frequency, so 57 gives 220 Hz.
double nota(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12);
}

// Adds a sample at index i of a loop of n frames, wrapping around so the loop joins without a seam.
void ekle(Ses& s, qsizetype i, float sol, float sag) {
    const qsizetype n = s.ornek.size() / 2;
    // The remainder keeps the sign of i, so with n = 100 an index of -5 stays -5 and needs n added
    // to become 95. The divisor n must not be zero, so the buffer needs at least one stereo frame.
    i %= n;
    if (i < 0) i += n;
    s.ornek[std::size_t(2 * i)] += sol;
    s.ornek[std::size_t(2 * i + 1)] += sag;
}

void normalle(Ses& s, float tepe) {
    float enBuyuk = 0;
    for (float v : s.ornek)
        enBuyuk = std::max(enBuyuk, std::abs(v));
    // A silent buffer has no peak to divide by and stays as it is.
    if (enBuyuk > 0)
        for (float& v : s.ornek)
            v *= tepe / enBuyuk;
}

} // namespace

Ses muzik(double saniye) {
    Ses s;
    const qsizetype n = qsizetype(saniye * s.hz);
    s.ornek.assign(std::size_t(2 * n), 0.f);
    const int vurus = 32; // eight bars of four
    const double v = saniye / vurus;
    // C, A minor, F, G: two bars each
    const int akor[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int bas[4] = {48, 45, 41, 43};
    for (int a = 0; a < 4; ++a) {
        const double t0 = a * 8 * v;
        // soft pad, fading in and out across the chord change
        const qsizetype i0 = qsizetype((t0 - v) * s.hz), i1 = qsizetype((t0 + 9 * v) * s.hz);
        // The pad starts one beat before its chord and ends one beat after it, ten beats in all,
        // so neighbouring chords overlap for two beats. For the first chord i0 is negative, and
        // the wrap places that lead-in at the end of the loop.
        for (qsizetype i = i0; i < i1; ++i) {
            const double t = double(i) / s.hz - (t0 - v);
            const double zarf = std::sin(pi * t / (10 * v));
            const double sure = double(i) / s.hz;
            float sol = 0, sag = 0;
            for (int k = 0; k < 3; ++k) {
                const double f = nota(akor[a][k]);
                sol += float(0.045 * zarf * zarf * std::sin(2 * pi * f * sure));
                sag += float(0.045 * zarf * zarf * std::sin(2 * pi * (f + 0.6) * sure));
            }
            ekle(s, i, sol, sag);
        }
        // bass on the first and fifth beat
        for (int b : {0, 4}) {
            const qsizetype bi = qsizetype((t0 + b * v) * s.hz);
            const double f = nota(bas[a]);
            for (qsizetype i = 0; i < qsizetype(3.5 * v * s.hz); ++i) {
                const double t = double(i) / s.hz;
                const float x = float(0.13 * std::exp(-t / (1.2 * v)) * std::min(1.0, t / 0.01) *
                                      std::sin(2 * pi * f * t));
                ekle(s, bi + i, x, x);
            }
        }
        // a music-box figure on the half beats: chord tones rising and falling
        const int desen[16] = {0, 1, 2, 3, 2, 1, 0, 2, 1, 2, 3, 4, 3, 2, 1, -1};
        for (int k = 0; k < 16; ++k) {
            if (desen[k] < 0) continue;
            const int d = desen[k];
            // Index 3 is the first chord tone again an octave up: for C, 3 gives 60 + 12 + 12 =
            // 84, and 4 gives 88.
            const double m = akor[a][d % 3] + 12 + 12 * (d / 3);
            const double f = nota(m);
            const qsizetype bi = qsizetype((t0 + k * v / 2) * s.hz);
            const float pan = (k % 2) ? 0.35f : -0.35f;
            for (qsizetype i = 0; i < qsizetype(1.6 * s.hz); ++i) {
                const double t = double(i) / s.hz;
                const double zarf = std::exp(-t / 0.38) * std::min(1.0, t / 0.004);
                const float x = float(
                    0.085 * zarf *
                    (std::sin(2 * pi * f * t) + 0.25 * std::sin(2 * pi * 2 * f * t) * std::exp(-t / 0.12)));
                ekle(s, bi + i, x * (1 - pan), x * (1 + pan));
            }
        }
    }
    normalle(s, 0.7f);
    return s;
}

Ses karYuruyus(double saniye) {
    Ses ruzgarSesi, adimSesi;
    const qsizetype n = qsizetype(saniye * ruzgarSesi.hz);
    ruzgarSesi.ornek.assign(std::size_t(2 * n), 0.f);
    adimSesi.ornek.assign(std::size_t(2 * n), 0.f);
    const int hz = ruzgarSesi.hz;
    Rng r(23);
    // quiet wind: low-passed noise with a slow swell, cross-faded at the seam
    const qsizetype ek = hz / 2;
    std::vector<float> ruzgar(std::size_t(n + ek));
    double y = 0, y2 = 0;
    for (auto& v : ruzgar) {
        y += 0.02 * (r.range(-1, 1) - y);
        y2 += 0.02 * (y - y2);
        v = float(y2);
    }
    for (qsizetype i = 0; i < n; ++i) {
        float v = ruzgar[std::size_t(i)];
        if (i < ek) {
            // At i = 0 only the extra sample n is heard, which directly follows the loop's last
            // sample n - 1; after half a second the fade has moved fully to the ordinary samples.
            const float a = float(i) / float(ek);
            v = v * a + ruzgar[std::size_t(n + i)] * (1 - a);
        }
        const float swell = float(0.8 + 0.2 * std::sin(2 * pi * double(i) / n));
        ekle(ruzgarSesi, i, v * swell, v * swell);
    }
    normalle(ruzgarSesi, 0.12f);
    // steps: a short crunch of packed snow, left and right feet in turn
    const double aralik = 0.56;
    // The count is rounded and the steps spread evenly over the loop, so the gap across the seam
    // matches the others: 12 s gives 21 steps about 0.571 s apart, 1 s gives 2 steps 0.5 s apart.
    const int adim = std::max(1, int(std::round(saniye / aralik)));
    for (int k = 0; k < adim; ++k) {
        const qsizetype bi = qsizetype((k * saniye / adim + r.range(-0.02, 0.02)) * hz);
        const float pan = (k % 2) ? 0.25f : -0.25f;
        const double uzun = r.range(0.16, 0.22);
        const float guc = float(r.range(0.8, 1.0));
        double lp = 0;
        for (qsizetype i = 0; i < qsizetype(uzun * hz); ++i) {
            const double t = double(i) / hz;
            const double zarf = std::min(1.0, t / 0.012) * std::pow(1 - t / uzun, 2.0);
            // crackle: sparse grains over a soft hiss
            const double tane = r.uni() < 0.08 ? r.range(-1, 1) : 0;
            lp += 0.35 * ((r.range(-0.3, 0.3) + tane) - lp);
            const float x = float(guc * zarf * lp);
            ekle(adimSesi, bi + i, x * (1 - pan), x * (1 + pan));
        }
    }
    // Each layer has its own peak, so the sum stays within 0.55 + 0.12 = 0.67 and needs no further
    // scaling.
    normalle(adimSesi, 0.55f);
    for (std::size_t i = 0; i < adimSesi.ornek.size(); ++i)
        adimSesi.ornek[i] += ruzgarSesi.ornek[i];
    return adimSesi;
}

Ses tik() {
    Ses s;
    s.kanal = 1;
    const qsizetype n = qsizetype(0.045 * s.hz);
    s.ornek.assign(std::size_t(n), 0.f);
    Rng r(5);
    for (qsizetype i = 0; i < n; ++i) {
        const double t = double(i) / s.hz;
        const double zarf = std::exp(-t / 0.007);
        double v = 0.7 * std::sin(2 * pi * 1760 * t) + 0.3 * std::sin(2 * pi * 3150 * t);
        if (t < 0.002) v += r.range(-0.5, 0.5);
        // No scaling pass follows; the factors bound the sample at 0.6 * (0.7 + 0.3 + 0.5) = 0.9,
        // noise included.
        s.ornek[std::size_t(i)] = float(0.6 * zarf * v * std::min(1.0, t / 0.0006));
    }
    return s;
}

} // namespace girisvarlik
