// The snowball game set up by the scene when no walking sequence loads. The asset folder is worked out
// once per process, so this case has its own test program, pointed at an empty asset folder.

#include "Platform/desktop/ReduceMotion.h"
#include "Platform/layers/Layers.h"
#include "Sahne/GirisOyunu.h"
#include "Sahne/GirisSahnesi.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"
#include "support/SahneKatmani.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform::layers;
using testsupport::sahneKatmani;

namespace {

TEST(GirisOyunuVarliksizTest, MissingSequencesLogOnceAndLeaveTheScreenWithoutCompanions) {
    static QTemporaryDir bos;
    qputenv("TAMSEL_GIRIS_VARLIK", bos.path().toUtf8());
    testsupport::ensureQtApp();
    platform::setReduceMotionOverride(false);

    testsupport::CiktiYakala cikti;
    GirisSahnesi sahne;
    SahneDurumu d;
    d.adim = GirisAkisi::Adim::uretim;
    sahne.guncelle(d, {});
    const QString satir = QStringLiteral("[giriş] oyun: oyuncu dizileri bulunamadı");
    ASSERT_TRUE(testsupport::bekle([&] { return cikti.say(satir) == 1; }));
    testsupport::waitMs(300);
    EXPECT_EQ(cikti.say(satir), 1);

    GirisOyunu* oyun = sahne.oyun();
    ASSERT_NE(oyun, nullptr);
    EXPECT_FALSE(oyun->calisiyor());
    EXPECT_TRUE(oyun->dostlar().empty());
    EXPECT_TRUE(sahneKatmani(sahne, "onOyuncular")->sublayers().empty());
    const LayerPtr oyunKatmani = sahneKatmani(sahne, "oyunKatmani");
    ASSERT_EQ(oyunKatmani->sublayers().size(), 2u); // bezel and screen stay drawn
    EXPECT_EQ(oyunKatmani->opacity(), 1);
    // Without a sky picture the screen holds menu bar, two windows and dock; above them three caps and the
    // snow.
    ASSERT_EQ(oyunKatmani->sublayers()[0]->sublayers().size(), 2u);
    EXPECT_EQ(oyunKatmani->sublayers()[0]->sublayers()[1]->sublayers().size(), 4u);
    EXPECT_EQ(oyunKatmani->sublayers()[1]->sublayers().size(), 4u);
    EXPECT_TRUE(oyun->tikla(QPointF(300, 140))); // swallowed, no throw
    EXPECT_TRUE(sahneKatmani(sahne, "efekt")->sublayers().empty());
    for (const QString& s : cikti.satirlar())
        EXPECT_FALSE(s.contains(QStringLiteral("küçük ekran kuruldu"))) << s.toStdString();
    platform::setReduceMotionOverride(std::nullopt);
}

} // namespace
