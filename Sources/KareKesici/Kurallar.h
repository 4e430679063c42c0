#pragma once

#include "KareKesici/Analiz.h"

#include <optional>
#include <vector>

// Motion rules: pure functions over one clip's measurements.
namespace Kurallar {

// A seamless loop: frames ilk .. ilk + uzunluk - 1.
struct Dongu {
    int ilk = 0;
    int uzunluk = 0;
    double dikisFarki = 0;  // seam difference d(ilk, uzunluk)
    double tekrarFarki = 0; // repeat difference D(uzunluk)
};

// Ground speed of the planted feet.
struct Hiz {
    double kareBasinaPiksel = 0; // source pixels per frame (positive)
    int izSayisi = 0;            // tracks in the estimate (at least 3)
    int noktaSayisi = 0;         // track points in the estimate
};

// One foot-contact track (used inside zeminHizi).
struct Iz {
    std::vector<double> x; // contact centre per frame, half-grid columns
    int t0 = 0;            // frame where the track began
};

// The jump's phases.
struct Ziplama {
    int ilk = 0;
    int son = 0;
    int dusus = 0;
    int havaIlk = 0;
    int havaSon = 0;
    bool yedek = false;
    int comelme = 0;
    bool operator==(const Ziplama&) const = default;
};

// Result of `sevilme`: start stance and pose of enjoyment.
struct Sevilme {
    int ilk = 0;
    int son = 0;
    bool operator==(const Sevilme&) const = default;
};

// Result of `donus`: the turn's range and how far the mirrored last frame is from the first.
struct Donus {
    int ilk = 0;
    int son = 0;
    double aynaAyrisma = 1;
};

std::optional<Dongu> donguBul(const KlipAnalizi& a, double enAzSaniye, double enCokSaniye);
std::optional<Hiz> zeminHizi(const KlipAnalizi& a, int ilk, int son, double enCokAdim);

std::vector<double> hareket(const KlipAnalizi& a, int yaricap);
int sakinBaslangic(const KlipAnalizi& a);
Sevilme sevilme(const KlipAnalizi& a);
int ilkTemizKare(const KlipAnalizi& a, int enCok);
Donus donus(const KlipAnalizi& a);
Ziplama ziplama(const KlipAnalizi& a);

} // namespace Kurallar
