/*
 * Brings the application up and runs the first-run flow. The launch makes the flow, the pet
 * controller and the snow, builds the menu, starts the pet, and then either opens the onboarding
 * or applies the saved snow level. The flow and its window report back through callbacks that
 * startOnboarding sets before the flow begins. Levels chosen here go through applyLevel, which
 * also saves them, and snowApplied_ keeps a saved level from being applied a second time or over
 * one the onboarding chose.
 */
#include "AppDelegate.h"

#include "Akis/GirisAkisi.h"
#include "Evcil/PetController.h"
#include "Evcil/PetView.h"
#include "Evcil/WorldTracker.h"
#include "Kar/Wallpaper.h"
#include "Komutlar/SmartCommands.h"
#include "Komutlar/SpeechBubble.h"
#include "Pencere/GirisPenceresi.h"
#include "Platform/Background.h"
#include "Platform/system/DataFolder.h"
#include "Platform/system/DistributedNotifications.h"
#include "Platform/system/FreedMemory.h"
#include "Platform/system/Log.h"
#include "Platform/system/SignalSource.h"
#include "Platform/system/UserDefaults.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"
#include "Platform/windows/WindowGeometry.h"
#include "Sahne/GirisSesi.h"
#include "Sahne/GirisVarliklari.h"
#include "Temel/Dil.h"
#include "Temel/Metinler.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QTimer>
#include <csignal>
#include <memory>
#include <utility>

using platform::logLine;

// Strips one sign and the leading zeros, then judges the single digit left, so a long number
// cannot overflow. "+002" gives 2 and "-0" gives 0; "007", "10", a lone sign and text with spaces
// give nothing.
std::optional<SnowController::Level> snowLevelFromText(const QString& text) {
    QStringView digits(text);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative || digits.startsWith(QLatin1Char('+'))) digits = digits.mid(1);
    if (digits.isEmpty()) return std::nullopt;
    // Checked against ASCII by hand, since digitValue below also understands the digits of other
    // scripts.
    for (QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
        digits = digits.mid(1);
    // Two or more digits without a leading zero mean at least 10; 3 stands in for any such value
    // and is refused below.
    const int value = digits.size() == 1 ? digits.front().digitValue() : 3;
    if (value > 2 || (negative && value != 0)) return std::nullopt;
    return static_cast<SnowController::Level>(value);
}

// A finished onboarding outweighs the environment. VELU_BENCH counts by being present, whatever
// its value, while TAMSEL_GIRIS holds the window back only when it is exactly "0"; an empty value
// still lets it open.
bool onboardingDue(bool girisBitti, const QProcessEnvironment& environment) {
    if (girisBitti) return false;
    if (environment.contains(QStringLiteral("VELU_BENCH"))) return false;
    if (environment.contains(QStringLiteral("TAMSEL_GIRIS")) &&
        environment.value(QStringLiteral("TAMSEL_GIRIS")) == QLatin1String("0"))
        return false;
    return true;
}

namespace {

const QString kSnowLevelKey = QStringLiteral("karDuzeyi");
const QString kNearKey = QStringLiteral("karOnden");
const QString kIconsKey = QStringLiteral("karSimgeler");
const QString kSmoothnessKey = QStringLiteral("karKareHizi");

std::optional<SnowController::Level> snowLevelFromEnvironment() {
    const char* value = std::getenv("VELU_SNOW");
    // An unset variable and an unreadable one both give nothing, so the callers fall back to the
    // saved level.
    if (!value) return std::nullopt;
    return snowLevelFromText(QString::fromUtf8(value));
}

// The saved integer under key, or 0 when missing or not an integer.
int savedInteger(const QString& key) {
    bool ok = false;
    const int v = platform::userDefaults().value(key).toInt(&ok);
    return ok ? v : 0;
}

} // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent), girisBubble_(std::make_unique<SpeechBubble>()) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    akis_ = new GirisAkisi(this);
    controller_ = new PetController(this);

    // The first source that applies wins: the folder named in the environment, the flow's own pet,
    // then the ready-made folder if it exists. With none of them initialFrames keeps the value it
    // was made with.
    if (environment.contains(QStringLiteral("VELU_FRAMES_DIR"))) {
        controller_->initialFrames = environment.value(QStringLiteral("VELU_FRAMES_DIR"));
    } else if (auto frames = akis_->hayvanKareleri()) {
        controller_->initialFrames = *frames;
    } else if (const QString resources = platform::resourcesFolder(); !resources.isEmpty()) {
        const QString readyMade = QDir(resources).filePath(QStringLiteral("kareler"));
        if (QFileInfo::exists(readyMade)) controller_->initialFrames = readyMade;
    }

    const bool due = onboardingDue(akis_->girisBitti(), environment);

    snow_ = new SnowController(controller_->tracker, controller_, this);
    // Comes before the settings are read, because it makes the items they tick and decides
    // trayWaiting_.
    buildMenu();
    // Without a pet the application is already ending; nothing more is set up or announced.
    if (!controller_->start()) return;
    commands_ = new SmartCommands(controller_, this);
    if (trayWaiting_) afterFirstFrame([this] { makeStatusItem(); });

    QSettings& defaults = platform::userDefaults();
    // Asked with contains, since a missing key would read as false and switch off what the
    // controller and the menu item start with.
    if (defaults.contains(kNearKey)) {
        snow_->nearEnabled = defaults.value(kNearKey).toBool();
        if (nearItem_) nearItem_->setChecked(snow_->nearEnabled);
    }
    // The variable works by its presence and is then saved, so the icons stay on in later launches
    // without it.
    if (environment.contains(QStringLiteral("VELU_SNOW_ICONS")) || defaults.value(kIconsKey).toBool()) {
        snow_->setIcons(true);
        if (iconsItem_) iconsItem_->setChecked(true);
        defaults.setValue(kIconsKey, true);
    }
    switch (savedInteger(kSmoothnessKey)) {
    case 20:
        snow_->smoothness = SnowController::Smoothness::balanced;
        break;
    case 30:
        snow_->smoothness = SnowController::Smoothness::smooth;
        break;
    default:
        break;
    }
    // The tick follows what the controller holds, so a missing or unknown saved value still leaves
    // one item ticked.
    const int tickedTag = snow_->smoothness == SnowController::Smoothness::smooth ? 30 : 20;
    for (QAction* item : smoothItems_)
        item->setChecked(item->data().toInt() == tickedTag);

    handleSignals();

    if (!platform::OverlayPanel::transparencyAvailable())
        logLine(
            QStringLiteral("[velu] ekran birleştirici yok: pencereler saydam olamaz; kedinin penceresi kendi "
                           "biçimine kesilir, kar kapalı kalır"));
    // With the onboarding due, the saved level waits: onboardingSnow, onboardingDone or
    // onboardingClosed settles the snow later.
    if (due)
        startOnboarding();
    else
        applySavedSnow();

    logLine(QStringLiteral("[velu] başladı. Menü çubuğundaki 🐾 simgesinden çıkabilirsin."));
}

