#pragma once

#include "Platform/system/DiskWrite.h"

#include <QString>
#include <array>
#include <optional>

// Texts that take values: whole sentences per language (word order differs), in the current language.
namespace Metin {

// "Hi, I'm <ad>!" — the pet's greeting at the end of the onboarding.
QString merhaba(const QString& ad);

// The service-error sentence with the HTTP status (0 when there is none).
QString sunucuHatasi(int kod);

// The user message for a write that failed on the data folder's disk: that the disk is full, or that it
// cannot be written.
QString diskHatasi(platform::DiskFault disk);

struct SloganParcasi {
    QString metin;
    bool vurgulu = false;
};
// The onboarding title in three parts; the middle one is highlighted.
std::array<SloganParcasi, 3> slogan();

// "<n> of 3 photos added"
QString fotoSayisi(int n);

// A photo card of the photo step as assistive technology names it ("Photo <n>"), and its remove button.
QString fotoAdi(int n);
QString fotoKaldir(int n);

// A percentage: the sign before the number in Turkish, after it in every other language.
QString yuzde(int n);

// The mini-game score: "Snowballs caught: <n>"
QString skor(int n);

// The farewell title, with the pet's name when it has one.
QString vedaBaslik(const std::optional<QString>& ad);

} // namespace Metin
