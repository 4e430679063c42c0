#include "Sahne/GirisSesi.h"

#include "Platform/media/AudioPlayer.h"
#include "Sahne/GirisVarliklari.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/GirisVarlikFixture.h"
#include "support/QtApp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

// Reaches the shared object's private parts: a fresh instance per test, with players of the test's choice.
class GirisSesiTestErisimi {
public:
    static void yenile(GirisSesi::OyuncuUretici u = {}) {
        delete GirisSesi::tek_;
        GirisSesi::tek_ = nullptr;
        GirisSesi::uretici() =
            u ? std::move(u) : [](const QString& yol) { return platform::AudioPlayer::open(yol); };
    }
    static platform::AudioPlayer* muzik() { return GirisSesi::ortak().muzik_.get(); }
    static platform::AudioPlayer* ortam() { return GirisSesi::ortak().ortam_.get(); }
    static std::size_t tikSayisi() { return GirisSesi::ortak().tiklar_.size(); }
};

namespace {

using Erisim = GirisSesiTestErisimi;

// What a fake player was asked to do.
struct Kayit {
    QString ad;
    int donguler = 0;
    bool caliyor = false;
    int baslat = 0, duraklat = 0, basaSar = 0;
    float ses = 1, hedef = 1;
    double gecis = 0;
    bool birakildi = false; // the player, and the sound it holds, are gone
};

class SahteOyuncu final : public platform::AudioPlayer {
public:
    explicit SahteOyuncu(std::shared_ptr<Kayit> k) : k_(std::move(k)) {}
    ~SahteOyuncu() override { k_->birakildi = true; }
    double duration() const override { return k_->ad == "tik.caf" ? 0.05 : 20.4; }
    void setNumberOfLoops(int n) override { k_->donguler = n; }
    void prepareToPlay() override {}
    void play() override {
        ++k_->baslat;
        k_->caliyor = true;
    }
    void pause() override {
        ++k_->duraklat;
        k_->caliyor = false;
    }
    bool isPlaying() const override { return k_->caliyor; }
    double currentTime() const override { return 0; }
    void setCurrentTime(double t) override { k_->basaSar += t == 0; }
    float volume() const override { return k_->ses; }
    void setVolume(float v, double gecis) override {
        k_->hedef = v;
        k_->gecis = gecis;
        if (gecis == 0) k_->ses = v;
    }
    bool hasOutput() const override { return false; }

private:
    std::shared_ptr<Kayit> k_;
};

class GirisSesiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        ::unsetenv("VELU_GIRIS_TEST");
        klasoruKullan(dir_.path());
        for (const char* ad : {"muzik.m4a", "kar-yuruyus.m4a", "tik.caf"}) {
            QFile f(dir_.filePath(ad));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        sahteKullan();
    }
    void TearDown() override {
        Erisim::yenile();
        ::unsetenv("VELU_GIRIS_TEST");
        ::unsetenv("TAMSEL_GIRIS_VARLIK");
        GirisVarliklari::testIcinUnut();
    }

    static void klasoruKullan(const QString& yol) {
        ::setenv("TAMSEL_GIRIS_VARLIK", yol.toUtf8().constData(), 1);
        GirisVarliklari::testIcinUnut();
    }
    // Fake players for the files that exist; every one made is recorded in `kayitlar`.
    void sahteKullan() {
        kayitlar.clear();
        Erisim::yenile([this](const QString& yol) -> std::unique_ptr<platform::AudioPlayer> {
            if (!QFile::exists(yol)) return nullptr;
            auto k = std::make_shared<Kayit>();
            k->ad = QFileInfo(yol).fileName();
            kayitlar.push_back(k);
            return std::make_unique<SahteOyuncu>(k);
        });
    }
    std::vector<std::shared_ptr<Kayit>> kayitlar_(const QString& ad) const {
        std::vector<std::shared_ptr<Kayit>> l;
        for (const auto& k : kayitlar)
            if (k->ad == ad) l.push_back(k);
        return l;
    }
    std::shared_ptr<Kayit> tek(const QString& ad) const {
        const auto l = kayitlar_(ad);
        return l.size() == 1 ? l.front() : nullptr;
    }

