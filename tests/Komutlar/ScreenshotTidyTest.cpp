/*
 * Checks the tidying of screenshots from a desktop folder into a dated folder inside a container
 * folder, and its undo. Each test builds a desktop in a temporary directory, with files that count
 * as screenshots by their capture attribute, by a tool's file name or by the PNG's software text.
 * It then calls run with a fixed day and looks at both the returned result and the disk. That
 * result lists the moves and the folders created, and undo needs it to put files back and remove
 * those folders.
 */
#include "Komutlar/ScreenshotTidy.h"

#include "Platform/system/DataFolder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Property lists as the screen-capture attribute holds them.
QByteArray xmlPlist(const char* body) {
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">") + body +
           "</plist>\n";
}

// A one-object binary property list: header, the object, a one-byte offset table, the trailer.
QByteArray binaryPlist(const QByteArray& object) {
    QByteArray b("bplist00");
    b += object;
    // The object comes right after the eight-byte header.
    const char offsetTable = 8;
    const int tableAt = b.size();
    b += offsetTable;
    // The trailer's later fields are eight-byte big-endian numbers, so their small values go in
    // the last byte, at 15 and 31. The index of the top object stays 0, the only object there is.
    QByteArray trailer(32, '\0');
    trailer[6] = 1;  // offset size
    trailer[7] = 1;  // object reference size
    trailer[15] = 1; // one object
    // One byte is enough because the test objects are only a byte or two long: the table then
    // starts at 9 or 10.
    trailer[31] = char(tableAt);
    return b + trailer;
}

class ScreenshotTidyTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString desk;
    // A fixed day makes the folder name predictable, whatever the date of the test run.
    const QDateTime day = QDateTime(QDate(2025, 3, 14), QTime(10, 0));

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        desk = tmp.path() + "/Desktop";
        ASSERT_TRUE(QDir().mkpath(desk));
    }
    QString dayDir() const { return desk + "/" + ScreenshotTidy::containerName() + "/2025-03-14"; }

    // Creates missing parent folders and replaces an existing file of that name. The file is
    // closed on return, so its content is on disk before the tidy reads it.
    QString file(const QString& rel, const QByteArray& content = "img") {
        const QString path = desk + "/" + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // A file whose attribute alone makes it a screenshot, so its name and content can be chosen
    // freely.
    QString shot(const QString& rel, const QByteArray& content = "img") {
        const QString path = file(rel, content);
        mark(path, xmlPlist("<true/>"));
        return path;
    }
    static void mark(const QString& path, const QByteArray& value) {
        const QByteArray p = QFile::encodeName(path);
        // With flags 0 the attribute is created or replaced. The temporary directory must lie on a
        // file system that supports extended attributes.
        ASSERT_EQ(
            ::setxattr(p.constData(), ScreenshotTidy::captureAttribute, value.constData(), value.size(), 0),
            0);
    }
    // Final file names in the order of the moves, so comparisons also check the sorting and any
    // number added.
    static QStringList names(const ScreenshotTidy::Result& r) {
        QStringList out;
        for (const auto& m : r.moved)
            out << QFileInfo(m.to).fileName();
        return out;
    }
};

