#include "Sahne/BirakmaKlasoru.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

void geriAl(const QString& yol, int saniye) {
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(yol).constData(), &st), 0);
    const utimbuf zaman{st.st_atime - saniye, st.st_mtime - saniye};
    ASSERT_EQ(::utime(QFile::encodeName(yol).constData(), &zaman), 0);
}

} // namespace

// A drop's files do not outlive the application: quitting removes every drop folder still there.
TEST(BirakmaKlasoru, PrivateAndGoneAtQuit) {
    testsupport::ensureQtApp();
    QTemporaryDir gecici;
    const QString a = BirakmaKlasoru::yap(gecici.path()), b = BirakmaKlasoru::yap(gecici.path());
    ASSERT_FALSE(a.isEmpty());
    ASSERT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith("tamsel-birakilan-"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QFile dosya(a + "/resim.tiff");
    ASSERT_TRUE(dosya.open(QIODevice::WriteOnly));
    dosya.write("resim");
    dosya.close();

    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    qApp->exec();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
}

// What a run that never quit left behind goes at the next start; a folder still young may be another
// run's, and a link of that name leads nowhere of ours.
TEST(BirakmaKlasoru, StaleOnesClearedAtStart) {
    QTemporaryDir gecici, disarida;
    const QString g = gecici.path();
    QDir(g).mkpath("tamsel-birakilan-eski/ic");
    QFile(g + "/tamsel-birakilan-eski/ic/resim.tiff").open(QIODevice::WriteOnly);
    QDir(g).mkpath("tamsel-birakilan-taze");
    QDir(g).mkpath("baska-eski");
    QDir(disarida.path()).mkpath("hedef");
    ASSERT_TRUE(QFile::link(disarida.path() + "/hedef", g + "/tamsel-birakilan-bag"));
    for (const char* ad : {"tamsel-birakilan-eski", "baska-eski"})
        geriAl(g + "/" + ad, 120);
    geriAl(disarida.path() + "/hedef", 120);

    BirakmaKlasoru::eskileriTemizle(g);
    EXPECT_EQ(QDir(g).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              (QStringList{"baska-eski", "tamsel-birakilan-bag", "tamsel-birakilan-taze"}));
    EXPECT_TRUE(QFileInfo::exists(disarida.path() + "/hedef"));
}
