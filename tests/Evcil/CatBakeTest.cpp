#include "Evcil/CatBake.h"

#include "Platform/system/DataFolder.h"
#include "support/QtApp.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Three frames of each facing, drawn by `paint` on full canvases.
CatBake::Baked bakeOf(const std::function<void(QPainter&, int facing, int i)>& paint) {
    CatBake::Baked b;
    for (int facing : {1, -1}) {
        PetView::SpriteSet set;
        set.loopSeconds = 5;
        for (int i = 0; i < 3; ++i) {
            QImage img(480, 340, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            QPainter p(&img);
            paint(p, facing, i);
            p.end();
            set.frames.emplace_back(img);
            b.bytes += set.frames.back().bytes();
            ++b.frames;
        }
        b.sprites.insert(PetView::SpriteKey{PetPose::idle, facing}, set);
    }
    return b;
}

CatBake::Baked smallBake() {
    return bakeOf([](QPainter& p, int facing, int i) {
        p.fillRect(QRect(100 + 10 * i, 80, 120 + facing, 90), QColor(230, 120 + i, 40));
    });
}

void expectSameBake(const CatBake::Baked& a, const CatBake::Baked& b) {
    ASSERT_EQ(a.sprites.size(), b.sprites.size());
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.frames, b.frames);
    for (auto it = a.sprites.cbegin(); it != a.sprites.cend(); ++it) {
        ASSERT_TRUE(b.sprites.contains(it.key()));
        const PetView::SpriteSet& other = b.sprites.value(it.key());
        EXPECT_EQ(it.value().loopSeconds, other.loopSeconds);
        EXPECT_EQ(it.value().pingPong, other.pingPong);
        EXPECT_EQ(it.value().frames, other.frames);
    }
}

} // namespace

TEST(CatBake, SoftwareRasterisersAreKnownByName) {
    const std::pair<const char*, bool> names[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer (swrast)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
    };
    for (const auto& [name, software] : names)
        EXPECT_EQ(platform::isSoftwareRasteriser(QString::fromLatin1(name)), software) << name;
}

// A bake on disk reads back as it was written, under its key only; a damaged file reads as no bake at all.
TEST(CatBake, KeptOnDiskUnderTheCatsLook) {
    testsupport::ensureQtApp();
    QTemporaryDir dir;
    const QString path = dir.filePath("kedi.kareler");
    const CatBake::Baked bake = smallBake();
    ASSERT_TRUE(CatBake::save(path, "0123456789abcdef", bake));
    auto back = CatBake::load(path, "0123456789abcdef");
    ASSERT_TRUE(back);
    expectSameBake(bake, *back);
    EXPECT_FALSE(CatBake::load(path, "fedcba9876543210")) << "another look";
    EXPECT_FALSE(CatBake::load(dir.filePath("missing"), "0123456789abcdef"));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    auto damaged = [&](const QByteArray& content) {
        const QString other = dir.filePath("damaged.kareler");
        QFile f(other);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        return CatBake::load(other, "0123456789abcdef").has_value();
    };
    EXPECT_FALSE(damaged(bytes.left(bytes.size() / 2))) << "cut short";
    EXPECT_FALSE(damaged(bytes + "x")) << "trailing bytes";
    EXPECT_FALSE(damaged(QByteArray("not a bake at all")));
    // A frame whose crop claims to reach past its canvas: the first frame's crop width, made huge.
    QByteArray huge = bytes;
    const int header = int(sizeof("TAMSEL-KEDI\n") - 1) + 4 + 4 + 16 + 4;
    const int firstFrame = header + 4 + 4 + 8 + 1 + 4;
    huge[firstFrame + 16] = char(0x7f);
    EXPECT_FALSE(damaged(huge));

    // The key follows the look: another picture size or multisampling is another bake.
    const QByteArray key = CatBake::lookKey("renderer", QSize(480, 340), 4);
    EXPECT_EQ(key.size(), 16);
    EXPECT_EQ(key, CatBake::lookKey("renderer", QSize(480, 340), 4));
    EXPECT_NE(key, CatBake::lookKey("renderer", QSize(240, 170), 4));
    EXPECT_NE(key, CatBake::lookKey("renderer", QSize(480, 340), 0));
    EXPECT_NE(key, CatBake::lookKey("another renderer", QSize(480, 340), 4));
}

// Only a bake with every frame of the table stands for the cat on later starts: one that skipped frames on
// a busy machine (or all of them) is never read back from the cache.
TEST(CatBake, OnlyACompleteBakeIsReadFromTheCache) {
    testsupport::ensureQtApp();
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    CatBake::Baked full;
    for (const auto& [pose, count, seconds] : PetView::bakeSpecs())
        for (int facing : {1, -1}) {
            PetView::SpriteSet& set = full.sprites[PetView::SpriteKey{pose, facing}];
            for (int i = 0; i < count; ++i) {
                QImage img(8, 8, QImage::Format_ARGB32_Premultiplied);
                img.fill(QColor(200, 100, 50));
                set.frames.emplace_back(img);
                full.bytes += set.frames.back().bytes();
                ++full.frames;
            }
        }
    EXPECT_TRUE(CatBake::complete(full));
    CatBake::Baked oneShort = full;
    oneShort.sprites[PetView::SpriteKey{PetPose::sit, -1}].frames.pop_back();
    --oneShort.frames;
    EXPECT_FALSE(CatBake::complete(oneShort));
    EXPECT_FALSE(CatBake::complete(smallBake()));
    EXPECT_FALSE(CatBake::complete(CatBake::Baked{}));

    const QSize pixels(480, 340);
    const QByteArray key = CatBake::lookKey("renderer", pixels, PetView::keptPictureSamples);
    ASSERT_TRUE(CatBake::save(CatBake::cachePath(key), key, oneShort));
    EXPECT_FALSE(CatBake::loadKept("renderer", pixels));
    ASSERT_TRUE(CatBake::save(CatBake::cachePath(key), key, full));
    const auto kept = CatBake::loadKept("renderer", pixels);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->frames, full.frames);
}