TEST(ScreenshotTidyPlist, DecodesTruthOfEveryForm) {
    // Byte strings that hold a payload are given an explicit length, because a zero byte inside
    // the literal would otherwise end it early.
    struct Case {
        QByteArray bytes;
        bool truth;
    } cases[] = {
        {xmlPlist("<true/>"), true},
        {xmlPlist("<false/>"), false},
        {xmlPlist("<integer>1</integer>"), true},
        {xmlPlist("<integer>0</integer>"), false},
        {xmlPlist("<real>0.5</real>"), true},
        {xmlPlist("<string>yes</string>"), false},
        {binaryPlist(QByteArray(1, '\x09')), true},
        {binaryPlist(QByteArray(1, '\x08')), false},
        {binaryPlist(QByteArray("\x10\x01", 2)), true},
        {binaryPlist(QByteArray("\x10\x00", 2)), false},
        {binaryPlist(QByteArray("\x51\x41", 2)), false}, // the string "A"
        {QByteArray("bplist00\x09"), false},             // truncated
        {QByteArray("garbage"), false},
        {QByteArray(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenshotTidy::plistIsTrue(c.bytes), c.truth) << c.bytes.toHex().constData();
}

TEST_F(ScreenshotTidyTest, OnlyMarkedImagesAtTheTopCount) {
    shot("a.png");
    shot("Shot.PNG");
    file("Screenshot 2025-03-14 at 10.00.00.png"); // named like one, not marked
    file("plain.png");
    const QString notImage = file("notes.txt");
    mark(notImage, xmlPlist("<true/>"));
    shot("sub/inner.png");
    shot(".hidden.png");
    mark(file("false.png"), xmlPlist("<false/>"));
    mark(file("string.png"), xmlPlist("<string>1</string>"));
    mark(file("one.jpg"), xmlPlist("<integer>1</integer>"));
    // The link points to a file that does get moved, so following it would take the same picture
    // twice.
    ASSERT_EQ(::symlink(QFile::encodeName(desk + "/a.png").constData(),
                        QFile::encodeName(desk + "/link.png").constData()),
              0);

    const auto r = ScreenshotTidy::run(desk, day);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(names(r), (QStringList{"Shot.PNG", "a.png", "one.jpg"}));
    EXPECT_EQ(r.folder, dayDir());
    // The container is listed before the day's folder inside it, in the order they have to be
    // made.
    EXPECT_EQ(r.createdDirs, (QStringList{desk + "/" + ScreenshotTidy::containerName(), dayDir()}));
    // After the tidy link.png points to nothing, and exists() follows links, so isSymLink() is
    // needed to see that the link itself stayed.
    for (const char* left : {"plain.png", "notes.txt", "sub/inner.png", ".hidden.png", "false.png",
                             "string.png", "link.png", "Screenshot 2025-03-14 at 10.00.00.png"})
        EXPECT_TRUE(QFileInfo(desk + "/" + left).exists() || QFileInfo(desk + "/" + left).isSymLink())
            << left;
}

TEST_F(ScreenshotTidyTest, FoldersOnTheDesktopGetTheUsersPermissionsNotTheProgramsPrivateOnes) {
    // The umask belongs to the whole process. The old value is kept and put back before the first
    // ASSERT, which could otherwise leave the other tests with the private one.
    const mode_t before = ::umask(022);
    platform::keepFilesPrivate(); // the program's own files are owner-only from here on
    shot("a.png");
    const auto r = ScreenshotTidy::run(desk, day);
    ::umask(before);
    ASSERT_EQ(r.createdDirs.size(), 2);
    for (const QString& folder : r.createdDirs) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
        // 0777 without the bits of the user's 022 gives 0755.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << folder.toStdString();
    }
}

TEST_F(ScreenshotTidyTest, SortsByCodePointsAndNeverOverwrites) {
    for (const char* n : {"b.png", "a.png", "Shot 2.png", "Shot 10.png", "B.png"})
        shot(n);
    auto r = ScreenshotTidy::run(desk, day);
    // Capitals come before small letters, and "Shot 10" before "Shot 2" because the characters 1
    // and 2 are compared, not the numbers.
    EXPECT_EQ(names(r), (QStringList{"B.png", "Shot 10.png", "Shot 2.png", "a.png", "b.png"}));

    // A second tidy the same day: folders exist, names already taken get " 2", " 3", ...
    shot("Shot.png", "first");
    r = ScreenshotTidy::run(desk, day);
    // Only folders made by this very run are listed, so undoing it cannot remove one that an
    // earlier tidy made.
    EXPECT_TRUE(r.createdDirs.isEmpty());
    EXPECT_EQ(names(r), QStringList{"Shot.png"});
    shot("Shot.png", "second");
    r = ScreenshotTidy::run(desk, day);
    EXPECT_EQ(names(r), QStringList{"Shot 3.png"}); // "Shot 2.png" is taken by the first tidy
    QFile kept(dayDir() + "/Shot.png");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "first");
}

TEST_F(ScreenshotTidyTest, NothingToTidyCreatesNothing) {
    file("plain.png");
    const auto r = ScreenshotTidy::run(desk, day);
    EXPECT_TRUE(r.moved.empty());
    // The folder is reported only when something was moved, and it is not created in advance.
    EXPECT_FALSE(r.folder);
    EXPECT_FALSE(r.error);
    EXPECT_FALSE(QFileInfo::exists(desk + "/" + ScreenshotTidy::containerName()));
}