    QTemporaryDir dir_;
    std::vector<std::shared_ptr<Kayit>> kayitlar;
};

} // namespace

TEST_F(GirisSesiTest, LoadsOnceAndSwitchesMusicAndAmbienceTogether) {
    testsupport::CiktiYakala cikti;
    GirisSesi& ses = GirisSesi::ortak();
    ses.ayarla(true);
    ASSERT_EQ(kayitlar.size(), 5u);
    const auto muzik = tek("muzik.m4a"), ortam = tek("kar-yuruyus.m4a");
    ASSERT_TRUE(muzik && ortam);
    EXPECT_EQ(kayitlar_("tik.caf").size(), 3u);
    EXPECT_EQ(muzik->donguler, -1);
    EXPECT_EQ(kayitlar_("tik.caf")[0]->donguler, 0);
    EXPECT_TRUE(muzik->caliyor && ortam->caliyor);
    EXPECT_FLOAT_EQ(muzik->ses, 0); // fades in from silence
    EXPECT_FLOAT_EQ(muzik->hedef, 0.17f);
    EXPECT_FLOAT_EQ(ortam->hedef, 0.46f);
    EXPECT_DOUBLE_EQ(muzik->gecis, 1.2);

    ses.ayarla(true); // repeated: nothing logged, nothing touched
    EXPECT_EQ(muzik->baslat, 1);
    EXPECT_EQ(kayitlar.size(), 5u);

    ses.ayarla(false);
    EXPECT_FLOAT_EQ(muzik->hedef, 0);
    EXPECT_DOUBLE_EQ(ortam->gecis, 0.5);
    EXPECT_TRUE(muzik->caliyor) << "paused only after the fade";
    ASSERT_TRUE(testsupport::bekle([&] { return !muzik->caliyor; }));
    EXPECT_FALSE(ortam->caliyor);
    ses.ayarla(false);

    ses.ayarla(true); // resumes the same players
    EXPECT_EQ(muzik->baslat, 2);
    EXPECT_FLOAT_EQ(muzik->hedef, 0.17f);
    EXPECT_EQ(kayitlar.size(), 5u);

    EXPECT_EQ(cikti.satirlar(), (QStringList{"[ses] müzik 20 sn · karda yürüyüş 20 sn · düğme sesi 0.05 sn",
                                             "[ses] açık", "[ses] kapalı", "[ses] açık"}));
}

// Once the onboarding is over for good its players go, with their decoded sound, after the fade-out.
TEST_F(GirisSesiTest, LetGoForGoodOnceTheSoundHasFadedOut) {
    GirisSesi::ortak().ayarla(true);
    const auto muzik = tek("muzik.m4a");
    ASSERT_TRUE(muzik);
    bool bitti = false;
    GirisSesi::birak([&] { bitti = true; });
    EXPECT_FLOAT_EQ(muzik->hedef, 0);
    EXPECT_DOUBLE_EQ(muzik->gecis, 0.5);
    EXPECT_FALSE(muzik->birakildi) << "not cut off in the middle of the fade";
    ASSERT_TRUE(testsupport::bekle([&] { return bitti; }));
    ASSERT_EQ(kayitlar.size(), 5u);
    for (const auto& k : kayitlar)
        EXPECT_TRUE(k->birakildi) << k->ad.toStdString();

    // Nothing held: the next step runs at once; a later use loads afresh.
    bool yine = false;
    GirisSesi::birak([&] { yine = true; });
    EXPECT_TRUE(yine);
    GirisSesi::ortak().ayarla(true);
    EXPECT_EQ(kayitlar.size(), 10u);
}