void AppDelegate::afterFirstFrame(std::function<void()> work) {
    // The paint callback and the timer hold copies of this closure, so the flag is shared between
    // them. It is set before the work runs, which also stops a nested call.
    auto once = [done = std::make_shared<bool>(false), work = std::move(work)] {
        if (std::exchange(*done, true)) return;
        work();
    };
    // Assigned, not added: a second call before the first paint replaces this callback, and the
    // earlier work then runs from its timer.
    if (controller_ && controller_->view) controller_->view->onFirstPaint = once;
    QTimer::singleShot(1000, this, once);
}

void AppDelegate::handleSignals() {
    for (int sig : {SIGINT, SIGTERM}) {
        // The default action would end the process on the spot; with it switched off, the source
        // below can turn the signal into an orderly quit.
        std::signal(sig, SIG_IGN);
        signalSources_.push_back(new platform::SignalSource(
            sig, [this] { quit(); }, this));
    }
}

// The window object comes first, because showOnboarding does nothing without it, and the callbacks
// are in place before basla, so that a call made from inside it is not lost.
void AppDelegate::startOnboarding() {
    giris_ = std::make_unique<GirisPenceresi>(akis_);
    controller_->lively = true;

    QPointer<AppDelegate> self(this);
    akis_->karBaslat = [self] {
        if (self) self->onboardingSnow();
    };
    akis_->oynat = [self](int n) {
        if (self) self->onboardingPlay(n);
    };
    akis_->oneGel = [self] {
        if (self) self->showOnboarding();
    };
    akis_->hayvanGetir = [self](const QString& frames, std::function<void()> landed) {
        if (self) self->petArrives(frames, std::move(landed));
    };
    akis_->bitti = [self](const std::optional<QString>& name) {
        if (self) self->onboardingDone(name);
    };
    giris_->kapandi = [self] {
        if (self) self->onboardingClosed();
    };

    akis_->basla();
    showOnboarding();
    refreshTitle();
}

// Ticks and saves the level the snow reports afterwards, not the one asked for. If heavy is asked
// for and the snow stays off, the first item is ticked and 0 is saved.
void AppDelegate::applyLevel(SnowController::Level level) {
    snow_->setLevel(level);
    const int held = static_cast<int>(snow_->level());
    for (size_t i = 0; i < snowItems_.size(); ++i)
        snowItems_[i]->setChecked(int(i) == held);
    platform::userDefaults().setValue(kSnowLevelKey, held);
}

void AppDelegate::applySavedSnow() {
    if (snowApplied_) return;
    snowApplied_ = true;
    // The environment beats the saved level, even to switch the snow off: "0" over a saved 2
    // applies off and saves 0.
    if (auto level = snowLevelFromEnvironment()) {
        applyLevel(*level);
        return;
    }
    switch (savedInteger(kSnowLevelKey)) {
    case 1:
        applyLevel(SnowController::Level::light);
        break;
    case 2:
        applyLevel(SnowController::Level::heavy);
        break;
    default:
        break;
    }
}

