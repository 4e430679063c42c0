#include "Platform/media/LargePages.h"

#include "support/EslenmisBellek.h"

#include <gtest/gtest.h>
#include <utility>

using testsupport::eslenmis;

// A block starts zeroed on a huge-page boundary, has one owner at a time, and goes back to the system with
// it.
TEST(LargeBlockTest, ZeroedMemoryGivenBackWithItsOwner) {
    const std::uint8_t* ilk = nullptr;
    const std::uint8_t* son = nullptr;
    {
        platform::LargeBlock a(3 * platform::largePageSize + 5);
        ASSERT_NE(a.data(), nullptr);
        EXPECT_EQ(a.size(), 3 * platform::largePageSize + 5);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % platform::largePageSize, 0u);
        EXPECT_EQ(a.data()[0], 0);
        EXPECT_EQ(a.data()[a.size() - 1], 0);
        a.data()[a.size() - 1] = 7;
        ilk = a.data();
        son = a.data() + a.size() - 1;

        const platform::LargeBlock b = std::move(a);
        EXPECT_EQ(a.data(), nullptr);
        EXPECT_EQ(a.size(), 0u);
        EXPECT_EQ(b.data(), ilk);
        EXPECT_EQ(b.data()[b.size() - 1], 7);
        EXPECT_TRUE(eslenmis(ilk));
    }
    EXPECT_FALSE(eslenmis(ilk));
    EXPECT_FALSE(eslenmis(son));
}