TEST_F(GirisSesiTest, QuickOffAndOnKeepsThePlayersRunning) {
    testsupport::CiktiYakala cikti;
    GirisSesi& ses = GirisSesi::ortak();
    ses.ayarla(true);
    const auto muzik = tek("muzik.m4a");
    ASSERT_TRUE(muzik);
    // Back on at once: on a busy machine any wait here could outlast the delayed pause.
    ses.ayarla(false);
    ses.ayarla(true);
    testsupport::waitMs(700); // past the delayed pause
    EXPECT_EQ(muzik->duraklat, 0);
    EXPECT_EQ(muzik->baslat, 1);
    EXPECT_TRUE(muzik->caliyor);
    EXPECT_FLOAT_EQ(muzik->hedef, 0.17f);
    EXPECT_EQ(cikti.say("[ses] kapalı"), 1);
    EXPECT_EQ(cikti.say("[ses] açık"), 2);
    EXPECT_EQ(cikti.satirlar().mid(1), (QStringList{"[ses] açık", "[ses] kapalı", "[ses] açık"}));
}

TEST_F(GirisSesiTest, ClicksRotateOverThreePlayersOnlyWhileMusicIsOn) {
    GirisSesi& ses = GirisSesi::ortak();
    ses.tikla(); // before any switching: nothing is loaded, nothing sounds
    EXPECT_TRUE(kayitlar.empty());

    ses.ayarla(true);
    const auto tik = kayitlar_("tik.caf");
    ASSERT_EQ(tik.size(), 3u);
    for (int i = 0; i < 4; ++i)
        ses.tikla();
    EXPECT_EQ(tik[0]->baslat, 2); // the fourth click restarts the first player
    EXPECT_EQ(tik[0]->basaSar, 2);
    EXPECT_EQ(tik[1]->baslat, 1);
    EXPECT_EQ(tik[2]->baslat, 1);
    EXPECT_FLOAT_EQ(tik[1]->ses, 0.34f);

    ses.ayarla(false);
    ses.tikla();
    EXPECT_EQ(tik[1]->baslat, 1) << "silent while the music is off";
    ses.ayarla(true);
    ses.tikla();
    EXPECT_EQ(tik[1]->baslat, 2);
}

TEST_F(GirisSesiTest, SilentModeLogsButNeverStartsAPlayer) {
    ::setenv("VELU_GIRIS_TEST", "sessiz", 1);
    sahteKullan(); // silent mode is read when the shared object is made
    testsupport::CiktiYakala cikti;
    GirisSesi& ses = GirisSesi::ortak();
    ses.ayarla(true);
    ses.tikla();
    ses.ayarla(false);
    testsupport::waitMs(700);
    for (const auto& k : kayitlar)
        EXPECT_EQ(k->baslat, 0) << k->ad.toStdString();
    EXPECT_EQ(
        cikti.satirlar(),
        (QStringList{"[ses] müzik 20 sn · karda yürüyüş 20 sn · düğme sesi 0.05 sn · sessiz kip, çalınmaz",
                     "[ses] açık", "[ses] kapalı"}));
}

