/*
 * Checks two functions through tables of input and expected result: one reads a snow level from
 * text, the other decides from a flag and a set of environment variables whether onboarding is
 * due.
 */
#include "AppDelegate.h"

#include <gtest/gtest.h>

TEST(AppDelegate, SnowLevelFromText) {
    using L = SnowController::Level;
    // The number decides, not its spelling: a sign and leading zeros are accepted, so "002" is
    // heavy and "-0" is off, while a leading space, a decimal point or a value outside 0 to 2
    // gives no level.
    const std::pair<const char*, std::optional<L>> cases[] = {
        {"0", L::off},
        {"1", L::light},
        {"2", L::heavy},
        {"+2", L::heavy},
        {"-0", L::off},
        {"002", L::heavy},
        {"000000000000000000000000", L::off},
        {"3", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"abc", std::nullopt},
        {" 1", std::nullopt},
        {"1.0", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(snowLevelFromText(QString::fromLatin1(text)), expected) << text;
}

TEST(AppDelegate, OnboardingDue) {
    auto env = [](std::initializer_list<std::pair<const char*, const char*>> vars) {
        QProcessEnvironment e;
        for (const auto& [k, v] : vars)
            e.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return e;
    };
    // A true first argument rules onboarding out even with no variables set. TAMSEL_GIRIS is
    // matched as text, not as a number: "0" turns onboarding off, "00" does not.
    EXPECT_TRUE(onboardingDue(false, env({})));
    EXPECT_FALSE(onboardingDue(true, env({})));
    EXPECT_FALSE(onboardingDue(false, env({{"VELU_BENCH", ""}})));
    EXPECT_FALSE(onboardingDue(false, env({{"TAMSEL_GIRIS", "0"}})));
    EXPECT_TRUE(onboardingDue(false, env({{"TAMSEL_GIRIS", "00"}})));
    EXPECT_TRUE(onboardingDue(false, env({{"TAMSEL_GIRIS", ""}})));
}
