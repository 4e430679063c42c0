/*
 * Checks the onboarding window's state object by itself: how it picks up the stored music switch,
 * and how a change of music or language reaches the settings, the callback, the signals and the
 * log. Each test begins with its own settings file and with English set through TAMSEL_LANG.
 * Stored values and environment must be in place before a GirisPencereDurumu is built; the test
 * then changes it and reads the result back with diskteAyar.
 */
#include "Pencere/GirisPencereDurumu.h"

#include "Platform/system/UserDefaults.h"
#include "Temel/Dil.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"
#include "support/VeriKlasoru.h"

#include <QSettings>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

using testsupport::ayarDosyasiHazirla;
using testsupport::diskteAyar;

class GirisPencereDurumuTest : public ::testing::Test {
protected:
    // LanguageChoice also calls this for each of its rows, so it has to undo whatever a previous
    // run left behind.
    void SetUp() override {
        testsupport::ensureQtApp();
        ayarDosyasiHazirla(); // every test against its own defaults file
        ::unsetenv("VELU_GIRIS_TEST");
        ::setenv("TAMSEL_LANG", "en", 1);
        platform::userDefaults().remove(QStringLiteral("dil"));
        platform::userDefaults().remove(QStringLiteral("girisMuzigi"));
        platform::userDefaults().sync();
        // Comes after the environment and the settings are in place, so that a language worked out
        // afresh sees these and not the values of an earlier test.
        Dil::sifirla();
    }
    void TearDown() override {
        ::unsetenv("VELU_GIRIS_TEST");
        ::unsetenv("TAMSEL_LANG");
        Dil::sifirla();
    }
};

// A boolean or the texts "true" and "false" count. Anything else, such as 0, "0" or "kapalı", is
// treated like an absent value and leaves the music on.
TEST_F(GirisPencereDurumuTest, StoredMusicSwitchCountsOnlyWhenItIsABoolean) {
    struct Durum {
        QVariant kayitli; // invalid: absent
        bool acik;
    };
    const std::vector<Durum> durumlar = {
        {QVariant(), true},
        {QVariant(false), false},
        {QVariant(true), true},
        {QVariant(QStringLiteral("false")), false}, // how the settings file gives a stored false back
        {QVariant(QStringLiteral("true")), true},
        {QVariant(QStringLiteral("kapalı")), true},
        {QVariant(QStringLiteral("0")), true},
        {QVariant(0), true},
    };
    for (const Durum& d : durumlar) {
        if (d.kayitli.isValid())
            platform::userDefaults().setValue(QStringLiteral("girisMuzigi"), d.kayitli);
        else
            platform::userDefaults().remove(QStringLiteral("girisMuzigi"));
        GirisPencereDurumu durum;
        EXPECT_EQ(durum.muzikAcik(), d.acik) << d.kayitli.toString().toStdString();
    }

    // A false written by an earlier run and read back from the file.
    {
        // A separate QSettings stands for the earlier run. It writes its value out when destroyed
        // at the end of the block, and the sync below then reads it in.
        QSettings yazici(ayarDosyasiHazirla(), QSettings::IniFormat);
        yazici.setValue(QStringLiteral("girisMuzigi"), false);
    }
    platform::userDefaults().sync();
    EXPECT_FALSE(GirisPencereDurumu().muzikAcik());
}

TEST_F(GirisPencereDurumuTest, MusicToggleStoresEachNewValueAndTellsTheController) {
    GirisPencereDurumu durum;
    ASSERT_TRUE(durum.muzikAcik());
    std::vector<bool> bildirilen;
    durum.muzikDegisti = [&](bool acik) { bildirilen.push_back(acik); };
    int degisti = 0;
    QObject::connect(&durum, &GirisPencereDurumu::muzikAcikDegisti, [&] { ++degisti; });

    durum.muzigiCevir();
    EXPECT_FALSE(durum.muzikAcik());
    // The settings file keeps a boolean as text, hence the comparison with a string.
    EXPECT_EQ(diskteAyar(QStringLiteral("girisMuzigi")).toString(), QStringLiteral("false"));
    durum.muzigiCevir();
    EXPECT_TRUE(durum.muzikAcik());
    EXPECT_EQ(diskteAyar(QStringLiteral("girisMuzigi")).toString(), QStringLiteral("true"));

    EXPECT_EQ(bildirilen, (std::vector<bool>{false, true}));
    EXPECT_EQ(degisti, 2);
    // The next window starts from what was stored.
    EXPECT_TRUE(GirisPencereDurumu().muzikAcik());
}

TEST_F(GirisPencereDurumuTest, LanguageChoice) {
    struct Durum {
        const char* ad;
        const char* sessiz; // VELU_GIRIS_TEST, nullptr: unset
        QString kod;
        QString dilSonra;    // Dil::kod afterwards
        QVariant kayitSonra; // the stored "dil" afterwards (invalid: none)
        // Also tells whether the choice counts as a change: the expected dil(), log count and
        // signal count below all follow from it.
        bool gunluk;         // "[giriş] dil: <kod>" logged
    };
    // Choosing the current language does nothing. A known code switches Dil and is stored, except
    // when VELU_GIRIS_TEST is "sessiz". An unknown code changes only the object's own dil() and is
    // logged, while Dil stays at "en"; codes are case-sensitive, so "TR" is unknown.
    const std::vector<Durum> durumlar = {
        {"same language", nullptr, QStringLiteral("en"), QStringLiteral("en"), QVariant(), false},
        {"Turkish", nullptr, QStringLiteral("tr"), QStringLiteral("tr"), QStringLiteral("tr"), true},
        {"Turkish in silent test mode", "sessiz", QStringLiteral("tr"), QStringLiteral("tr"), QVariant(),
         true},
        {"Turkish in loud test mode", "1", QStringLiteral("tr"), QStringLiteral("tr"), QStringLiteral("tr"),
         true},
        {"unknown code", nullptr, QStringLiteral("xx"), QStringLiteral("en"), QVariant(), true},
        {"upper-case code", nullptr, QStringLiteral("TR"), QStringLiteral("en"), QVariant(), true},
        {"empty code", nullptr, QString(), QStringLiteral("en"), QVariant(), true},
    };
    for (const Durum& d : durumlar) {
        // The row before may have stored "tr", and each row has to begin in English with nothing
        // stored.
        SetUp();
        if (d.sessiz) ::setenv("VELU_GIRIS_TEST", d.sessiz, 1);
        GirisPencereDurumu durum;
        ASSERT_EQ(durum.dil(), QStringLiteral("en"));
        int degisti = 0;
        QObject::connect(&durum, &GirisPencereDurumu::dilDegisti, [&] { ++degisti; });
        // Starts after the object is built, so only lines printed by dilSec are counted.
        testsupport::CiktiYakala cikti;

        durum.dilSec(d.kod);

        EXPECT_EQ(durum.dil(), d.gunluk ? d.kod : QStringLiteral("en")) << d.ad;
        EXPECT_EQ(Dil::kod(), d.dilSonra) << d.ad;
        EXPECT_EQ(diskteAyar(QStringLiteral("dil")), d.kayitSonra) << d.ad;
        EXPECT_EQ(cikti.say(QStringLiteral("[giriş] dil: ") + d.kod), d.gunluk ? 1 : 0) << d.ad;
        EXPECT_EQ(degisti, d.gunluk ? 1 : 0) << d.ad;
        ::unsetenv("VELU_GIRIS_TEST");
    }
}

} // namespace