TEST_F(GirisSesiTest, MissingFolderOrFilesLeaveOnlyThoseSilent) {
    {
        // No asset folder at all: no player, the switch still logs.
        ::unsetenv("TAMSEL_GIRIS_VARLIK");
        GirisVarliklari::testIcinUnut();
        ASSERT_FALSE(GirisVarliklari::kok()); // the test program has no resources beside it
        sahteKullan();
        testsupport::CiktiYakala cikti;
        GirisSesi::ortak().ayarla(true);
        GirisSesi::ortak().tikla();
        GirisSesi::ortak().ayarla(false);
        EXPECT_TRUE(kayitlar.empty());
        EXPECT_EQ(cikti.satirlar(), (QStringList{"[ses] müzik 0 sn · karda yürüyüş 0 sn · düğme sesi 0.00 sn",
                                                 "[ses] açık", "[ses] kapalı"}));
    }
    {
        // Only the ambience is there.
        QTemporaryDir dir;
        QFile f(dir.filePath("kar-yuruyus.m4a"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        klasoruKullan(dir.path());
        sahteKullan();
        testsupport::CiktiYakala cikti;
        GirisSesi::ortak().ayarla(true);
        GirisSesi::ortak().tikla();
        ASSERT_EQ(kayitlar.size(), 1u);
        EXPECT_TRUE(kayitlar[0]->caliyor);
        EXPECT_EQ(cikti.satirlar().value(0), "[ses] müzik 0 sn · karda yürüyüş 20 sn · düğme sesi 0.00 sn");
    }
}

// The real players on real files: decoded lengths in the loading line, a file that is not audio gives no
// player. This machine may have no audio output; such players are silent but keep their state.
TEST_F(GirisSesiTest, RealFilesDecode) {
    QTemporaryDir dir;
    testsupport::girisSesleriYaz(dir.path());
    QFile bozuk(dir.filePath("kar-yuruyus.m4a"));
    ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
    bozuk.write("not a sound at all");
    bozuk.close();
    klasoruKullan(dir.path());
    Erisim::yenile();
    testsupport::CiktiYakala cikti;
    GirisSesi::ortak().ayarla(true);
    EXPECT_EQ(cikti.satirlar().value(0), "[ses] müzik 2 sn · karda yürüyüş 0 sn · düğme sesi 0.04 sn");
    ASSERT_NE(Erisim::muzik(), nullptr);
    EXPECT_EQ(Erisim::ortam(), nullptr);
    EXPECT_EQ(Erisim::tikSayisi(), 3u);
    EXPECT_TRUE(Erisim::muzik()->isPlaying());
    GirisSesi::ortak().ayarla(false);
}

// With an audio output the sink pulls the samples, without one the clock moves the position: the same
// behaviour either way.
TEST(AudioPlayer, LoopsPausesAndFades) {
    testsupport::ensureQtApp();
    QTemporaryDir dir;
    testsupport::girisSesleriYaz(dir.path());
    auto tik = platform::AudioPlayer::open(dir.filePath("tik.caf"));
    ASSERT_TRUE(tik);
    EXPECT_NEAR(tik->duration(), 0.045, 0.001);
    EXPECT_FALSE(platform::AudioPlayer::open(dir.filePath("yok.caf")));

    // A one-shot ends by itself; rewound, it plays again.
    tik->setNumberOfLoops(0);
    tik->play();
    EXPECT_TRUE(tik->isPlaying());
    ASSERT_TRUE(testsupport::bekle([&] { return !tik->isPlaying(); }));
    tik->setCurrentTime(0);
    tik->play();
    EXPECT_TRUE(tik->isPlaying());

    // A loop keeps going past its end; a pause keeps the position.
    auto muzik = platform::AudioPlayer::open(dir.filePath("muzik.m4a"));
    ASSERT_TRUE(muzik);
    muzik->setNumberOfLoops(-1);
    muzik->setCurrentTime(muzik->duration() - 0.05);
    muzik->play();
    // Wrapped round to the start (a device may read ahead); waited for, as a loaded machine may be slow to
    // start the clock.
    EXPECT_TRUE(testsupport::bekle([&] { return muzik->currentTime() < 1.0; }));
    EXPECT_TRUE(muzik->isPlaying());
    muzik->pause();
    const double durdu = muzik->currentTime();
    testsupport::waitMs(100);
    EXPECT_EQ(muzik->currentTime(), durdu);

    // Fades glide from the volume heard now.
    muzik->setVolume(0);
    muzik->setVolume(1, 0.4);
    bool heardMidway = false; // sampled, so a stalled machine cannot skip the glide
    ASSERT_TRUE(testsupport::bekle(
        [&] {
            const float v = muzik->volume();
            heardMidway = heardMidway || (v > 0.02f && v < 0.98f);
            return v >= 1;
        },
        5000));
    EXPECT_TRUE(heardMidway);
    EXPECT_FLOAT_EQ(muzik->volume(), 1);
}
