// The status item and the full menu of the application delegate.
#include "Akis/GirisAkisi.h"
#include "AppDelegate.h"
#include "Evcil/PetController.h"
#include "Evcil/PetView.h"
#include "Kar/Wallpaper.h"
#include "Komutlar/SmartCommands.h"
#include "Pencere/GirisPenceresi.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/desktop/TrayWatcher.h"
#include "Platform/system/DistributedNotifications.h"
#include "Platform/system/Environment.h"
#include "Platform/system/Log.h"
#include "Platform/system/UserDefaults.h"
#include "Temel/Dil.h"

#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

using platform::logLine;

namespace {

// The snow level items tick the level the snow has; light and heavy are greyed out where snow cannot be
// drawn, and say why when hovered.
void showSnowLevel(const std::vector<QAction*>& items, const SnowController& snow) {
    // The items stand in level order, so an index is also a level: 0 off, 1 light, 2 heavy. Item 0
    // stays enabled because switching off needs no drawing, and an empty tooltip clears a reason
    // given earlier.
    const bool drawable = snow.canDraw();
    const int held = static_cast<int>(snow.level());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i]->setChecked(int(i) == held);
        items[i]->setEnabled(i == 0 || drawable);
        items[i]->setToolTip(i == 0 || drawable ? QString() : PanelGorunumu::karYokNotu());
    }
}

QString onOff(bool on) {
    return on ? QStringLiteral("açık") : QStringLiteral("kapalı");
}

// Kept on a menu item: the name of the symbol it shows, and the colours it was last painted in.
constexpr const char* kSymbolProperty = "symbolName";
constexpr const char* kSymbolColoursProperty = "symbolColours";

// The items' symbols in the menu's text colour, ringed in its background colour: the menu a desktop panel
// draws itself may follow another theme than ours, and the symbols must stand out on it all the same.
// Painted anew when the colours changed since the last time.
void paintSymbols(const QMenu& menu, const std::vector<std::pair<QString, QAction*>>& items) {
    // Taken from the menu itself and not from the application, since the menu's palette is the one
    // the symbols must be read against.
    const QColor text = menu.palette().color(QPalette::Active, QPalette::Text);
    const QColor background = menu.palette().color(QPalette::Active, QPalette::Window);
    for (const auto& [id, item] : items) {
        const QString symbol = item->property(kSymbolProperty).toString();
        const QString colours = text.name(QColor::HexArgb) + background.name(QColor::HexArgb);
        // Black on white gives the key "#ff000000#ffffffff". An item not painted yet has no such
        // property, which reads as an empty string and never matches, so its first painting always
        // happens.
        if (item->property(kSymbolColoursProperty).toString() == colours) continue;
        item->setIcon(platform::symbolIcon(symbol, text, background));
        item->setProperty(kSymbolColoursProperty, colours);
    }
}

// The popover: a frameless, transient window that closes when the user clicks elsewhere, and keeps its light
// look whatever the desktop's theme. It remembers when a click elsewhere closed it, so that the click on the
// tray icon that closed it does not open it again at once.
class PanelPopover : public QWidget {
public:
    PanelPopover(PanelModeli* model, qint64* closedAt)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
          closedAt_(closedAt) {
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        QPalette light;
        light.setColor(QPalette::Window, PanelRenk::zeminUst());
        light.setColor(QPalette::WindowText, PanelRenk::murekkep());
        setPalette(light);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Ties the window's size to the layout's size hint, so it grows and shrinks with the
        // panel's contents.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        view = new PanelGorunumu(model, this);
        layout->addWidget(view);
    }
    PanelGorunumu* view = nullptr;

protected:
    // Runs for every hide, whether a click elsewhere or closePopover caused it. The time is
    // written in both cases, and closePopover clears it again afterwards.
    void hideEvent(QHideEvent* e) override {
        *closedAt_ = QDateTime::currentMSecsSinceEpoch();
        logLine(QStringLiteral("[panel] kapandı"));
        QWidget::hideEvent(e);
    }

private:
    // The delegate's popoverClosedAt_: written here, read by togglePanel. The delegate owns this
    // window too, so the pointer stays valid while the window lives.
    qint64* closedAt_;
};

} // namespace

