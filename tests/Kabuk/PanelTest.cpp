// The menu-bar panel's model and view: what a fresh panel shows, what each control writes and sends, and when
// controls are disabled.
#include "Kabuk/Panel.h"

#include "Temel/Dil.h"
#include "support/QtApp.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using Oge = PanelGorunumu::Oge;
using E = PanelEylemi;

namespace {

class Panel : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureQtApp();
        ::setenv("TAMSEL_LANG", "en", 1);
        Dil::sifirla();
        model.eylem = [this](const PanelEylemi& e) { sent.push_back(e); };
    }
    void TearDown() override {
        ::unsetenv("TAMSEL_LANG");
        Dil::sifirla();
    }

    // A real press and release at the centre of the element.
    void click(PanelGorunumu& view, Oge::Tur tur, int sira = 0) {
        const auto o = view.oge(tur, sira);
        ASSERT_TRUE(o.has_value());
        const QPointF at = o->alan.center();
        QMouseEvent press(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, view.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &release);
    }

    PanelModeli model;
    std::vector<PanelEylemi> sent;
};

} // namespace

TEST_F(Panel, FreshModelShowsDefaultsWithSnowControlsDisabled) {
    PanelGorunumu view(&model);
    EXPECT_EQ(view.sizeHint().width(), 308);
    EXPECT_EQ(model.kar(), 0);
    EXPECT_TRUE(model.onden());
    EXPECT_FALSE(model.simgeler());
    EXPECT_EQ(PanelGorunumu::durumYazisi(model), QStringLiteral("On your desktop"));
    for (Oge::Tur t : {Oge::Tur::onden, Oge::Tur::simgeler, Oge::Tur::supur, Oge::Tur::kartopu})
        EXPECT_FALSE(view.oge(t)->etkin);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(view.oge(Oge::Tur::segment, i)->etkin);
    EXPECT_FALSE(view.oge(Oge::Tur::duvar).has_value());
    EXPECT_FALSE(view.oge(Oge::Tur::giris).has_value());
    EXPECT_TRUE(view.oge(Oge::Tur::cik).has_value());

    // Disabled controls send nothing and change nothing; the picker still sends.
    for (Oge::Tur t : {Oge::Tur::onden, Oge::Tur::simgeler, Oge::Tur::supur, Oge::Tur::kartopu})
        click(view, t);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(model.onden());
    click(view, Oge::Tur::segment, 2);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], E::kar(2));
    EXPECT_EQ(model.kar(), 2);
    EXPECT_TRUE(view.oge(Oge::Tur::supur)->etkin);
}

TEST_F(Panel, ControlsWriteFirstThenSend) {
    model.setKar(1);
    PanelGorunumu view(&model);
    struct Seen {
        int kar;
        bool onden, simgeler, uyuyor;
        PanelEylemi e;
    };
    std::vector<Seen> seen;
    // What the model holds when the action arrives.
    model.eylem = [&](const PanelEylemi& e) {
        seen.push_back({model.kar(), model.onden(), model.simgeler(), model.uyuyor(), e});
    };
    click(view, Oge::Tur::segment, 1); // already selected: sent again
    click(view, Oge::Tur::onden);
    click(view, Oge::Tur::simgeler);
    click(view, Oge::Tur::uyku);
    click(view, Oge::Tur::uyku);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].e, E::kar(1));
    EXPECT_EQ(seen[1].e, E::onden(false));
    EXPECT_FALSE(seen[1].onden);
    EXPECT_EQ(seen[2].e, E::simgeler(true));
    EXPECT_TRUE(seen[2].simgeler);
    EXPECT_EQ(seen[3].e, E::uyku(true)); // "Nap" puts the pet to sleep
    EXPECT_TRUE(seen[3].uyuyor);
    EXPECT_EQ(seen[4].e, E::uyku(false)); // "Wake up"
    EXPECT_FALSE(seen[4].uyuyor);
}

