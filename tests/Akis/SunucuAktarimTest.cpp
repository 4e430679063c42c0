/*
 * Checks where the service client and the photo downloader may be redirected and how much they
 * accept. The first test calls the redirect rule directly with pairs of addresses. The other two
 * run real transfers against loopback services and look at both ends: the result given to the
 * callback and what the service recorded or sent. Faults are queued on a route before the request
 * starts, and testsupport::bekle then waits until the callback has filled a local variable.
 */
#include "Akis/SunucuAktarim.h"

#include "Akis/FotografIndir.h"
#include "Akis/Sunucu.h"
#include "support/Bekle.h"
#include "support/LoopbackService.h"
#include "support/QtApp.h"
#include "support/TepeBellek.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using petservice::Ariza;
using petservice::PetServisi;
using petservice::Rota;
using SunucuAktarim::Yonlendirme;

namespace {

using testsupport::tepeBellek;

constexpr qint64 MiB = 1024 * 1024;

} // namespace

TEST(SunucuAktarim, YonlendirmeKurallari) {
    // The web cases move between hosts unrelated to this address and can still be allowed, so that
    // rule must not compare with it.
    const QUrl ilk("http://servis.test:8080/api/v1/pets");
    struct Durum {
        Yonlendirme kural;
        const char* nereden;
        const char* nereye;
        bool izinli;
    };
    // Under ayniKaynak scheme, host and port must all match, while the path is free and the host's
    // letter case does not count: port 8081 or https on 8080 is refused. Under web the host and
    // port may change and http may become https, but https may not fall back to http.
    const Durum durumlar[] = {
        {Yonlendirme::ayniKaynak, "http://servis.test:8080/api/v1/pets", "http://servis.test:8080/v2/pets",
         true},
        {Yonlendirme::ayniKaynak, "http://servis.test:8080/a", "http://SERVIS.test:8080/b", true},
        {Yonlendirme::ayniKaynak, "http://servis.test:8080/a", "http://servis.test:8081/a", false},
        {Yonlendirme::ayniKaynak, "http://servis.test:8080/a", "http://baska.test:8080/a", false},
        {Yonlendirme::ayniKaynak, "http://servis.test:8080/a", "https://servis.test:8080/a", false},
        {Yonlendirme::ayniKaynak, "http://servis.test:8080/a", "file:///etc/passwd", false},
        {Yonlendirme::web, "http://a.test/x", "https://b.test/y", true},
        {Yonlendirme::web, "https://a.test/x", "https://b.test:444/y", true},
        {Yonlendirme::web, "https://a.test/x", "http://a.test/x", false},
        {Yonlendirme::web, "http://a.test/x", "ftp://a.test/x", false},
        {Yonlendirme::web, "http://a.test/x", "file:///etc/passwd", false},
    };
    for (const Durum& d : durumlar)
        EXPECT_EQ(SunucuAktarim::yonlendirmeIzinli(d.kural, ilk, QUrl(d.nereden), QUrl(d.nereye)), d.izinli)
            << d.nereden << " -> " << d.nereye;
}