// Builds the whole menu once; later changes go through the kept item pointers. The wallpapers are
// made first because both the menu and setupPanel, which comes last, ask them what is available.
// The actions look up the controllers when they are clicked, so a controller set later is still
// found.
void AppDelegate::buildMenu() {
    wallpapers_ = std::make_unique<Wallpapers>();
    // The desktop is told in the background; the panel's restore entry follows once it has answered.
    wallpapers_->changed = [this] {
        // The answer can come before setupPanel has made the model, hence the check.
        if (panel_) panel_->setEskiDuvarVar(hasSavedWallpapers());
    };
    menu_ = std::make_unique<QMenu>();
    QMenu* menu = menu_.get();
    menu->setToolTipsVisible(true); // a greyed-out snow level says why

    titleItem_ = menu->addAction(QStringLiteral("Tamsel"));
    titleItem_->setEnabled(false);
    girisItem_ = menu->addAction(L(QStringLiteral("Kuruluma devam et…"), QStringLiteral("Continue setup…")));
    // Hidden until refreshTitle finds an onboarding window to go back to.
    girisItem_->setVisible(false);
    connect(girisItem_, &QAction::triggered, this, &AppDelegate::showOnboarding);
    menu->addSeparator();

    connect(menu->addAction(L(QStringLiteral("Yanıma gel"), QStringLiteral("Come here"))),
            &QAction::triggered, this, [this] { controller_->comeToCursor(); });
    connect(menu->addAction(L(QStringLiteral("Uyut"), QStringLiteral("Put to sleep"))), &QAction::triggered,
            this, [this] { controller_->forceSleep(); });
    connect(menu->addAction(L(QStringLiteral("Uyandır"), QStringLiteral("Wake up"))), &QAction::triggered,
            this, [this] { controller_->wake(); });
    menu->addSeparator();

    QAction* heading =
        menu->addAction(L(QStringLiteral("Akıllı komutlar"), QStringLiteral("Smart commands")));
    heading->setEnabled(false);
    // The order comes from menuOrder and the title and symbol from specs; an id without a spec
    // gets no item.
    for (const QString& id : SmartCommands::menuOrder()) {
        const auto& specs = SmartCommands::specs();
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const auto& s) { return s.id == id; });
        if (spec == specs.end()) continue;
        QAction* item = menu->addAction(spec->title);
        // A click flips the tick of a checkable item by itself, whatever the command then does;
        // menuNeedsUpdate sets it from the real state the next time the menu opens.
        item->setCheckable(SmartCommands::canBeOn(id));
        item->setData(id);
        item->setProperty(kSymbolProperty, spec->symbol);
        connect(item, &QAction::triggered, this, [this, id] {
            // The launch makes commands_ after this menu, and only if the pet started, so it is
            // tested at the click.
            if (commands_) commands_->run(id, QStringLiteral("menü"));
        });
        commandItems_.emplace_back(id, item);
    }
    // The symbols are painted when the menu is about to show, or when a tray makes it readable.
    menu->addSeparator();

    const QString levelTitles[3][2] = {{QStringLiteral("Kar: kapalı"), QStringLiteral("Snow: off")},
                                       {QStringLiteral("Kar: hafif"), QStringLiteral("Snow: light")},
                                       {QStringLiteral("Kar: yoğun"), QStringLiteral("Snow: heavy")}};
    // i doubles as the level's number and as the index in snowItems_, which applyLevel and
    // showSnowLevel rely on. Reordering the titles would make the items set the wrong level.
    for (int i = 0; i < 3; ++i) {
        QAction* item = menu->addAction(L(levelTitles[i][0], levelTitles[i][1]));
        item->setCheckable(true);
        item->setChecked(i == 0);
        connect(item, &QAction::triggered, this,
                [this, i] { applyLevel(static_cast<SnowController::Level>(i)); });
        snowItems_.push_back(item);
    }
    nearItem_ = menu->addAction(L(QStringLiteral("Kar pencerelerin önünden de yağsın"),
                                  QStringLiteral("Let snow fall in front of windows too")));
    nearItem_->setCheckable(true);
    // Ticked to begin with; the launch changes it only when a choice was saved.
    nearItem_->setChecked(true);
    // Asks the controller and not the item, because the click has already flipped the item's own
    // tick by the time this runs.
    connect(nearItem_, &QAction::triggered, this, [this] { setNear(!snow_->nearEnabled); });
    iconsItem_ = menu->addAction(
        L(QStringLiteral("Klasörlerin üstünde de biriksin"), QStringLiteral("Pile up on folders too")));
    iconsItem_->setCheckable(true);
    connect(iconsItem_, &QAction::triggered, this, [this] { setIcons(!snow_->icons.enabled); });
    QMenu* smoothness = menu->addMenu(L(QStringLiteral("Kar akıcılığı"), QStringLiteral("Snow smoothness")));
    const std::pair<int, std::pair<QString, QString>> smoothTitles[] = {
        {30, {QStringLiteral("Akıcı · 30 kare"), QStringLiteral("Smooth · 30 fps")}},
        {20, {QStringLiteral("Dengeli · 20 kare"), QStringLiteral("Balanced · 20 fps")}}};
    // The tag travels as the item's data, is the number saved in the settings, and is what the
    // ticks are compared with.
    for (const auto& [tag, titles] : smoothTitles) {
        QAction* item = smoothness->addAction(L(titles.first, titles.second));
        item->setCheckable(true);
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] { pickSmoothness(tag); });
        smoothItems_.push_back(item);
    }
    connect(menu->addAction(L(QStringLiteral("Karı süpür"), QStringLiteral("Sweep the snow"))),
            &QAction::triggered, this, [this] { snow_->sweep(); });
    connect(menu->addAction(L(QStringLiteral("Kar topu at"), QStringLiteral("Throw a snowball"))),
            &QAction::triggered, this, &AppDelegate::throwBall);
    // Asked once, while the menu is built: the submenu is either there for the whole run or not at
    // all.
    if (wallpapers_->available()) {
        QMenu* pictures =
            menu->addMenu(L(QStringLiteral("Kış duvar kâğıdı"), QStringLiteral("Winter wallpaper")));
        const auto& scenes = Wallpapers::scenes();
        for (int i = 0; i < int(scenes.size()); ++i) {
            QAction* item = pictures->addAction(scenes[size_t(i)].title);
            item->setData(i);
            connect(item, &QAction::triggered, this, [this, i] { wallpapers_->apply(i); });
        }
        pictures->addSeparator();
        connect(pictures->addAction(
                    L(QStringLiteral("Eski duvar kâğıdıma dön"), QStringLiteral("Restore my wallpaper"))),
                &QAction::triggered, this, [this] { wallpapers_->restore(); });
    }
    menu->addSeparator();
    // Made in any case, with the menu as its owner, but put into the menu only under VELU_DEV.
    fixedItem_ = new QAction(
        L(QStringLiteral("Sabit 60 kare (ölçüm için)"), QStringLiteral("Fixed 60 fps (for measuring)")),
        menu);
    fixedItem_->setCheckable(true);
    connect(fixedItem_, &QAction::triggered, this, &AppDelegate::toggleFixed);
    if (platform::envPresent("VELU_DEV")) {
        menu->addAction(fixedItem_);
        menu->addSeparator();
    }
    QAction* quitItem = menu->addAction(L(QStringLiteral("Çık"), QStringLiteral("Quit")));
    quitItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quitItem, &QAction::triggered, this, &AppDelegate::quit);
    connect(menu, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);

    // Two ways lead to makeStatusItem. Without a tray a watcher calls it when one appears; with a
    // tray it waits for the pet's first frame, unless the panel is asked for sooner.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logLine(QStringLiteral("[velu] sistem tepsisi yok; menü simgesi gösterilemiyor"));
        // A desktop panel that comes up later (or a tray that restarts) still gets the icon.
        auto* watcher = new platform::TrayWatcher(this);
        // Queued: the toolkit learns of the new tray from the same message.
        connect(watcher, &platform::TrayWatcher::trayAppeared, this, &AppDelegate::makeStatusItem,
                Qt::QueuedConnection);
    } else {
        // Drawing its icon and the menu's symbols would hold up the pet's first frame.
        trayWaiting_ = true;
    }
    setupPanel();
}

