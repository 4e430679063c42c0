#include "Temel/Depo.h"

#include "Platform/system/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Depo::kok is fixed for the process: every test in this file uses the one folder below.
QString dataFolder() {
    static QTemporaryDir dir;
    static const bool set = [] {
        qputenv("TAMSEL_HOME", (dir.path() + QStringLiteral("/veri")).toUtf8());
        return true;
    }();
    (void)set;
    return dir.path() + QStringLiteral("/veri");
}

} // namespace

TEST(Depo, KeysAreSortedAndAbsentOptionalsLeftOut) {
    KayitliDurum bos;
    const QByteArray minimal = Depo::kodla(bos);
    EXPECT_LT(minimal.indexOf("\"fotograflar\""), minimal.indexOf("\"girisBitti\""));
    EXPECT_LT(minimal.indexOf("\"girisBitti\""), minimal.indexOf("\"tur\""));
    for (const char* absent : {"\"ad\"", "\"hayvan\"", "\"uretilen\"", "null"})
        EXPECT_EQ(minimal.indexOf(absent), -1) << absent;

    KayitliDurum dolu;
    dolu.ad = QStringLiteral("Pamuk");
    dolu.hayvan = QStringLiteral("p1");
    dolu.uretilen = QStringLiteral("p2");
    dolu.tur = QStringLiteral("dog");
    dolu.fotograflar = {QStringLiteral("foto-abcdefgh.jpg")};
    dolu.girisBitti = true;
    const QByteArray full = Depo::kodla(dolu);
    QList<qsizetype> positions;
    for (const char* key :
         {"\"ad\"", "\"fotograflar\"", "\"girisBitti\"", "\"hayvan\"", "\"tur\"", "\"uretilen\""})
        positions.append(full.indexOf(key));
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_NE(positions.front(), -1);
    EXPECT_EQ(Depo::coz(full), dolu);
}

TEST(Depo, DecodingTable) {
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"tur":"cat","fotograflar":[],"girisBitti":false})", true},
        {R"({"tur":"cat","fotograflar":[],"girisBitti":false,"ad":null,"fazla":1})", true},
        {R"({"tur":"cat","fotograflar":[]})", false},                     // girisBitti missing
        {R"({"tur":"cat","fotograflar":[],"girisBitti":"evet"})", false}, // wrong type
        {R"({"tur":"cat","fotograflar":[3],"girisBitti":false})", false}, // photo not a text
        {R"({"tur":"cat","fotograflar":[],"girisBitti":false,"ad":7})", false},
        {R"([1,2])", false},
        {R"({"tur":"cat","fotograflar":[],"giris)", false}, // truncated
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Depo::coz(c.json).has_value(), c.decodes) << c.json;

    auto withNullName = Depo::coz(R"({"tur":"dog","fotograflar":["a.jpg"],"girisBitti":true,"ad":null})");
    ASSERT_TRUE(withNullName);
    EXPECT_FALSE(withNullName->ad);
    EXPECT_EQ(withNullName->tur, QStringLiteral("dog"));
}