TEST_F(ScreenshotTidyTest, ListingAndFolderFailuresAreReported) {
    // No desktop folder at all: nothing to tidy, and no failure.
    const auto missing = ScreenshotTidy::run(desk + "/nope", day);
    EXPECT_FALSE(missing.error);
    EXPECT_TRUE(missing.moved.empty());
    EXPECT_FALSE(missing.folder);
    EXPECT_FALSE(QFileInfo::exists(desk + "/nope"));

    const auto notFolder = ScreenshotTidy::run(file("in-place-of-a-folder"), day);
    // Unlike a missing desktop, a path that exists but cannot be listed as a folder is an error.
    EXPECT_TRUE(notFolder.error);
    EXPECT_TRUE(notFolder.moved.empty());

    // Something not a folder where the screenshots folder belongs: nothing moves.
    shot("a.png");
    file(ScreenshotTidy::containerName(), "in the way");
    const auto blocked = ScreenshotTidy::run(desk, day);
    EXPECT_TRUE(blocked.error);
    EXPECT_TRUE(blocked.moved.empty());
    EXPECT_FALSE(blocked.folder);
    // The screenshot keeps its place when its destination cannot be made.
    EXPECT_TRUE(QFileInfo::exists(desk + "/a.png"));
}

TEST_F(ScreenshotTidyTest, UndoPutsBackOnlyWhatItCanAndRemovesEmptyFolders) {
    for (const char* n : {"a.png", "b.png", "c.png"})
        shot(n);
    const auto r = ScreenshotTidy::run(desk, day);
    ASSERT_EQ(r.moved.size(), 3u);
    // The user moved one away and put a new file under another's old name.
    ASSERT_TRUE(QFile::rename(dayDir() + "/a.png", tmp.path() + "/a.png"));
    file("b.png", "new");

    // Only c.png can return: a.png is no longer in the day's folder, and the old place of b.png is
    // taken. Both of these count as left.
    const auto c = ScreenshotTidy::undo(r);
    EXPECT_EQ(c.restored, 1);
    EXPECT_EQ(c.left, 2);
    EXPECT_TRUE(QFileInfo::exists(desk + "/c.png"));
    QFile b(desk + "/b.png");
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(b.readAll(), "new"); // not overwritten
    EXPECT_TRUE(QFileInfo::exists(dayDir() + "/b.png"));
    EXPECT_TRUE(QFileInfo::exists(dayDir())); // still holds b.png
}

TEST_F(ScreenshotTidyTest, UndoRemovesCreatedFoldersOnlyWhenEmpty) {
    shot("a.png");
    auto r = ScreenshotTidy::run(desk, day);
    auto c = ScreenshotTidy::undo(r);
    EXPECT_EQ(c.restored, 1);
    EXPECT_EQ(c.left, 0);
    // Both folders were created by the run and are empty again, so the inner one goes first and
    // then the container.
    EXPECT_FALSE(QFileInfo::exists(desk + "/" + ScreenshotTidy::containerName()));

    // A hidden entry keeps the screenshots folder.
    shot("a.png");
    r = ScreenshotTidy::run(desk, day);
    // The file is put in the container, not in the day's folder, so undo can remove the inner
    // folder but must stop at the outer one.
    file(ScreenshotTidy::containerName() + "/.keep");
    c = ScreenshotTidy::undo(r);
    EXPECT_EQ(c.restored, 1);
    EXPECT_FALSE(QFileInfo::exists(dayDir()));
    EXPECT_TRUE(QFileInfo::exists(desk + "/" + ScreenshotTidy::containerName()));

    // A file replaced at the target by another with the same name is not the one that was moved.
    ASSERT_TRUE(QFile::remove(desk + "/a.png"));
    shot("z.png", "shot");
    r = ScreenshotTidy::run(desk, day);
    ASSERT_EQ(r.moved.size(), 1u);
    const QString other = file("other.png", "other");
    // The system's rename is used because QFile::rename refuses to replace an existing file. The
    // path recorded in the result now leads to a different file.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(r.moved[0].to).constData()),
              0);
    c = ScreenshotTidy::undo(r);
    EXPECT_EQ(c.restored, 0);
    EXPECT_EQ(c.left, 1);
    // A matching path is not enough for undo: putting this file back would give the user a
    // stranger under the screenshot's name.
    EXPECT_FALSE(QFileInfo::exists(desk + "/z.png"));
}

} // namespace