void AppDelegate::makeStatusItem() {
    // Safe to reach by several routes: an existing icon makes a repeated call do nothing. If the
    // tray has gone meanwhile, trayWaiting_ stays set and a later call can try again.
    if (statusItem_ || !menu_ || !QSystemTrayIcon::isSystemTrayAvailable()) return;
    trayWaiting_ = false;
    // A tray host may read the menu's items without asking to show it.
    paintSymbols(*menu_, commandItems_);
    statusItem_ = new QSystemTrayIcon(platform::symbolIcon(QStringLiteral("pawprint.fill")), this);
    statusItem_->setToolTip(QStringLiteral("Tamsel"));
    // Qt opens the context menu on a right click itself; a left click reaches statusClicked.
    statusItem_->setContextMenu(menu_.get());
    connect(statusItem_, &QSystemTrayIcon::activated, this, &AppDelegate::statusClicked);
    statusItem_->show();
}

void AppDelegate::buildWith(PetController* controller, SnowController* snow) {
    controller_ = controller;
    snow_ = snow;
    buildMenu();
    // No first frame is waited for here, so a tray that is there gets its icon at once.
    if (trayWaiting_) makeStatusItem();
}

void AppDelegate::statusClicked(QSystemTrayIcon::ActivationReason reason) {
    // Asked from the keyboard directly, since the activation signal carries no modifiers.
    const bool option = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    if (reason == QSystemTrayIcon::Context) return; // the context menu opens by itself
    // With Alt held, any activation except the context one opens the full menu. Without it a plain
    // click toggles the panel, and other reasons such as a double or middle click do nothing.
    if (option)
        showFullMenu();
    else if (reason == QSystemTrayIcon::Trigger)
        togglePanel();
}

