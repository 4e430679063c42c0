// The status item and the full menu of the application delegate.
#include "AppDelegate.h"
#include "Dil.h"
#include "GirisAkisi.h"
#include "GirisPenceresi.h"
#include "Platform/DistributedNotifications.h"
#include "Platform/Log.h"
#include "Platform/SymbolImages.h"
#include "Platform/UserDefaults.h"

#include <QActionGroup>
#include <QMenu>
#include <QSystemTrayIcon>

using platform::logLine;

// Fills the menu first and makes the tray icon last, so the item pointers that refreshTitle uses
// are set even where no tray exists. It is meant to run once: snowItems_ and smoothItems_ are only
// appended to here, and menu_ owns the actions they point at.
void AppDelegate::buildMenu() {
    menu_ = std::make_unique<QMenu>();
    QMenu* menu = menu_.get();

    titleItem_ = menu->addAction(QStringLiteral("Tamsel"));
    titleItem_->setEnabled(false);
    girisItem_ = menu->addAction(L(QStringLiteral("Kuruluma devam et…"), QStringLiteral("Continue setup…")));
    girisItem_->setVisible(false);
    connect(girisItem_, &QAction::triggered, this, &AppDelegate::showOnboarding);
    menu->addSeparator();

    // The order of these rows matters, because the row index is cast straight to
    // SnowController::Level: the third row applies level 2. Each entry holds the Turkish title
    // first, then the English one.
    const QString levelTitles[3][2] = {{QStringLiteral("Kar: kapalı"), QStringLiteral("Snow: off")},
                                       {QStringLiteral("Kar: hafif"), QStringLiteral("Snow: light")},
                                       {QStringLiteral("Kar: yoğun"), QStringLiteral("Snow: heavy")}};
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
    nearItem_->setChecked(true);
    connect(nearItem_, &QAction::triggered, this, [this] {
        // The flag in snow_ decides, not the action's own check mark. The mark is then set from
        // the flag, so the two agree even if they had drifted apart. setChecked does not emit
        // triggered, so this handler does not call itself.
        snow_->nearEnabled = !snow_->nearEnabled;
        nearItem_->setChecked(snow_->nearEnabled);
        platform::userDefaults().setValue(QStringLiteral("karOnden"), snow_->nearEnabled);
        logLine(QStringLiteral("[kar] pencerelerin önünden yağış: ") +
                (snow_->nearEnabled ? QStringLiteral("açık") : QStringLiteral("kapalı")));
    });
    iconsItem_ = menu->addAction(
        L(QStringLiteral("Klasörlerin üstünde de biriksin"), QStringLiteral("Pile up on folders too")));
    iconsItem_->setCheckable(true);
    connect(iconsItem_, &QAction::triggered, this, [this](bool on) {
        snow_->setIcons(on);
        iconsItem_->setChecked(on);
        platform::userDefaults().setValue(QStringLiteral("karSimgeler"), on);
    });
    QMenu* smoothness = menu->addMenu(L(QStringLiteral("Kar akıcılığı"), QStringLiteral("Snow smoothness")));
    const std::pair<int, std::pair<QString, QString>> smoothTitles[] = {
        {30, {QStringLiteral("Akıcı · 30 kare"), QStringLiteral("Smooth · 30 fps")}},
        {20, {QStringLiteral("Dengeli · 20 kare"), QStringLiteral("Balanced · 20 fps")}}};
    for (const auto& [tag, titles] : smoothTitles) {
        QAction* item = smoothness->addAction(L(titles.first, titles.second));
        item->setCheckable(true);
        // The tag is at once the row's data, the saved setting and the number the marks are
        // compared with.
        item->setData(tag);
        connect(item, &QAction::triggered, this, [this, tag] {
            snow_->smoothness =
                tag == 30 ? SnowController::Smoothness::smooth : SnowController::Smoothness::balanced;
            platform::userDefaults().setValue(QStringLiteral("karKareHizi"), tag);
            // The rows form no exclusive group, so every mark is rewritten by hand. This relies on
            // the numeric values of Smoothness being the tags: after choosing 20, the row whose
            // data is 20 gets the mark and the other loses it.
            for (QAction* other : smoothItems_)
                other->setChecked(other->data().toInt() == static_cast<int>(snow_->smoothness));
            logLine(QStringLiteral("[kar] akıcılık: %1 kare/sn").arg(tag));
        });
        smoothItems_.push_back(item);
    }
    QAction* ball = menu->addAction(L(QStringLiteral("Kar topu at"), QStringLiteral("Throw a snowball")));
    // The throw goes out as a notification and touches no member, so the lambda captures nothing.
    connect(ball, &QAction::triggered, this, [] {
        platform::DistributedNotifications::shared().post(QStringLiteral("com.velu.orbit.snowball"),
                                                          QStringLiteral("kedi"));
    });
    menu->addSeparator();
    QAction* quitItem = menu->addAction(L(QStringLiteral("Çık"), QStringLiteral("Quit")));
    quitItem->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quitItem, &QAction::triggered, this, &AppDelegate::quit);
    // The title and the setup item are brought up to date each time the menu opens, so changes of
    // state in between need no call from elsewhere.
    connect(menu, &QMenu::aboutToShow, this, &AppDelegate::refreshTitle);

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logLine(QStringLiteral("[velu] sistem tepsisi yok; menü simgesi gösterilemiyor"));
        return;
    }
    statusItem_ = new QSystemTrayIcon(platform::symbolIcon(QStringLiteral("pawprint.fill")), this);
    statusItem_->setToolTip(QStringLiteral("Tamsel"));
    // QSystemTrayIcon does not take ownership of its context menu; menu_ keeps it and has to
    // outlive its use by the icon.
    statusItem_->setContextMenu(menu);
    statusItem_->show();
}

void AppDelegate::refreshTitle() {
    if (!titleItem_) return;
    // Both branches end in a temporary optional, whose life the reference extends to the end of
    // the method. Without a setup flow, or with no name yet, it is empty and the plain title is
    // shown.
    const auto& name = akis_ ? akis_->durum().ad : std::optional<QString>();
    titleItem_->setText(name ? QStringLiteral("Tamsel · ") + *name : QStringLiteral("Tamsel"));
    // Visibility follows giris_ while the wording follows the step in akis_. Either pointer may be
    // null: without akis_ the text falls back to continuing the setup.
    girisItem_->setVisible(giris_ != nullptr);
    girisItem_->setText(akis_ && akis_->adim() == GirisAkisi::Adim::karsilama
                            ? L(QStringLiteral("Kendi hayvanını ekle…"), QStringLiteral("Add your own pet…"))
                            : L(QStringLiteral("Kuruluma devam et…"), QStringLiteral("Continue setup…")));
}
