// The FFmpeg opening and decoding shared by the audio player and the sprite-clip reader.
#include "Platform/MediaFile.h"

#include "support/GirisVarlikFixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::MediaKind;

namespace {

// The media files are written once for the whole suite, and the tests only read them.
struct MediaFileTest : ::testing::Test {
    static void SetUpTestSuite() {
        // A pointer, so that TearDownTestSuite decides when the folder is removed instead of
        // leaving it to static destruction at exit.
        dir = new QTemporaryDir;
        const QString giris = dir->filePath(QStringLiteral("giris"));
        testsupport::girisVarlikKlasoruYaz(giris);
        testsupport::girisSesleriYaz(giris);
        klip = QDir(giris).filePath(QStringLiteral("sapkali-yuru.mov")); // 8 frames
        ses = QDir(giris).filePath(QStringLiteral("muzik.m4a"));
    }
    static void TearDownTestSuite() { delete dir; }
    static inline QTemporaryDir* dir = nullptr;
    static inline QString klip, ses;
};

TEST_F(MediaFileTest, OpensOnlyTheAskedKindFromAPlainLocalFile) {
    EXPECT_TRUE(platform::openMediaStream(klip, MediaKind::video));
    EXPECT_TRUE(platform::openMediaStream(ses, MediaKind::audio));
    // Both files open above, so a failure here comes from the kind alone: a stream that opens is
    // of the kind asked for.
    EXPECT_FALSE(platform::openMediaStream(klip, MediaKind::audio));
    EXPECT_FALSE(platform::openMediaStream(ses, MediaKind::video));
    EXPECT_FALSE(platform::openMediaStream(QString(), MediaKind::video));
    EXPECT_FALSE(platform::openMediaStream(dir->filePath(QStringLiteral("yok.mov")), MediaKind::video));
    // A path is a file name, never a protocol: these name files that do not exist.
    for (const QString& yol : {QStringLiteral("concat:") + klip + QStringLiteral("|") + klip,
                               QStringLiteral("file:") + klip, QStringLiteral("pipe:0")})
        EXPECT_FALSE(platform::openMediaStream(yol, MediaKind::video)) << yol.toStdString();
}

TEST_F(MediaFileTest, DecodingHandsOverEveryFrameAndStopsWhenAsked) {
    auto stream = platform::openMediaStream(klip, MediaKind::video, 1);
    ASSERT_TRUE(stream);
    int hepsi = 0;
    // The callback's result says whether to go on; a steady true lets all 8 frames of the clip
    // through.
    platform::decodeMediaStream(*stream, [&](AVFrame*) {
        ++hepsi;
        return true;
    });
    EXPECT_EQ(hepsi, 8);

    // Opened again, because the first stream has been read to its end.
    stream = platform::openMediaStream(klip, MediaKind::video, 1);
    ASSERT_TRUE(stream);
    int alinan = 0;
    // Gives true for frames 1 and 2 and false for the third, which is still counted; a fourth call
    // would make it 4.
    platform::decodeMediaStream(*stream, [&](AVFrame*) { return ++alinan < 3; });
    EXPECT_EQ(alinan, 3);
}

} // namespace