TEST_F(Panel, PlainButtonsSendTheirActions) {
    model.setKar(2);
    model.setGirisBasligi(QStringLiteral("Continue setup…"));
    model.setDuvarlar({{QStringLiteral("A"), QImage()}, {QStringLiteral("B"), QImage()}});
    model.setEskiDuvarVar(true);
    PanelGorunumu view(&model);
    const std::pair<Oge::Tur, PanelEylemi> cases[] = {
        {Oge::Tur::secenekler, E::yalin(E::Tur::menu)},
        {Oge::Tur::supur, E::yalin(E::Tur::supur)},
        {Oge::Tur::kartopu, E::yalin(E::Tur::kartopu)},
        {Oge::Tur::gel, E::yalin(E::Tur::gel)},
        {Oge::Tur::topla, E::komut(QStringLiteral("topla"))},
        {Oge::Tur::lazer, E::komut(QStringLiteral("lazer"))},
        {Oge::Tur::duvarGeri, E::yalin(E::Tur::duvarGeri)},
        {Oge::Tur::giris, E::yalin(E::Tur::giris)},
        {Oge::Tur::cik, E::yalin(E::Tur::cik)},
    };
    for (const auto& [tur, expected] : cases) {
        sent.clear();
        click(view, tur);
        ASSERT_EQ(sent.size(), 1u) << int(tur);
        EXPECT_EQ(sent[0], expected) << int(tur);
    }
    // A tile without a thumbnail still sends its index; the laser button sends "lazer" while it runs too.
    sent.clear();
    click(view, Oge::Tur::duvar, 1);
    model.setLazerAcik(true);
    click(view, Oge::Tur::lazer);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], E::duvar(1));
    EXPECT_EQ(sent[1], E::komut(QStringLiteral("lazer")));
    // Plain buttons leave the model as it was.
    EXPECT_EQ(model.kar(), 2);
    EXPECT_FALSE(model.uyuyor());
}

TEST_F(Panel, WallpaperSectionAndHeightFollowTheModel) {
    PanelGorunumu view(&model);
    const int bare = view.sizeHint().height();
    model.setEskiDuvarVar(true); // no wallpapers: neither the section nor the restore link
    EXPECT_EQ(view.sizeHint().height(), bare);
    EXPECT_FALSE(view.oge(Oge::Tur::duvarGeri).has_value());
    model.setDuvarlar({{QStringLiteral("A"), QImage()}});
    const int withTiles = view.sizeHint().height();
    EXPECT_GT(withTiles, bare);
    EXPECT_TRUE(view.oge(Oge::Tur::duvarGeri).has_value());
    model.setEskiDuvarVar(false);
    EXPECT_LT(view.sizeHint().height(), withTiles);
    EXPECT_FALSE(view.oge(Oge::Tur::duvarGeri).has_value());
}

TEST_F(Panel, StatusLineAndUnknownLevel) {
    model.setKar(2);
    model.setUyuyor(true);
    EXPECT_EQ(PanelGorunumu::durumYazisi(model), QStringLiteral("Napping"));
    model.setUyuyor(false);
    model.setKar(3); // no segment selected, snow controls enabled
    EXPECT_EQ(PanelGorunumu::durumYazisi(model), QStringLiteral("Out in the snow"));
    PanelGorunumu view(&model);
    EXPECT_TRUE(view.oge(Oge::Tur::supur)->etkin);
}

