/*
 * Runs the wallpaper code against desktops held in memory and reads back what each one ended up
 * with. The fixture writes small JPEGs as the scenes and builds a `Wallpapers` over either the
 * plain picture fake or a real backend whose tool calls land in a map. Applying and restoring
 * answer later through `changed`, so the fixture's helpers count those answers and wait for the
 * count to rise before a test looks at anything. The backend tests compare the map before applying
 * with the map after restoring, and messages are checked through the captured output.
 */
#include "Kar/Wallpaper.h"

#include "Platform/desktop/DesktopSession.h"
#include "Platform/system/UserDefaults.h"
#include "support/Bekle.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

using testsupport::CiktiYakala;

namespace {

// Desktop pictures the test owns: a picture per screen, and screens that refuse.
struct FakePictures : platform::DesktopPictures {
    // Screen index to picture path. A screen without an entry reports no picture at all, which
    // differs from one with an empty path.
    std::map<int, QString> shown;
    std::set<int> refusing;
    // Sticky: both methods OR into it, so one call on the main thread is enough to leave it true
    // for the rest of the test.
    bool calledOnMainThread = false;
    std::optional<QString> picture(int index) override {
        calledOnMainThread |= QThread::currentThread() == QCoreApplication::instance()->thread();
        auto it = shown.find(index);
        if (it == shown.end()) return std::nullopt;
        return it->second;
    }
    bool setPicture(int index, const QString& path, bool, QString* error) override {
        calledOnMainThread |= QThread::currentThread() == QCoreApplication::instance()->thread();
        // A refusing screen keeps its entry in `shown`, and its error text is what the refusal
        // test expects to find at the end of the message.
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
        // Static so that the folder outlives this function; a local one would be deleted on return
        // and leave the variable naming a folder that is gone.
        static QTemporaryDir config;
        ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    }
    void SetUp() override {
        testsupport::ensureQtApp();
        // The settings outlast a single test, so the entry is dropped before each one; otherwise a
        // set left by an earlier test could be restored here.
        platform::userDefaults().remove(QStringLiteral("oncekiDuvarKagitlari"));
        for (const auto& s : Wallpapers::scenes()) {
            // Real JPEGs, since thumbnails are decoded from them. The size matters to the
            // thumbnail test: 400 × 266 halves to 200 × 133.
            QImage image(400, 266, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            ASSERT_TRUE(image.save(source.filePath(s.file), "JPG"));
        }
        // Two different pictures, so that a restore which mixes up the screens or gives both the
        // same one shows.
        fake->shown = {{0, QStringLiteral("/old/a.png")}, {1, QStringLiteral("/old/b.png")}};
    }
    // Builds the object under test; without `pictures` it gets the shared fake. The callbacks
    // capture the fixture and read its fields when called, so a test may change `screenCount` or
    // `screenNames` afterwards and the object sees it.
    std::unique_ptr<Wallpapers> make(int screens = 2,
                                     std::shared_ptr<platform::DesktopPictures> pictures = {}) {
        Wallpapers::Deps deps;
        deps.pictures = pictures ? pictures : fake;
        deps.screenCount = [this] { return screenCount; };
        deps.screenNames = [this] { return screenNames; };
        deps.sourceFolder = source.path();
        deps.supportFolder = support.filePath(QStringLiteral("Tamsel/duvar"));
        screenCount = screens;
        auto w = std::make_unique<Wallpapers>(deps);
        // The helpers below wait on this count. A `Wallpapers` built without `make` has to set the
        // same callback, or they would wait in vain.
        w->changed = [this] { ++finished; };
        return w;
    }
    // Applies or restores and waits for the desktop's answer.
    void apply(Wallpapers& w, int index) {
        // Read before the call, so that an answer counts however early it comes. Comparing with
        // the old count, not with a fixed number, lets a test apply and restore many times.
        const int before = finished;
        w.apply(index);
        ASSERT_TRUE(testsupport::bekle([&] { return finished > before; }));
    }
    // Also used when nothing is remembered: `changed` is expected to fire then too, or the wait
    // would fail.
    void restore(Wallpapers& w) {
        const int before = finished;
        w.restore();
        ASSERT_TRUE(testsupport::bekle([&] { return finished > before; }));
    }

    // Scenes are read from `source` and copied below `support`; keeping them apart lets a test
    // alter or delete a scene while its copy stays.
    QTemporaryDir source, support;
    std::shared_ptr<FakePictures> fake = std::make_shared<FakePictures>();
    int screenCount = 2;
    QStringList screenNames; // none: the backends go by position
    int finished = 0;
};

} // namespace

// The second apply is the point: by then the screens show our own copy, and remembering that would
// lose the user's pictures. The set saved by the first apply has to survive it.
TEST_F(Walls, ApplyTwiceThenRestoreGivesBackThePicturesFromBefore) {
    CiktiYakala out;
    auto wp = make();
    Wallpapers& w = *wp;
    EXPECT_TRUE(w.available());
    apply(w, 0);
    const QString copy = support.filePath(QStringLiteral("Tamsel/duvar/gece-ormani.jpg"));
    EXPECT_TRUE(QFile::exists(copy));
    // Masks out everything but the read bits of group and others; both have to be clear.
    EXPECT_EQ(QFile::permissions(copy) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0)
        << "the copy is its user's alone";
    EXPECT_EQ(fake->shown[0], copy);
    EXPECT_EQ(fake->shown[1], copy);
    apply(w, 3);
    EXPECT_EQ(out.say(QStringLiteral("[duvar] uygulandı: ") + Wallpapers::scenes()[3].title), 1);
    // A screen added since gets the first remembered picture.
    screenCount = 3;
    restore(w);
    EXPECT_EQ(fake->shown[0], QStringLiteral("/old/a.png"));
    EXPECT_EQ(fake->shown[1], QStringLiteral("/old/b.png"));
    EXPECT_EQ(fake->shown[2], QStringLiteral("/old/a.png"));
    EXPECT_EQ(out.say(QStringLiteral("[duvar] eski duvar kâğıdına dönüldü")), 1);
    // A restore uses up the remembered set, which is why the next one finds nothing and says so.
    EXPECT_FALSE(platform::userDefaults().contains(w.savedKey));
    restore(w);
    EXPECT_EQ(out.say(QStringLiteral("[duvar] saklanmış eski duvar kâğıdı yok")), 1);
}

TEST_F(Walls, ExistingCopyIsReusedAndMissingFilesAreReported) {
    CiktiYakala out;
    auto wp = make();
    Wallpapers& w = *wp;
    apply(w, 1);
    const QString copy = support.filePath(QStringLiteral("Tamsel/duvar/dag-sabahi.jpg"));
    const auto before = QFile(copy).size();
    // Another size and colour give a JPEG of another length, so an unchanged length below means
    // that the copy was not written again.
    QImage bigger(800, 600, QImage::Format_RGB32);
    bigger.fill(Qt::red);
    bigger.save(source.filePath(QStringLiteral("dag-sabahi.jpg")), "JPG");
    apply(w, 1);
    EXPECT_EQ(QFile(copy).size(), before);
    // There are four scenes, 0 to 3, so 7 names none. It is expected to give the same message as
    // the deleted file of scene 2, hence the count of two.
    w.apply(7);
    QFile::remove(source.filePath(QStringLiteral("kasaba-aksami.jpg")));
    w.apply(2);
    EXPECT_EQ(out.say(QStringLiteral("[duvar] duvar kâğıdı dosyası bulunamadı")), 2);
    // Scene 1 still has its copy in the support folder, yet nothing is available: the answer goes
    // by the source files.
    for (const auto& s : Wallpapers::scenes())
        QFile::remove(source.filePath(s.file));
    EXPECT_FALSE(w.available());
}

// Neither screen reports a picture, so the set remembered is empty but present. That differs from
// no set at all: restoring it succeeds and says so, where a missing set gives the "none saved"
// message.
TEST_F(Walls, NoPicturesReportedStoresAnEmptySetAndRefusalsAreReported) {
    CiktiYakala out;
    fake->shown.clear();
    fake->refusing = {1};
    auto wp = make();
    Wallpapers& w = *wp;
    apply(w, 0);
    EXPECT_EQ(out.say(QStringLiteral("[duvar] uygulanamadı: reddedildi")), 1);
    EXPECT_TRUE(platform::userDefaults().contains(w.savedKey)) << "what was remembered stays";
    // Screen 0 accepts pictures and may show the new one by now; emptied again, the map reveals
    // whether the restore writes anything.
    fake->shown.clear();
    restore(w);
    EXPECT_TRUE(fake->shown.empty()) << "an empty set changes no screen";
    EXPECT_EQ(out.say(QStringLiteral("[duvar] eski duvar kâğıdına dönüldü")), 1);
}

// Two pixels a point make the 200 × 133 image 100 points wide. The indices 4 and -1 lie just
// outside the scenes on either side and give a null image.
TEST_F(Walls, ThumbnailIsAtMost200PixelsAtTwoPixelsAPoint) {
    auto wp = make();
    Wallpapers& w = *wp;
    const QImage t = w.thumbnail(0);
    EXPECT_EQ(t.size(), QSize(200, 133));
    EXPECT_EQ(t.devicePixelRatio(), 2);
    EXPECT_TRUE(w.thumbnail(4).isNull());
    EXPECT_TRUE(w.thumbnail(-1).isNull());
}

// The fake marks reads as well as writes, so this covers remembering the old pictures, setting the
// new one and putting the old ones back.
TEST_F(Walls, TheDesktopIsToldOffTheMainThread) {
    auto w = make();
    apply(*w, 0);
    restore(*w);
    EXPECT_FALSE(fake->calledOnMainThread);
}

// For most desktops two signs have to agree: the name in the session's desktop string, which may
// be a colon-separated list, and that desktop's own service on the bus. Either one alone gives
// `plain`.
TEST(WallpaperBackend, ChosenByTheDesktopThatReallyRuns) {
    using platform::DesktopKind;
    const std::set<QString> gnomeShell{QStringLiteral("org.gnome.Shell")};
    const std::set<QString> plasma{QStringLiteral("org.kde.plasmashell")};
    const std::set<QString> xfdesktop{QStringLiteral("org.xfce.xfdesktop")};
    const std::set<QString> cinnamon{QStringLiteral("org.Cinnamon")};
    const std::set<QString> mate{QStringLiteral("org.mate.SettingsDaemon")};
    const std::set<QString> none;
    struct Case {
        const char* currentDesktop;
        const std::set<QString>* bus;
        DesktopKind expected;
    };
    // LXDE is the exception in this table: it is recognised with an empty bus.
    const Case cases[] = {
        {"GNOME", &gnomeShell, DesktopKind::gnome},
        {"ubuntu:GNOME", &gnomeShell, DesktopKind::gnome},
        // gsettings answers on any machine with the schemas; a session without the shell is no GNOME.
        {"GNOME", &none, DesktopKind::plain},
        {"", &gnomeShell, DesktopKind::plain},
        {"openbox", &gnomeShell, DesktopKind::plain},
        {"KDE", &plasma, DesktopKind::kde},
        {"KDE", &none, DesktopKind::plain},
        {"XFCE", &xfdesktop, DesktopKind::xfce},
        {"X-Cinnamon", &cinnamon, DesktopKind::cinnamon},
        {"MATE", &mate, DesktopKind::mate},
        {"LXDE", &none, DesktopKind::lxde},
    };
    for (const Case& c : cases) {
        const auto onBus = [&](const QString& name) { return c.bus->count(name) > 0; };
        EXPECT_EQ(platform::runningDesktop(QString::fromUtf8(c.currentDesktop), onBus), c.expected)
            << c.currentDesktop;
    }
}

namespace {

// gsettings as a test owns it: values in their printed form, per schema and key; keys in `locked` accept a
// write without changing.
struct FakeGsettings {
    // Keyed by schema and key joined with one space, as in "org.mate.background picture-filename".
    // Values keep their printed quotes.
    std::map<QString, QString> values;
    std::set<QString> locked;
    std::vector<QStringList> calls;
    // The returned function points back at this object, so the fake has to outlive the backend
    // that holds it; the tests declare it first for that reason.
    platform::ToolRunner runner() {
        return [this](const QString& program, const QStringList& args,
                      QString* error) -> std::optional<QString> {
            calls.push_back(QStringList{program} + args);
            if (program != QStringLiteral("gsettings") || args.size() < 3) return std::nullopt;
            const QString key = args[1] + QLatin1Char(' ') + args[2];
            if (args[0] == QStringLiteral("get")) {
                auto it = values.find(key);
                if (it == values.end()) {
                    if (error) *error = QStringLiteral("No such key");
                    return std::nullopt;
                }
                return it->second;
            }
            if (args[0] == QStringLiteral("set") && args.size() == 4) {
                // Writing a key that is not there fails, so a test decides which keys exist by
                // what it puts in `values`.
                if (!values.count(key)) return std::nullopt;
                // A locked key still reports success below, with an empty output. Only reading the
                // value again tells that the write did nothing.
                if (!locked.count(key)) values[key] = args[3];
                return QString();
            }
            return std::nullopt;
        };
    }
};

// The text inside a printed string value.
QString inside(const QString& printed) {
    QString out;
    // Starts after the opening quote and stops before the closing one; a backslash is dropped and
    // the character after it kept as it is. 'it\'s' gives it's, and a text of fewer than two
    // characters gives an empty string.
    for (qsizetype i = 1; i + 1 < printed.size(); ++i) {
        if (printed[i] == QLatin1Char('\\')) ++i;
        out += printed[i];
    }
    return out;
}

} // namespace

TEST_F(Walls, GnomeGetsBackItsDarkPictureAndScalingAsTheyWere) {
    CiktiYakala out;
    FakeGsettings g;
    const QString bg = QStringLiteral("org.gnome.desktop.background ");
    // The light and dark pictures differ and the scaling is not the one that applying sets, so
    // each of the three keys has to be remembered separately to come back right.
    g.values = {{bg + "picture-uri", "'file:///usr/share/backgrounds/light.jpg'"},
                {bg + "picture-uri-dark", "'file:///usr/share/backgrounds/dark.jpg'"},
                {bg + "picture-options", "'centered'"}};
    const auto before = g.values;
    auto w = make(1, platform::gsettingsPictures(platform::DesktopKind::gnome, g.runner()));
    apply(*w, 0);
    const QString copy = support.filePath(QStringLiteral("Tamsel/duvar/gece-ormani.jpg"));
    // The value is a file URL, so it is unquoted and then turned into a path before comparing.
    EXPECT_EQ(QUrl(inside(g.values[bg + "picture-uri"])).toLocalFile(), copy);
    EXPECT_EQ(QUrl(inside(g.values[bg + "picture-uri-dark"])).toLocalFile(), copy);
    EXPECT_EQ(g.values[bg + "picture-options"], QStringLiteral("'zoom'"));
    EXPECT_EQ(out.say(QStringLiteral("[duvar] uygulandı: ") + Wallpapers::scenes()[0].title), 1);
    restore(*w);
    EXPECT_EQ(g.values, before);
    for (const QStringList& call : g.calls)
        EXPECT_EQ(call.first(), QStringLiteral("gsettings")) << "no shell between us and the tool";
}

TEST_F(Walls, APictureTheDesktopDidNotTakeIsNeverReportedApplied) {
    CiktiYakala out;
    FakeGsettings g;
    const QString bg = QStringLiteral("org.gnome.desktop.background ");
    // The scaling already has the wanted value and there is no dark key, which leaves the locked
    // picture as the one that does not change.
    g.values = {{bg + "picture-uri", "'file:///old.jpg'"}, {bg + "picture-options", "'zoom'"}};
    g.locked = {bg + "picture-uri"};
    auto w = make(1, platform::gsettingsPictures(platform::DesktopKind::gnome, g.runner()));
    apply(*w, 0);
    // Zero is conclusive here because `apply` has already waited for the desktop's answer.
    EXPECT_EQ(out.say(QStringLiteral("[duvar] uygulandı: ") + Wallpapers::scenes()[0].title), 0);
    EXPECT_EQ(
        out.say(QStringLiteral("[duvar] uygulanamadı: org.gnome.desktop.background picture-uri değişmedi")),
        1);
}

TEST_F(Walls, MateTakesAPlainPathQuotedSoNoCharacterEndsTheValue) {
    FakeGsettings g;
    g.values = {{"org.mate.background picture-filename", "'/old.jpg'"},
                {"org.mate.background picture-options", "'wallpaper'"}};
    // The folder name holds blanks, single quotes and a backslash, so the path survives the trip
    // through a printed value only if quotes and backslashes are escaped.
    QTemporaryDir odd(QDir::tempPath() + QStringLiteral("/it's a \\ 'folder'-XXXXXX"));
    Wallpapers::Deps deps;
    deps.pictures = platform::gsettingsPictures(platform::DesktopKind::mate, g.runner());
    deps.screenCount = [] { return 1; };
    deps.sourceFolder = source.path();
    deps.supportFolder = odd.path();
    // Built by hand because `make` fixes the support folder; the callback on the next line is what
    // lets `apply` and `restore` wait for it.
    Wallpapers quoted(deps);
    quoted.changed = [this] { ++finished; };
    apply(quoted, 1);
    // Compared without going through a URL: this desktop is given the bare path.
    EXPECT_EQ(inside(g.values["org.mate.background picture-filename"]),
              odd.filePath(QStringLiteral("dag-sabahi.jpg")));
    restore(quoted);
    EXPECT_EQ(g.values["org.mate.background picture-filename"], QStringLiteral("'/old.jpg'"));
    EXPECT_EQ(g.values["org.mate.background picture-options"], QStringLiteral("'wallpaper'"));
}

// Each screen's backdrop is found by its output name; Xfce also keeps those of monitors unplugged long ago,
// and lists them first here.
TEST_F(Walls, XfceBackdropsPerMonitorAndTheirStyleComeBack) {
    // The map lists its keys sorted: monitor0, DP-2, DVI-0, HDMI-1. Going by position would give
    // the two screens monitor0 and DP-2, so only matching by output name passes.
    std::map<QString, QString> props = {
        {"/backdrop/screen0/monitor0/workspace0/last-image", "/usr/share/unplugged.png"},
        {"/backdrop/screen0/monitorDVI-0/workspace0/last-image", "/usr/share/projector.png"},
        {"/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "/usr/share/a.png"},
        {"/backdrop/screen0/monitorHDMI-1/workspace0/image-style", "1"},
        {"/backdrop/screen0/monitorDP-2/workspace0/last-image", "/usr/share/b.png"},
        {"/backdrop/screen0/monitorDP-2/workspace0/image-style", "3"}};
    const auto before = props;
    // Answers the three forms used here: `-l` lists the property names one a line, four arguments
    // read the property in the fourth, and six also store the last one. `value()` yields an empty
    // string past the end, so a shorter call finds no property and fails.
    platform::ToolRunner xfconf = [&](const QString& program, const QStringList& args,
                                      QString*) -> std::optional<QString> {
        if (program != QStringLiteral("xfconf-query") || args.value(1) != QStringLiteral("xfce4-desktop"))
            return std::nullopt;
        if (args.value(2) == QStringLiteral("-l")) {
            QStringList keys;
            for (const auto& [k, v] : props)
                keys << k;
            return keys.join(QLatin1Char('\n'));
        }
        if (!props.count(args.value(3))) return std::nullopt;
        if (args.size() == 6) props[args[3]] = args[5];
        return props[args[3]];
    };
    auto w = make(2, platform::xfcePictures(xfconf));
    // Set after `make`, which works because the names are fetched when needed. Screen 0 is HDMI-1
    // and screen 1 is DP-2, the reverse of their order in the list.
    screenNames = {QStringLiteral("HDMI-1"), QStringLiteral("DP-2")};
    apply(*w, 2);
    const QString copy = support.filePath(QStringLiteral("Tamsel/duvar/kasaba-aksami.jpg"));
    EXPECT_EQ(props["/backdrop/screen0/monitorDP-2/workspace0/last-image"], copy);
    EXPECT_EQ(props["/backdrop/screen0/monitorHDMI-1/workspace0/last-image"], copy);
    // Neither monitor starts with style 5, so it can only come from applying.
    EXPECT_EQ(props["/backdrop/screen0/monitorDP-2/workspace0/image-style"], QStringLiteral("5"));
    EXPECT_EQ(props["/backdrop/screen0/monitor0/workspace0/last-image"],
              QStringLiteral("/usr/share/unplugged.png"));
    EXPECT_EQ(props["/backdrop/screen0/monitorDVI-0/workspace0/last-image"],
              QStringLiteral("/usr/share/projector.png"));
    restore(*w);
    // The whole map is compared, so the backdrops of unplugged monitors and both styles are
    // covered too.
    EXPECT_EQ(props, before);
}

// The fake runs no script: it picks the screen number and the written literal out of the text with
// two patterns. A script without a write counts as a read.
TEST_F(Walls, PlasmaGetsThePathAsAStringLiteralOfItsScript) {
    std::map<int, QString> images = {{0, "file:///home/u/old.png"}};
    std::vector<QString> scripts;
    platform::PlasmaScript plasma = [&](const QString& script, QString* error) -> std::optional<QString> {
        scripts.push_back(script);
        static const QRegularExpression screen(QStringLiteral("desktopForScreen\\((\\d+)\\)"));
        // Captures the literal with its quotes. A backslash and the character after it are taken
        // as a pair, so an escaped quote does not end the match.
        static const QRegularExpression write(
            QStringLiteral("writeConfig\\('Image', (\"(?:[^\"\\\\]|\\\\.)*\")\\);"));
        // A script that names no screen gives an empty capture, which converts to 0, the first
        // screen.
        const int index = screen.match(script).captured(1).toInt();
        if (!images.count(index)) {
            if (error) *error = QStringLiteral("ekran yok");
            return std::nullopt;
        }
        const auto m = write.match(script);
        if (m.hasMatch()) {
            // JSON undoes the escapes; the brackets make the lone string an array, a form the
            // parser takes as a document.
            const auto doc = QJsonDocument::fromJson(("[" + m.captured(1) + "]").toUtf8());
            images[index] = doc.array().at(0).toString();
            return QString();
        }
        // The line break comes with the answer, as from a script that prints a line. It has to be
        // stripped before the value is remembered, or the restored address would not equal the old
        // one.
        return images[index] + QLatin1Char('\n');
    };
    // The name holds a double quote followed by a parenthesis and a semicolon. Unescaped, these
    // would end the literal early, and the path read back below would be cut short at "x".
    QTemporaryDir odd(QDir::tempPath() + QStringLiteral("/x\"); d.writeConfig('Image', 'evil'); (\"-XXXXXX"));
    Wallpapers::Deps deps;
    deps.pictures = platform::plasmaPictures(plasma);
    deps.screenCount = [] { return 1; };
    deps.sourceFolder = source.path();
    deps.supportFolder = odd.path();
    Wallpapers w(deps);
    w.changed = [this] { ++finished; };
    CiktiYakala out;
    apply(w, 3);
    EXPECT_EQ(QUrl(images[0]).toLocalFile(), odd.filePath(QStringLiteral("kuzey-isiklari.jpg")));
    EXPECT_EQ(out.say(QStringLiteral("[duvar] uygulandı: ") + Wallpapers::scenes()[3].title), 1);
    restore(w);
    EXPECT_EQ(images[0], QStringLiteral("file:///home/u/old.png"));
}