void AppDelegate::showFullMenu() {
    closePopover();
    if (!menu_) return;
    QPoint at = QCursor::pos();
    // Some trays do not report where the icon is; the menu then opens at the cursor.
    if (statusItem_ && !statusItem_->geometry().isEmpty()) at = statusItem_->geometry().bottomLeft();
    menu_->popup(at);
}

void AppDelegate::closePopover() {
    if (popover_ && popover_->isVisible()) {
        // hide() runs hideEvent before it returns, and that writes the closing time. The zero
        // below must therefore come after it, or the next click within 250 ms would be swallowed.
        popover_->hide();
        popoverClosedAt_ = 0; // closed on purpose, not by a click elsewhere
    }
}

void AppDelegate::togglePanel() {
    // Asked for before the pet's first frame was drawn: the tray's icon, which the panel opens at, is made
    // now.
    if (trayWaiting_) makeStatusItem();
    // There is still no icon where no tray is available, and then the panel does not open.
    if (!statusItem_ || !popover_) return;
    if (popover_->isVisible()) {
        closePopover();
        return;
    }
    // The click on the icon that just closed the popover (as a click elsewhere) must not reopen it.
    if (QDateTime::currentMSecsSinceEpoch() - popoverClosedAt_ < 250) return;
    // Comes before measuring, because fresh contents can change the panel's size.
    refreshPanel();
    popover_->adjustSize();
    const QSize size = popover_->sizeHint();
    const QRect icon = statusItem_->geometry();
    const QPoint anchor = icon.isEmpty() ? QCursor::pos() : icon.center();
    // Null when the anchor lies on no screen, for instance in a gap between monitors; the primary
    // screen is used then.
    QScreen* screen = QGuiApplication::screenAt(anchor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor, size);
    // Below the icon when it sits in the upper half of the screen, else above it.
    const int below = icon.isEmpty() ? anchor.y() + 8 : icon.bottom() + 4;
    // With the icon's top at 1056 and a panel 400 high, the panel starts at 652 and ends just
    // above the icon.
    const int above = (icon.isEmpty() ? anchor.y() - 8 : icon.top() - 4) - size.height();
    int y = anchor.y() < area.center().y() ? below : above;
    int x = anchor.x() - size.width() / 2;
    // On an area from 0 to 1919, a panel 320 wide centred on 1900 would start at 1740 and is
    // pulled back to 1599. The inner max keeps the upper bound from falling below the lower one,
    // which std::clamp does not allow; a panel wider than the screen starts at its left edge.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() - size.height()));
    popover_->move(x, y);
    popover_->show();
    popover_->raise();
    popover_->activateWindow();
    logLine(QStringLiteral("[panel] açıldı"));
}