// Assistive technology reads the panel as Qt's accessibility tree: a pane whose controls carry their visible
// titles and roles, pressing one through the tree does what a click does, and Tab and Shift+Tab go through
// the enabled controls in reading order, Space pressing the one reached.
TEST_F(Panel, AccessibilityTreeAndTabbing) {
    model.setKar(1);
    model.setDuvarlar({{QStringLiteral("Pine forest"), {}}, {QStringLiteral("Frozen lake"), {}}});
    model.setEskiDuvarVar(true);
    model.setGirisBasligi(QStringLiteral("Finish setting up"));
    PanelGorunumu view(&model);
    QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->role(), QAccessible::Pane);
    EXPECT_EQ(pane->text(QAccessible::Name), QStringLiteral("Tamsel"));

    const auto B = QAccessible::Button, S = QAccessible::CheckBox, K = QAccessible::Link;
    const std::vector<std::pair<QString, QAccessible::Role>> expected = {{"All options", B},
                                                                         {"Off", B},
                                                                         {"Light", B},
                                                                         {"Heavy", B},
                                                                         {"Fall in front of windows too", S},
                                                                         {"Pile up on desktop folders", S},
                                                                         {"Sweep", B},
                                                                         {"Snowball", B},
                                                                         {"Come here", B},
                                                                         {"Nap", B},
                                                                         {"Tidy screenshots", B},
                                                                         {"Laser game", B},
                                                                         {"Pine forest", B},
                                                                         {"Frozen lake", B},
                                                                         {"Restore my wallpaper", K},
                                                                         {"Finish setting up", K},
                                                                         {"Quit", K}};
    ASSERT_EQ(pane->childCount(), int(expected.size()));
    std::map<QString, QAccessibleInterface*> byName;
    for (int i = 0; i < pane->childCount(); ++i) {
        QAccessibleInterface* c = pane->child(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(pane->indexOfChild(c), i);
        EXPECT_EQ(c->parent(), pane);
        EXPECT_EQ(c->text(QAccessible::Name), expected[size_t(i)].first);
        EXPECT_EQ(c->role(), expected[size_t(i)].second) << expected[size_t(i)].first.toStdString();
        EXPECT_TRUE(c->state().focusable);
        ASSERT_NE(c->actionInterface(), nullptr);
        byName[c->text(QAccessible::Name)] = c;
    }
    EXPECT_TRUE(byName["Light"]->state().checked);
    EXPECT_FALSE(byName["Off"]->state().checked);
    EXPECT_TRUE(byName["Fall in front of windows too"]->state().checked);
    EXPECT_EQ(byName["Frozen lake"]->rect(),
              view.oge(Oge::Tur::duvar, 1)->alan.toAlignedRect().translated(view.mapToGlobal(QPoint(0, 0))));

    // The tree's action does what a click does, writes included; a disabled control does nothing.
    const QString press = QAccessibleActionInterface::pressAction();
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const struct {
        const char* name;
        QString action;
        E sends;
    } cases[] = {
        {"Heavy", press, E::kar(2)},         {"Pile up on desktop folders", toggle, E::simgeler(true)},
        {"Nap", press, E::uyku(true)},       {"Tidy screenshots", press, E::komut(QStringLiteral("topla"))},
        {"Frozen lake", press, E::duvar(1)}, {"Quit", press, E::yalin(E::Tur::cik)}};
    for (const auto& c : cases) {
        sent.clear();
        QAccessibleInterface* a = byName[QString::fromUtf8(c.name)];
        EXPECT_EQ(a->actionInterface()->actionNames(), QStringList{c.action}) << c.name;
        a->actionInterface()->doAction(c.action);
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0], c.sends) << c.name;
    }
    EXPECT_EQ(model.kar(), 2);
    EXPECT_TRUE(model.simgeler());
    EXPECT_EQ(byName["Nap"]->text(QAccessible::Name), QStringLiteral("Wake up")); // the same button, retitled
    model.setKar(0);
    sent.clear();
    EXPECT_TRUE(byName["Sweep"]->state().disabled);
    byName["Sweep"]->actionInterface()->doAction(press);
    EXPECT_TRUE(sent.empty());

    // Tab skips the disabled snow controls and wraps; Shift+Tab goes back; Space presses the one reached.
    const auto key = [&](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QApplication::sendEvent(&view, &e);
    };
    const auto focused = [&] {
        const auto o = view.odakliOge();
        return o ? view.baslik(o->tur, o->sira) : QString();
    };
    std::vector<QString> order;
    for (int i = 0; i < 12; ++i) {
        key(Qt::Key_Tab);
        order.push_back(focused());
    }
    EXPECT_EQ(order, (std::vector<QString>{"All options", "Off", "Light", "Heavy", "Come here", "Wake up",
                                           "Tidy screenshots", "Laser game", "Pine forest", "Frozen lake",
                                           "Restore my wallpaper", "Finish setting up"}));
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("Quit"));
    key(Qt::Key_Tab);
    EXPECT_EQ(focused(), QStringLiteral("All options"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("Quit"));
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), QStringLiteral("Light"));
    sent.clear();
    key(Qt::Key_Space);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], E::kar(1));
    EXPECT_EQ(model.kar(), 1);
}

TEST_F(Panel, ModelNotifiesEveryWrite) {
    int count = 0;
    QObject::connect(&model, &PanelModeli::degisti, [&] { ++count; });
    model.setKar(1);
    model.setKar(1);
    model.setAd(QString());
    model.setPortre(QImage());
    EXPECT_EQ(count, 4);
}

TEST_F(Panel, HeadingsUpperCaseByTheInterfaceLanguage) {
    const struct {
        const char* kod;
        QString in, out;
    } cases[] = {
        {"tr", QStringLiteral("minik ılık"), QStringLiteral("MİNİK ILIK")},
        {"en", QStringLiteral("minik ılık"), QStringLiteral("MINIK ILIK")},
        {"tr", QStringLiteral(""), QStringLiteral("")},
    };
    for (const auto& c : cases) {
        ::setenv("TAMSEL_LANG", c.kod, 1);
        Dil::sifirla();
        EXPECT_EQ(PanelGorunumu::baslikYazisi(c.in), c.out) << c.kod;
    }
}

