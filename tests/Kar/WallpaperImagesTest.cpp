// The winter pictures painted at build time: all four present in the build's resources, full size, and
// usable by the wallpapers (the app finds them through its resources folder beside the executable; the test
// executable lives elsewhere, so it names the folder directly).

#include "Kar/Wallpaper.h"
#include "support/QtApp.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

namespace {

struct NoPictures : platform::DesktopPictures {
    std::optional<QString> picture(int) override { return std::nullopt; }
    bool setPicture(int, const QString&, bool, QString* error) override {
        if (error) *error = QStringLiteral("test");
        return false;
    }
};

QString builtFolder() {
    return QDir(QStringLiteral(TAMSEL_BUILD_DIR)).filePath(QStringLiteral("Resources/duvar"));
}

} // namespace

TEST(WallpaperImages, EverySceneShipsAFullSizeJpeg) {
    testsupport::ensureQtApp();
    ASSERT_EQ(Wallpapers::scenes().size(), 4u);
    for (const auto& scene : Wallpapers::scenes()) {
        const QString path = QDir(builtFolder()).filePath(scene.file);
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFileInfo(path).isFile());
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(image.size(), QSize(2560, 1600));
        // A painted scene, not a flat fill: the top and bottom of the picture differ clearly.
        const QColor top = image.pixelColor(image.width() / 2, 10),
                     bottom = image.pixelColor(image.width() / 2, 1590);
        EXPECT_GT(std::abs(top.lightness() - bottom.lightness()), 20);
    }
}

TEST(WallpaperImages, WallpapersAreAvailableAndPreviewFromTheBuiltFolder) {
    testsupport::ensureQtApp();
    Wallpapers::Deps deps;
    deps.pictures = std::make_shared<NoPictures>();
    deps.screenCount = [] { return 1; };
    deps.sourceFolder = builtFolder();
    deps.supportFolder = QDir::temp().filePath(QStringLiteral("unused-duvar"));
    const Wallpapers walls(deps);
    EXPECT_TRUE(walls.available());
    for (int i = 0; i < int(Wallpapers::scenes().size()); ++i) {
        const QImage preview = walls.thumbnail(i);
        ASSERT_FALSE(preview.isNull()) << i;
        EXPECT_EQ(preview.size(), QSize(200, 125)) << i;
    }
}
