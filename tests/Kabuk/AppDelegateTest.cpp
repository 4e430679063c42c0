#include "Kabuk/AppDelegate.h"

#include "Evcil/PetController.h"
#include "Komutlar/SmartCommands.h"
#include "Komutlar/SpeechBubble.h"
#include "Platform/system/UserDefaults.h"
#include "Platform/windows/OverlayPanel.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"
#include "support/SnowRig.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

TEST(AppDelegate, SnowLevelFromText) {
    using L = SnowController::Level;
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
    EXPECT_TRUE(onboardingDue(false, env({})));
    EXPECT_FALSE(onboardingDue(true, env({})));
    EXPECT_FALSE(onboardingDue(false, env({{"VELU_BENCH", ""}})));
    EXPECT_FALSE(onboardingDue(false, env({{"TAMSEL_GIRIS", "0"}})));
    EXPECT_TRUE(onboardingDue(false, env({{"TAMSEL_GIRIS", "00"}})));
    EXPECT_TRUE(onboardingDue(false, env({{"TAMSEL_GIRIS", ""}})));
}

namespace {

// The delegate on the made-up desktop of SnowRig, with its own empty user defaults.
struct AppDelegateSnow : ::testing::Test {
    static void SetUpTestSuite() {
        static QTemporaryDir config;
        ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        ::setenv("TAMSEL_LANG", "en", 1);
        testsupport::ensureQtApp();
    }
    void SetUp() override {
        ::unsetenv("VELU_SNOW");
        platform::userDefaults().clear();
    }
    void TearDown() override { ::unsetenv("VELU_SNOW"); }
};

QVariant savedLevel() {
    return platform::userDefaults().value(QStringLiteral("karDuzeyi"));
}

} // namespace

// The saved level at launch and the level the snow gets when a pet starts being made: VELU_SNOW first
// (only when valid), then karDuzeyi, and what is saved is what the snow controller holds afterwards.
TEST_F(AppDelegateSnow, SnowLevelAtLaunchAndForPetMaking) {
    using L = SnowController::Level;
    const struct Case {
        const char* veluSnow; // nullptr: unset
        std::optional<int> saved;
        bool making;             // onboardingSnow instead of applySavedSnow
        std::optional<L> before; // the level the snow already has
        bool viewFails;
        L expected;
        std::optional<int> savedAfter; // nullopt: the key stays unwritten
    } cases[] = {
        {"0", 2, false, {}, false, L::off, 0},
        {"abc", 2, false, {}, false, L::heavy, 2},
        {"5", 1, false, {}, false, L::light, 1},
        {"", 2, false, {}, false, L::heavy, 2},
        {nullptr, {}, false, {}, false, L::off, {}},
        {nullptr, 7, false, {}, false, L::off, 7},
        {nullptr, 2, false, {}, true, L::off, 0}, // no snow view: saved as off
        {"0", 0, true, {}, false, L::light, 1},
        {nullptr, 2, true, {}, false, L::heavy, 2},
        {"2", 1, true, {}, false, L::heavy, 2},
        {"0", 0, true, L::heavy, false, L::heavy, 0}, // already snowing: nothing changes
        {nullptr, {}, true, {}, true, L::off, 0},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.veluSnow ? c.veluSnow : "unset") + " saved " +
                                  std::to_string(c.saved.value_or(-1)) + (c.making ? " making" : " launch");
        platform::userDefaults().clear();
        if (c.saved) platform::userDefaults().setValue(QStringLiteral("karDuzeyi"), *c.saved);
        if (c.veluSnow)
            ::setenv("VELU_SNOW", c.veluSnow, 1);
        else
            ::unsetenv("VELU_SNOW");
        testsupport::SnowRig rig(true, c.viewFails);
        AppDelegate delegate;
        delegate.buildWith(rig.world.pet.get(), rig.snow.get());
        if (c.before) rig.s().setLevel(*c.before);
        if (c.making)
            delegate.onboardingSnow();
        else
            delegate.applySavedSnow();
        EXPECT_EQ(rig.s().level(), c.expected) << label;
        if (c.savedAfter)
            EXPECT_EQ(savedLevel().toInt(), *c.savedAfter) << label;
        else
            EXPECT_EQ(savedLevel().isValid(), c.saved.has_value()) << label;

        // The level is applied once per process: a later applySavedSnow changes nothing.
        ::setenv("VELU_SNOW", "2", 1);
        delegate.applySavedSnow();
        EXPECT_EQ(rig.s().level(), c.expected) << label;
    }
}

// The play cue while a pet is made: a snowball on odd counts while it snows, else the attention cue;
// nothing while the pet is in the air.
TEST_F(AppDelegateSnow, PlayCueDuringPetMaking) {
    const QString ball = QStringLiteral("[giriş] hazır kediye kar topu atıldı");
    const QString attention = QStringLiteral("[giriş] hazır kedi dikkat çekiyor");
    const struct {
        int n;
        bool snowing, airborne;
        int balls, attentions;
    } cases[] = {
        {1, true, false, 1, 0},
        {2, true, false, 0, 1},
        {3, false, false, 0, 1},
        {1, true, true, 0, 0},
    };
    for (const auto& c : cases) {
        testsupport::SnowRig rig;
        AppDelegate delegate;
        delegate.buildWith(rig.world.pet.get(), rig.snow.get());
        rig.s().setLevel(c.snowing ? SnowController::Level::light : SnowController::Level::off);
        if (!c.airborne) rig.world.pet->setState(PetPose::idle, 1, 1);
        testsupport::CiktiYakala out;
        delegate.onboardingPlay(c.n);
        EXPECT_EQ(out.say(ball), c.balls) << c.n;
        EXPECT_EQ(out.say(attention), c.attentions) << c.n;
    }
}

// Every bubble about the pet points at one spot: 10 pt above the top of its hover box, or 92 pt above its
// feet when the frame set gives none. The greeting at the end of the onboarding and the smart commands agree.
TEST_F(AppDelegateSnow, BubblesPointAboveThePet) {
    const struct {
        std::optional<PetController::HoverBox> box;
        double above;
    } cases[] = {{std::nullopt, 92}, {PetController::HoverBox{10, 20, 30}, 60}};
    for (const auto& c : cases) {
        testsupport::SnowRig rig;
        PetController& pet = *rig.world.pet;
        AppDelegate delegate;
        delegate.buildWith(&pet, rig.snow.get());
        SmartCommands commands(&pet);
        pet.pos = QPointF(300, 120);
        pet.hoverBox = c.box;
        const QPointF expected(300, 120 + c.above);
        EXPECT_EQ(commands.bubblePoint(), expected) << c.above;

        delegate.onboardingDone(QStringLiteral("Pamuk"));
        const SpeechBubble* bubble = delegate.greetingBubble();
        ASSERT_TRUE(bubble->visible() && bubble->panel()) << c.above;
        const QPointF tip = bubble->panel()->frame().topLeft() + bubble->tipOffset();
        EXPECT_NEAR(tip.x(), expected.x(), 0.5) << c.above;
        EXPECT_NEAR(tip.y(), expected.y(), 0.5) << c.above;
    }
}