namespace {

// A small PNG with a text chunk "Software" naming `software`, before its image data.
QByteArray pngMadeBy(const QByteArray& software) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Qt's PNG writer stores the image's text entries as text chunks, keyed by the name given
    // here.
    image.setText(QStringLiteral("Software"), QString::fromUtf8(software));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(ScreenshotTidyTest, LinuxToolsNamesAndPngTextAreRecognisedAndLookAlikesStay) {
    // Pairs of a file name and the rule that must claim it. Names of different tools can differ by
    // one word, such as "van" and "op" after "Schermafdruk", or by a dash and a capital, so the
    // rule is checked as well as the move. Repeat counters appear as " - 2", "-1", " (2)" and with
    // a Persian digit.
    const std::vector<std::pair<QString, QString>> shots{
        {"Screenshot from 2025-03-14 10-22-33.png", "GNOME Screenshot adı"},
        {"Screenshot from 2025-03-14 10-22-33 - 2.png", "GNOME Screenshot adı"},
        {"Schermafdruk van 2025-03-14 10-22-34.png", "GNOME Screenshot adı"},
        {"Ekran Görüntüsü - 2025-03-14 10-22-34 - 3.png", "GNOME Screenshot adı"},
        {"2025-03-14 10-22-34屏幕截图.png", "GNOME Screenshot adı"},
        {"نماگرفت از 2025-03-14 10-22-34 - ۲.png", "GNOME Screenshot adı"},
        {"Bildschirmfoto vom 2025-03-14 10-22-35.png", "GNOME Screenshot adı"},
        {"Captura de pantalla de 2025-03-14 10-22-36.png", "GNOME Screenshot adı"},
        {"Capture d’écran du 2025-03-14 10-22-37.png", "GNOME Screenshot adı"},
        {"Снимок экрана от 2025-03-14 10-22-38.png", "GNOME Screenshot adı"},
        {"截图 2025-03-14 10-22-39.png", "GNOME Shell adı"},
        {"Schermafdruk van 2025-03-14 10-22-39-1.png", "GNOME Shell adı"},
        {"Ekran görüntüsü 2025-03-14 10-22-34.png", "MATE adı"},
        {"Screenshot at 2025-03-14 10-22-40.png", "MATE adı"},
        {"Schermafdruk op 2025-03-14 10-22-40 - 2.png", "MATE adı"},
        {"Screenshot_20250314_102241.png", "Spectacle adı"},
        {"Bildschirmfoto_20250314_102242.jpg", "Spectacle adı"},
        {"Screenshot_2025-03-14_10-22-43.png", "Xfce Screenshooter adı"},
        {"Schermafdruk_2025-03-14_10-22-43.png", "Xfce Screenshooter adı"},
        {"2025-03-14_10-22.png", "Flameshot adı"},
        {"2025-03-14-102244_1920x1080_scrot.png", "scrot adı"},
        {"ksnip_20250314-102245.png", "ksnip adı"},
        {"Screenshot from 2025-03-14 10-22-33 (2).png", "GNOME Screenshot adı"},
    };
    // These files hold only "img" and carry no attribute, so the name is all there is to recognise
    // them by.
    for (const auto& [name, rule] : shots)
        file(name);
    // Here the name says nothing and only the software text identifies the picture.
    file("capture.png", pngMadeBy("gnome-screenshot"));
    const std::vector<QString> lookAlikes{
        "Screenshot ideas.png", // the word alone
        "Screenshot plan.png",
        "holiday.png",
        "Schermafdruk van vakantie.png",
        "Screenshot of cat 2025-03-14 10-22-33.png", // words no tool writes
        "Screenshot from 2025-03-14 10-22-33 - final.png",
        "Screenshot from 2025-03-14 10-22-33.txt", // not an image
        "screenshot_plan.jpg",
        "IMG_20250314_102233.jpg",               // a camera photo
        "2025-03-14 10.22.33.jpg",               // a phone upload
        "Screenshot 2025-03-14 at 10.00.00.png", // another system's name, unmarked
        "holiday_scrot.png",
        "drawing.png", // made by a paint program
    };
    for (const QString& name : lookAlikes)
        file(name);
    // Replaces the plain file the loop has just written with a real PNG whose software text names
    // no screenshot tool.
    file("drawing.png", pngMadeBy("GIMP 2.10"));
    // The name fits a rule, but files in subfolders are left alone.
    file("Sub/Screenshot_20250314_102241.png");

    const auto r = ScreenshotTidy::run(desk, day);
    EXPECT_FALSE(r.error) << r.error.value_or(QString()).toStdString();
    // Keyed by the original name, since the name after the move may carry a number.
    std::map<QString, QString> rules;
    for (const auto& m : r.moved)
        rules[QFileInfo(m.from).fileName()] = m.rule;
    // A file that was not moved yields an empty rule here, so the failure names it.
    for (const auto& [name, rule] : shots)
        EXPECT_EQ(rules[name], rule) << name.toStdString();
    EXPECT_EQ(rules["capture.png"], QStringLiteral("PNG yazılımı: gnome-screenshot"));
    // The one more is capture.png; an exact count also catches a look-alike that was moved.
    EXPECT_EQ(r.moved.size(), shots.size() + 1);
    for (const QString& name : lookAlikes)
        EXPECT_TRUE(QFileInfo::exists(desk + "/" + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(desk + "/Sub/Screenshot_20250314_102241.png"));
}
