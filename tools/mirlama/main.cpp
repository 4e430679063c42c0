// Writes a cat's purr as a 16-bit mono WAV file: low, rough pulses about 25 times a second, in two breaths
// (the breath out louder than the breath in), from a seeded generator so every build makes the same file.
//
//   mirlama <output.wav>

#include "ortak/Rng.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 2.4;
constexpr double kPi = 3.14159265358979323846;

void le(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(char((v >> (8 * i)) & 0xFF));
}

std::vector<double> purr() {
    ortak::Rng rng(25);
    const int n = int(kSeconds * kRate);
    std::vector<double> s(size_t(n), 0.0);
    double low = 0, lower = 0; // two one-pole low-pass stages over the noise
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Breaths of 1.2 s: in (softer, a little faster pulses), then out.
        const double inBreath = std::fmod(t, 1.2) / 1.2;
        const bool out = inBreath >= 0.45;
        const double pulseRate = out ? 24.0 : 27.0;
        const double phase = std::fmod(t * pulseRate, 1.0);
        // Each pulse: a quick rise and a longer fall, like the larynx's flutter.
        const double pulse = phase < 0.15 ? phase / 0.15 : std::exp(-(phase - 0.15) * 5.5);
        const double breath = std::sin(kPi * (out ? (inBreath - 0.45) / 0.55 : inBreath / 0.45));
        const double level = (out ? 1.0 : 0.6) * std::pow(std::max(breath, 0.0), 0.6);
        const double noise = rng.range(-1, 1);
        low += 0.08 * (noise - low);
        lower += 0.08 * (low - lower);
        const double body =
            lower * 6 + 0.25 * std::sin(2 * kPi * 55 * t) + 0.12 * std::sin(2 * kPi * 110 * t);
        s[size_t(i)] = body * pulse * level;
    }
    // Short fades at both ends and a peak of about half the full scale.
    double peak = 1e-9;
    for (double v : s)
        peak = std::max(peak, std::fabs(v));
    const int fade = kRate / 50;
    for (int i = 0; i < n; ++i) {
        const double edge = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
        s[size_t(i)] = s[size_t(i)] / peak * 0.5 * edge;
    }
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mirlama <output.wav>\n");
        return 2;
    }
    const std::filesystem::path path(argv[1]);
    std::filesystem::create_directories(path.parent_path());
    const std::vector<double> samples = purr();
    std::ofstream out(path, std::ios::binary);
    const uint32_t data = uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    le(out, 36 + data, 4);
    out.write("WAVEfmt ", 8);
    le(out, 16, 4);        // format chunk size
    le(out, 1, 2);         // PCM
    le(out, 1, 2);         // mono
    le(out, kRate, 4);     // sample rate
    le(out, kRate * 2, 4); // bytes per second
    le(out, 2, 2);         // bytes per frame
    le(out, 16, 2);        // bits per sample
    out.write("data", 4);
    le(out, data, 4);
    for (double v : samples)
        le(out, uint32_t(uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767)))), 2);
    return out.good() ? 0 : 1;
}
