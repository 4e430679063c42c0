#include "KareKesici/Havuz.h"
#include "KareKesici/KesimHatasi.h"
#include "Platform/media/FrameBufferPool.h"
#include "support/EslenmisBellek.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using KareKesici::Havuz;
using KareKesici::IsGrubu;
using KareKesici::KareYuvasi;

TEST(KesiciHavuzTest, SlotsBoundTheFramesInFlight) {
    Havuz havuz(4, 3);
    IsGrubu grup(havuz);
    std::atomic<int> kullanilan{0}, enCok{0}, biten{0};
    for (int i = 0; i < 40; ++i) {
        KareYuvasi* y = havuz.yuvaAl(); // waits while three are out
        grup.ekle(y, [&](KareYuvasi&) {
            const int n = ++kullanilan;
            for (int e = enCok; n > e && !enCok.compare_exchange_weak(e, n);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --kullanilan;
            ++biten;
        });
    }
    grup.bitir();
    EXPECT_EQ(biten, 40);
    EXPECT_LE(enCok, 3);
}

TEST(KesiciHavuzTest, FirstFailureIsThrownAndLaterTasksAreSkipped) {
    Havuz havuz(1, 2);
    IsGrubu grup(havuz);
    std::atomic<int> calisan{0};
    for (int i = 0; i < 6; ++i)
        grup.ekle(havuz.yuvaAl(), [&, i](KareYuvasi&) {
            ++calisan;
            if (i == 1) throw KesimHatasi::yazilamadi(QStringLiteral("bir"));
            if (i == 2) throw KesimHatasi::yazilamadi(QStringLiteral("iki"));
        });
    try {
        grup.bitir();
        FAIL() << "no error";
    } catch (const KesimHatasi& h) {
        EXPECT_EQ(h.metin(), QStringLiteral("bir"));
    }
    EXPECT_EQ(calisan, 2); // one worker runs them in order: nothing runs after the failure
    // Every slot came back.
    KareYuvasi* a = havuz.yuvaAl();
    KareYuvasi* b = havuz.yuvaAl();
    EXPECT_NE(a, b);
    havuz.birak(a);
    havuz.birak(b);
}

TEST(KesiciHavuzTest, WithoutWorkersTasksRunOnTheCallingThread) {
    Havuz havuz(0, 1);
    IsGrubu grup(havuz);
    const auto kendi = std::this_thread::get_id();
    for (int i = 0; i < 3; ++i) // one slot suffices: each task has given it back before the next
        grup.ekle(havuz.yuvaAl(), [&](KareYuvasi&) { EXPECT_EQ(std::this_thread::get_id(), kendi); });
    grup.bitir();
}

TEST(KesiciHavuzTest, DecodeTargetRowsAreAlignedAndThePlanesApart) {
    // Odd sizes: the chroma plane has a rounded-up half size, and no row may overlap another plane's.
    platform::FrameBufferPool bellek;
    KareYuvasi s(bellek);
    for (const auto& [w, h] : {std::pair{7, 5}, std::pair{1280, 720}, std::pair{3, 3}}) {
        const Klip::Hedef yer = s.yer(w, h);
        const auto adres = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
        EXPECT_EQ(adres(yer.y) % 64, 0u) << w << "x" << h;
        EXPECT_EQ(yer.yAdim % 64, 0) << w << "x" << h;
        EXPECT_EQ(yer.cAdim % 64, 0) << w << "x" << h;
        EXPECT_GE(yer.yAdim, w);
        EXPECT_GE(yer.cAdim, 2 * ((w + 1) / 2));
        EXPECT_GE(yer.c, yer.y + std::ptrdiff_t(yer.yAdim) * h);
        const std::uint8_t* son = yer.c + std::ptrdiff_t(yer.cAdim) * ((h + 1) / 2);
        EXPECT_LE(son, yer.y + s.duzlemBoyu());
    }
}

// A slot's planes come from the cut's frame memory: a slot that grows gives its smaller planes back for the
// others, and slots that go give theirs back for the next cut's slots, whatever their sizes.
TEST(KesiciHavuzTest, SlotPlanesAreSharedThroughTheFrameMemory) {
    platform::FrameBufferPool bellek;
    {
        KareYuvasi a(bellek), b(bellek);
        const std::uint8_t* kucuk = a.yer(64, 48).y;
        const std::uint8_t* buyuk = a.yer(1280, 720).y;
        EXPECT_NE(kucuk, buyuk);
        EXPECT_EQ(b.yer(60, 48).y, kucuk);    // no larger than what `a` gave back
        EXPECT_EQ(a.yer(1280, 700).y, buyuk); // still fits
        EXPECT_EQ(bellek.allocated(), 2u);
    }
    KareYuvasi c(bellek), d(bellek), e(bellek);
    c.yer(1200, 700);
    d.yer(64, 48);
    EXPECT_EQ(bellek.allocated(), 2u);
    e.yer(64, 48); // none left to reuse
    EXPECT_EQ(bellek.allocated(), 3u);
}

// The cut's frame memory goes back to the system with the pool that owns it, once the cut is over.
TEST(KesiciHavuzTest, FrameMemoryIsGivenBackWithThePool) {
    const std::uint8_t* duzlem = nullptr;
    {
        Havuz havuz(1, 2);
        KareYuvasi* y = havuz.yuvaAl();
        std::uint8_t* yazilan = y->yer(1280, 720).y;
        yazilan[0] = 1;
        duzlem = yazilan;
        EXPECT_TRUE(testsupport::eslenmis(duzlem));
        havuz.birak(y);
    }
    EXPECT_FALSE(testsupport::eslenmis(duzlem));
}
