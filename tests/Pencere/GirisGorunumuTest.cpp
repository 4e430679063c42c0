#include "Pencere/GirisGorunumu.h"

#include "Pencere/AdimGorunumu.h"
#include "Pencere/GirisPencereDurumu.h"
#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/system/UserDefaults.h"
#include "Temel/Depo.h"
#include "Temel/Dil.h"
#include "support/Bekle.h"
#include "support/FotoUretici.h"
#include "support/FrameSetFixture.h"
#include "support/QtApp.h"
#include "support/VeriKlasoru.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using platform::layers::LayerEngine;

namespace {

void durumYaz(const QString& veri, const QByteArray& json) {
    QFile f(QDir(veri).filePath(QStringLiteral("durum.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(json);
}

class GirisGorunumuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        testsupport::ayarDosyasiHazirla();
        veri = testsupport::veriKlasoruHazirla();
        ::unsetenv("VELU_GIRIS_TEST");
        Dil::sifirla();
        platform::userDefaults().remove(QStringLiteral("girisMuzigi"));
        platform::setReduceMotionOverride(false);
        LayerEngine::shared().setClock(&saat);
    }
    void TearDown() override {
        gorunum.reset();
        pencere.reset();
        akis.reset();
        LayerEngine::shared().setClock(nullptr);
        platform::setReduceMotionOverride(std::nullopt);
        Dil::sifirla();
    }

    void kur() {
        akis = std::make_unique<GirisAkisi>();
        pencere = std::make_unique<GirisPencereDurumu>();
        gorunum = std::make_unique<GirisGorunumu>(akis.get(), pencere.get());
        gorunum->pencereyiTasi = [this] { ++tasima; };
        pencere->kapat = [this] { ++kapatma; };
        pencere->fotoSec = [this] { ++fotoSecme; };
        akis->basla();
    }

    // Lets every animation end.
    void bitir(double saniye = 3) {
        for (double t = 0; t < saniye; t += 0.05) {
            saat.advance(0.05);
            LayerEngine::shared().tick();
        }
    }

    void fare(QEvent::Type tur, QPointF kart, bool basili = true) {
        const QPointF w = GirisGorunumu::widgetNoktasi(kart);
        const bool tusla = basili && tur != QEvent::MouseButtonRelease;
        QMouseEvent e(tur, w, gorunum->mapToGlobal(w),
                      tur == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      tusla ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(gorunum.get(), &e);
    }
    void tikla(QPointF kart) {
        fare(QEvent::MouseButtonPress, kart);
        fare(QEvent::MouseButtonRelease, kart);
    }

    QString veri;
    platform::ManualClock saat{100};
    std::unique_ptr<GirisAkisi> akis;
    std::unique_ptr<GirisPencereDurumu> pencere;
    std::unique_ptr<GirisGorunumu> gorunum;
    int tasima = 0, kapatma = 0, fotoSecme = 0;
};

// Top bar centres in card points.
const QPointF kKapat(690, 458);
const QPointF kMuzik(658, 458);

TEST_F(GirisGorunumuTest, StepDotsFollowTheStep) {
    const QColor ay = QColor::fromRgbF(0.99f, 0.86f, 0.57f);
    for (int adim = 0; adim < 4; ++adim) {
        const auto noktalar = GirisGorunumu::noktaDuzeni(GirisAkisi::Adim(adim));
        ASSERT_EQ(noktalar.size(), 4u);
        double sol = noktalar.front().cerceve.left();
        double sag = noktalar.back().cerceve.right();
        EXPECT_DOUBLE_EQ((sol + sag) / 2, 360) << "centred, step " << adim;
        EXPECT_DOUBLE_EQ(sag - sol, 20 + 3 * 6 + 3 * 6) << "spacing 6, step " << adim;
        for (int i = 0; i < 4; ++i) {
            const auto& n = noktalar[size_t(i)];
            EXPECT_DOUBLE_EQ(n.cerceve.height(), 6);
            EXPECT_DOUBLE_EQ(n.cerceve.center().y(), 22);
            if (i == adim) {
                EXPECT_DOUBLE_EQ(n.cerceve.width(), 20);
                EXPECT_EQ(n.renk.rgba(), ay.rgba());
            } else {
                EXPECT_DOUBLE_EQ(n.cerceve.width(), 6);
                EXPECT_EQ(n.renk.red(), 255);
                EXPECT_NEAR(n.renk.alphaF(), i < adim ? 0.7 : 0.3, 0.01) << "step " << adim << " dot " << i;
            }
            if (i > 0) {
                EXPECT_DOUBLE_EQ(n.cerceve.left() - noktalar[size_t(i - 1)].cerceve.right(), 6);
            }
        }
    }

    // The card's dots move with the flow and settle where the table puts them.
    kur();
    auto esit = [&](GirisAkisi::Adim adim) {
        const auto beklenen = GirisGorunumu::noktaDuzeni(adim);
        const auto simdi = gorunum->noktalar();
        for (size_t i = 0; i < 4; ++i)
            if (simdi[i].cerceve != beklenen[i].cerceve || simdi[i].renk != beklenen[i].renk) return false;
        return true;
    };
    EXPECT_TRUE(esit(GirisAkisi::Adim::karsilama));
    akis->fotografaGec();
    EXPECT_TRUE(esit(GirisAkisi::Adim::fotograf));
    bitir();
}

TEST_F(GirisGorunumuTest, SceneSnapshotIsBuiltFromTheFlow) {
    // A pet being made when the window opens: the production step, stopped (no service is configured).
    durumYaz(veri, R"({"tur":"dog","fotograflar":[],"girisBitti":false,"uretilen":"abc"})");
    kur();
    ASSERT_EQ(akis->adim(), GirisAkisi::Adim::uretim);
    const SahneDurumu d = GirisGorunumu::sahneDurumu(*akis);
    EXPECT_EQ(d.adim, GirisAkisi::Adim::uretim);
    EXPECT_EQ(d.tur, QStringLiteral("dog"));
    EXPECT_TRUE(d.uretimDurdu);
    EXPECT_FALSE(d.hayvanIndi);
    EXPECT_FALSE(d.tamamlandi);
    EXPECT_EQ(d.ilerleme, akis->ilerleme());
    // The scene took over the same snapshot, and it is the window state's scene.
    ASSERT_NE(gorunum->sahne(), nullptr);
    EXPECT_TRUE(gorunum->sahne()->durum() == d);
    EXPECT_EQ(pencere->sahne.data(), gorunum->sahne());

    // A landed pet waiting for its name: the arrival step, landed; naming finishes it.
    const QString kareler = QDir(veri).filePath(QStringLiteral("hayvanlar/minnos/kareler"));
    testsupport::writeFrames(kareler, QStringLiteral("idle"), 2);
    testsupport::writeManifest(kareler, "{}");
    durumYaz(veri, R"({"tur":"cat","fotograflar":[],"girisBitti":false,"hayvan":"minnos"})");
    gorunum.reset();
    kur();
    ASSERT_EQ(akis->adim(), GirisAkisi::Adim::gelis);
    EXPECT_TRUE(gorunum->sahne()->durum().hayvanIndi);
    EXPECT_FALSE(gorunum->sahne()->durum().uretimDurdu);
    akis->setAd(QStringLiteral("Minnoş"));
    akis->adiKaydet(false);
    EXPECT_TRUE(gorunum->sahne()->durum().tamamlandi);
}

TEST_F(GirisGorunumuTest, StepViewIsKeyedByStepAndLanguage) {
    kur();
    EXPECT_EQ(gorunum->adimAnahtari(), QStringLiteral("0-en"));
    akis->fotografaGec();
    EXPECT_EQ(gorunum->adimAnahtari(), QStringLiteral("1-en"));
    pencere->dilSec(QStringLiteral("tr"));
    EXPECT_EQ(gorunum->adimAnahtari(), QStringLiteral("1-tr"));
    pencere->dilSec(QStringLiteral("tr"));
    EXPECT_EQ(gorunum->adimAnahtari(), QStringLiteral("1-tr"));
    bitir();
    // Only the current step view stays in the step area once the fades have ended.
    if (gorunum->adimGorunumu()) {
        const auto* alan = gorunum->adimGorunumu()->kok()->superlayer();
        ASSERT_NE(alan, nullptr);
        EXPECT_EQ(alan->sublayers().size(), 1u);
    }
}

TEST_F(GirisGorunumuTest, StepTransitions) {
    using platform::layers::SpringAnimation;
    kur();
    bitir();
    // A step change: the new view rises 10 pt with the step spring while it fades in.
    akis->fotografaGec();
    AdimGorunumu* adim = gorunum->adimGorunumu();
    ASSERT_NE(adim, nullptr);
    const auto* yukselis =
        dynamic_cast<const SpringAnimation*>(adim->kok()->animation(QStringLiteral("position")));
    ASSERT_NE(yukselis, nullptr);
    EXPECT_DOUBLE_EQ(yukselis->fromValue->toPoint().y(), 218 - 10);
    EXPECT_DOUBLE_EQ(adim->kok()->position().y(), 218);
    ASSERT_NE(adim->kok()->animation(QStringLiteral("opacity")), nullptr);
    bitir();

    // A language change: a 0.25 s ease-in-out, new view rising too.
    pencere->dilSec(QStringLiteral("es"));
    adim = gorunum->adimGorunumu();
    ASSERT_NE(adim, nullptr);
    const auto* solma = adim->kok()->animation(QStringLiteral("opacity"));
    ASSERT_NE(solma, nullptr);
    EXPECT_EQ(dynamic_cast<const SpringAnimation*>(solma), nullptr);
    EXPECT_DOUBLE_EQ(solma->duration, 0.25);
    bitir();

    // Reduce motion: no rise, a 0.2 s fade for a step change.
    platform::setReduceMotionOverride(true);
    akis->geri();
    adim = gorunum->adimGorunumu();
    ASSERT_NE(adim, nullptr);
    EXPECT_EQ(adim->kok()->animation(QStringLiteral("position")), nullptr);
    solma = adim->kok()->animation(QStringLiteral("opacity"));
    ASSERT_NE(solma, nullptr);
    EXPECT_DOUBLE_EQ(solma->duration, 0.2);
    // The step dots keep their own spring in every motion setting.
    const QRectF ilkNokta = GirisGorunumu::noktaDuzeni(GirisAkisi::Adim::karsilama).front().cerceve;
    std::function<platform::layers::LayerPtr(const platform::layers::LayerPtr&)> bul =
        [&](const platform::layers::LayerPtr& l) -> platform::layers::LayerPtr {
        if (l->frame() == ilkNokta && l->animation(QStringLiteral("bounds"))) return l;
        for (const auto& alt : l->sublayers())
            if (auto b = bul(alt)) return b;
        return nullptr;
    };
    const auto nokta = bul(gorunum->rootLayer());
    ASSERT_NE(nokta, nullptr);
    EXPECT_NE(dynamic_cast<const SpringAnimation*>(nokta->animation(QStringLiteral("bounds"))), nullptr);
    bitir();
    EXPECT_DOUBLE_EQ(adim->kok()->presentation().opacity, 1);
}

TEST_F(GirisGorunumuTest, PressesGoToControlsThenTheSceneElseMoveTheWindow) {
    kur();
    ASSERT_TRUE(pencere->muzikAcik());

    // Close button: pressed and released over it.
    tikla(kKapat);
    EXPECT_EQ(kapatma, 1);
    // Pressed, dragged off and released elsewhere: no action, no window move.
    fare(QEvent::MouseButtonPress, kKapat);
    fare(QEvent::MouseMove, QPointF(400, 200));
    fare(QEvent::MouseButtonRelease, QPointF(400, 200));
    EXPECT_EQ(kapatma, 1);
    EXPECT_EQ(tasima, 0);

    // Music button toggles the switch; its symbol follows.
    tikla(kMuzik);
    EXPECT_FALSE(pencere->muzikAcik());
    tikla(kMuzik);
    EXPECT_TRUE(pencere->muzikAcik());
    // Just outside the 24 pt disc: the bar's drag area.
    tikla(kMuzik + QPointF(0, 12.5));
    EXPECT_TRUE(pencere->muzikAcik());
    EXPECT_EQ(tasima, 1);

    // The empty bar and the empty welcome background move the window.
    tikla(QPointF(200, 470));
    EXPECT_EQ(tasima, 2);
    tikla(QPointF(40, 400));
    EXPECT_EQ(tasima, 3);
    EXPECT_EQ(kapatma, 1);

    // Other buttons do nothing.
    QMouseEvent sag(QEvent::MouseButtonPress, QPointF(200, 10), QPointF(200, 10), Qt::RightButton,
                    Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(gorunum.get(), &sag);
    EXPECT_EQ(tasima, 3);
}

TEST_F(GirisGorunumuTest, AnUnusedPressMovesTheWindowUntilRelease) {
    akis = std::make_unique<GirisAkisi>();
    pencere = std::make_unique<GirisPencereDurumu>();
    QWidget cerceve;
    cerceve.resize(720, 480);
    cerceve.move(100, 100);
    gorunum = std::make_unique<GirisGorunumu>(akis.get(), pencere.get(), &cerceve);
    akis->basla();
    const QPoint baslangic = cerceve.pos();
    auto olay = [&](QEvent::Type tur, QPointF kart, QPointF kayma, Qt::MouseButtons tuslar) {
        const QPointF w = GirisGorunumu::widgetNoktasi(kart);
        QMouseEvent e(tur, w, w, QPointF(500, 300) + kayma,
                      tur == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, tuslar, Qt::NoModifier);
        QApplication::sendEvent(gorunum.get(), &e);
    };
    // Pressed on the empty bar, dragged by (30, 20): the window follows; after the release it stays.
    olay(QEvent::MouseButtonPress, QPointF(200, 470), QPointF(), Qt::LeftButton);
    olay(QEvent::MouseMove, QPointF(200, 470), QPointF(10, 5), Qt::LeftButton);
    olay(QEvent::MouseMove, QPointF(200, 470), QPointF(30, 20), Qt::LeftButton);
    EXPECT_EQ(cerceve.pos(), baslangic + QPoint(30, 20));
    olay(QEvent::MouseButtonRelease, QPointF(200, 470), QPointF(30, 20), Qt::NoButton);
    olay(QEvent::MouseMove, QPointF(200, 470), QPointF(80, 80), Qt::NoButton);
    EXPECT_EQ(cerceve.pos(), baslangic + QPoint(30, 20));
    // A press on a button never moves the window.
    olay(QEvent::MouseButtonPress, kMuzik, QPointF(), Qt::LeftButton);
    olay(QEvent::MouseMove, kMuzik, QPointF(40, 40), Qt::LeftButton);
    olay(QEvent::MouseButtonRelease, kMuzik, QPointF(40, 40), Qt::NoButton);
    EXPECT_EQ(cerceve.pos(), baslangic + QPoint(30, 20));
    gorunum.reset();
}

TEST_F(GirisGorunumuTest, SceneTakesFolderClicksAndPhotoDropsOnThePhotoStep) {
    kur();
    const QString foto = QDir(veri).filePath(QStringLiteral("kedi.jpg"));
    ASSERT_TRUE(testsupport::dosyaYaz(foto, testsupport::jpegBaytlari(testsupport::dortluResim(400, 300))));
    QMimeData veriler;
    veriler.setUrls({QUrl::fromLocalFile(foto)});
    const QPointF birak = GirisGorunumu::widgetNoktasi(QPointF(360, 200));

    // Welcome step: the scene offers no copy, so the drag is refused.
    QDragEnterEvent giris(birak.toPoint(), Qt::CopyAction, &veriler, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gorunum.get(), &giris);
    EXPECT_FALSE(giris.isAccepted());

    akis->fotografaGec();
    bitir();
    // Hovering: the scene's pointing hand over the folder, the arrow over empty space and over the buttons.
    fare(QEvent::MouseMove, QPointF(360, 150), false);
    EXPECT_EQ(gorunum->cursor().shape(), Qt::PointingHandCursor);
    fare(QEvent::MouseMove, kKapat, false);
    EXPECT_EQ(gorunum->cursor().shape(), Qt::ArrowCursor);
    fare(QEvent::MouseMove, QPointF(360, 150), false);
    fare(QEvent::MouseMove, QPointF(40, 400), false);
    EXPECT_EQ(gorunum->cursor().shape(), Qt::ArrowCursor);
    // A click on the folder opens the picker instead of moving the window.
    tikla(QPointF(360, 150));
    EXPECT_EQ(fotoSecme, 1);
    EXPECT_EQ(tasima, 0);

    QDragEnterEvent giris2(birak.toPoint(), Qt::CopyAction, &veriler, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gorunum.get(), &giris2);
    EXPECT_TRUE(giris2.isAccepted());
    EXPECT_EQ(giris2.dropAction(), Qt::CopyAction);
    QDropEvent birakma(birak, Qt::CopyAction, &veriler, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gorunum.get(), &birakma);
    EXPECT_TRUE(birakma.isAccepted());
    ASSERT_TRUE(testsupport::bekle([&] { return akis->fotograflar().size() == 1; }));
    // The scene got the photo with the next snapshot.
    bitir();
    EXPECT_TRUE(gorunum->sahne()->durum() == GirisGorunumu::sahneDurumu(*akis));
}

TEST_F(GirisGorunumuTest, StepViewControlsAndReturn) {
    kur();
    bitir();
    AdimGorunumu* karsilama = gorunum->adimGorunumu();
    ASSERT_NE(karsilama, nullptr);
    const auto kontroller = karsilama->kontroller();
    ASSERT_FALSE(kontroller.empty());
    // Find a point of the welcome step's button through the card's own routing.
    std::optional<QPointF> dugme;
    for (double y = 2; y < 436 && !dugme; y += 4)
        for (double x = 2; x < 720 && !dugme; x += 4)
            if (gorunum->kontrol(QPointF(x, y)) == kontroller.front()) dugme = QPointF(x, y);
    ASSERT_TRUE(dugme);
    tikla(*dugme);
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::fotograf);
    EXPECT_EQ(tasima, 0);

    // Return runs the step's default action: back on the welcome step it starts again.
    akis->geri();
    bitir();
    ASSERT_EQ(akis->adim(), GirisAkisi::Adim::karsilama);
    QKeyEvent donus(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(gorunum.get(), &donus);
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::fotograf);
    EXPECT_TRUE(donus.isAccepted());
    // On the photo step without photos the default button is disabled: Return does nothing.
    bitir();
    QKeyEvent donus2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(gorunum.get(), &donus2);
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::fotograf);
}

TEST_F(GirisGorunumuTest, LanguageMenuAndHelpTexts) {
    kur();
    EXPECT_EQ(gorunum->kontrol(kMuzik)->ipucu(), QStringLiteral("Music"));
    EXPECT_EQ(gorunum->kontrol(kKapat)->ipucu(), QStringLiteral("Close"));
    EXPECT_EQ(gorunum->kontrol(QPointF(200, 470)), nullptr);

    // The language capsule lies left of the music button and opens the menu with the current row ticked.
    GirisKontrol* dil = gorunum->ustKontroller().front();
    const QPointF kapsul(626, 458);
    ASSERT_EQ(gorunum->kontrol(kapsul), dil);
    EXPECT_EQ(dil->ipucu(), QStringLiteral("Language"));
    tikla(kapsul);
    QMenu* menu = gorunum->dilMenusu();
    ASSERT_NE(menu, nullptr);
    const auto satirlar = menu->actions();
    ASSERT_EQ(satirlar.size(), 5);
    QStringList adlar;
    for (QAction* a : satirlar) {
        adlar << a->text();
        // A checkmark on the current row only; no row is a check box (an unticked one would draw an empty
        // box).
        EXPECT_FALSE(a->isCheckable()) << a->text().toStdString();
        EXPECT_EQ(!a->icon().isNull(), a->data().toString() == QStringLiteral("en"))
            << a->text().toStdString();
    }
    EXPECT_EQ(adlar,
              (QStringList{QStringLiteral("English"), QStringLiteral("Español"), QStringLiteral("中文"),
                           QStringLiteral("Türkçe"), QStringLiteral("العربية")}));
    satirlar[3]->trigger();
    menu->hide();
    EXPECT_EQ(pencere->dil(), QStringLiteral("tr"));
    EXPECT_EQ(Dil::kod(), QStringLiteral("tr"));
    EXPECT_EQ(gorunum->kontrol(kMuzik)->ipucu(), QStringLiteral("Müzik"));
    // The menu is rebuilt on opening: the tick has moved.
    tikla(kapsul);
    for (QAction* a : gorunum->dilMenusu()->actions())
        EXPECT_EQ(!a->icon().isNull(), a->data().toString() == QStringLiteral("tr"));
    gorunum->dilMenusu()->grab().save(QDir::temp().filePath(QStringLiteral("dil-menusu.png")));
    gorunum->dilMenusu()->hide();
    EXPECT_EQ(tasima, 0);
}

TEST_F(GirisGorunumuTest, BackgroundAndLogoFallbacks) {
    // Logo: only a readable picture at marka/logo-yatay-acik.png counts.
    QTemporaryDir kaynak;
    EXPECT_FALSE(GirisGorunumu::logoYukle(QString()));
    EXPECT_FALSE(GirisGorunumu::logoYukle(kaynak.path()));
    QDir(kaynak.path()).mkpath(QStringLiteral("marka"));
    const QString logoYolu = kaynak.filePath(QStringLiteral("marka/logo-yatay-acik.png"));
    {
        QFile bozuk(logoYolu);
        ASSERT_TRUE(bozuk.open(QIODevice::WriteOnly));
        bozuk.write("not a picture");
    }
    EXPECT_FALSE(GirisGorunumu::logoYukle(kaynak.path()));
    QImage logo(120, 40, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    ASSERT_TRUE(logo.save(logoYolu));
    const auto yuklenen = GirisGorunumu::logoYukle(kaynak.path());
    ASSERT_TRUE(yuklenen);
    EXPECT_EQ(yuklenen->size(), QSize(120, 40));

    kur();
    gorunum->logoyuKur(std::nullopt);
    EXPECT_FALSE(gorunum->logoResimli());
    gorunum->logoyuKur(logo);
    EXPECT_TRUE(gorunum->logoResimli());

    // Background: the blue gradient without a picture, the picture otherwise; both under the night tint,
    // and nothing outside the rounded corners.
    gorunum->zeminiKur(std::nullopt);
    EXPECT_FALSE(gorunum->zeminResimli());
    QImage resim = gorunum->renderImage(1);
    QColor c = resim.pixelColor(4, 240);
    EXPECT_GT(c.blue(), c.red() + 40) << c.name().toStdString();
    EXPECT_EQ(resim.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(resim.pixelColor(718, 478).alpha(), 0);

    QImage kirmizi(64, 48, QImage::Format_RGB32);
    kirmizi.fill(QColor(220, 30, 30));
    gorunum->zeminiKur(kirmizi);
    EXPECT_TRUE(gorunum->zeminResimli());
    resim = gorunum->renderImage(1);
    c = resim.pixelColor(4, 240);
    EXPECT_GT(c.red(), c.blue() + 40) << c.name().toStdString();
    // The tint darkens the top more than the middle.
    EXPECT_LT(resim.pixelColor(4, 48).red(), resim.pixelColor(4, 240).red());
    EXPECT_EQ(resim.pixelColor(1, 1).alpha(), 0);
    if (const QByteArray klasor = qgetenv("GIRIS_TEST_RESIM"); !klasor.isEmpty())
        gorunum->renderImage(2).save(QString::fromLocal8Bit(klasor) + QStringLiteral("/kart.png"));
}

} // namespace

// Assistive technology reads the card as Qt's accessibility tree: the logo labelled "Tamsel", the greeting
// as one element with its whole text, every control a button that can be pressed, and Tab reaches the
// buttons one after another (Space presses the one reached).
TEST_F(GirisGorunumuTest, AccessibilityTreeAndTabbing) {
    kur();
    QAccessibleInterface* kart = QAccessible::queryAccessibleInterface(gorunum.get());
    ASSERT_NE(kart, nullptr);
    struct Oge {
        QString ad;
        QAccessible::Role rol;
        QAccessibleInterface* arayuz;
    };
    auto ogeler = [&] {
        std::vector<Oge> sonuc;
        for (int i = 0; i < kart->childCount(); ++i) {
            QAccessibleInterface* c = kart->child(i);
            EXPECT_NE(c, nullptr);
            if (!c) continue;
            EXPECT_EQ(kart->indexOfChild(c), i);
            EXPECT_EQ(c->parent(), kart);
            sonuc.push_back({c->text(QAccessible::Name), c->role(), c});
        }
        return sonuc;
    };
    auto bul = [&](const std::vector<Oge>& liste, const QString& ad) -> const Oge* {
        for (const Oge& o : liste)
            if (o.ad == ad) return &o;
        return nullptr;
    };
    auto liste = ogeler();
    const Oge* logo = bul(liste, QStringLiteral("Tamsel"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->rol, QAccessible::Graphic);
    const Oge* selam = bul(liste, QStringLiteral("Hello")); // one element, not five letters
    ASSERT_NE(selam, nullptr);
    EXPECT_EQ(selam->rol, QAccessible::Heading);
    EXPECT_EQ(bul(liste, QStringLiteral("H")), nullptr);
    EXPECT_NE(bul(liste, QStringLiteral("Furry friends, always by your side.")), nullptr);
    for (const char* ad : {"Music", "Close", "Let's begin"}) {
        const Oge* o = bul(liste, QString::fromUtf8(ad));
        ASSERT_NE(o, nullptr) << ad;
        EXPECT_EQ(o->rol, QAccessible::Button) << ad;
        ASSERT_NE(o->arayuz->actionInterface(), nullptr) << ad;
        EXPECT_TRUE(
            o->arayuz->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_TRUE(o->arayuz->state().focusable);
    }
    const Oge* dil = bul(liste, QStringLiteral("Language"));
    ASSERT_NE(dil, nullptr);
    EXPECT_EQ(dil->rol, QAccessible::ButtonMenu);
    // The button's frame is where it is drawn: "Let's begin" lies in the middle of the card.
    const QRect r = bul(liste, QStringLiteral("Let's begin"))->arayuz->rect();
    EXPECT_NEAR(r.center().x() - gorunum->mapToGlobal(QPoint(0, 0)).x(), 360, 2);
    EXPECT_GE(r.width(), 132);

    // Tab goes language, music, close, then the step's button; Space presses it.
    bitir();
    gorunum->setFocus();
    std::vector<QString> sira;
    for (int i = 0; i < 4; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(gorunum.get(), &tab);
        ASSERT_NE(gorunum->odakliKontrol(), nullptr);
        sira.push_back(gorunum->odakliKontrol()->erisimAdi());
    }
    EXPECT_EQ(sira, (std::vector<QString>{QStringLiteral("Language"), QStringLiteral("Music"),
                                          QStringLiteral("Close"), QStringLiteral("Let's begin")}));
    QKeyEvent bosluk(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(gorunum.get(), &bosluk);
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::fotograf);

    // The new step's buttons are in the tree and the old one is gone; pressing through the tree works.
    bitir();
    liste = ogeler();
    EXPECT_EQ(bul(liste, QStringLiteral("Let's begin")), nullptr);
    const Oge* geri = bul(liste, QStringLiteral("Back"));
    ASSERT_NE(geri, nullptr);
    EXPECT_EQ(geri->rol, QAccessible::Button);
    const Oge* devam = bul(liste, QStringLiteral("Continue"));
    ASSERT_NE(devam, nullptr);
    EXPECT_TRUE(devam->arayuz->state().disabled); // no photo yet
    geri->arayuz->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::karsilama);
}

// On the photo step Tab goes on from the top bar to the folder and each photo's remove button (and the kind
// chips once the animals sit), then Back and Continue. Space and Return press the control Tab reached
// rather than the step's default, and a ring shows that control while the card has the keyboard focus.
TEST_F(GirisGorunumuTest, PhotoStepIsWorkedFromTheKeyboard) {
    kur();
    const QString foto = QDir(veri).filePath(QStringLiteral("kedi.jpg"));
    ASSERT_TRUE(testsupport::dosyaYaz(foto, testsupport::jpegBaytlari(testsupport::dortluResim(400, 300))));
    akis->fotografaGec();
    akis->fotoEkle({foto});
    ASSERT_TRUE(testsupport::bekle([&] { return akis->fotograflar().size() == 1; }));
    bitir();
    gorunum->show();
    gorunum->activateWindow();
    gorunum->setFocus();
    ASSERT_TRUE(testsupport::bekle([&] { return gorunum->hasFocus(); }));

    auto tus = [&](Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(gorunum.get(), &e);
    };
    auto odakAdi = [&] {
        return gorunum->odakliKontrol() ? gorunum->odakliKontrol()->erisimAdi() : QString();
    };
    QStringList sira;
    for (int i = 0; i < 16; ++i) {
        tus(Qt::Key_Tab);
        if (!sira.isEmpty() && odakAdi() == sira.front()) break;
        sira << odakAdi();
    }
    sira.removeAll(QStringLiteral("Cat"));
    sira.removeAll(QStringLiteral("Dog"));
    EXPECT_EQ(sira, (QStringList{QStringLiteral("Language"), QStringLiteral("Music"), QStringLiteral("Close"),
                                 QStringLiteral("Choose photos"), QStringLiteral("Remove photo 1"),
                                 QStringLiteral("Back"), QStringLiteral("Continue")}));

    auto odakla = [&](const QString& ad) {
        for (int i = 0; i < 16 && odakAdi() != ad; ++i)
            tus(Qt::Key_Tab);
        return odakAdi() == ad;
    };
    // Return on the folder opens the picker; Continue, the step's default, is not run.
    ASSERT_TRUE(odakla(QStringLiteral("Choose photos")));
    const auto halka = gorunum->odakHalkasi();
    ASSERT_TRUE(halka);
    EXPECT_FALSE(halka->isHidden());
    QRectF klasor;
    for (const auto& o : gorunum->erisimOgeleri())
        if (o.kontrol == gorunum->odakliKontrol()) klasor = o.cerceve;
    EXPECT_TRUE(halka->frame().contains(klasor));
    tus(Qt::Key_Return);
    EXPECT_EQ(fotoSecme, 1);
    EXPECT_EQ(akis->adim(), GirisAkisi::Adim::fotograf);
    // Space on the remove button takes the photo out.
    ASSERT_TRUE(odakla(QStringLiteral("Remove photo 1")));
    tus(Qt::Key_Space);
    EXPECT_TRUE(akis->fotograflar().isEmpty());
    // Without the keyboard focus there is no ring.
    ASSERT_TRUE(odakla(QStringLiteral("Back")));
    EXPECT_FALSE(halka->isHidden());
    gorunum->clearFocus();
    EXPECT_TRUE(halka->isHidden());

    // A Return typed in a field of the card stays the field's, whatever Tab reached before.
    ASSERT_TRUE(odakla(QStringLiteral("Music")));
    const bool muzik = pencere->muzikAcik();
    auto* alan = new QLineEdit(gorunum.get());
    alan->show();
    alan->setFocus();
    QKeyEvent donus(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(alan, &donus);
    EXPECT_EQ(pencere->muzikAcik(), muzik);
}
