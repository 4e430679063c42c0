/*
 * Checks how the interface language is chosen and which texts follow from it. Dil takes its code
 * from the environment, the stored default or English and then holds on to it, so a test that
 * changes those sources calls Dil::sifirla() before asking again. L and LD pick a text for the
 * current code, and Metin builds the messages that carry names and numbers. Environment, defaults
 * and the held code are shared by the whole process, which is why the fixture clears them around
 * each test.
 */
#include "Temel/Dil.h"

#include "Akis/SunucuHatasi.h"
#include "Platform/system/UserDefaults.h"
#include "Temel/Metinler.h"
#include "support/VeriKlasoru.h"

#include <QSet>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>

namespace {

// An empty string and no value are different cases here: "" leaves the variable set but empty,
// nullopt removes it. The last argument of setenv makes it replace a value left by an earlier row.
void ortamiAyarla(const char* ad, const std::optional<QString>& deger) {
    if (deger)
        ::setenv(ad, deger->toUtf8().constData(), 1);
    else
        ::unsetenv(ad);
}

class DilTest : public ::testing::Test {
protected:
    // Clearing beforehand also drops a TAMSEL_LANG inherited from the shell that started the
    // tests; clearing afterwards keeps this test's choice from reaching the next one.
    void SetUp() override { temizle(); }
    void TearDown() override { temizle(); }

    // The order matters: the defaults file is prepared first so that the removal of "dil" lands in
    // it, and Dil is reset last so that its next choice sees the cleared sources.
    static void temizle() {
        testsupport::ayarDosyasiHazirla(); // every test against its own defaults file
        ::unsetenv("TAMSEL_LANG");
        ::unsetenv("VELU_GIRIS_TEST");
        platform::userDefaults().remove(QStringLiteral("dil"));
        platform::userDefaults().sync();
        Dil::sifirla();
    }

    // Language set for the test without touching the stored default.
    static void dilOlsun(const char* kod) {
        ::setenv("TAMSEL_LANG", kod, 1);
        // Without the reset a code chosen earlier in the test would stay in force and the new
        // variable would go unread.
        Dil::sifirla();
        ASSERT_EQ(Dil::kod(), QString::fromLatin1(kod));
    }

