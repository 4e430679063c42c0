/*
 * Checks that memory handed out by OlcumBellegi is aligned, never shared between live pieces, and
 * outlasts the measurements that use it. The first two tests call the allocator directly: they
 * fill each piece with a byte pattern and read the patterns back only after the last allocation,
 * so a later piece that overlaps an earlier one shows up as a damaged pattern. The other two go
 * through Analiz::olc on a synthetic clip, then move, copy and overwrite the analyses and compare
 * them with an untouched reference.
 */
#include "KareKesici/OlcumBellegi.h"

#include "KareKesici/Analiz.h"
#include "support/SentetikKlip.h"

#include <QMap>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Parca {
    std::uint8_t* yer;
    std::size_t boy;
    std::uint8_t desen;
};

bool desenTutuyor(const Parca& p) {
    for (std::size_t i = 0; i < p.boy; ++i)
        if (p.yer[i] != p.desen) return false;
    return true;
}

// A small synthetic clip of the motion written into `dir`; returns its path.
QString klipYaz(const QTemporaryDir& dir, sentetik::Hareket hareket, int w, int h, int kare) {
    sentetik::Ayar a;
    a.hareket = hareket;
    a.w = w;
    a.h = h;
    a.kare = kare;
    const QString yol = dir.filePath(sentetik::dosyaAdi(a.hareket, a.kodlama));
    sentetik::yaz(yol, a);
    return yol;
}

void ayniIzgaralar(const KlipAnalizi& x, const KlipAnalizi& beklenen) {
    // A fatal failure here returns from this helper only, which keeps the loop from indexing past
    // a shorter list; the calling test carries on.
    ASSERT_EQ(x.olcumler.size(), beklenen.olcumler.size());
    for (std::size_t i = 0; i < beklenen.olcumler.size(); ++i) {
        EXPECT_EQ(x.olcumler[i].gri, beklenen.olcumler[i].gri) << i;
        EXPECT_EQ(x.olcumler[i].maske, beklenen.olcumler[i].maske) << i;
        EXPECT_EQ(x.olcumler[i].alt, beklenen.olcumler[i].alt) << i;
    }
}

} // namespace

TEST(OlcumBellegiTest, PiecesAreAlignedDisjointAndSpanBlocks) {
    KareKesici::OlcumBellegi bellek;
    std::vector<Parca> parcalar;
    // Grid sizes of small and large frames, odd sizes and alignments, and a piece larger than a block.
    const struct {
        std::size_t boy, hiza;
    } durumlar[] = {{1, 1},        {63, 8},         {64, 64},      {57'600, 1},
                    {259'200, 16}, {1 << 20, 4096}, {9 << 20, 64}, {3, 2}};
    // 12 rounds of 8 cases give patterns 1 to 96, so no two pieces share a value and the byte
    // never wraps.
    std::uint8_t desen = 1;
    for (int tur = 0; tur < 12; ++tur)
        for (const auto& d : durumlar) {
            auto* p = static_cast<std::uint8_t*>(bellek.allocate(d.boy, d.hiza));
            // Even a request for alignment 1 or 2 must land on a 64-byte boundary; larger
            // requests, such as 4096, keep their own.
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % std::max<std::size_t>(d.hiza, 64), 0u);
            std::memset(p, desen, d.boy);
            parcalar.push_back({p, d.boy, desen++});
        }
    for (const Parca& p : parcalar)
        EXPECT_TRUE(desenTutuyor(p)) << int(p.desen);
    // A lower bound from the two largest cases alone: 12 × (9 + 1) MiB = 120 MiB.
    EXPECT_GE(bellek.ayrilan(), 12 * ((9u << 20) + (1u << 20)));
}

TEST(OlcumBellegiTest, ThreadsTakeDisjointPieces) {
    KareKesici::OlcumBellegi bellek;
    constexpr int isci = 8, adet = 150;
    // Sized before the threads start, so each one appends to its own inner list without a lock.
    std::vector<std::vector<Parca>> parcalar(isci);
    {
        // The jthread destructors join at the end of this scope, so the patterns are read only
        // after every writer has finished.
        std::vector<std::jthread> ts;
        for (int t = 0; t < isci; ++t)
            ts.emplace_back([&, t] {
                for (int i = 0; i < adet; ++i) {
                    auto* p = static_cast<std::uint8_t*>(bellek.allocate(57'600 + std::size_t(i), 1));
                    // Wraps modulo 256, yet the 150 consecutive values within one thread stay
                    // distinct.
                    const auto desen = std::uint8_t(t * adet + i);
                    std::memset(p, desen, 57'600 + std::size_t(i));
                    parcalar[std::size_t(t)].push_back({p, 57'600 + std::size_t(i), desen});
                }
            });
    }
    for (const auto& liste : parcalar)
        for (const Parca& p : liste)
            ASSERT_TRUE(desenTutuyor(p));
}

TEST(OlcumBellegiTest, MeasurementsSurviveMovesAndCopiesOutliveTheAnalysis) {
    QTemporaryDir dir;
    const QString yol = klipYaz(dir, sentetik::Hareket::walk, 96, 64, 12);
    const KlipAnalizi sirali = Analiz::olc(yol);

    QMap<QString, KlipAnalizi> harita;
    harita["walk"] = Analiz::olc(yol); // moved in, as the cutter keeps its analyses
    // Declared outside the block so that it outlives tasinan, whose measurement it copies.
    Olcum kopya;
    {
        KlipAnalizi tasinan = std::move(harita["walk"]);
        // Destroys the moved-from entry first, so the comparison fails if the moved measurements
        // still depended on it.
        harita.clear();
        ayniIzgaralar(tasinan, sirali);
        kopya = tasinan.olcumler[5];
    }
    // The analysis and its memory are gone; the copy took memory of its own.
    EXPECT_EQ(kopya.gri, sirali.olcumler[5].gri);
    EXPECT_EQ(kopya.maske, sirali.olcumler[5].maske);
}

TEST(OlcumBellegiTest, AnalysesAssignedOverOthersLeaveNoMeasurementInFreedMemory) {
    QTemporaryDir dir;
    const QString yol = klipYaz(dir, sentetik::Hareket::run, 64, 48, 6);
    const KlipAnalizi beklenen = Analiz::olc(yol);

    KlipAnalizi tasinan = Analiz::olc(yol);
    tasinan = Analiz::olc(yol); // the old measurements go before the memory they lived in
    KlipAnalizi kopyalanan = Analiz::olc(yol);
    kopyalanan = tasinan;
    // Empties the source of the copy before comparing, so kopyalanan must stand on its own memory.
    tasinan = KlipAnalizi();
    ayniIzgaralar(kopyalanan, beklenen);
}
