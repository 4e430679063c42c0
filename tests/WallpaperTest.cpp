/*
 * Runs Wallpapers against an in-memory set of desktop pictures and temporary folders, so no real
 * screen changes. The fixture writes a source JPEG for each scene and passes the fake, the folders
 * and a screen count in through Deps. The tests then call apply, restore and thumbnail and judge
 * them by the fake's map, the stored settings key and the captured output lines.
 */
#include "Wallpaper.h"

#include "Platform/UserDefaults.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testsupport::CiktiYakala;

namespace {

// Desktop pictures the test owns: a picture per screen, and screens that refuse.
struct FakePictures : platform::DesktopPictures {
    std::map<int, QString> shown;
    std::set<int> refusing;
    std::optional<QString> picture(int index) override {
        // A lookup with [] would insert an empty entry for an unknown screen, and the later check
        // that no screen was changed would fail.
        auto it = shown.find(index);
        if (it == shown.end()) return std::nullopt;
        return it->second;
    }
    bool setPicture(int index, const QString& path, bool, QString* error) override {
        if (refusing.count(index)) {
            *error = QStringLiteral("reddedildi");
            return false;
        }
        shown[index] = path;
        return true;
    }
};

struct Walls : ::testing::Test {
    static void SetUpTestSuite() {
        // Static, because a local QTemporaryDir would delete the folder as soon as this function
        // returns.
        static QTemporaryDir config;
        ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    }
    void SetUp() override {
        testsupport::ensureQtApp();
        // The settings outlive a single test, so pictures remembered by one would otherwise be
        // restored in the next.
        platform::userDefaults().remove(QStringLiteral("oncekiDuvarKagitlari"));
        for (const auto& s : Wallpapers::scenes()) {
            QImage image(400, 266, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            ASSERT_TRUE(image.save(source.filePath(s.file), "JPG"));
        }
        fake->shown = {{0, QStringLiteral("/old/a.png")}, {1, QStringLiteral("/old/b.png")}};
    }
    Wallpapers make(int screens = 2) {
        Wallpapers::Deps deps;
        deps.pictures = fake;
        // Reads the fixture's member on each call, so a test can add a screen after the Wallpapers
        // object is made.
        deps.screenCount = [this] { return screenCount; };
        deps.sourceFolder = source.path();
        deps.supportFolder = support.filePath(QStringLiteral("Tamsel/duvar"));
        screenCount = screens;
        return Wallpapers(deps);
    }

    QTemporaryDir source, support;
    std::shared_ptr<FakePictures> fake = std::make_shared<FakePictures>();
    int screenCount = 2;
};

} // namespace

TEST_F(Walls, ApplyTwiceThenRestoreGivesBackThePicturesFromBefore) {
    CiktiYakala out;
    Wallpapers w = make();
    EXPECT_TRUE(w.available());
    w.apply(0);
    const QString copy = support.filePath(QStringLiteral("Tamsel/duvar/gece-ormani.jpg"));
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(fake->shown[0], copy);
    EXPECT_EQ(fake->shown[1], copy);
    // Both screens now show the copy, so remembering pictures again here would make restore return
    // the copy instead of /old/a.png and /old/b.png.
    w.apply(3);
    EXPECT_EQ(out.say(QStringLiteral("[duvar] uygulandı: ") + Wallpapers::scenes()[3].title), 1);
    // A screen added since gets the first remembered picture.
    screenCount = 3;
    w.restore();
    EXPECT_EQ(fake->shown[0], QStringLiteral("/old/a.png"));
    EXPECT_EQ(fake->shown[1], QStringLiteral("/old/b.png"));
    EXPECT_EQ(fake->shown[2], QStringLiteral("/old/a.png"));
    EXPECT_EQ(out.say(QStringLiteral("[duvar] eski duvar kâğıdına dönüldü")), 1);
    EXPECT_FALSE(platform::userDefaults().contains(w.savedKey));
    w.restore();
    EXPECT_EQ(out.say(QStringLiteral("[duvar] saklanmış eski duvar kâğıdı yok")), 1);
}

TEST_F(Walls, ExistingCopyIsReusedAndMissingFilesAreReported) {
    CiktiYakala out;
    Wallpapers w = make();
    w.apply(1);
    const QString copy = support.filePath(QStringLiteral("Tamsel/duvar/dag-sabahi.jpg"));
    // The size serves as a fingerprint: a rewritten copy of the larger red picture would differ
    // from it.
    const auto before = QFile(copy).size();
    QImage bigger(800, 600, QImage::Format_RGB32);
    bigger.fill(Qt::red);
    bigger.save(source.filePath(QStringLiteral("dag-sabahi.jpg")), "JPG");
    w.apply(1);
    EXPECT_EQ(QFile(copy).size(), before);
    w.apply(7);
    QFile::remove(source.filePath(QStringLiteral("kasaba-aksami.jpg")));
    // Scene 2 has not been applied before, so no earlier copy can stand in for the removed source;
    // with index 7 that makes two messages.
    w.apply(2);
    EXPECT_EQ(out.say(QStringLiteral("[duvar] duvar kâğıdı dosyası bulunamadı")), 2);
    for (const auto& s : Wallpapers::scenes())
        QFile::remove(source.filePath(s.file));
    EXPECT_FALSE(w.available());
}

TEST_F(Walls, NoPicturesReportedStoresAnEmptySetAndRefusalsAreReported) {
    CiktiYakala out;
    fake->shown.clear();
    fake->refusing = {1};
    Wallpapers w = make();
    w.apply(0);
    EXPECT_EQ(out.say(QStringLiteral("[duvar] uygulanamadı: reddedildi")), 1);
    EXPECT_TRUE(platform::userDefaults().contains(w.savedKey)) << "what was remembered stays";
    // Screen 0 accepted the picture above, so the map is emptied again to show that restore itself
    // sets nothing.
    fake->shown.clear();
    w.restore();
    EXPECT_TRUE(fake->shown.empty()) << "an empty set changes no screen";
    EXPECT_EQ(out.say(QStringLiteral("[duvar] eski duvar kâğıdına dönüldü")), 1);
}

TEST_F(Walls, ThumbnailIsAtMost200PixelsAtTwoPixelsAPoint) {
    Wallpapers w = make();
    const QImage t = w.thumbnail(0);
    // The 400 by 266 source is halved to 200 wide, and 266 / 2 = 133 keeps its proportions.
    EXPECT_EQ(t.size(), QSize(200, 133));
    EXPECT_EQ(t.devicePixelRatio(), 2);
    EXPECT_TRUE(w.thumbnail(4).isNull());
    EXPECT_TRUE(w.thumbnail(-1).isNull());
}