    static QVariant diskteDil() { return testsupport::diskteAyar(QStringLiteral("dil")); }
};

TEST_F(DilTest, StartingLanguageFromEnvironmentThenStoredDefaultThenEnglish) {
    struct Durum {
        std::optional<QString> env, kayitli;
        QString beklenen;
    };
    // Each source is judged on its own and a rejected one passes the choice on: with "de" and "zh"
    // the first is unknown, so the stored "zh" is used. "zh-CN" is not shortened to "zh", so with
    // nothing stored it ends at English.
    const Durum durumlar[] = {
        {std::nullopt, std::nullopt, "en"},
        {"ES", std::nullopt, "es"}, // upper case in the environment is lower-cased
        {"tr", "ar", "tr"},         // the environment wins over the stored value
        {"de", "zh", "zh"},         // unknown code: the stored value applies
        {"de", std::nullopt, "en"}, //   ... or English
        {"", "zh", "zh"},           // empty counts as unset
        {std::nullopt, "TR", "en"}, // the stored value is not lower-cased
        {std::nullopt, "ar", "ar"},
        {std::nullopt, "", "en"},
        {"zh-CN", std::nullopt, "en"},
    };
    for (const Durum& d : durumlar) {
        SCOPED_TRACE((d.env.value_or("<unset>") + " / " + d.kayitli.value_or("<unset>")).toStdString());
        ortamiAyarla("TAMSEL_LANG", d.env);
        // Both branches are needed because rows share one defaults file: the "ar" stored for the
        // third row would otherwise still be there for a later row that expects nothing stored.
        if (d.kayitli)
            platform::userDefaults().setValue(QStringLiteral("dil"), *d.kayitli);
        else
            platform::userDefaults().remove(QStringLiteral("dil"));
        Dil::sifirla();
        EXPECT_EQ(Dil::kod(), d.beklenen);
    }
}

TEST_F(DilTest, CodeIsChosenOnceAndOnlySecChangesIt) {
    ::setenv("TAMSEL_LANG", "es", 1);
    // This first call fixes the choice. The variable and the stored value both change afterwards,
    // and the code still has to read "es".
    EXPECT_EQ(Dil::kod(), "es");
    ::setenv("TAMSEL_LANG", "zh", 1);
    platform::userDefaults().setValue(QStringLiteral("dil"), QStringLiteral("tr"));
    EXPECT_EQ(Dil::kod(), "es");
    // Takes effect at once, although TAMSEL_LANG still says "zh": the environment counts only when
    // a code is first chosen.
    Dil::sec(QStringLiteral("ar"));
    EXPECT_EQ(Dil::kod(), "ar");
}

TEST_F(DilTest, SecStoresValidCodesAndIgnoresOthers) {
    Dil::sec(QStringLiteral("tr"));
    EXPECT_EQ(Dil::kod(), "tr");
    EXPECT_EQ(diskteDil(), QVariant(QStringLiteral("tr")));

    // Codes must match exactly: "ES" is refused here although the environment accepts it, and "
    // en" is not trimmed. A refused code leaves both the current language and the stored one
    // alone.
    for (const char* gecersiz : {"fr", "ES", "", " en", "english"}) {
        SCOPED_TRACE(gecersiz);
        Dil::sec(QString::fromLatin1(gecersiz));
        EXPECT_EQ(Dil::kod(), "tr");
        EXPECT_EQ(diskteDil(), QVariant(QStringLiteral("tr")));
    }

    // The stored choice is what the next launch starts with.
    Dil::sifirla();
    EXPECT_EQ(Dil::kod(), "tr");
}

TEST_F(DilTest, SilentTestModeChangesLanguageWithoutStoringIt) {
    // Storing "es" first gives the silent change something to leave untouched; with nothing
    // stored, a missing value would prove less.
    Dil::sec(QStringLiteral("es"));
    ::setenv("VELU_GIRIS_TEST", "sessiz", 1);
    Dil::sec(QStringLiteral("zh"));
    EXPECT_EQ(Dil::kod(), "zh");
    EXPECT_EQ(diskteDil(), QVariant(QStringLiteral("es")));

    // Any other value of the switch stores as usual.
    ::setenv("VELU_GIRIS_TEST", "1", 1);
    Dil::sec(QStringLiteral("ar"));
    EXPECT_EQ(diskteDil(), QVariant(QStringLiteral("ar")));
}

TEST_F(DilTest, PickerRowsInOrder) {
    const auto& s = Dil::secenekler();
    ASSERT_EQ(s.size(), 5u);
    const QString kodlar[] = {"en", "es", "zh", "tr", "ar"};
    // Each language is named in its own script and spelling, so users can find theirs whatever the
    // current language is.
    const QString adlar[] = {"English", "Español", "中文", "Türkçe", "العربية"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i].kod, kodlar[i]);
        EXPECT_EQ(s[i].ad, adlar[i]);
    }
}

TEST_F(DilTest, TablesHaveTheSameKeysForEveryLanguage) {
    const auto& t = Ceviri::tablo();
    // The tables are keyed by the English text. Turkish and English have none because L receives
    // both of those texts as arguments.
    EXPECT_EQ(QSet<QString>(t.keyBegin(), t.keyEnd()), (QSet<QString>{"es", "zh", "ar"}));
    const auto es = t.value("es");
    const QSet<QString> anahtarlar(es.keyBegin(), es.keyEnd());
    // Has to be raised with each new entry: one more text in all three tables makes it 54. Two
    // entries under the same key collapse into one, so the count then falls short.
    EXPECT_EQ(anahtarlar.size(), 53); // also catches a duplicated English key
    for (const char* dil : {"es", "zh", "ar"}) {
        SCOPED_TRACE(dil);
        const auto tablo = t.value(QString::fromLatin1(dil));
        EXPECT_EQ(QSet<QString>(tablo.keyBegin(), tablo.keyEnd()), anahtarlar);
        for (auto it = tablo.cbegin(); it != tablo.cend(); ++it)
            EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
    }
}