TEST_F(Panel, SelectionMarkSpringsToTheNewLevel) {
    // A spring of 0.32 s with damping fraction 0.78 overshoots its travel by about 2 % and comes to rest;
    // an eased stand-in would overshoot by another amount or not at all.
    // Animation time is stepped frame by frame, so a busy machine cannot skip the overshoot's frames.
    struct ElleSurucu : QAnimationDriver {
        qint64 zaman = 0;
        qint64 elapsed() const override { return zaman; }
        void ilerle(qint64 ms) {
            QCoreApplication::processEvents(); // an animation just started joins the timer on the loop
            zaman += ms;
            advance();
        }
    } surucu;
    surucu.install();
    model.setKar(0);
    PanelGorunumu view(&model);
    view.show();
    ASSERT_TRUE(view.isVisible());
    model.setKar(2);
    double enCok = 0;
    // Above 2.01 for about 0.15 s from 0.24 s on: any frame in that time shows the overshoot.
    for (int kare = 0; kare < 300 && (kare < 36 || view.isaretKonumu() != 2); ++kare) {
        surucu.ilerle(16);
        enCok = std::max(enCok, view.isaretKonumu());
    }
    surucu.uninstall();
    EXPECT_GT(enCok, 2.01);
    EXPECT_LT(enCok, 2.08);
    EXPECT_DOUBLE_EQ(view.isaretKonumu(), 2);
}

// Half-point sizes are drawn as given, so the button titles that the design fits in half a row are not cut:
// in English every one of them shows whole; where one must shrink, it shrinks no further than 80 %.
TEST_F(Panel, ButtonTitlesFitWithoutEllipsis) {
    const double genislik = PanelGorunumu::dugmeBasligiGenisligi((276 - 8) / 2.0);
    EXPECT_DOUBLE_EQ(genislik, 105);
    for (const char* title : {"Sweep", "Snowball", "Come here", "Nap", "Wake up", "Tidy screenshots",
                              "Laser game", "End laser"}) {
        SCOPED_TRACE(title);
        const auto t =
            PanelGorunumu::tekSatir(QString::fromUtf8(title), PanelGorunumu::dugmeYazisi(), genislik);
        EXPECT_EQ(t.metin, QString::fromUtf8(title));
        EXPECT_GE(t.font.punto(), 12.5 * 0.8);
        EXPECT_LE(t.font.genislik(t.metin), genislik + 0.01);
    }
    // "Tidy screenshots" is wider than the row at 12.5 and fits by shrinking to a fractional size.
    const auto tidy =
        PanelGorunumu::tekSatir(QStringLiteral("Tidy screenshots"), PanelGorunumu::dugmeYazisi(), genislik);
    EXPECT_LT(tidy.font.punto(), 12.5);
    EXPECT_GT(tidy.font.genislik(tidy.metin), genislik - 1);
    // A title too long even at 80 % is cut, at 80 %.
    const auto uzun = PanelGorunumu::tekSatir(QStringLiteral("Ekran görüntülerini topla ve kaldır"),
                                              PanelGorunumu::dugmeYazisi(), genislik);
    EXPECT_TRUE(uzun.metin.endsWith(QChar(0x2026)));
    EXPECT_DOUBLE_EQ(uzun.font.punto(), 10);
}

// The wallpaper tiles cast a soft shadow: ink fading out below the tile rather than a hard 2-point band.
TEST_F(Panel, WallpaperTileShadowIsBlurred) {
    model.setDuvarlar({{QStringLiteral("a"), QImage()}, {QStringLiteral("b"), QImage()}});
    PanelGorunumu view(&model);
    const QImage r = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const auto tile = view.oge(Oge::Tur::duvar, 0);
    ASSERT_TRUE(tile);
    const int x = int(tile->alan.center().x());
    const int alt = int(std::ceil(tile->alan.bottom()));
    auto parlaklik = [&](int y) { return qGray(r.pixel(x, y)); };
    // Beside the tile, at the same height, the background is untouched.
    const int zemin = parlaklik(alt + 12);
    // A blurred shadow still darkens the ground 4 points below the tile (a hard one ends 2 below), and
    // gets lighter step by step.
    EXPECT_LT(parlaklik(alt + 4), zemin - 1);
    EXPECT_LT(parlaklik(alt + 1), parlaklik(alt + 3));
    EXPECT_LE(parlaklik(alt + 3), parlaklik(alt + 5));
    r.save(QDir::temp().filePath(QStringLiteral("panel-duvar.png")));
}
