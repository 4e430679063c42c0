#pragma once

#include <QString>

namespace testsupport {

// Writes a small onboarding asset folder into `dir` (created when missing) and returns its path: the manifest
// "oyuncular.json" with "sapkali-yuru" and "golden-yuru" (walking: "zeminHizi", "merkez") and "sapkali-otur"
// and "golden-otur" (seated: "ileriGeri" true), their clips as QuickTime movies with alpha (64 x 48 pixels,
// 8 walking or 6 seated frames, 24 and 12 frames per second), and small "zemin.jpg" and "gok.jpg".
// No sounds (see girisSesleriYaz). Throws std::runtime_error when a file cannot be written.
QString girisVarlikKlasoruYaz(const QString& dir);

// Adds short sounds to an asset folder: "muzik.m4a" (2 s), "kar-yuruyus.m4a" (1 s), "tik.caf".
void girisSesleriYaz(const QString& dir);

} // namespace testsupport