TEST_F(DilTest, LResolvesPairsPerLanguage) {
    struct Durum {
        const char* dil;
        QString tr, en, beklenen;
    };
    // The lookup uses the English text alone, so rewording it in a call without changing the
    // tables turns the translation into the English fallback. For "ar" with "Hello" the entry
    // found is "مرحبًا", whatever the Turkish argument says.
    const Durum durumlar[] = {
        {"tr", "Kuruluma devam et…", "Continue setup…", "Kuruluma devam et…"},
        {"en", "Kuruluma devam et…", "Continue setup…", "Continue setup…"},
        {"es", "Kuruluma devam et…", "Continue setup…", "Continuar configuración…"},
        {"zh", "Kuruluma devam et…", "Continue setup…", "继续设置…"},
        {"ar", "Kuruluma devam et…", "Continue setup…", "متابعة الإعداد…"},
        {"es", "Karı süpür", "Sweep the snow", "Sweep the snow"}, // no entry: English
        {"ar", "Karı süpür", "Sweep the snow", "Sweep the snow"},
        {"zh", "1–3 fotoğraf.", "1–3 photos. Whole body, good light, just them.",
         "1–3 张照片。拍到全身，光线充足，只有它。"},
        {"ar", "Merhaba", "Hello", "مرحبًا"},
        {"es", "Tamam", "Done", "Listo"},
        {"zh", "Hazır", "Ready", "完成"},
        // Turkish and English never consult a table, even for a key it holds.
        {"tr", "Merhaba", "Hello", "Merhaba"},
        {"en", "Selam", "Hello", "Hello"},
    };
    for (const Durum& d : durumlar) {
        SCOPED_TRACE(std::string(d.dil) + ": " + d.en.toStdString());
        dilOlsun(d.dil);
        EXPECT_EQ(L(d.tr, d.en), d.beklenen);
    }
}

TEST_F(DilTest, LDTakesCurrentThenEnglishThenEmpty) {
    dilOlsun("zh");
    EXPECT_EQ(LD({{"zh", "中"}, {"en", "E"}, {"tr", "T"}}), "中");
    EXPECT_EQ(LD({{"tr", "T"}, {"en", "E"}}), "E");
    // Only the current language and English are tried: with zh current, the Turkish and Spanish
    // texts on offer are passed over and the result is empty.
    EXPECT_EQ(LD({{"tr", "T"}, {"es", "S"}}), "");
    EXPECT_EQ(LD({}), "");
}

TEST_F(DilTest, ParameterisedTextsPerLanguage) {
    struct Beklenen {
        const char* dil;
        // All fields after dil have the same type, so values put in the wrong order in a row still
        // compile and show up only as failed comparisons.
        QString merhaba, sunucu, foto, skor, veda, vedaAdsiz, yuzde, fotoAdi, fotoKaldir;
    };
    const Beklenen satirlar[] = {
        {"tr", "Merhaba, ben Pamuk!", "Sunucu beklenmeyen bir yanıt verdi (503). Biraz sonra yeniden dene.",
         "2 / 3 fotoğraf eklendi", "Yakalanan kar topu: 12", "Hoş geldin, Pamuk", "Hoş geldin", "%7",
         "Fotoğraf 3", "3. fotoğrafı kaldır"},
        {"en", "Hi, I'm Pamuk!", "The server gave an unexpected response (503). Try again in a moment.",
         "2 of 3 photos added", "Snowballs caught: 12", "Welcome, Pamuk", "Welcome", "7%", "Photo 3",
         "Remove photo 3"},
        {"es", "¡Hola, soy Pamuk!",
         "El servidor dio una respuesta inesperada (503). Inténtalo de nuevo en un momento.",
         "2 de 3 fotos añadidas", "Bolas atrapadas: 12", "Te damos la bienvenida, Pamuk",
         "Te damos la bienvenida", "7%", "Foto 3", "Quitar la foto 3"},
        {"zh", "你好，我是Pamuk！", "服务器返回了意外的响应（503）。请稍后重试。", "已添加 2/3 张照片",
         "接住的雪球：12", "欢迎你，Pamuk", "欢迎你", "7%", "照片 3", "移除照片 3"},
        {"ar", "مرحبًا، أنا Pamuk!", "أعاد الخادم ردًا غير متوقع (503). حاول مجددًا بعد قليل.",
         "تمت إضافة 2 من 3 صور", "كرات الثلج الملتقطة: 12", "أهلًا بك، Pamuk", "أهلًا بك", "7%", "الصورة 3",
         "إزالة الصورة 3"},
    };
    for (const Beklenen& b : satirlar) {
        SCOPED_TRACE(b.dil);
        dilOlsun(b.dil);
        EXPECT_EQ(Metin::merhaba("Pamuk"), b.merhaba);
        EXPECT_EQ(Metin::sunucuHatasi(503), b.sunucu);
        // Only the number added is passed in; the total of 3 in the expected texts comes from
        // Metin itself.
        EXPECT_EQ(Metin::fotoSayisi(2), b.foto);
        EXPECT_EQ(Metin::skor(12), b.skor);
        EXPECT_EQ(Metin::vedaBaslik(QStringLiteral("Pamuk")), b.veda);
        // Without a name the separator goes too: "Welcome, Pamuk" becomes "Welcome", with no comma
        // left hanging.
        EXPECT_EQ(Metin::vedaBaslik(std::nullopt), b.vedaAdsiz);
        // The place of the sign depends on the language: Turkish writes %7, the other four 7%.
        EXPECT_EQ(Metin::yuzde(7), b.yuzde);
        EXPECT_EQ(Metin::fotoAdi(3), b.fotoAdi);
        EXPECT_EQ(Metin::fotoKaldir(3), b.fotoKaldir);
    }
}