// The first start bakes on a renderer of its own and keeps the bake; the next one reads it.
TEST(CatBake, BakesOnceThenReadsTheCache) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) GTEST_SKIP() << "rendering needs OpenGL (run under Xvfb)";
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
    testsupport::ensureQtApp();
    QString error;
    auto view = PetView::create(QSizeF(240, 170), &error);
    ASSERT_TRUE(view) << error.toStdString();
    const QSize pixels(480, 340);
    const QString path = CatBake::cachePath(CatBake::lookKey(view->bakeFingerprint(), pixels, 4));

    // Given no time for its frames, the bake skips them: it serves this run, and is not kept.
    const CatBake::Outcome hurried =
        CatBake::loadOrBake(platform::Renderer3D::makeSurface(), view->bakeFingerprint(), pixels, 0.0);
    ASSERT_TRUE(hurried.baked) << hurried.error.toStdString();
    if (!CatBake::complete(*hurried.baked)) {
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(hurried.baked->firstFault, QStringLiteral("zaman aşımı"));
    }

    const CatBake::Outcome first =
        CatBake::loadOrBake(platform::Renderer3D::makeSurface(), view->bakeFingerprint(), pixels, 0.5);
    ASSERT_TRUE(first.baked) << first.error.toStdString();
    EXPECT_FALSE(first.fromCache);
    EXPECT_EQ(first.baked->frames, 170);
    EXPECT_EQ(first.baked->sprites.size(), 16);
    EXPECT_LT(first.baked->bytes, qint64(170) * 480 * 340 * 4 * 35 / 100) << "kept cropped";
    EXPECT_TRUE(path.startsWith(cache.path() + "/Tamsel/")) << path.toStdString();
    EXPECT_TRUE(QFile::exists(path));

    const CatBake::Outcome second =
        CatBake::loadOrBake(platform::Renderer3D::makeSurface(), view->bakeFingerprint(), pixels, 0.5);
    ASSERT_TRUE(second.baked);
    EXPECT_TRUE(second.fromCache);
    expectSameBake(*first.baked, *second.baked);

    // The bake draws what the view's own bake draws.
    view->bakeSprites();
    EXPECT_EQ(view->sprites.value({PetPose::sit, -1}).frames,
              second.baked->sprites.value({PetPose::sit, -1}).frames);
}

namespace {

// A bake whose frames have soft, odd-placed edges and partly clear pixels, where scaling shows.
CatBake::Baked softBake() {
    return bakeOf([](QPainter& p, int facing, int i) {
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient glow(QPointF(201.3 + 17 * i, 151.7), 90 + facing);
        glow.setColorAt(0, QColor(250, 200, 120, 255));
        glow.setColorAt(1, QColor(40, 60, 200, 0));
        p.setBrush(glow);
        p.setPen(QPen(QColor(20, 20, 20, 180), 1.3));
        p.drawEllipse(QPointF(201.3 + 17 * i, 151.7), 87.5, 61.25);
        p.drawLine(QPointF(33.5, 301.25), QPointF(447.75, 17.5 + i));
    });
}

// What a view holding `baked` shows of each frame on a screen of one pixel per point.
std::vector<QImage> shownAtOnePixelPerPoint(const CatBake::Baked& baked) {
    QString error;
    auto view = PetView::create(QSizeF(240, 170), &error, PetView::RendererStart::later);
    view->takeBakedSprites(baked.sprites, baked.bytes);
    view->setSpritesVisible(true);
    std::vector<QImage> shown;
    for (int facing : {1, -1})
        for (double clock : {0.1, 1.8, 3.5}) { // one time inside each third of the 5 s loop
            view->showSprite(PetPose::idle, facing, 0, clock);
            QImage screen(240, 170, QImage::Format_ARGB32_Premultiplied);
            screen.fill(Qt::transparent);
            QPainter p(&screen);
            view->paintPet(p);
            p.end();
            shown.push_back(screen);
        }
    return shown;
}

} // namespace

TEST(CatBake, FramesFittedToOnePixelPerPointLookTheSame) {
    testsupport::ensureQtApp();
    const CatBake::Baked baked = softBake();
    CatBake::Baked fitted = baked;
    CatBake::fitToScreen(fitted, 1.0);
    for (const PetView::SpriteSet& set : fitted.sprites)
        for (const SpriteFrame& frame : set.frames)
            EXPECT_EQ(frame.canvas, QSize(240, 170));
    EXPECT_LT(fitted.bytes, baked.bytes / 3);

    const std::vector<QImage> before = shownAtOnePixelPerPoint(baked);
    const std::vector<QImage> after = shownAtOnePixelPerPoint(fitted);
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i], after[i]) << "frame " << i;
        EXPECT_NE(before[i], before[(i + 1) % before.size()]) << "the frames differ";
    }

    // Two pixels per point keeps the frames as baked.
    CatBake::Baked kept = baked;
    CatBake::fitToScreen(kept, 2.0);
    expectSameBake(kept, baked);
}