// Each client, sent by a redirect to a body that never ends (served from a thread of its own as fast as it
// is taken), stops at its byte limit: the service hands out little more than the limit, whatever the
// network layer would buffer, and the process stays small.
TEST(SunucuAktarim, YonlendirilenBitmeyenGovdeSinirdaKesilir) {
    testsupport::ensureQtApp();
    QTemporaryDir klasor;
    ASSERT_TRUE(klasor.isValid());
    enum class Istemci { durum, klip, foto };
    struct Durum {
        Istemci istemci;
        int kod;
        qint64 sinir;
    };
    const Durum durumlar[] = {
        {Istemci::durum, 302, 8 * MiB},
        {Istemci::klip, 307, 16 * MiB},
        {Istemci::foto, 301, 8 * MiB},
    };
    for (const Durum& d : durumlar) {
        petservice::AyriIplikteServis ayri;
        QUrl ilk, son;
        // ilk and son are filled in the lambda and read further down, so the test relies on ayarla
        // having run it before returning.
        ayri.ayarla([&](PetServisi& p) {
            son = p.klipAdresi("son.bin");
            ilk = d.istemci == Istemci::durum ? p.taban() : p.klipAdresi("ilk.bin");
            // For the clip and photo clients both faults sit on the same route, so the redirect
            // must be queued first: it answers the first request and the endless body answers
            // those that follow.
            p.arizaKoy(d.istemci == Istemci::durum ? Rota::durum : Rota::klip, Ariza::yonlendir(d.kod, son));
            p.arizaKoy(Rota::klip, Ariza::sonsuz().kere(-1));
        });
        ASSERT_FALSE(ayri.taban().isEmpty());
        Sunucu sunucu(ayri.taban());
        sunucu.klipSiniri = d.sinir;
        sunucu.yanitSiniri = d.sinir;
        FotografIndirici indirici;
        indirici.enCokBayt = d.sinir;
        // Generous, so that the byte limit and not the clock ends the photo transfer.
        indirici.toplamSureMs = 120000;

        std::optional<QString> hata; // empty text: refused without a message
        // Kept apart from hata, which also stays unset after a success.
        bool bitti = false;
        const QString hedef = klasor.filePath("walk.mp4");
        switch (d.istemci) {
        case Istemci::durum:
            sunucu.hayvan("pet-1", [&](Sonuc<HayvanDurumu> s) {
                bitti = true;
                if (!s.basarili()) hata = s.hata().gunluk();
            });
            break;
        case Istemci::klip:
            sunucu.indir(ilk, hedef, [&](Sonuc<Bos> s) {
                bitti = true;
                if (!s.basarili()) hata = s.hata().gunluk();
            });
            break;
        case Istemci::foto:
            indirici.indir(ilk, klasor.path(), [&](std::optional<QString> dosya) {
                bitti = true;
                if (!dosya) hata = QString();
            });
            break;
        }
        // The main thread is as busy as the application's can be (drawing, a cut): the body must wait in
        // the socket, not pile up in memory.
        QTimer mesgul;
        QObject::connect(&mesgul, &QTimer::timeout, [] { QThread::msleep(30); });
        // A tick is due every 5 ms but sleeps for 30 ms, so the event loop is blocked most of the
        // time and reaches the socket only between sleeps.
        mesgul.start(5);
        ASSERT_TRUE(testsupport::bekle([&] { return bitti; }, 120000)) << int(d.istemci);
        mesgul.stop();
        ASSERT_TRUE(hata) << int(d.istemci);
        if (d.istemci == Istemci::durum) {
            EXPECT_EQ(*hata, SunucuHatasi::bozukYanit("yanıt çok büyük").gunluk());
        }
        if (d.istemci == Istemci::klip) {
            // The message names ilk.bin, the clip asked for, not son.bin, where the redirect led.
            EXPECT_EQ(*hata, SunucuHatasi::bozukYanit("klip çok büyük: ilk.bin").gunluk());
        }
        qint64 gonderilen = 0;
        // The counter belongs to a service on another thread, so it is read through ayarla.
        ayri.ayarla([&](PetServisi& p) { gonderilen = p.sonsuzGonderilen(); });
        EXPECT_GT(gonderilen, d.sinir) << int(d.istemci) << ": the redirect was followed";
        // The slack covers bytes sent but still held in buffers when the client stops: an 8 MiB
        // limit allows less than 32 MiB in all.
        EXPECT_LT(gonderilen, d.sinir + 24 * MiB) << int(d.istemci);
        EXPECT_FALSE(QFile::exists(hedef));
        // Hidden entries count too, so a partial file left under a temporary name would be
        // noticed.
        EXPECT_TRUE(QDir(klasor.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    // Under AddressSanitizer its own shadow and quarantine count too; the bytes received above still hold.
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(tepeBellek(), 120 * MiB);
#else
    (void)&tepeBellek;
#endif
}

// The user's photos go to the service's own origin and nowhere else: an upload redirected to another
// port is an error and the other side hears nothing; a redirect within the origin sends them again.
TEST(SunucuAktarim, YuklemeYalnizcaServisinKaynagindaYonlendirilir) {
    testsupport::ensureQtApp();
    QTemporaryDir klasor;
    ASSERT_TRUE(klasor.isValid());
    const QString foto = klasor.filePath("a.jpg");
    {
        // The block closes the file, which puts its bytes on disk before the upload reads them.
        QFile f(foto);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The space also ends the hex escape; without it the f of foto would be read as another
        // hex digit.
        f.write("\xFF\xD8 foto");
    }
    PetServisi servis, baska;
    ASSERT_TRUE(servis.dinle());
    ASSERT_TRUE(baska.dinle());
    QUrl baskaAdres = baska.taban();
    baskaAdres.setPath("/v1/pets");
    Sunucu sunucu(servis.taban());

    struct Durum {
        int kod;
        bool baskaya;
    };
    // 307 and 308 ask for the same method and body again, while clients commonly turn a POST into
    // a GET on 302. Towards the other port all three are refused alike.
    for (const Durum d : {Durum{307, true}, Durum{308, true}, Durum{302, true}, Durum{307, false}}) {
        servis.arizalariTemizle();
        // The record of requests runs on through the loop, so each case counts from here: the last
        // one starts at 3 and ends at 5.
        const int once = servis.istekler().size();
        QUrl hedef = servis.taban();
        hedef.setPath("/v1/pets");
        servis.arizaKoy(Rota::olustur, Ariza::yonlendir(d.kod, d.baskaya ? baskaAdres : hedef));
        std::optional<Sonuc<QString>> s;
        sunucu.uretimBaslat({foto}, "cat", [&](Sonuc<QString> r) { s = r; });
        ASSERT_TRUE(testsupport::bekle([&] { return s.has_value(); }));
        if (d.baskaya) {
            ASSERT_FALSE(s->basarili()) << d.kod;
            EXPECT_EQ(s->hata().tur, SunucuHatasi::Tur::durum);
            EXPECT_EQ(s->hata().kod, d.kod);
            EXPECT_EQ(s->hata().metin, "yönlendirme reddedildi: " + baska.taban().toString());
            EXPECT_EQ(servis.istekler().size(), once + 1);
        } else {
            ASSERT_TRUE(s->basarili()) << s->hata().gunluk().toStdString();
            ASSERT_EQ(servis.istekler().size(), once + 2);
            EXPECT_EQ(servis.istekler().last().yontem, "POST");
            // The repeated POST must carry the same bytes, boundary included.
            EXPECT_EQ(servis.istekler().last().govde, servis.istekler().at(once).govde);
        }
    }
    // The status request is held to the origin too.
    servis.arizaKoy(Rota::durum, Ariza::yonlendir(302, baska.taban()));
    std::optional<Sonuc<HayvanDurumu>> s;
    sunucu.hayvan("pet-1", [&](Sonuc<HayvanDurumu> r) { s = r; });
    ASSERT_TRUE(testsupport::bekle([&] { return s.has_value(); }));
    ASSERT_FALSE(s->basarili());
    EXPECT_EQ(s->hata().kod, 302);
    // Checked once at the end, this covers the refused uploads above as well.
    EXPECT_TRUE(baska.istekler().isEmpty());
}