// Brings snow even where the settings say off, so an "off" from either source is passed over.
// VELU_SNOW=0 with a saved 2 gives heavy; with a saved 0 it gives light.
void AppDelegate::onboardingSnow() {
    // Set before the early return, so that applySavedSnow cannot later change a level that is
    // already running.
    snowApplied_ = true;
    if (snow_->level() != SnowController::Level::off) return;
    SnowController::Level level = SnowController::Level::light;
    const auto fromEnvironment = snowLevelFromEnvironment();
    const int saved = savedInteger(kSnowLevelKey);
    if (fromEnvironment && *fromEnvironment != SnowController::Level::off)
        level = *fromEnvironment;
    else if (saved == 2)
        level = SnowController::Level::heavy;
    else if (saved == 1)
        level = SnowController::Level::light;
    applyLevel(level);
    logLine(QStringLiteral("[giriş] kar başladı"));
}

// Odd turns throw a snowball while it snows; even turns, and odd ones without snow, call for
// attention. Turn 3 with the snow off therefore ends in attention().
void AppDelegate::onboardingPlay(int n) {
    if (controller_->isAirborne() || controller_->hiddenForFullscreen) return;
    if (n % 2 != 0 && snow_->level() != SnowController::Level::off) {
        logLine(QStringLiteral("[giriş] hazır kediye kar topu atıldı"));
        platform::DistributedNotifications::shared().post(QStringLiteral("com.velu.orbit.snowball"),
                                                          QStringLiteral("kedi"));
        return;
    }
    logLine(QStringLiteral("[giriş] hazır kedi dikkat çekiyor"));
    controller_->attention();
}

void AppDelegate::showOnboarding() {
    // Once the onboarding is finished the window object is gone, and late requests to show it end
    // here.
    if (!giris_) return;
    giris_->goster();
    if (giris_->panel() && controller_->tracker)
        controller_->tracker->ownSurfaceWindows = {giris_->panelWindowNumber()};
}

void AppDelegate::petArrives(const QString& frames, std::function<void()> landed) {
    // Shown first, so that there is normally a frame to land on. While the window has none, the
    // pet goes to the middle of its screen or of the main one, and with no screen at all to the
    // origin.
    showOnboarding();
    QPointF point;
    if (giris_ && giris_->cerceve()) {
        const QRectF frame = *giris_->cerceve();
        point = QPointF(frame.center().x(), frame.bottom()); // y-up: the top edge is the larger y
    } else {
        std::optional<platform::ScreenInfo> screen;
        if (giris_ && giris_->panel()) screen = platform::screenOf(giris_->panel());
        if (!screen) screen = platform::mainScreen();
        if (screen) point = QPointF(screen->frame.center().x(), screen->visibleFrame.center().y());
    }
    // Holds until onboardingClosed calls releaseStay.
    controller_->stay = true;
    std::optional<quint32> window;
    if (giris_ && giris_->panel()) window = giris_->panelWindowNumber();
    controller_->arrive(frames, point, window, std::move(landed));
}

void AppDelegate::onboardingDone(const std::optional<QString>& name) {
    controller_->lively = false;
    refreshTitle();
    applySavedSnow();
    if (!controller_->hiddenForFullscreen) {
        controller_->celebrate();
        const QString text =
            name ? Metin::merhaba(*name) : L(QStringLiteral("Merhaba!"), QStringLiteral("Hi!"));
        // With a hover box of ry 40 and cy 30 the lift is 70 and the bubble sits 80 above the
        // pet's position; without a box it sits 92 above.
        const double lift =
            controller_->hoverBox ? controller_->hoverBox->ry + controller_->hoverBox->cy : 82;
        girisBubble_->show(text, QPointF(controller_->pos.x(), controller_->pos.y() + lift + 10), 5, true);
    }
    QPointer<AppDelegate> self(this);
    // The window stays 9 seconds for the greeting. Closing it leads to kapandi and from there to
    // onboardingClosed; if it has already been let go, nothing happens.
    QTimer::singleShot(9000, this, [self] {
        if (self && self->giris_) self->giris_->kapat();
    });
}

void AppDelegate::onboardingClosed() {
    if (controller_->tracker) controller_->tracker->ownSurfaceWindows.clear();
    if (controller_->stay) controller_->releaseStay();
    girisBubble_->dismiss();
    applySavedSnow();
    // A close before the end keeps giris_, so the menu can show the same window again and the flow
    // goes on where it was.
    if (akis_->tamamlandi()) {
        giris_.reset();
        controller_->lively = false;
        // The onboarding is over for good: its pictures and sound go, and the memory they held goes back
        // to the system, for a pet that runs all day.
        GirisVarliklari::yalnizcaTut({});
        GirisSesi::birak([] { platform::returnFreedMemory(); });
    }
    // Comes after the reset, since the setup item is visible exactly while giris_ exists.
    refreshTitle();
}

void AppDelegate::quit() {
    platform::beginQuitting(); // background work stops while the event loop winds down
    QCoreApplication::quit();
}
