/*
 * Checks a pool that hands out a fixed number of frame slots and the task group that runs work on
 * them. A test takes a slot with yuvaAl and passes it with a task to ekle; bitir then waits for
 * the group and throws its first failure, so results are read after it. The last test covers a
 * slot alone, whose copy of a frame must not depend on the source's bytes.
 */
#include "KareKesici/Havuz.h"
#include "KareKesici/KesimHatasi.h"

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
            // A failed exchange reloads e with the current maximum, so the loop ends once n is
            // stored or another thread has stored at least n.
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
    // The pool has two slots, so both can be out together only if the failed and skipped tasks
    // gave theirs back.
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

TEST(KesiciHavuzTest, CopiedFrameOwnsItsPlanes) {
    // Planes with padded rows: the copy drops the padding and keeps its own bytes.
    std::vector<std::uint8_t> y(6 * 4), c(8 * 2);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = std::uint8_t(i);
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = std::uint8_t(100 + i);
    const YuvKare k{4, 4, y.data(), 6, c.data(), 8, 2, 2, true};
    KareYuvasi s;
    s.kopyala(k);
    y.assign(y.size(), 0);
    c.assign(c.size(), 0);
    EXPECT_EQ(s.kare.w, 4);
    EXPECT_EQ(s.kare.yAdim, 4);
    EXPECT_EQ(s.kare.cAdim, 4);
    EXPECT_TRUE(s.kare.bt601);
    // Row 1, column 2 was byte 1 * 6 + 2 = 8 of the source; with the padding gone it sits at index
    // 1 * 4 + 2 = 6.
    EXPECT_EQ(s.kare.yTaban[1 * 4 + 2], 1 * 6 + 2);
    EXPECT_EQ(s.kare.cTaban[1 * 4 + 3], 100 + 1 * 8 + 3);
}
