// The scene's animals without any sprite sequence: the asset folder is worked out once per process, so
// this case lives in its own test program, pointed at an empty asset folder.

#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/layers/Layers.h"
#include "Sahne/GirisSahnesi.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"
#include "support/SahneKatmani.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::layers;
using testsupport::sahneKatmani;
using Adim = GirisAkisi::Adim;

namespace {

// Both environment variables are set before the first scene of the process is built, and Reduce
// Motion is held off, so the missing animals are not a result of reduced motion.
class SahneHayvanVarliksizTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so the folder stays on disk until the program ends; a plain local would delete
        // it when this function returns.
        static QTemporaryDir bos;
        qputenv("TAMSEL_GIRIS_VARLIK", bos.path().toUtf8());
        qputenv("TAMSEL_LANG", "en");
        testsupport::ensureQtApp();
    }
    void SetUp() override { platform::setReduceMotionOverride(false); }
    void TearDown() override { platform::setReduceMotionOverride(std::nullopt); }
};

TEST_F(SahneHayvanVarliksizTest, NoParadeNoTimerAndAnEmptyWelcomeScene) {
    testsupport::CiktiYakala cikti;
    GirisSahnesi s;
    LayerHost host;
    host.resize(720, 480);
    host.rootLayer()->addSublayer(s.katman());
    host.show();

    s.guncelle(SahneDurumu{}, {});
    // The report may come after guncelle() has returned, so the test polls for it with a limit of
    // 10 s.
    ASSERT_TRUE(testsupport::bekle(
        [&] { return cikti.say(QStringLiteral("[giriş] sahne: oyuncu dizileri bulunamadı")) == 1; }, 10000));
    // An absence cannot be polled for: one more second gives a second report or a late parade time
    // to show up.
    testsupport::waitMs(1000);
    EXPECT_TRUE(sahneKatmani(s, "arkaOyuncular")->sublayers().empty());
    EXPECT_EQ(cikti.say(QStringLiteral("[giriş] sahne: oyuncu dizileri bulunamadı")), 1);
    for (const QString& satir : cikti.satirlar())
        EXPECT_FALSE(satir.contains(QStringLiteral("geçit başladı"))) << satir.toStdString();
}

TEST_F(SahneHayvanVarliksizTest, PhotoStepSeatsNobodyAndFarewellHeartsStillRise) {
    GirisSahnesi s;
    SahneDurumu d;
    d.adim = Adim::fotograf;
    s.guncelle(d, {});
    testsupport::waitMs(500);
    EXPECT_TRUE(sahneKatmani(s, "onOyuncular")->sublayers().empty());
    EXPECT_TRUE(sahneKatmani(s, "etiketler")->sublayers().empty()); // no animal, no chip

    d.adim = Adim::gelis;
    d.hayvanIndi = true;
    d.tamamlandi = true;
    s.guncelle(d, {});
    // Where the symbol cannot be drawn there are no hearts to count, and the test ends here
    // without failing.
    if (platform::symbolImage(QStringLiteral("heart.fill"), 36, Qt::white).isNull()) return;
    ASSERT_TRUE(testsupport::bekle([&] { return sahneKatmani(s, "efekt")->sublayers().size() == 5; }));
    EXPECT_TRUE(sahneKatmani(s, "onOyuncular")->sublayers().empty());
}

} // namespace