TEST_F(DilTest, ValuesAreInsertedAsGiven) {
    dilOlsun("en");
    // A name with placeholder-like text is not reinterpreted; numbers carry no grouping.
    EXPECT_EQ(Metin::merhaba("%1 & %2"), "Hi, I'm %1 & %2!");
    EXPECT_EQ(Metin::skor(12345), "Snowballs caught: 12345");
    // Values are not held to the range 0 to 100; -3 is written out as it comes.
    EXPECT_EQ(Metin::yuzde(-3), "-3%");
    EXPECT_EQ(Metin::yuzde(100), "100%");
}

TEST_F(DilTest, SloganParts) {
    dilOlsun("tr");
    auto s = Metin::slogan();
    EXPECT_EQ(s[0].metin, "Veluli dostlar,");
    EXPECT_EQ(s[1].metin, "her zaman");
    EXPECT_EQ(s[2].metin, "yanında.");
    EXPECT_FALSE(s[0].vurgulu);
    EXPECT_TRUE(s[1].vurgulu);
    EXPECT_FALSE(s[2].vurgulu);

    dilOlsun("es");
    // Fetched again because the parts in s were made while Turkish was current.
    s = Metin::slogan();
    EXPECT_EQ(s[0].metin, "Amigos peludos,");
    EXPECT_EQ(s[1].metin, "siempre");
    EXPECT_EQ(s[2].metin, "a tu lado.");
}

TEST_F(DilTest, ErrorMessages) {
    const QString sunucu503 = "The server gave an unexpected response (503). Try again in a moment.";
    // 0 stands in wherever there is no HTTP status to show, as with a malformed reply or an error
    // that did not come from the server.
    const QString sunucu0 = "The server gave an unexpected response (0). Try again in a moment.";
    dilOlsun("en");
    // The detail text, here "timed out", does not reach the user; the same goes for "busy" and "no
    // id" below.
    EXPECT_EQ(Metin::hata(SunucuHatasi::ag("timed out")),
              "Couldn't reach the server. Check your internet connection and try again.");
    EXPECT_EQ(Metin::hata(SunucuHatasi::durum(503, "busy")), sunucu503);
    EXPECT_EQ(Metin::hata(SunucuHatasi::bozukYanit("no id")), sunucu0);
    EXPECT_EQ(Metin::hata(SunucuHatasi::adresYok()),
              "No server address is set. Launch the app with TAMSEL_API.");

    // Errors of any kind.
    EXPECT_EQ(Metin::hata(std::make_exception_ptr(SunucuHatasi::durum(503, {}))), sunucu503);
    EXPECT_EQ(Metin::hata(std::make_exception_ptr(std::runtime_error("disk full"))), sunucu0);
    EXPECT_EQ(Metin::hata(std::make_exception_ptr(42)), sunucu0);
    // An empty pointer holds nothing to rethrow, and std::rethrow_exception must not be given one,
    // so this case has to be told apart before the error's type is examined.
    EXPECT_EQ(Metin::hata(std::exception_ptr()), sunucu0);

    dilOlsun("tr");
    EXPECT_EQ(Metin::hata(SunucuHatasi::ag({})),
              "Sunucuya ulaşılamadı. İnternet bağlantını kontrol edip yeniden dene.");
    EXPECT_EQ(Metin::hata(SunucuHatasi::adresYok()),
              "Sunucu adresi ayarlanmamış. Uygulamayı TAMSEL_API ile aç.");

    // The network message has a table entry; the no-address message has none and stays English.
    dilOlsun("es");
    EXPECT_EQ(Metin::hata(SunucuHatasi::ag({})),
              "No se pudo conectar con el servidor. Revisa tu conexión a internet e inténtalo de nuevo.");
    EXPECT_EQ(Metin::hata(SunucuHatasi::adresYok()),
              "No server address is set. Launch the app with TAMSEL_API.");
    dilOlsun("zh");
    // The status 0 goes through the translated text as well, so the fallback number looks the same
    // in each language.
    EXPECT_EQ(Metin::hata(SunucuHatasi::bozukYanit({})), "服务器返回了意外的响应（0）。请稍后重试。");
}

} // namespace
