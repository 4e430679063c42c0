#include "Platform/LargePages.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace {

// Whether the page holding `p` is mapped into the process.
bool eslenmis(const void* p) {
    const auto sayfa = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char durum = 0;
    void* bas = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(p) / sayfa * sayfa);
    return mincore(bas, 1, &durum) == 0 || errno != ENOMEM;
}

} // namespace

// The blocks that hold decoded frames for a cut go back to the system with their owner, so the resident
// size of the application drops once a cut is over.
TEST(LargeBlockTest, ZeroedMemoryGivenBackWithItsLastOwner) {
    platform::LargeBlock a(3 * platform::largePageSize + 5);
    ASSERT_NE(a.data(), nullptr);
    EXPECT_EQ(a.size(), 3 * platform::largePageSize + 5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % platform::largePageSize, 0u);
    EXPECT_EQ(a.data()[0], 0);
    EXPECT_EQ(a.data()[a.size() - 1], 0);
    a.data()[a.size() - 1] = 7;
    const std::uint8_t* ilk = a.data();
    const std::uint8_t* son = a.data() + a.size() - 1;

    platform::LargeBlock b = std::move(a);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.data(), ilk);
    EXPECT_EQ(b.data()[b.size() - 1], 7);

    b = platform::LargeBlock(1); // the moved-in block replaces, and gives back, the one held
    ASSERT_NE(b.data(), nullptr);
    EXPECT_FALSE(eslenmis(ilk));
    EXPECT_FALSE(eslenmis(son));
    const std::uint8_t* kucuk = b.data();
    EXPECT_TRUE(eslenmis(kucuk));
    { const platform::LargeBlock gecici = std::move(b); }
    EXPECT_FALSE(eslenmis(kucuk));
}