// Makes the model and its window, then gives the tiles their titles at once and their pictures
// later. The window gets the address of popoverClosedAt_, so both sides share one closing time.
void AppDelegate::setupPanel() {
    panel_ = new PanelModeli(this);
    popover_ = std::make_unique<PanelPopover>(panel_, &popoverClosedAt_);
    std::vector<PanelModeli::Duvar> duvarlar;
    if (wallpapers_ && wallpapers_->available()) {
        for (const Wallpapers::Scene& scene : Wallpapers::scenes())
            duvarlar.push_back({scene.title, QImage()});
        // Decoding the pictures would hold up the launch: the tiles stay plain until they are there.
        wallpapers_->thumbnailsInBackground(panel_, [this](std::vector<QImage> images) {
            // Works on a copy of the tiles already set and matches pictures by position. With 4
            // tiles and 3 pictures the last tile stays plain; surplus pictures are dropped.
            std::vector<PanelModeli::Duvar> withPictures = panel_->duvarlar();
            for (size_t i = 0; i < withPictures.size() && i < images.size(); ++i)
                withPictures[i].resim = std::move(images[i]);
            panel_->setDuvarlar(std::move(withPictures));
        });
    }
    // Also runs without wallpapers, and the model then gets an empty list.
    panel_->setDuvarlar(std::move(duvarlar));
    QPointer<AppDelegate> self(this);
    panel_->eylem = [self](const PanelEylemi& eylem) {
        if (self) self->panelAction(eylem);
    };
    // The delegate listens for the hook only when the variable was present as the panel was set
    // up.
    if (platform::envPresent("VELU_GIRIS_TEST"))
        platform::DistributedNotifications::shared().observe(
            QStringLiteral("com.velu.orbit.panel"), this,
            [this](const QString& object) { panelHook(object); });
}

bool AppDelegate::hasSavedWallpapers() const {
    if (!wallpapers_) return false;
    // Only a map counts as saved wallpapers: a missing key gives an invalid value and anything
    // else has another type, so both answer false.
    return platform::userDefaults().value(wallpapers_->savedKey).typeId() == QMetaType::QVariantMap;
}

void AppDelegate::refreshPanel() {
    if (!panel_) return;
    panel_->setKar(snow_ ? static_cast<int>(snow_->level()) : 0);
    panel_->setKarCizilebilir(snow_ && snow_->canDraw());
    panel_->setOnden(snow_ ? snow_->nearEnabled : true);
    panel_->setSimgeler(snow_ ? snow_->icons.enabled : false);
    panel_->setAd(akis_ ? akis_->durum().ad : std::nullopt);
    panel_->setUyuyor(controller_ && controller_->state == PetPose::sleep);
    QImage portre;
    // A pet without picture frames, or one without a view, leaves the image empty, and setting
    // that replaces a portrait shown earlier.
    if (controller_ && controller_->framesMode && controller_->view) {
        portre = controller_->view->portrait();
        // Two pixels to the point: the picture shows at half its pixel size.
        if (!portre.isNull()) portre.setDevicePixelRatio(2.0);
    }
    panel_->setPortre(portre);
    panel_->setLazerAcik(commands_ && commands_->isOn(QStringLiteral("lazer")));
    panel_->setEskiDuvarVar(hasSavedWallpapers());
    // The title depends on the window object: while giris_ exists it follows the flow's step, and
    // after the onboarding is finished there is none.
    if (giris_)
        panel_->setGirisBasligi(
            akis_ && akis_->adim() == GirisAkisi::Adim::karsilama
                ? L(QStringLiteral("Kendi hayvanını ekle…"), QStringLiteral("Add your own pet…"))
                : L(QStringLiteral("Kuruluma devam et…"), QStringLiteral("Continue setup…")));
    else
        panel_->setGirisBasligi(std::nullopt);
}

