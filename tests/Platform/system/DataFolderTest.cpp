/*
 * Builds small folder trees under a temporary directory, loosens their permissions and checks that
 * the calls close them to everyone but the owner. One helper writes files, one reads a path's
 * mode, and one walks a tree and lists what is still open, so an empty list means success. The
 * second test also changes the umask and environment of the whole process, and puts the umask back
 * before its final checks.
 */
#include "Platform/system/DataFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Missing parent folders are made first, since opening a QFile does not create them.
void yaz(const QString& yol) {
    QDir().mkpath(QFileInfo(yol).path());
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Reads the mode of a link itself, not of its target. The mask drops the file type and keeps the
// permission bits. On failure 0xFFFF equals no real mode, and its low bits make a missing path
// count as open in the walk below.
unsigned kip(const QString& yol) {
    struct stat st {};
    return ::lstat(QFile::encodeName(yol).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

// The entries under `kok` (itself included) that a group or other users may use at all.
QStringList acikOlanlar(const QString& kok) {
    QStringList acik;
    // The iterator yields only what lies beneath the root, so the root is tested here. A mode of
    // 0755 leaves 055 and is listed; 0700 leaves 0 and is not.
    if (kip(kok) & 077) acik << kok;
    QDirIterator it(kok, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString yol = it.next();
        // On Linux a link's own mode reads 0777 whatever its target allows, so links would always
        // be listed.
        if (!QFileInfo(yol).isSymLink() && (kip(yol) & 077)) acik << yol;
    }
    return acik;
}

} // namespace

TEST(DataFolder, TreeMadeOwnerOnlyLinksLeftAlone) {
    QTemporaryDir tmp;
    const QString kok = tmp.path() + "/veri";
    yaz(kok + "/durum.json");
    yaz(kok + "/hayvanlar/p/kareler/idle/000.png");
    yaz(tmp.path() + "/disarida.txt");
    ASSERT_TRUE(QFile::link(tmp.path() + "/disarida.txt", kok + "/bag"));
    // Set explicitly, so that the starting modes are loose even if the test runs under a strict
    // umask.
    for (const QString& d : {kok, kok + "/hayvanlar", kok + "/hayvanlar/p/kareler/idle"})
        ::chmod(QFile::encodeName(d).constData(), 0755);
    ::chmod(QFile::encodeName(kok + "/durum.json").constData(), 0644);
    ::chmod(QFile::encodeName(tmp.path() + "/disarida.txt").constData(), 0644);

    platform::makeTreePrivate(kok);
    EXPECT_EQ(acikOlanlar(kok).join(", ").toStdString(), "");
    EXPECT_EQ(kip(kok), 0700u);
    // Files lose the execute bit that folders need to be entered, hence 0600 here against 0700
    // above.
    EXPECT_EQ(kip(kok + "/hayvanlar/p/kareler/idle/000.png"), 0600u);
    EXPECT_EQ(kip(tmp.path() + "/disarida.txt"), 0644u) << "a link is not followed";
    platform::makeTreePrivate(tmp.path() + "/yok"); // nothing to do, nothing made
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/yok"));
}

// Started under a loose umask, the application still keeps the folders named after it, and every file and
// folder it makes from then on, to its user.
TEST(DataFolder, KeepFilesPrivateWhateverTheUmask) {
    QTemporaryDir tmp;
    const QString ayar = tmp.path() + "/ayar", onbellek = tmp.path() + "/onbellek",
                  paylasim = tmp.path() + "/paylasim";
    qputenv("XDG_CONFIG_HOME", ayar.toUtf8());
    qputenv("XDG_CACHE_HOME", onbellek.toUtf8());
    qputenv("XDG_DATA_HOME", paylasim.toUtf8());
    // Under 022 new folders get 0755 and new files 0644, so what is made before the call starts
    // out readable by others.
    const mode_t eski = ::umask(022);
    for (const QString& d : {ayar + "/Tamsel", onbellek + "/Tamsel", paylasim + "/Tamsel/duvar"})
        QDir().mkpath(d);
    yaz(ayar + "/Tamsel/Tamsel.conf");
    yaz(paylasim + "/Tamsel/duvar/kar.png");

    // What exists by now must be tightened by the call itself; what follows depends on the umask
    // it leaves behind.
    platform::keepFilesPrivate();
    QDir().mkpath(paylasim + "/Tamsel/hayvanlar/p/klipler");
    QSaveFile yeni(paylasim + "/Tamsel/hayvanlar/p/klipler/walk.mp4");
    ASSERT_TRUE(yeni.open(QIODevice::WriteOnly));
    yeni.write("klip");
    ASSERT_TRUE(yeni.commit());
    // The umask can only be read by setting another, so one call both fetches the value left
    // behind and restores the old one.
    const mode_t sonraki = ::umask(eski);

    EXPECT_EQ(sonraki, mode_t(077));
    for (const QString& kok : {ayar + "/Tamsel", onbellek + "/Tamsel", paylasim + "/Tamsel"})
        EXPECT_EQ(acikOlanlar(kok).join(", ").toStdString(), "") << kok.toStdString();
    EXPECT_EQ(kip(paylasim + "/Tamsel/hayvanlar/p/klipler/walk.mp4"), 0600u);
    // The folders these name go away with the temporary directory, so later tests in this process
    // must not inherit them.
    for (const char* ad : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        qunsetenv(ad);
}
