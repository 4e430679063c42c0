#pragma once

// The frame set on disk: one folder of numbered PNG frames per plan and the manifest "velu.json" at the
// root. The constants here are what every reader of a set relies on; the cutter writes nothing that
// contradicts them.

#include <QByteArray>
#include <QString>
#include <QVariantMap>

namespace KareSeti {

// The canvas every frame is drawn on, in pixels.
inline constexpr int tuvalGenisligi = 480;
inline constexpr int tuvalYuksekligi = 340;
// Anchors on the canvas (y grows downward): the feet stand on the ground line, the body is centred on
// the centre line; a held animal hangs with the top of its box on the held line.
inline constexpr int merkezX = 240;
inline constexpr int zeminY = 250;
inline constexpr int tutulmaUstY = 16;

inline constexpr const char* manifestAdi = "velu.json";

// File name of the frame at position j of a plan: "000.png", "001.png", … (all digits from 1000 on).
QString kareDosyaAdi(int j);

// x rounded to the nearest integer, halves away from zero.
double yuvarla(double x);
// x rounded to n decimals, halves away from zero (applied to x × 10^n and divided back).
double yuvarla(double x, int basamak);

// The manifest as stored: pretty-printed JSON, keys of every object in ascending order, UTF-8.
QByteArray manifestMetni(const QVariantMap& manifest);

// Writes the manifest into the set folder atomically: a reader sees the old file or the new one, never
// a partial one. Throws KesimHatasi::yazilamadi("velu.json: <reason>") on failure.
void manifestYaz(const QString& klasor, const QVariantMap& manifest);

} // namespace KareSeti