// Carries out what was clicked in the panel. Commands, the snowball, the call to come, the
// onboarding and the full menu close the popover first; the snow, icon, sleep and wallpaper
// actions leave it open and so have to keep what it shows up to date.
void AppDelegate::panelAction(const PanelEylemi& eylem) {
    using T = PanelEylemi::Tur;
    switch (eylem.tur) {
    case T::kar:
        // The number is cast to a level, so anything outside 0 to 2 is turned away before the
        // cast.
        if (eylem.sayi < 0 || eylem.sayi > 2 || !snow_) return;
        applyLevel(static_cast<SnowController::Level>(eylem.sayi));
        // The panel shows the level the snow took, which is "off" where it cannot be drawn.
        panel_->setKar(static_cast<int>(snow_->level()));
        panel_->setKarCizilebilir(snow_->canDraw());
        return;
    case T::onden:
        setNear(eylem.acik);
        return;
    case T::simgeler:
        setIcons(eylem.acik);
        return;
    case T::uyku:
        if (!controller_) return;
        if (eylem.acik)
            controller_->forceSleep();
        else
            controller_->wake();
        return;
    case T::komut:
        closePopover();
        if (commands_) commands_->run(eylem.metin, QStringLiteral("panel"));
        return;
    case T::duvar:
        if (wallpapers_) wallpapers_->apply(eylem.sayi);
        // Applying a picture may be what first saves the user's own, so the restore entry is asked
        // for again.
        if (panel_) panel_->setEskiDuvarVar(hasSavedWallpapers());
        return;
    case T::supur:
        if (snow_) snow_->sweep();
        return;
    case T::kartopu:
        closePopover();
        throwBall();
        return;
    case T::gel:
        closePopover();
        if (controller_) controller_->comeToCursor();
        return;
    case T::duvarGeri:
        if (wallpapers_) wallpapers_->restore();
        if (panel_) panel_->setEskiDuvarVar(hasSavedWallpapers());
        return;
    case T::giris:
        closePopover();
        showOnboarding();
        return;
    case T::menu: {
        closePopover();
        QPointer<AppDelegate> self(this);
        // The menu opens from the event loop 180 ms after the popover is hidden, not from inside
        // the panel's own click.
        QTimer::singleShot(180, this, [self] {
            if (self) self->showFullMenu();
        });
        return;
    }
    case T::cik:
        quit();
        return;
    }
}

// "giris" shows the onboarding, "goruntu:" followed by a path draws the panel into a PNG, and any
// other text toggles the panel.
void AppDelegate::panelHook(const QString& command) {
    if (command == QLatin1String("giris")) {
        showOnboarding();
        return;
    }
    if (command.startsWith(QLatin1String("goruntu:"))) {
        // "goruntu:" is 8 characters long, so "goruntu:/tmp/a.png" leaves "/tmp/a.png".
        const QString path = command.mid(8);
        refreshPanel();
        // A second view on the same model, so the picture can be taken without opening or moving
        // the popover.
        PanelGorunumu view(panel_);
        view.resize(view.sizeHint());
        const QSize size = view.size();
        // Twice the pixels at a ratio of 2: a view of 300 × 400 points gives an image of 600 ×
        // 800.
        QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
        image.fill(Qt::transparent);
        // With DrawChildren alone the view's own window background is left out, and the
        // transparent fill remains where nothing is drawn.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        if (!image.isNull() && !path.isEmpty()) image.save(path, "PNG"); // a failed write is ignored
        logLine(QStringLiteral("[panel] görüntü kaydedildi · %1×%2").arg(size.width()).arg(size.height()));
        return;
    }
    togglePanel();
}