TEST(Depo, WritesPrivatelyAndAtomically) {
    const QString folder = dataFolder();
    EXPECT_EQ(Depo::kok(), folder);
    QDir(folder).removeRecursively();

    // An older file with wider permissions is replaced by a private one.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/durum.json");
    touch(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    KayitliDurum d;
    d.ad = QStringLiteral("Tarçın");
    Depo::yaz(d);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Depo::oku(), d);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

// A state file that cannot be used is never lost to the next write: it is kept aside, whole. Without a
// finished pet on disk the defaults follow; with one, its frame set goes on being the pet.
TEST(Depo, UnreadableStateKeptAsideAndFinishedPetKept) {
    const QString folder = dataFolder();
    const QString path = folder + QStringLiteral("/durum.json");
    QByteArray buyuk = Depo::kodla(KayitliDurum());
    buyuk.append(QByteArray(Depo::enBuyukDurum, ' ')); // valid JSON, but no state file is that long
    struct Case {
        const char* ad;
        QByteArray icerik;
        const char* kareSeti; // a pet folder with a whole frame set, or nullptr
        std::optional<QString> hayvan;
    };
    const Case cases[] = {
        {"truncated", R"({"ad": "Pamuk", "fotog)", nullptr, std::nullopt},
        {"truncated, pet on disk", R"({"ad": "Pamuk", "hayvan": "p2", "fotog)", "p2", QStringLiteral("p2")},
        {"too long", buyuk, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.icerik);
        f.close();
        // An unfinished set beside it never counts.
        touch(folder + QStringLiteral("/hayvanlar/yarim/kareler/velu.json"));
        if (c.kareSeti) {
            touch(folder + "/hayvanlar/" + c.kareSeti + "/kareler/velu.json");
            touch(folder + "/hayvanlar/" + c.kareSeti + "/kareler/idle/000.png");
        }

        const std::optional<KayitliDurum> okunan = Depo::oku();
        EXPECT_EQ(okunan.has_value(), c.hayvan.has_value()) << c.ad;
        if (okunan) {
            EXPECT_EQ(okunan->hayvan, c.hayvan) << c.ad;
            EXPECT_FALSE(okunan->girisBitti) << c.ad << ": the lost name is asked for again";
            EXPECT_EQ(Depo::coz(read(path)), okunan) << c.ad << ": the mended state is on disk";
        }
        const QStringList kopyalar =
            QDir(folder).entryList({QStringLiteral("durum.json.bozuk-*")}, QDir::Files);
        ASSERT_EQ(kopyalar.size(), 1) << c.ad;
        EXPECT_EQ(read(folder + "/" + kopyalar.first()), c.icerik) << c.ad;
        // The next write leaves the kept copy as it is.
        Depo::yaz(KayitliDurum());
        EXPECT_EQ(read(folder + "/" + kopyalar.first()), c.icerik) << c.ad;
    }
}

// The data folder and what the application keeps in it become owner-only as they stand; what else the
// folder holds (TAMSEL_HOME may name a folder shared with other things) is not the application's.
TEST(Depo, KeptPrivate) {
    const QString folder = dataFolder();
    QDir(folder).removeRecursively();
    for (const char* f : {"durum.json", "durum.json.bozuk-20260101-000000", "fotograflar/foto-a.jpg",
                          "hayvanlar/p/kareler/idle/000.png", "baska/dosya.txt"})
        touch(folder + "/" + f);
    for (const char* d : {"", "/fotograflar", "/hayvanlar/p/kareler", "/baska"})
        ::chmod(QFile::encodeName(folder + d).constData(), 0755);
    for (const char* f : {"/durum.json", "/durum.json.bozuk-20260101-000000", "/fotograflar/foto-a.jpg",
                          "/hayvanlar/p/kareler/idle/000.png", "/baska/dosya.txt"})
        ::chmod(QFile::encodeName(folder + f).constData(), 0644);

    Depo::gizliTut();
    auto mode = [&](const char* yol) {
        struct stat st {};
        return ::stat(QFile::encodeName(folder + yol).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    EXPECT_EQ(mode(""), 0700u);
    for (const char* d : {"/fotograflar", "/hayvanlar/p/kareler"})
        EXPECT_EQ(mode(d), 0700u) << d;
    for (const char* f : {"/durum.json", "/durum.json.bozuk-20260101-000000", "/fotograflar/foto-a.jpg",
                          "/hayvanlar/p/kareler/idle/000.png"})
        EXPECT_EQ(mode(f), 0600u) << f;
    EXPECT_EQ(mode("/baska"), 0755u);
    EXPECT_EQ(mode("/baska/dosya.txt"), 0644u);
}

TEST(Depo, WriteFailureLeavesWhatIsThere) {
    // The data folder's place is taken by a plain file: the write fails, is logged, and changes nothing.
    const QString folder = dataFolder();
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    touch(folder);
    Depo::yaz(KayitliDurum());
    EXPECT_TRUE(QFileInfo(folder).isFile());
    EXPECT_EQ(read(folder), QByteArray());
    QFile::remove(folder);
}

TEST(Depo, RecognisesFrameSets) {
    QTemporaryDir dir;
    const QString root = dir.path();
    auto set = [&](const QString& name, std::initializer_list<const char*> files) {
        const QString folder = root + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        for (const char* f : files)
            touch(folder + QLatin1Char('/') + QLatin1String(f));
        return folder;
    };
    EXPECT_TRUE(Depo::kareSetiVar(set("a", {"velu.json", "sit/000.png"})));
    EXPECT_FALSE(Depo::kareSetiVar(set("b", {"velu.json", "idle/000.PNG"})));
    EXPECT_FALSE(Depo::kareSetiVar(set("c", {"idle/000.png", "walk/000.png"})));
    EXPECT_FALSE(Depo::kareSetiVar(set("d", {"velu.json", "run/000.png"})));
    EXPECT_TRUE(Depo::kareSetiVar(set("e", {"velu.json", "walk/x.png", "idle/notes.txt"})));
    EXPECT_FALSE(Depo::kareSetiVar(root + QStringLiteral("/missing")));
}

// Where the data folder lies: TAMSEL_HOME as given (a leading tilde expanded, nothing appended) when
// non-empty, else "Tamsel" in the user's data folder.
TEST(Depo, DataFolderPlace) {
    const QByteArray oldHome = qgetenv("TAMSEL_HOME");
    const bool hadHome = qEnvironmentVariableIsSet("TAMSEL_HOME");
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const bool hadData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    const QString home = QDir::homePath();
    const struct {
        const char* value; // nullptr: unset
        QString expected;
    } cases[] = {
        {"~/veri/evcil", home + QStringLiteral("/veri/evcil")},
        {"~", home},
        {"/tmp/baska/", QStringLiteral("/tmp/baska")},
        {"a~/b", QStringLiteral("a~/b")},
        {"", data.path() + QStringLiteral("/Tamsel")},
        {nullptr, data.path() + QStringLiteral("/Tamsel")},
    };
    for (const auto& c : cases) {
        if (c.value)
            qputenv("TAMSEL_HOME", c.value);
        else
            qunsetenv("TAMSEL_HOME");
        EXPECT_EQ(platform::dataFolder(), c.expected) << (c.value ? c.value : "unset");
    }
    if (hadHome)
        qputenv("TAMSEL_HOME", oldHome);
    else
        qunsetenv("TAMSEL_HOME");
    if (hadData)
        qputenv("XDG_DATA_HOME", oldData);
    else
        qunsetenv("XDG_DATA_HOME");
}
