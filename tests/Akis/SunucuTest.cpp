/*
 * Tests the service client in two layers. The first group calls its static functions with fixed
 * input and compares whole results: the multipart body, the choice of base address and the parsing
 * of replies. The second group uses the SunucuAg fixture, which joins a client to a loopback
 * service and a temporary folder, and checks the result, the files on disk and the requests the
 * service recorded. The local bekle template turns a callback into a returned value by waiting for
 * it. The environment variable and the application property are shared by the whole process, so
 * tests that set them also clear them.
 */
#include "Akis/Sunucu.h"

#include "Akis/SunucuYerlesik.h"
#include "support/Bekle.h"
#include "support/LoopbackService.h"
#include "support/QtApp.h"
#include "support/TepeBellek.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using petservice::Ariza;
using petservice::PetServisi;
using petservice::Rota;

namespace {

// Text that does not parse gives an empty object rather than an error, so a typing mistake in a
// test's JSON can pass for a valid empty reply.
QJsonObject nesne(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// Hands baslat a callback that stores the result, then waits for it. T appears only inside the
// callback, so callers must name it, as in bekle<QString>. On a timeout the test is marked failed
// and an empty optional comes back, which is why callers test s before using its value.
template <class T, class F> std::optional<Sonuc<T>> bekle(F baslat) {
    std::optional<Sonuc<T>> sonuc;
    baslat([&](Sonuc<T> s) { sonuc = std::move(s); });
    EXPECT_TRUE(testsupport::bekle([&] { return sonuc.has_value(); }));
    return sonuc;
}

// Creates the missing parent folders first. ASSERT_TRUE needs a function returning void, and when
// it fails it leaves this helper alone: the calling test carries on.
void dosyaYaz(const QString& yol, const QByteArray& icerik) {
    QDir().mkpath(QFileInfo(yol).absolutePath());
    QFile f(yol);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(icerik);
}

// A file that cannot be opened reads as "<yok>", so a missing file is told apart from an empty one
// in a comparison.
QByteArray dosyaOku(const QString& yol) {
    QFile f(yol);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<yok>");
}

} // namespace

// --- the wire format ---

TEST(SunucuProtokol, CokParcaliGovdeAltinBayt) {
    // The photos cover awkward content: the first holds a zero byte and a line break of its own,
    // which must pass through unchanged, and the second is empty, so the blank line after its
    // headers is followed at once by the line break before the next boundary. File names count
    // from 1.
    static const char altin[] = "--tamsel-SINIR\r\n"
                                "Content-Disposition: form-data; name=\"kind\"\r\n"
                                "\r\n"
                                "dog\r\n"
                                "--tamsel-SINIR\r\n"
                                "Content-Disposition: form-data; name=\"photo\"; filename=\"foto-1.jpg\"\r\n"
                                "Content-Type: image/jpeg\r\n"
                                "\r\n"
                                "\xFF\xD8\x00\r\nbir\r\n"
                                "--tamsel-SINIR\r\n"
                                "Content-Disposition: form-data; name=\"photo\"; filename=\"foto-2.jpg\"\r\n"
                                "Content-Type: image/jpeg\r\n"
                                "\r\n"
                                "\r\n"
                                "--tamsel-SINIR\r\n"
                                "Content-Disposition: form-data; name=\"photo\"; filename=\"foto-3.jpg\"\r\n"
                                "Content-Type: image/jpeg\r\n"
                                "\r\n"
                                "uc\r\n"
                                "--tamsel-SINIR--\r\n";
    // The length is given because the text contains a zero byte, where a plain C string would end;
    // the 1 taken off is the closing terminator.
    const QByteArray beklenen(altin, sizeof(altin) - 1);
    // The first photo is 8 bytes: FF, D8, 00, CR, LF and the letters b, i, r.
    const QList<QByteArray> fotolar{QByteArray("\xFF\xD8\x00\r\nbir", 8), QByteArray(), QByteArray("uc")};
    EXPECT_EQ(Sunucu::cokParcaliGovde(QStringLiteral("tamsel-SINIR"), QStringLiteral("dog"), fotolar),
              beklenen);
}

TEST(SunucuProtokol, SinirHerIstekteYeniVeBuyukHarfUuid) {
    const QString a = Sunucu::yeniSinir(), b = Sunucu::yeniSinir();
    // Anchored at both ends, so lower-case digits, braces around the UUID or extra text would
    // fail.
    const QRegularExpression bicim(
        QStringLiteral("^tamsel-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(bicim.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);
}

TEST(SunucuProtokol, TabanAdresKurallari) {
    using O = std::optional<QString>;
    struct Durum {
        O ortam, bilgi;
        O beklenen;
    };
    const Durum durumlar[] = {
        {std::nullopt, QStringLiteral("http://bilgi:8080/api"), QStringLiteral("http://bilgi:8080/api")},
        {QString(), QStringLiteral("https://bilgi"), QStringLiteral("https://bilgi")},
        {QStringLiteral("http://ortam/"), QStringLiteral("http://bilgi"), QStringLiteral("http://ortam")},
        {QStringLiteral("http://ortam//"), std::nullopt, QStringLiteral("http://ortam/")},
        {QStringLiteral("http://ortam/alt/"), std::nullopt, QStringLiteral("http://ortam/alt")},
        // The value taken decides alone: an unusable TAMSEL_API is no server.
        {QStringLiteral("example.com"), QStringLiteral("http://bilgi"), std::nullopt},
        {QStringLiteral("localhost:8080"), QStringLiteral("http://bilgi"), std::nullopt},
        {QStringLiteral("http://"), QStringLiteral("http://bilgi"), std::nullopt},
        {QStringLiteral("http://a b"), std::nullopt, std::nullopt},
        {std::nullopt, QString(), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Durum& d : durumlar) {
        const std::optional<Sunucu> s = Sunucu::adresten(d.ortam, d.bilgi);
        // Compared as text, so that a slash kept or lost at the end shows up.
        const O bulunan = s ? O(s->taban.toString()) : std::nullopt;
        EXPECT_EQ(bulunan, d.beklenen)
            << d.ortam.value_or("-").toStdString() << " | " << d.bilgi.value_or("-").toStdString();
    }
}

TEST(SunucuProtokol, OrtamdanOrtamDegiskeniVeUygulamaOzelligi) {
    testsupport::ensureQtApp();
    // Cleared first, since a value in the environment of whoever runs the tests would win over the
    // property.
    qunsetenv("TAMSEL_API");
    qApp->setProperty("TamselAPI", QStringLiteral("http://bilgi.test/"));
    ASSERT_TRUE(Sunucu::ortamdan());
    EXPECT_EQ(Sunucu::ortamdan()->taban.toString(), QStringLiteral("http://bilgi.test"));
    qputenv("TAMSEL_API", "http://ortam.test:9000");
    EXPECT_EQ(Sunucu::ortamdan()->taban.toString(), QStringLiteral("http://ortam.test:9000"));
    qApp->setProperty("TamselAPI", 42); // only a text counts
    qunsetenv("TAMSEL_API");
    EXPECT_FALSE(Sunucu::ortamdan());
    // Setting an invalid QVariant removes a dynamic property, so later tests in this process start
    // without one.
    qApp->setProperty("TamselAPI", QVariant());
}

// This test program is built naming a service, as a packaged build can: the address reaches the client as
// the application property, and the environment still comes first.
TEST(SunucuProtokol, DerlemeninAdresiUygulamaOzelligiOlur) {
    testsupport::ensureQtApp();
    qunsetenv("TAMSEL_API");
    qApp->setProperty("TamselAPI", QVariant());
    // Shows that nothing is configured beforehand, so the address found below must come from
    // yerlesikSunucuyuKur.
    EXPECT_FALSE(Sunucu::ortamdan());
    yerlesikSunucuyuKur();
    ASSERT_TRUE(Sunucu::ortamdan());
    EXPECT_EQ(Sunucu::ortamdan()->taban.toString(), QStringLiteral("http://derleme.test:9000/api"));
    qputenv("TAMSEL_API", "http://ortam.test");
    EXPECT_EQ(Sunucu::ortamdan()->taban.toString(), QStringLiteral("http://ortam.test"));
    qunsetenv("TAMSEL_API");
    qApp->setProperty("TamselAPI", QVariant());
}

TEST(SunucuProtokol, YolBilesenleriTabanaEklenir) {
    EXPECT_EQ(Sunucu(QUrl("http://h:1/alt")).adres("v1/pets").toString(),
              QStringLiteral("http://h:1/alt/v1/pets"));
    EXPECT_EQ(Sunucu(QUrl("http://h")).adres("v1/pets/p-1").toString(),
              QStringLiteral("http://h/v1/pets/p-1"));
    EXPECT_EQ(Sunucu(QUrl("http://h/")).adres("v1/pets").toString(), QStringLiteral("http://h/v1/pets"));
}

TEST(SunucuProtokol, DurumYanitiCozumleme) {
    struct Durum {
        const char* json;
        std::optional<HayvanDurumu> beklenen; // none: bozukYanit "pets"
    };
    const QUrl w("http://s/w.mp4"), r("https://s/r.mp4");
    const Durum durumlar[] = {
        {R"({"status":"done","progress":1.7,"clips":[{"motion":"walk","url":"http://s/w.mp4"},{"motion":"run"}]})",
         HayvanDurumu{"done", 1, {{"walk", w}}}},
        {R"({"status":"queued","progress":"0.5"})", HayvanDurumu{"queued", 0, {}}},
        {R"({"status":"queued","progress":-0.2})", HayvanDurumu{"queued", 0, {}}},
        {R"({"status":"image","progress":0.459})", HayvanDurumu{"image", 0.459, {}}},
        {R"({"status":"x","progress":true})", HayvanDurumu{"x", 1, {}}},
        {R"({"status":"x","progress":false})", HayvanDurumu{"x", 0, {}}},
        {R"({"status":"x","progress":null})", HayvanDurumu{"x", 0, {}}},
        {R"({"status":"x","progress":[0.5]})", HayvanDurumu{"x", 0, {}}},
        {R"({"status":"x","progress":{"v":0.5}})", HayvanDurumu{"x", 0, {}}},
        {R"({"status":"x","clips":"walk"})", HayvanDurumu{"x", 0, {}}},
        {R"({"status":"x","clips":{"motion":"walk","url":"http://s/w.mp4"}})", HayvanDurumu{"x", 0, {}}},
        // A list that is not wholly objects counts as no list.
        {R"({"status":"x","clips":[{"motion":"walk","url":"http://s/w.mp4"},3]})", HayvanDurumu{"x", 0, {}}},
        // Bad entries are skipped; repeats stay in order.
        {R"({"status":"done","clips":[{"motion":5,"url":"http://s/w.mp4"},{"motion":"walk","url":7},
             {"motion":"walk","url":"http://s/w.mp4"},{"motion":"run","url":"https://s/r.mp4","x":1},
             {"motion":"walk","url":"http://s/w.mp4"},{"motion":"../../etc","url":"http://s/w.mp4"},
             {"motion":"a/b","url":"http://s/w.mp4"},{"motion":"..","url":"http://s/w.mp4"},
             {"motion":"sit","url":"file:///etc/passwd"},{"motion":"sit","url":"w.mp4"},
             {"motion":"sit","url":"http://s/a b"}]})",
         HayvanDurumu{"done", 0, {{"walk", w}, {"run", r}, {"walk", w}}}},
        {R"({})", std::nullopt},
        {R"({"status":3})", std::nullopt},
        {R"({"progress":0.5})", std::nullopt},
    };
    for (const Durum& d : durumlar) {
        const QJsonObject o = nesne(d.json);
        // Broken JSON in the table would also arrive here as an empty object, so that is allowed
        // just for the case written as "{}".
        ASSERT_TRUE(!o.isEmpty() || QByteArray(d.json) == "{}") << d.json;
        const Sonuc<HayvanDurumu> s = Sunucu::durumuCoz(o);
        if (d.beklenen) {
            ASSERT_TRUE(s.basarili()) << d.json;
            EXPECT_EQ(s.deger(), *d.beklenen) << d.json;
        } else {
            ASSERT_FALSE(s.basarili()) << d.json;
            EXPECT_EQ(s.hata(), SunucuHatasi::bozukYanit("pets")) << d.json;
        }
    }
}

TEST(SunucuProtokol, OlusturmaYanitiKimlik) {
    struct Durum {
        const char* json;
        std::optional<QString> id;
        QString hata;
    };
    // There are two kinds of failure. An identifier that is missing, not text or empty gives
    // "pets", like any other malformed reply; one that is present but not a plain name gives its
    // own message. Letters, digits, underscore, dot and hyphen pass, but the names "." and ".." do
    // not. In the backslash case the JSON escape stands for a single backslash.
    const Durum durumlar[] = {
        {R"({"pet_id":"Pet_1.a-B","x":1})", QStringLiteral("Pet_1.a-B"), {}},
        {R"({"pet_id":""})", std::nullopt, QStringLiteral("pets")},
        {R"({"pet_id":12})", std::nullopt, QStringLiteral("pets")},
        {R"({"id":"p"})", std::nullopt, QStringLiteral("pets")},
        // The identifier becomes a folder name: nothing but one plain name.
        {R"({"pet_id":".."})", std::nullopt, QStringLiteral("pet_id geçersiz")},
        {R"({"pet_id":"."})", std::nullopt, QStringLiteral("pet_id geçersiz")},
        {R"({"pet_id":"../evil"})", std::nullopt, QStringLiteral("pet_id geçersiz")},
        {R"({"pet_id":"a/b"})", std::nullopt, QStringLiteral("pet_id geçersiz")},
        {R"({"pet_id":"a\\b"})", std::nullopt, QStringLiteral("pet_id geçersiz")},
        {R"({"pet_id":"a b"})", std::nullopt, QStringLiteral("pet_id geçersiz")},
        {R"({"pet_id":"ç"})", std::nullopt, QStringLiteral("pet_id geçersiz")},
    };
    for (const Durum& d : durumlar) {
        const Sonuc<QString> s = Sunucu::kimligiCoz(nesne(d.json));
        if (d.id) {
            ASSERT_TRUE(s.basarili()) << d.json;
            EXPECT_EQ(s.deger(), *d.id);
        } else {
            ASSERT_FALSE(s.basarili()) << d.json;
            EXPECT_EQ(s.hata(), SunucuHatasi::bozukYanit(d.hata)) << d.json;
        }
    }
}

TEST(SunucuProtokol, YanitHataEslemesi) {
    const QByteArray html =
        "<!DOCTYPE html><html><head><title>Bir hata</title></head><body>" + QByteArray(200, 'x');
    // Cutting at 120 bytes leaves half a letter at the end. The expected text is then empty, not a
    // string with a damaged last character.
    QByteArray kesik(119, 'a');
    kesik += "ğ"; // two bytes: the 120th byte is the first half of the letter
    struct Durum {
        int kod;
        QByteArray govde;
        std::optional<SunucuHatasi> hata;
    };
    // The status decides first. With 200 or 204 the body must be a JSON object, otherwise the
    // error quotes its first 120 bytes. With other codes, 302 and 0 included, the result is a
    // status error even if the body is a good object, and its text is the "error" member when that
    // is a string, else empty.
    const Durum durumlar[] = {
        {200, R"({"a":1})", std::nullopt},
        {204, R"({})", std::nullopt},
        {200, "[1,2]", SunucuHatasi::bozukYanit("[1,2]")},
        {200, "\"metin\"", SunucuHatasi::bozukYanit("\"metin\"")},
        {200, "", SunucuHatasi::bozukYanit("")},
        {200, html, SunucuHatasi::bozukYanit(QString::fromUtf8(html.left(120)))},
        {200, kesik, SunucuHatasi::bozukYanit("")},
        {404, R"({"error":"yok böyle hayvan"})", SunucuHatasi::durum(404, "yok böyle hayvan")},
        {404, R"({"error":5})", SunucuHatasi::durum(404, "")},
        {500, html, SunucuHatasi::durum(500, "")},
        {302, R"({"error":"taşındı"})", SunucuHatasi::durum(302, "taşındı")},
        {0, R"({"a":1})", SunucuHatasi::durum(0, "")},
    };
    for (const Durum& d : durumlar) {
        const Sonuc<QJsonObject> s = Sunucu::yanitiCoz(d.kod, d.govde);
        if (!d.hata) {
            EXPECT_TRUE(s.basarili()) << d.kod << " " << d.govde.toStdString();
        } else {
            ASSERT_FALSE(s.basarili()) << d.kod << " " << d.govde.toStdString();
            EXPECT_EQ(s.hata(), *d.hata) << d.kod << " " << d.govde.toStdString();
        }
    }
}

// --- against the loopback service ---

class SunucuAg : public ::testing::Test {
protected:
    // The order matters: the Qt application must exist before the sockets, and the service must be
    // listening before its address is given to the client. A failed ASSERT here keeps the test
    // body from running.
    void SetUp() override {
        testsupport::ensureQtApp();
        ASSERT_TRUE(klasor.isValid());
        ASSERT_TRUE(servis.dinle());
        sunucu.emplace(servis.taban());
    }
    QString yol(const QString& ad) const { return klasor.filePath(ad); }

    // Members are destroyed in reverse order, so the client goes first, then the service, and last
    // the folder that the service may be reading clips from.
    QTemporaryDir klasor;
    PetServisi servis;
    // Optional because the address is known only in SetUp, and so that a test can build the client
    // again.
    std::optional<Sunucu> sunucu;
};

TEST_F(SunucuAg, OlusturmaIstegiBaytBayt) {
    servis.setAltYol(QStringLiteral("/alt/yol"));
    // The client made in SetUp still holds the address without the sub-path, so it is replaced.
    sunucu.emplace(servis.taban());
    servis.setPetId(QStringLiteral("kedi-42"));
    dosyaYaz(yol("a.jpg"), QByteArray("\xFF\xD8\xFF\xE0 bir", 8));
    // The photo contains a line break and the start of a boundary. It must be sent as it is,
    // because only the complete boundary with its UUID separates parts.
    dosyaYaz(yol("b.jpg"), QByteArray("iki\r\n--tamsel-"));
    auto s = bekle<QString>([&](auto f) { sunucu->uretimBaslat({yol("a.jpg"), yol("b.jpg")}, "cat", f); });
    ASSERT_TRUE(s && s->basarili()) << (s ? s->hata().gunluk().toStdString() : "");
    EXPECT_EQ(s->deger(), QStringLiteral("kedi-42"));

    ASSERT_EQ(servis.istekler().size(), 1);
    const petservice::Istek& istek = servis.istekler().first();
    EXPECT_EQ(istek.yontem, "POST");
    EXPECT_EQ(istek.yol, "/alt/yol/v1/pets");
    EXPECT_EQ(istek.basliklar.value("accept"), "application/json");
    EXPECT_EQ(istek.basliklar.value("user-agent"), "Tamsel-macOS");
    const QByteArray tur = istek.basliklar.value("content-type");
    ASSERT_TRUE(tur.startsWith("multipart/form-data; boundary=tamsel-")) << tur.toStdString();
    // The boundary is new for each request, so it is taken from the header and the expected body
    // is built with it.
    const QString sinir = QString::fromLatin1(tur.mid(tur.indexOf('=') + 1));
    EXPECT_EQ(istek.govde,
              Sunucu::cokParcaliGovde(
                  sinir, "cat", {QByteArray("\xFF\xD8\xFF\xE0 bir", 8), QByteArray("iki\r\n--tamsel-")}));
}

TEST_F(SunucuAg, OkunamayanFotografHicIstekGondermez) {
    dosyaYaz(yol("a.jpg"), "x");
    // The first photo is readable and the second does not exist: one unreadable file refuses the
    // whole upload, and a smaller set is not sent in its place.
    auto s = bekle<QString>([&](auto f) { sunucu->uretimBaslat({yol("a.jpg"), yol("yok.jpg")}, "cat", f); });
    ASSERT_TRUE(s && !s->basarili());
    EXPECT_EQ(s->hata(), SunucuHatasi::bozukYanit("fotoğraf okunamadı"));
    // The condition never holds, so this simply runs the event loop for 200 ms and gives a stray
    // request time to arrive. The false result is expected and ignored.
    testsupport::bekle([] { return false; }, 200);
    EXPECT_TRUE(servis.istekler().isEmpty());
}

TEST_F(SunucuAg, DurumTakvimiVeKlipler) {
    QDir().mkpath(yol("klipler"));
    dosyaYaz(yol("klipler/walk.mp4"), "w");
    dosyaYaz(yol("klipler/sit.mp4"), "s");
    servis.setKlipKlasoru(yol("klipler"));
    // Each status request takes the next step of the schedule. The second step sends its progress
    // as text, which the client reads as 0.
    servis.setTakvim({{"queued", 0.1}, {"image", QJsonValue("0.5")}, {"done", 1.0}});
    // This clip has no address, so it must be missing from the final list without spoiling the
    // other two.
    servis.setEkKlipler(QJsonArray{QJsonObject{{"motion", "jump"}}});

    std::vector<HayvanDurumu> gorulen;
    for (int i = 0; i < 3; ++i) {
        auto s = bekle<HayvanDurumu>([&](auto f) { sunucu->hayvan("pet-1", f); });
        ASSERT_TRUE(s && s->basarili()) << (s ? s->hata().gunluk().toStdString() : "");
        gorulen.push_back(s->deger());
    }
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(gorulen[0], (HayvanDurumu{"queued", 0.1, {}}));
    EXPECT_EQ(gorulen[1], (HayvanDurumu{"image", 0, {}}));
    // sit comes before walk although it was written second, so the order expected here is by name
    // and not by creation.
    EXPECT_EQ(
        gorulen[2],
        (HayvanDurumu{
            "done", 1, {{"sit", servis.klipAdresi("sit.mp4")}, {"walk", servis.klipAdresi("walk.mp4")}}}));
    const petservice::Istek& istek = servis.istekler().first();
    EXPECT_EQ(istek.yontem, "GET");
    EXPECT_EQ(istek.yol, "/v1/pets/pet-1");
    EXPECT_TRUE(istek.govde.isEmpty());
    EXPECT_EQ(istek.basliklar.value("user-agent"), "Tamsel-macOS");
}

TEST_F(SunucuAg, GecersizKimlikIstenmez) {
    // The identifier becomes part of the request path, so it is checked before anything is sent;
    // the service must see no request at all.
    auto s = bekle<HayvanDurumu>([&](auto f) { sunucu->hayvan("../../x", f); });
    ASSERT_TRUE(s && !s->basarili());
    EXPECT_EQ(s->hata().tur, SunucuHatasi::Tur::bozukYanit);
    EXPECT_TRUE(servis.istekler().isEmpty());
}

TEST_F(SunucuAg, HataEslemesiAgUzerinden) {
    sunucu->sureler.durum = 300; // the slow reply below outlasts this
    struct Durum {
        Ariza ariza;
        SunucuHatasi::Tur tur;
        int kod;
        QString metin; // checked unless the transport wrote it
    };
    // Three groups with different contents: a refused status keeps its code, an unusable body has
    // code 0 and quotes the text or names "pets", and a broken or late transfer is a network error
    // with code 0.
    const Durum durumlar[] = {
        {Ariza::hata(404, R"({"error":"bilinmeyen hayvan"})"), SunucuHatasi::Tur::durum, 404,
         "bilinmeyen hayvan"},
        {Ariza::hata(500, "<html>Hata</html>"), SunucuHatasi::Tur::durum, 500, ""},
        {Ariza::ham("{bozuk json"), SunucuHatasi::Tur::bozukYanit, 0, "{bozuk json"},
        {Ariza::ham("[1]"), SunucuHatasi::Tur::bozukYanit, 0, "[1]"},
        {Ariza::ham(R"({"progress":1})"), SunucuHatasi::Tur::bozukYanit, 0, "pets"},
        {Ariza::kopar().kere(-1), SunucuHatasi::Tur::ag, 0, {}},
        {Ariza::yarim().kere(-1), SunucuHatasi::Tur::ag, 0, {}},
        {Ariza::yavasla(3000), SunucuHatasi::Tur::ag, 0, {}},
    };
    for (const Durum& d : durumlar) {
        // Faults set with kere(-1) do not run out, so without this the dropped connection would
        // also answer the cases after it.
        servis.arizalariTemizle();
        servis.arizaKoy(Rota::durum, d.ariza);
        auto s = bekle<HayvanDurumu>([&](auto f) { sunucu->hayvan("pet-1", f); });
        ASSERT_TRUE(s && !s->basarili()) << static_cast<int>(d.ariza.tur);
        EXPECT_EQ(s->hata().tur, d.tur) << s->hata().gunluk().toStdString();
        EXPECT_EQ(s->hata().kod, d.kod);
        if (d.tur != SunucuHatasi::Tur::ag) {
            EXPECT_EQ(s->hata().metin, d.metin);
        } else {
            // The wording comes from the network layer and may vary, so it only has to be present.
            EXPECT_FALSE(s->hata().metin.isEmpty());
        }
    }
}

TEST_F(SunucuAg, OlusturmaHatalari) {
    dosyaYaz(yol("a.jpg"), "x");
    servis.arizaKoy(Rota::olustur, Ariza::petIdsiz());
    auto s = bekle<QString>([&](auto f) { sunucu->uretimBaslat({yol("a.jpg")}, "cat", f); });
    ASSERT_TRUE(s && !s->basarili());
    EXPECT_EQ(s->hata(), SunucuHatasi::bozukYanit("pets"));

    // The reply is well formed this time, but the identifier would lead out of its folder.
    servis.setPetId(QStringLiteral("../kacak"));
    s = bekle<QString>([&](auto f) { sunucu->uretimBaslat({yol("a.jpg")}, "cat", f); });
    ASSERT_TRUE(s && !s->basarili());
    EXPECT_EQ(s->hata().tur, SunucuHatasi::Tur::bozukYanit);

    // The bad identifier is still set, but the queued fault answers in its place, so the result is
    // the status error with the service's own text.
    servis.arizaKoy(Rota::olustur, Ariza::hata(503, R"({"error":"dolu"})"));
    s = bekle<QString>([&](auto f) { sunucu->uretimBaslat({yol("a.jpg")}, "cat", f); });
    ASSERT_TRUE(s && !s->basarili());
    EXPECT_EQ(s->hata(), SunucuHatasi::durum(503, "dolu"));
}

TEST_F(SunucuAg, KapaliPortVeIptalAgHatasi) {
    PetServisi yavas;
    ASSERT_TRUE(yavas.dinle());
    // Far longer than the test needs, so the request is still open when it is cancelled.
    yavas.arizaKoy(Rota::durum, Ariza::yavasla(20000));
    {
        PetServisi gecici;
        ASSERT_TRUE(gecici.dinle());
        Sunucu kapali(gecici.taban());
        // The client has already taken the address, so after this it calls a port where nobody
        // listens.
        gecici.kapat();
        auto s = bekle<HayvanDurumu>([&](auto f) { kapali.hayvan("pet-1", f); });
        ASSERT_TRUE(s && !s->basarili());
        EXPECT_EQ(s->hata().tur, SunucuHatasi::Tur::ag);
    }
    Sunucu sunucuYavas(yavas.taban());
    std::optional<Sonuc<HayvanDurumu>> sonuc;
    const SunucuIstegi istek = sunucuYavas.hayvan("pet-1", [&](Sonuc<HayvanDurumu> s) { sonuc = s; });
    // Waits until the service has the request, so that the cancel meets one in progress and not
    // one still to be sent.
    ASSERT_TRUE(testsupport::bekle([&] { return yavas.istekler().size() == 1; }));
    EXPECT_FALSE(istek.bitti());
    // Cancelling does not silence the callback: it still comes, with a network error, and the
    // handle then counts as finished.
    istek.iptal();
    ASSERT_TRUE(testsupport::bekle([&] { return sonuc.has_value(); }));
    EXPECT_EQ(sonuc->hata().tur, SunucuHatasi::Tur::ag);
    EXPECT_TRUE(istek.bitti());
}

TEST_F(SunucuAg, KlipIndirme) {
    const QByteArray klip(300000, 'k');
    dosyaYaz(yol("servis/walk.mp4"), klip);
    servis.setKlipKlasoru(yol("servis"));
    // The folders in this path are missing at first; the client has to create them.
    const QString hedef = yol("veri/hayvanlar/p/klipler/walk.mp4");

    // New target in folders that do not exist yet.
    auto s = bekle<Bos>([&](auto f) { sunucu->indir(servis.klipAdresi("walk.mp4"), hedef, f); });
    ASSERT_TRUE(s && s->basarili()) << (s ? s->hata().gunluk().toStdString() : "");
    EXPECT_EQ(dosyaOku(hedef), klip);

    // An existing file is replaced.
    dosyaYaz(hedef, "eski");
    s = bekle<Bos>([&](auto f) { sunucu->indir(servis.klipAdresi("walk.mp4"), hedef, f); });
    ASSERT_TRUE(s && s->basarili());
    // The whole content is compared, so leftovers of the old file would show as well.
    EXPECT_EQ(dosyaOku(hedef), klip);
    EXPECT_EQ(servis.istekler().last().basliklar.value("user-agent"), "Tamsel-macOS");
}

TEST_F(SunucuAg, KlipIndirmeHatalariEskiDosyayiKorur) {
    dosyaYaz(yol("servis/walk.mp4"), QByteArray(100000, 'k'));
    servis.setKlipKlasoru(yol("servis"));
    const QString hedef = yol("veri/klipler/walk.mp4");
    // Shorter than the 3000 ms delay used below, so the slow case ends by the idle limit.
    sunucu->sureler.bosta = 300;
    // Faults that cut the connection hold for every request: the network layer may send a request once
    // more on a fresh connection when the first one drops before the reply has begun.
    struct Durum {
        std::optional<Ariza> ariza;
        QString ad;
        qint64 sinir;
        SunucuHatasi beklenen; // metin empty for transport errors: only the kind is checked
    };
    // The clip is 100000 bytes. A limit of 1 << 30 is never reached, so those cases fail for their
    // own reason, while 50000 stops the last one midway. Status and size errors name the clip so
    // that the message tells which one failed.
    const Durum durumlar[] = {
        {std::nullopt, "yok.mp4", 1 << 30, SunucuHatasi::durum(404, "yok.mp4")},
        {Ariza::hata(500, "x"), "walk.mp4", 1 << 30, SunucuHatasi::durum(500, "walk.mp4")},
        {Ariza::yarim().kere(-1), "walk.mp4", 1 << 30, SunucuHatasi::ag({})},
        {Ariza::kopar().kere(-1), "walk.mp4", 1 << 30, SunucuHatasi::ag({})},
        {Ariza::yavasla(3000), "walk.mp4", 1 << 30, SunucuHatasi::ag({})},
        {std::nullopt, "walk.mp4", 50000, SunucuHatasi::bozukYanit("klip çok büyük: walk.mp4")},
    };
    for (const Durum& d : durumlar) {
        dosyaYaz(hedef, "eski");
        servis.arizalariTemizle();
        // Without a fault the service answers normally, which for yok.mp4 means 404 because no
        // such file was written.
        if (d.ariza) servis.arizaKoy(Rota::klip, *d.ariza);
        sunucu->klipSiniri = d.sinir;
        auto s = bekle<Bos>([&](auto f) { sunucu->indir(servis.klipAdresi(d.ad), hedef, f); });
        // The pointer difference is the index of the failing case.
        ASSERT_TRUE(s && !s->basarili()) << (&d - durumlar);
        EXPECT_EQ(s->hata().tur, d.beklenen.tur) << s->hata().gunluk().toStdString();
        if (d.beklenen.tur != SunucuHatasi::Tur::ag) {
            EXPECT_EQ(s->hata(), d.beklenen);
        }
        EXPECT_EQ(dosyaOku(hedef), "eski") << s->hata().gunluk().toStdString();
        // Nothing of the failed download stays beside the target.
        EXPECT_EQ(QDir(yol("veri/klipler")).entryList(QDir::Files | QDir::Hidden), QStringList{"walk.mp4"});
    }
}

// The system's temporary folder is a file system of its own on many machines (a tmpfs): the download
// must not pass through it on its way to the data folder.
TEST_F(SunucuAg, GeciciKlasorBaskaDosyaSistemindeykenIndirir) {
    // /dev/shm is usually a memory file system on Linux. Where it is missing the folder is not
    // valid and the test is skipped.
    QTemporaryDir tmpfs(QStringLiteral("/dev/shm/tamsel-tmp-XXXXXX"));
    struct stat a {
    }, b{};
    // Equal device numbers mean both folders lie on one file system, where a rename between them
    // would work and the test would prove nothing.
    if (!tmpfs.isValid() || ::stat(QFile::encodeName(tmpfs.path()).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(klasor.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system beside " << klasor.path().toStdString();
    const QByteArray klip(300000, 'k');
    dosyaYaz(yol("servis/walk.mp4"), klip);
    servis.setKlipKlasoru(yol("servis"));
    const QString hedef = yol("veri/hayvanlar/p/klipler/walk.mp4");
    dosyaYaz(hedef, "eski");

    const QByteArray eskiTmp = qgetenv("TMPDIR");
    // Qt takes its temporary folder from TMPDIR on Unix. The fixture's folder was created earlier
    // and stays where it is.
    qputenv("TMPDIR", tmpfs.path().toUtf8());
    auto s = bekle<Bos>([&](auto f) { sunucu->indir(servis.klipAdresi("walk.mp4"), hedef, f); });
    // Put back before the first ASSERT, so a failure cannot leave later tests with a temporary
    // folder that has been deleted. qgetenv returns an empty value for an unset variable, so empty
    // is restored by unsetting.
    if (eskiTmp.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", eskiTmp);
    ASSERT_TRUE(s && s->basarili()) << (s ? s->hata().gunluk().toStdString() : "");
    EXPECT_EQ(dosyaOku(hedef), klip);
    EXPECT_EQ(QDir(QFileInfo(hedef).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"walk.mp4"});
    // Nothing may remain in the other file system either, hidden files included.
    EXPECT_TRUE(QDir(tmpfs.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(SunucuAg, ButunAktarimSiniri) {
    // Data keeps coming in time for the idle limit, but the whole exchange takes too long.
    servis.arizaKoy(Rota::durum, Ariza::yavasla(3000));
    // The reply would take ten times as long as this.
    sunucu->sureler.toplam = 300;
    auto s = bekle<HayvanDurumu>([&](auto f) { sunucu->hayvan("pet-1", f); });
    ASSERT_TRUE(s && !s->basarili());
    // The text is compared here, unlike with other network errors, because it is the client's own
    // wording.
    EXPECT_EQ(s->hata(), SunucuHatasi::ag("zaman aşımı"));
}

TEST_F(SunucuAg, KlipAdresiYalnizcaWeb) {
    const QString hedef = yol("veri/walk.mp4");
    // A local file, a scheme other than http or https, and a relative address without a scheme.
    // All are refused as a bad reply, since clip addresses come from the service's answer.
    for (const char* adres : {"file:///etc/passwd", "ftp://127.0.0.1/walk.mp4", "walk.mp4"}) {
        auto s = bekle<Bos>([&](auto f) { sunucu->indir(QUrl(adres), hedef, f); });
        ASSERT_TRUE(s && !s->basarili()) << adres;
        EXPECT_EQ(s->hata().tur, SunucuHatasi::Tur::bozukYanit) << adres;
    }
    EXPECT_FALSE(QFile::exists(hedef));
    EXPECT_TRUE(servis.istekler().isEmpty());
}

using testsupport::tepeBellek;

// A clip whose body never ends, sent from a thread of its own as fast as it is taken: the client
// refuses it at its size limit with the process staying small, since the body goes to disk as it
// arrives and the network layer reads no further ahead than its buffer.
TEST_F(SunucuAg, BitmeyenKlipBellegiSisirmedenReddedilir) {
    // A second service is used because the fixture's one was created on the test's own thread,
    // where sending and receiving would take turns.
    petservice::AyriIplikteServis ayri;
    QUrl adres;
    ayri.ayarla([&](PetServisi& p) {
        p.arizaKoy(Rota::klip, Ariza::sonsuz().kere(-1));
        adres = p.klipAdresi("walk.mp4");
    });
    ASSERT_FALSE(ayri.taban().isEmpty());
    const QString hedef = yol("veri/klipler/walk.mp4");
    dosyaYaz(hedef, "eski");
    // A reading of 0 would satisfy the upper bound below without measuring anything, so the
    // reading has to work first.
    ASSERT_GT(tepeBellek(), 0);

    std::optional<Sonuc<Bos>> s;
    // The client is a temporary that is gone at the end of this statement, while the transfer goes
    // on. The download must therefore not depend on the Sunucu object that started it. Its clip
    // limit is the default one.
    Sunucu(ayri.taban()).indir(adres, hedef, [&](Sonuc<Bos> b) { s = b; });
    ASSERT_TRUE(testsupport::bekle([&] { return s.has_value(); }, 120000));
    EXPECT_FALSE(s->basarili());
    EXPECT_EQ(s->hata(), SunucuHatasi::bozukYanit("klip çok büyük: walk.mp4"));
    // The peak belongs to the whole process, so memory taken by tests that ran earlier counts
    // towards it too.
    EXPECT_LT(tepeBellek(), 300LL * 1024 * 1024);
    EXPECT_EQ(dosyaOku(hedef), "eski");
    // The listing includes hidden files: the part already written to disk must be removed when the
    // clip is refused.
    EXPECT_EQ(QDir(yol("veri/klipler")).entryList(QDir::Files | QDir::Hidden), QStringList{"walk.mp4"});
}