void AppDelegate::setIcons(bool on) {
    if (!snow_) return;
    snow_->setIcons(on);
    if (iconsItem_) iconsItem_->setChecked(on);
    // This key, like karOnden and karKareHizi below, is spelled out again in AppDelegate.cpp,
    // where the launch reads it. A change on one side alone would lose the saved choice.
    platform::userDefaults().setValue(QStringLiteral("karSimgeler"), on);
}

void AppDelegate::setNear(bool on) {
    if (!snow_) return;
    snow_->nearEnabled = on;
    if (nearItem_) nearItem_->setChecked(on);
    platform::userDefaults().setValue(QStringLiteral("karOnden"), on);
    logLine(QStringLiteral("[kar] pencerelerin önünden yağış: ") + onOff(on));
}

void AppDelegate::pickSmoothness(int tag) {
    // 20 and 30 are also the only values the launch accepts, so no other number may reach the
    // settings.
    if (!snow_ || (tag != 20 && tag != 30)) return;
    snow_->smoothness = tag == 30 ? SnowController::Smoothness::smooth : SnowController::Smoothness::balanced;
    platform::userDefaults().setValue(QStringLiteral("karKareHizi"), tag);
    const int ticked = snow_->smoothness == SnowController::Smoothness::smooth ? 30 : 20;
    // Sets both ticks anew, because clicking the item already chosen would otherwise leave it
    // unticked.
    for (QAction* other : smoothItems_)
        other->setChecked(other->data().toInt() == ticked);
    logLine(QStringLiteral("[kar] akıcılık: %1 kare/sn").arg(tag));
}

void AppDelegate::toggleFixed() {
    if (!controller_) return;
    // The controller's value is flipped and the tick follows it; the choice is not written to the
    // settings.
    controller_->fixed60 = !controller_->fixed60;
    if (fixedItem_) fixedItem_->setChecked(controller_->fixed60);
    logLine(QStringLiteral("[velu] sabit 60 kare: ") + onOff(controller_->fixed60));
}

void AppDelegate::throwBall() {
    // Posts the same notification as onboardingPlay and needs neither the snow nor the pet
    // controller itself.
    platform::DistributedNotifications::shared().post(QStringLiteral("com.velu.orbit.snowball"),
                                                      QStringLiteral("kedi"));
}

// Runs just before the menu shows, so the items may go stale while it is closed.
void AppDelegate::menuNeedsUpdate() {
    refreshTitle();
    if (menu_) paintSymbols(*menu_, commandItems_);
    if (snow_) showSnowLevel(snowItems_, *snow_);
    // Until the commands exist, their items keep the titles and ticks they were built with.
    if (!commands_) return;
    for (const auto& [id, item] : commandItems_) {
        item->setText(commands_->title(id));
        item->setChecked(commands_->isOn(id));
        // The "geri-al" item appears only while lastTidy holds something; the other items are
        // always visible.
        item->setVisible(id != QLatin1String("geri-al") || commands_->lastTidy.has_value());
    }
}

void AppDelegate::refreshTitle() {
    // titleItem_ and girisItem_ are made together in buildMenu, so this one check covers both.
    if (!titleItem_) return;
    // Both branches end in a temporary optional, whose life the reference extends to the end of
    // the method.
    const auto& name = akis_ ? akis_->durum().ad : std::optional<QString>();
    titleItem_->setText(name ? QStringLiteral("Tamsel · ") + *name : QStringLiteral("Tamsel"));
    girisItem_->setVisible(giris_ != nullptr);
    // At the karsilama step the item offers to add a pet; at any other step, or without a flow, it
    // offers to continue.
    girisItem_->setText(akis_ && akis_->adim() == GirisAkisi::Adim::karsilama
                            ? L(QStringLiteral("Kendi hayvanını ekle…"), QStringLiteral("Add your own pet…"))
                            : L(QStringLiteral("Kuruluma devam et…"), QStringLiteral("Continue setup…")));
}
