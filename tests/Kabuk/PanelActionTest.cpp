// The delegate's side of the menu-bar panel and the full menu: what refreshPanel copies into the model and
// what each panel action and menu item does, on a made-up desktop.
#include "Kabuk/AppDelegate.h"
#include "Komutlar/SmartCommands.h"
#include "Platform/system/UserDefaults.h"
#include "support/CiktiYakala.h"
#include "support/QtApp.h"
#include "support/SnowRig.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>

using testsupport::CiktiYakala;
using testsupport::SnowRig;

namespace {

struct PanelActions : ::testing::Test {
    static void SetUpTestSuite() {
        static QTemporaryDir config;
        ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
        ::setenv("TAMSEL_LANG", "en", 1);
        testsupport::ensureQtApp(); // before the fixture's controllers start their timers
    }
    void SetUp() override {
        ::unsetenv("VELU_DEV");
        platform::userDefaults().clear();
    }
    SnowRig rig;
    AppDelegate delegate;
};

QStringList titles(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST_F(PanelActions, RefreshCopiesTheLiveState) {
    delegate.buildWith(rig.world.pet.get(), rig.snow.get());
    rig.s().setLevel(SnowController::Level::light);
    rig.s().nearEnabled = false;
    rig.s().setIcons(true);
    delegate.refreshPanel();
    PanelModeli* m = delegate.panel();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kar(), 1);
    EXPECT_TRUE(m->karCizilebilir());
    EXPECT_FALSE(m->onden());
    EXPECT_TRUE(m->simgeler());
    EXPECT_FALSE(m->lazerAcik());                // no commands
    EXPECT_FALSE(m->girisBasligi().has_value()); // no onboarding window
    EXPECT_FALSE(m->eskiDuvarVar());
    platform::userDefaults().setValue(QStringLiteral("oncekiDuvarKagitlari"),
                                      QVariantMap{{QStringLiteral("a"), QStringLiteral("/x.png")}});
    delegate.refreshPanel();
    EXPECT_TRUE(m->eskiDuvarVar());
}

TEST_F(PanelActions, ActionsReachSnowAndPet) {
    delegate.buildWith(rig.world.pet.get(), rig.snow.get());
    CiktiYakala out;
    PanelModeli* m = delegate.panel();
    m->eylem(PanelEylemi::kar(2));
    EXPECT_EQ(rig.s().level(), SnowController::Level::heavy);
    EXPECT_EQ(platform::userDefaults().value(QStringLiteral("karDuzeyi")).toInt(), 2);
    for (int ignored : {3, -1}) {
        m->eylem(PanelEylemi::kar(ignored));
        EXPECT_EQ(rig.s().level(), SnowController::Level::heavy) << ignored;
    }
    m->eylem(PanelEylemi::onden(false));
    EXPECT_FALSE(rig.s().nearEnabled);
    EXPECT_EQ(out.say(QStringLiteral("[kar] pencerelerin önünden yağış: kapalı")), 1);
    EXPECT_FALSE(platform::userDefaults().value(QStringLiteral("karOnden")).toBool());
    m->eylem(PanelEylemi::simgeler(true));
    EXPECT_TRUE(rig.s().icons.enabled);
    EXPECT_TRUE(platform::userDefaults().value(QStringLiteral("karSimgeler")).toBool());
    m->eylem(PanelEylemi::uyku(true));
    EXPECT_TRUE(rig.world.pet->forcedSleep);
    m->eylem(PanelEylemi::uyku(false));
    EXPECT_FALSE(rig.world.pet->forcedSleep);
    // Without smart commands a command does nothing further.
    m->eylem(PanelEylemi::komut(QStringLiteral("lazer")));
    // The menu's level items follow the level the panel chose.
    m->eylem(PanelEylemi::kar(0));
    const QList<QAction*> items = delegate.menu()->actions();
    const auto level = std::find_if(items.begin(), items.end(),
                                    [](QAction* a) { return a->text() == QStringLiteral("Snow: off"); });
    ASSERT_NE(level, items.end());
    EXPECT_TRUE((*level)->isChecked());
}

TEST_F(PanelActions, MenuOrderAndTheDeveloperItem) {
    for (bool dev : {false, true}) {
        if (dev) ::setenv("VELU_DEV", "", 1);
        AppDelegate d;
        d.buildWith(rig.world.pet.get(), rig.snow.get());
        const QStringList t = titles(d.menu());
        ASSERT_GE(t.size(), 5);
        EXPECT_EQ(t.first(), QStringLiteral("Tamsel"));
        EXPECT_EQ(t.last(), QStringLiteral("Quit"));
        const int sweep = int(t.indexOf(QStringLiteral("Sweep the snow")));
        ASSERT_GE(sweep, 0);
        EXPECT_EQ(t[sweep + 1], QStringLiteral("Throw a snowball"));
        EXPECT_EQ(t.contains(QStringLiteral("Fixed 60 fps (for measuring)")), dev);
        if (dev) {
            EXPECT_EQ(t[t.size() - 3], QStringLiteral("Fixed 60 fps (for measuring)"));
            EXPECT_EQ(t[t.size() - 2], QStringLiteral("-"));
        } else {
            EXPECT_EQ(t[t.size() - 2], QStringLiteral("-"));
        }
    }
    ::unsetenv("VELU_DEV");
}

// The smart commands in the menu: only those with an on state carry a check box, and their symbols take
// the menu's text colour, also when a dark theme comes after the menu was made. Without a tray nobody sees
// the menu before it shows: the launch leaves its symbols until then.
TEST_F(PanelActions, CommandItemsTickOnlyWhatCanBeOnAndDrawTheirSymbolsInTheTextColour) {
    delegate.buildWith(rig.world.pet.get(), rig.snow.get());
    QMenu* menu = delegate.menu();
    for (QAction* a : menu->actions()) {
        if (SmartCommands::menuOrder().contains(a->data().toString())) {
            EXPECT_TRUE(a->icon().isNull()) << a->data().toString().toStdString() << " was painted at launch";
        }
    }
    QPalette dark = menu->palette();
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    menu->setPalette(dark);
    emit menu->aboutToShow();
    int commands = 0;
    for (QAction* a : menu->actions()) {
        const QString id = a->data().toString();
        if (!SmartCommands::menuOrder().contains(id)) continue;
        ++commands;
        EXPECT_EQ(a->isCheckable(), id == "lazer" || id == "uyanik" || id == "mola") << id.toStdString();
        // Some of the symbol is painted in the text colour.
        const QImage symbol = a->icon().pixmap(QSize(24, 24)).toImage();
        ASSERT_FALSE(symbol.isNull()) << id.toStdString();
        bool textColour = false;
        for (int x = 0; x < symbol.width(); ++x)
            for (int y = 0; y < symbol.height(); ++y)
                textColour |= symbol.pixelColor(x, y) == QColor(0xee, 0xee, 0xee);
        EXPECT_TRUE(textColour) << id.toStdString();
    }
    EXPECT_EQ(commands, int(SmartCommands::menuOrder().size()));
}

TEST_F(PanelActions, LeavingActionsCloseThePopoverOthersKeepItOpen) {
    delegate.buildWith(rig.world.pet.get(), rig.snow.get());
    QWidget* popover = delegate.popover();
    ASSERT_NE(popover, nullptr);
    PanelModeli* m = delegate.panel();
    const struct {
        PanelEylemi e;
        bool staysOpen;
    } cases[] = {
        {PanelEylemi::kar(1), true},
        {PanelEylemi::yalin(PanelEylemi::Tur::supur), true},
        {PanelEylemi::yalin(PanelEylemi::Tur::gel), false},
        {PanelEylemi::yalin(PanelEylemi::Tur::kartopu), false},
        {PanelEylemi::komut(QStringLiteral("topla")), false},
        {PanelEylemi::yalin(PanelEylemi::Tur::giris), false},
    };
    for (const auto& c : cases) {
        popover->show();
        m->eylem(c.e);
        EXPECT_EQ(popover->isVisible(), c.staysOpen) << int(c.e.tur);
        popover->hide();
    }

    // "menu": the popover closes at once and the full menu opens a moment later.
    popover->show();
    m->eylem(PanelEylemi::yalin(PanelEylemi::Tur::menu));
    EXPECT_FALSE(popover->isVisible());
    EXPECT_FALSE(delegate.menu()->isVisible());
    QElapsedTimer waited;
    waited.start();
    while (!delegate.menu()->isVisible() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(delegate.menu()->isVisible());
    EXPECT_GE(waited.elapsed(), 150);
    delegate.menu()->hide();
}

TEST_F(PanelActions, WhereSnowCannotBeDrawnPanelAndMenuSayItIsOffAndCannotBeChosen) {
    SnowRig undrawable(true, /*viewFails*/ true);
    delegate.buildWith(undrawable.world.pet.get(), undrawable.snow.get());
    delegate.refreshPanel();
    PanelModeli* m = delegate.panel();
    PanelGorunumu view(m);

    // Light and heavy are greyed out and say why; "off" stays.
    EXPECT_TRUE(view.oge(PanelGorunumu::Oge::Tur::segment, 0)->etkin);
    for (int level : {1, 2}) {
        const auto segment = view.oge(PanelGorunumu::Oge::Tur::segment, level);
        ASSERT_TRUE(segment);
        EXPECT_FALSE(segment->etkin) << level;
        view.tikla(*segment);
    }
    EXPECT_EQ(m->kar(), 0);
    EXPECT_EQ(PanelGorunumu::durumYazisi(*m), QStringLiteral("On your desktop"));
    // Sent anyway, a level the snow refuses leaves the panel at "off" too.
    m->eylem(PanelEylemi::kar(2));
    EXPECT_EQ(undrawable.s().level(), SnowController::Level::off);
    EXPECT_EQ(m->kar(), 0);

    // The menu agrees: "off" ticked, light and heavy greyed out.
    emit delegate.menu()->aboutToShow();
    std::map<QString, QAction*> items;
    for (QAction* a : delegate.menu()->actions())
        items[a->text()] = a;
    ASSERT_TRUE(items.count(QStringLiteral("Snow: off")) && items.count(QStringLiteral("Snow: heavy")));
    EXPECT_TRUE(items[QStringLiteral("Snow: off")]->isChecked());
    EXPECT_TRUE(items[QStringLiteral("Snow: off")]->isEnabled());
    for (const char* title : {"Snow: light", "Snow: heavy"}) {
        EXPECT_FALSE(items[QString::fromUtf8(title)]->isEnabled()) << title;
        EXPECT_FALSE(items[QString::fromUtf8(title)]->isChecked()) << title;
    }
}
