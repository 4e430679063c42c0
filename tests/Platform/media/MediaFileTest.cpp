// The FFmpeg opening and decoding shared by the audio player and the sprite-clip reader.
#include "Platform/media/MediaFile.h"

#include "support/CiktiYakala.h"
#include "support/GirisVarlikFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

using platform::MediaKind;

namespace {

// The sample media are written once for the whole suite into one temporary folder, and the static
// members hand their paths to the tests. Deleting the QTemporaryDir at the end also removes the
// files, so the paths are good only between set-up and tear-down.
struct MediaFileTest : ::testing::Test {
    static void SetUpTestSuite() {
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

// Each sample is asked for under both kinds. Since it opens under its own, the refusal under the
// other comes from the kind and not from an unreadable file.
TEST_F(MediaFileTest, OpensOnlyTheAskedKindFromAPlainLocalFile) {
    EXPECT_TRUE(platform::openMediaStream(klip, MediaKind::video));
    EXPECT_TRUE(platform::openMediaStream(ses, MediaKind::audio));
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
    platform::decodeMediaStream(*stream, [&](AVFrame*) {
        ++hepsi;
        return true;
    });
    EXPECT_EQ(hepsi, 8);

    // The first pass went through the whole stream, so the early stop is tried on a newly opened
    // one.
    stream = platform::openMediaStream(klip, MediaKind::video, 1);
    ASSERT_TRUE(stream);
    int alinan = 0;
    // The callback's result decides whether decoding goes on: frames 1 and 2 give true, frame 3
    // gives false. A count of 3 out of 8 shows that nothing is delivered after the refusal.
    platform::decodeMediaStream(*stream, [&](AVFrame*) { return ++alinan < 3; });
    EXPECT_EQ(alinan, 3);
}

TEST_F(MediaFileTest, FfmpegsOwnComplaintsGoToTheLogAsDebugLinesNeverToStandardError) {
    // A movie header with nothing after it: the demuxer complains that the clip has no index.
    const QString bozuk = dir->filePath(QStringLiteral("bozuk.mp4"));
    {
        // The inner scope closes the file, so its bytes are on disk before it is opened again by
        // path.
        QFile f(bozuk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("0000001866747970697336d000000200697336d06d703431"));
    }
    // Tries the broken file with both outputs captured. Standard error must stay empty on each
    // run, while the lines of the other capture go back to the caller to be compared.
    const auto ac = [&] {
        testsupport::CiktiYakala hata(STDERR_FILENO);
        testsupport::CiktiYakala cikti;
        EXPECT_FALSE(platform::openMediaStream(bozuk, MediaKind::video));
        EXPECT_EQ(hata.satirlar(), QStringList());
        return cikti.satirlar();
    };
    // Cleared first, because a value inherited from the shell would make the quiet run print.
    unsetenv("TAMSEL_DEBUG");
    EXPECT_EQ(ac(), QStringList());
    setenv("TAMSEL_DEBUG", "1", 1);
    const QStringList satirlar = ac();
    unsetenv("TAMSEL_DEBUG");
    // The loop below would pass on an empty list without checking a thing.
    ASSERT_FALSE(satirlar.isEmpty());
    for (const QString& s : satirlar)
        EXPECT_TRUE(s.startsWith(QStringLiteral("[ffmpeg] "))) << s.toStdString();
}

} // namespace
