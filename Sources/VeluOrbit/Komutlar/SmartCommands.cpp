/*
 * Runs the pet's six commands: tidying screenshots and undoing that, a laser game, opening a
 * screenshot tool, keeping the display awake and a break reminder. Ring picks, bubble clicks and
 * test messages reach the same command methods, mostly through run(), and their results come back
 * as bubbles via say() and as log lines. The three timed commands are toggles whose only on/off
 * state is an optional end moment, which also feeds the menu titles and is set and cleared
 * together with a timer from arm() and disarm(). Tidy and undo run in the background and share one
 * busy flag, so they never overlap. The pet, ring and bubble call back through hooks that must be
 * installed before use and are detached from the pet on destruction.
 */
#include "SmartCommands.h"

#include "LaserDot.h"
#include "Platform/Background.h"
#include "Platform/desktop/DesktopConventions.h"
#include "Platform/layers/LayerHost.h"
#include "Platform/media/AudioPlayer.h"
#include "Platform/system/DataFolder.h"
#include "Platform/system/DistributedNotifications.h"
#include "Platform/system/Environment.h"
#include "Platform/system/Log.h"
#include "Platform/system/SleepInhibitor.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Screens.h"
#include "SpeechBubble.h"
#include "Temel/Dil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

const QString kMenu = QStringLiteral("menü");

// Cuts the fraction off instead of rounding and never uses an exponent, so 2700.9 is logged as
// 2700.
QString whole(double v) {
    return QString::number(std::trunc(v), 'f', 0);
}

// English suffix only: exactly 1 gives nothing, while 0 and the rest give "s", as in "0 files".
// The Turkish texts need no plural after a number.
QString plural(double n) {
    return n == 1 ? QString() : QStringLiteral("s");
}

QString clock(const QDateTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// A setting from the environment: a number of at least 1, else the default. Infinite values fall back
// too: the texts and timers that use the setting need a whole number of seconds.
double secondsSetting(const char* name, double fallback) {
    const std::optional<QString> text = platform::envValue(name);
    if (!text) return fallback;
    const std::optional<double> v = SmartCommands::readNumber(*text);
    // readNumber() also accepts the spellings of infinity and NaN, so they have to be refused
    // here; a NaN would pass the "less than 1" test on its own.
    if (!v || !std::isfinite(*v) || *v < 1) return fallback;
    return *v;
}

// The moment `seconds` from now; very long settings are capped far beyond any session.
QDateTime fromNow(double seconds) {
    // The clamp comes before the rounding because llround has no defined result for values that
    // don't fit. The cap of 1e15 ms is more than 31,000 years.
    const double ms = std::clamp(seconds * 1000, 0.0, 1e15);
    return QDateTime::currentDateTime().addMSecs(qint64(std::llround(ms)));
}

// Runs f once after the delay, unless context is destroyed first, in which case Qt drops the call.
// One shot can't wait longer than an int of milliseconds, about 24.8 days; arm() handles longer
// waits.
void later(double seconds, QObject* context, std::function<void()> f) {
    const double ms = std::clamp(seconds * 1000, 0.0, double(std::numeric_limits<int>::max()));
    QTimer::singleShot(int(std::lround(ms)), Qt::PreciseTimer, context, std::move(f));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Table and texts

const std::vector<SmartCommands::Spec>& SmartCommands::specs() {
    // Built on the first call and kept, so these titles stay in the language L() chose at that
    // moment. The last field decides whether toggleRing() offers the command in the ring. The ids
    // must match the strings compared in run(), title() and isOn().
    static const std::vector<Spec> table{
        {"topla", L("Ekran görüntülerini topla", "Tidy screenshots"), "tray.and.arrow.down.fill", true},
        {"lazer", L("Lazer oyunu", "Laser game"), "laser.burst", true},
        {"geri-al", L("Son toplamayı geri al", "Undo last tidy"), "arrow.uturn.backward", false},
        {"ekran", L("Ekran görüntüsü al", "Take a screenshot"), "camera.viewfinder", false},
        {"uyanik", L("Uyanık kal", "Stay awake"), "cup.and.saucer.fill", false},
        {"mola", L("Mola hatırlat", "Break reminder"), "alarm.fill", false},
    };
    return table;
}

// Holds the same six ids as specs() in a different order, so a new command has to be added to both
// lists.
const QStringList& SmartCommands::menuOrder() {
    static const QStringList order{"topla", "geri-al", "lazer", "ekran", "uyanik", "mola"};
    return order;
}

// The order is the preference: screenshot() takes the first program it finds. The arguments belong
// to that one program and are passed on unchanged.
const std::vector<SmartCommands::ScreenshotTool>& SmartCommands::screenshotTools() {
    static const std::vector<ScreenshotTool> tools{
        {"gnome-screenshot", {"--interactive"}},
        {"spectacle", {}},
        {"xfce4-screenshooter", {}},
        {"flameshot", {"gui"}},
        {"mate-screenshot", {"--interactive"}},
        {"ksnip", {}},
    };
    return tools;
}

// Accepts the text only if all of it is one number, so "12" and "1e3" pass but "12s", "12 " and ""
// don't. Infinity, NaN and negative numbers pass too; callers check the range themselves.
std::optional<double> SmartCommands::readNumber(const QString& text) {
    // strtod would skip leading white space, so " 5" has to be refused before the conversion.
    if (text.isEmpty() || text.front().isSpace()) return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0')) return std::nullopt;
    // The C locale keeps the point as decimal sign whatever language the user runs, so "2.5" isn't
    // cut at the point under a locale with a decimal comma. It is created once and kept for the
    // life of the process.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double v = c ? strtod_l(bytes.constData(), &end, c) : std::strtod(bytes.constData(), &end);
    if (end != bytes.constData() + bytes.size() || end == bytes.constData()) return std::nullopt;
    return v;
}

// Picks the largest unit that reads well. Hours are used only for exact multiples: 7200 gives "2
// hours", but 5400 gives "90 minutes". From 90 seconds up it rounds to minutes, so 2700 gives "45
// minutes" and 90 gives "2 minutes"; below that, 89 stays "89 seconds".
QString SmartCommands::span(double seconds) {
    double n;
    QString tr, en;
    if (seconds >= 3600 && std::fmod(seconds, 3600) == 0) {
        n = seconds / 3600;
        tr = QStringLiteral("saat");
        en = QStringLiteral("hour");
    } else if (seconds >= 90) {
        n = std::round(seconds / 60);
        tr = QStringLiteral("dakika");
        en = QStringLiteral("minute");
    } else {
        n = std::round(seconds);
        tr = QStringLiteral("saniye");
        en = QStringLiteral("second");
    }
    const QString num = QString::number(n, 'f', 0);
    return L(num + QLatin1Char(' ') + tr, num + QLatin1Char(' ') + en + plural(n));
}

// Rounds up, so a running command never shows 0 before its end: 0.2 s reads "1 s left" and 91 s
// reads "2 min left". A moment already past counts as 0.
QString SmartCommands::left(const QDateTime& until, const QDateTime& now) {
    const double r = std::max(0.0, double(now.msecsTo(until)) / 1000.0);
    if (r >= 90) {
        const QString n = QString::number(std::ceil(r / 60), 'f', 0);
        return L(n + QStringLiteral(" dk kaldı"), n + QStringLiteral(" min left"));
    }
    const QString n = QString::number(std::ceil(r), 'f', 0);
    return L(n + QStringLiteral(" sn kaldı"), n + QStringLiteral(" s left"));
}

// Builds the text from the current state at each call: a running command offers to stop and shows
// the time left, an idle one shows its configured length. Callers must ask again to get a fresh
// countdown.
QString SmartCommands::title(const QString& id) const {
    const QString dot = QStringLiteral(" · ");
    if (id == QLatin1String("uyanik")) {
        if (awakeUntil) return L("Uyanık kalmayı bitir", "Stop staying awake") + dot + left(*awakeUntil);
        return L("Uyanık kal", "Stay awake") + dot + span(awakeSeconds);
    }
    if (id == QLatin1String("mola")) {
        if (breakAt) return L("Molayı iptal et", "Cancel the break") + dot + left(*breakAt);
        const QString s = span(breakSeconds);
        return L(QStringLiteral("Mola hatırlat · ") + s + QStringLiteral(" sonra"),
                 QStringLiteral("Break reminder · in ") + s);
    }
    if (id == QLatin1String("lazer")) {
        if (laserUntil) return L("Lazer oyununu bitir", "End the laser game") + dot + left(*laserUntil);
        return L("Lazer oyunu", "Laser game") + dot + span(laserSeconds);
    }
    if (id == QLatin1String("geri-al")) {
        // With nothing to undo the title still appears, with a count of 0.
        const int n = lastTidy ? int(lastTidy->moved.size()) : 0;
        const QString num = QString::number(n);
        return L(QStringLiteral("Son toplamayı geri al · ") + num + QStringLiteral(" dosya"),
                 QStringLiteral("Undo last tidy · ") + num + QStringLiteral(" file") + plural(n));
    }
    // Commands without a changing part use the fixed title from the table; an unknown id is
    // returned as its own title.
    for (const Spec& s : specs())
        if (s.id == id) return s.title;
    return id;
}

// These are the ids for which isOn() can return true; the two must be kept in step when another
// toggle is added.
bool SmartCommands::canBeOn(const QString& id) {
    return id == QLatin1String("uyanik") || id == QLatin1String("mola") || id == QLatin1String("lazer");
}

// The end moment itself is the state, so no separate flag can disagree with it. One-shot commands
// are never on.
bool SmartCommands::isOn(const QString& id) const {
    if (id == QLatin1String("uyanik")) return awakeUntil.has_value();
    if (id == QLatin1String("mola")) return breakAt.has_value();
    if (id == QLatin1String("lazer")) return laserUntil.has_value();
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Start-up and hooks

SmartCommands::SmartCommands(PetController* pet, QObject* parent)
    : QObject(parent), pet_(pet), ring_(std::make_unique<CommandRing>()),
      bubble_(std::make_unique<SpeechBubble>()), laser_(std::make_unique<LaserDot>()) {
    // Kept as a replaceable function so the search for programs can be swapped. findExecutable
    // returns an empty string when the program isn't found, which screenshot() reads as "try the
    // next one".
    findProgram = [](const QString& name) { return QStandardPaths::findExecutable(name); };

    awakeSeconds = secondsSetting("VELU_AWAKE_SECONDS", 3600);
    breakSeconds = secondsSetting("VELU_BREAK_SECONDS", 2700);
    laserSeconds = secondsSetting("VELU_LASER_SECONDS", 30);
    // Only the exact text "0" turns the sound off. An unset variable compares unequal as well, so
    // the sound is on by default.
    breakSound = platform::envValue("VELU_BREAK_SOUND") != std::optional<QString>(QStringLiteral("0"));
    if (const QString resources = platform::resourcesFolder(); !resources.isEmpty())
        purrFile = resources + QStringLiteral("/ses/mirlama.wav");
    // A folder from the environment replaces the desktop and is remembered as a test folder, which
    // makes the log show its real path instead of the general word for the desktop.
    if (const auto dir = platform::envNonEmpty("VELU_SHOTS_DIR")) {
        shotsDir = *dir;
        shotsDirIsTest = true;
    } else {
        shotsDir = platform::desktopFolder();
    }

    installHooks();

    if (platform::envPresent("VELU_KOMUT_TEST")) {
        // The guard lets a late notification find a null pointer instead of a destroyed object.
        QPointer<SmartCommands> self = this;
        platform::DistributedNotifications::shared().observe(QStringLiteral("com.velu.orbit.komut"), this,
                                                             [self](const QString& object) {
                                                                 if (self) self->testCommand(object);
                                                             });
        platform::logLine(QStringLiteral("[komut] deneme kancası açık"));
    }
    // The numbers compared here repeat the defaults given to secondsSetting() above; change both
    // together, or a normal start will be logged as a test.
    if (breakSeconds != 2700)
        platform::logLine(QStringLiteral("[komut] mola süresi denemesi: %1 sn").arg(whole(breakSeconds)));
    if (awakeSeconds != 3600)
        platform::logLine(
            QStringLiteral("[komut] uyanık kalma süresi denemesi: %1 sn").arg(whole(awakeSeconds)));
    if (shotsDirIsTest)
        platform::logLine(QStringLiteral("[komut] ekran görüntüsü klasörü denemesi: ") + shotsDir);
}

// Ends what would outlive this object. The sleep inhibition is held exactly while awakeUntil is
// set, so that decides whether there is one to release.
SmartCommands::~SmartCommands() {
    if (awakeUntil) platform::releaseDisplaySleep(awakeID);
    if (pet_) {
        // The guards inside these hooks aren't enough during destruction: a QPointer turns null
        // only in the QObject base destructor, after the ring, bubble and laser members are
        // already gone. Clearing the hooks here closes that gap.
        pet_->onClick = nullptr;
        pet_->onMoved = nullptr;
        pet_->onHidden = nullptr;
        pet_->laserPoint = nullptr;
        pet_->onLaserCatch = nullptr;
    }
}

// Connects the pet, ring and bubble to this object. Each closure holds a QPointer, since the two
// sides can be destroyed in either order. Works without a pet too; then only the ring and bubble
// hooks are set.
void SmartCommands::installHooks() {
    QPointer<SmartCommands> self = this;
    if (pet_) {
        pet_->onClick = [self] {
            if (self) self->toggleRing(QString());
        };
        pet_->onMoved = [self] {
            if (self) self->petMoved();
        };
        // When the pet hides for a fullscreen window, everything attached to it goes as well.
        // endLaser() still queues its closing bubble, but say() drops it if the pet is hidden when
        // its delay ends.
        pet_->onHidden = [self] {
            if (!self) return;
            self->ring_->close(std::nullopt, QStringLiteral("tam ekran"));
            self->bubble_->dismiss();
            self->endLaser(QStringLiteral("kedi tam ekran yüzünden saklandı"));
        };
    }
    QPointer<PetController> pet = pet_;
    // Each pointer is checked first, so a missing pet, window or panel counts as "not the pet's
    // window" and two null pointers never match.
    ring_->isPetWindow = [pet](const QWidget* w) { return pet && w && pet->panel && w == pet->panel.data(); };
    ring_->onClose = [pet] {
        if (pet) pet->menuOpen = false;
    };
    ring_->onPick = [self](const QString& id) {
        if (self) self->run(id, QStringLiteral("halka"));
    };
    bubble_->onClick = [self] {
        if (!self) return;
        // The action is taken out and the member cleared before it runs, so each bubble's action
        // works once and a second click can't repeat an undo. The explicit null is needed because
        // a moved-from std::function may still hold something.
        std::function<void()> action = std::move(self->bubbleAction);
        self->bubbleAction = nullptr;
        platform::logLine(QStringLiteral("[komut] baloncuğa tıklandı") +
                          (action ? QString() : QStringLiteral(", kapandı")));
        if (action) action();
    };
    if (pet_) {
        // The pet asks for the target through this hook. No value means there is nothing to chase:
        // the game is off, the dot is still within its hidden time, or this object is gone.
        pet_->laserPoint = [self]() -> std::optional<QPointF> {
            if (!self) return std::nullopt;
            LaserDot* dot = self->laser_.get();
            if (!dot->active || dot->now() < dot->hiddenUntil) return std::nullopt;
            return dot->shown;
        };
        pet_->onLaserCatch = [self] {
            if (!self) return;
            // The count is kept here because endLaser() reports it; toggleLaser() resets it for
            // each game.
            ++self->laserCatches;
            self->laser_->pop();
        };
    }
}

void SmartCommands::petCommandRan(const QString& name, PetController::CommandReaction reaction) {
    if (pet_) pet_->commandRan(name, reaction);
}

void SmartCommands::petLaserStarted() {
    if (pet_) pet_->laserStarted();
}

// The point just above the pet where a bubble is anchored. Here y grows upwards, so the height is
// added: without a hover box it is 82 + 10 = 92 above the pet's position.
QPointF SmartCommands::bubblePoint() const {
    if (!pet_) return {};
    const double above = pet_->hoverBox ? pet_->hoverBox->ry + pet_->hoverBox->cy : 82;
    return QPointF(pet_->pos.x(), pet_->pos.y() + above + 10);
}

// The ring opens around the middle of the pet's hover box, or 40 above its position when there is
// no box. petMoved() uses the same point to keep an open ring in place.
QPointF SmartCommands::ringCentre() const {
    if (!pet_) return {};
    return QPointF(pet_->pos.x(), pet_->pos.y() + (pet_->hoverBox ? pet_->hoverBox->cy : 40));
}

// The single place where an id becomes an action. The from text only ends up in the log, so it
// never changes what a command does. An unknown id is logged and otherwise ignored.
void SmartCommands::run(const QString& id, const QString& from) {
    if (id == QLatin1String("topla"))
        tidy(from);
    else if (id == QLatin1String("geri-al"))
        undoTidy(from);
    else if (id == QLatin1String("lazer"))
        toggleLaser(from);
    else if (id == QLatin1String("ekran"))
        screenshot(from);
    else if (id == QLatin1String("uyanik"))
        toggleAwake(from);
    else if (id == QLatin1String("mola"))
        toggleBreak(from);
    else
        platform::logLine(QStringLiteral("[komut] %1: henüz yazılmadı (%2)").arg(id, from));
}

// Shows a bubble after a short delay. The text is fixed at the call, but the pet's state and
// position are read when the delay ends, because the pet may have moved or hidden meanwhile.
void SmartCommands::say(const QString& text, double seconds, double after, std::function<void()> action) {
    QPointer<SmartCommands> self = this;
    later(after, this, [self, text, seconds, action = std::move(action)] {
        if (!self) return;
        // A message for a hidden pet is dropped, not postponed. The break reminder must appear
        // regardless, so breakDue() doesn't go through here.
        if (self->pet_ && self->pet_->hiddenForFullscreen) return;
        // Set for every bubble shown, also when empty, so a click on a plain message can't trigger
        // the action of an earlier one.
        self->bubbleAction = action;
        self->bubble_->show(text, self->bubblePoint(), seconds, true);
    });
}

// ---------------------------------------------------------------------------------------------------
// Ring

void SmartCommands::toggleRing(const QString&) {
    // A second click on the pet closes the ring, and this comes before the checks below so that an
    // open ring can always be closed.
    if (ring_->phase() == CommandRing::Phase::open) {
        ring_->close(std::nullopt, QStringLiteral("kediye yeniden tıklandı"));
        return;
    }
    // The ring needs a resting, visible pet to open around; otherwise the click does nothing.
    if (!pet_ || pet_->isAirborne() || pet_->hiddenForFullscreen) return;
    pet_->ringOpened();
    bubble_->dismiss();
    std::vector<RingItem> items;
    // Titles and on/off marks are worked out at opening, so the time left in a title is that of
    // the moment the ring opened.
    for (const Spec& s : specs())
        if (s.inRing) items.push_back(RingItem{s.id, title(s.id), s.symbol, true, isOn(s.id)});
    ring_->open(ringCentre(), items);
}

void SmartCommands::petMoved() {
    if (!pet_) return;
    // An open ring follows small moves, but closes once the pet is in the air.
    if (ring_->phase() == CommandRing::Phase::open) {
        if (pet_->isAirborne())
            ring_->close(std::nullopt, QStringLiteral("kedi yerinden oynadı"));
        else
            ring_->place(ringCentre());
    }
    // While the pet is hidden, a visible bubble may be the break reminder placed on the screen by
    // breakDue(); following the pet would pull it away from there.
    if (bubble_->visible() && !pet_->hiddenForFullscreen) bubble_->follow(bubblePoint());
}

// ---------------------------------------------------------------------------------------------------
// Screenshot tidy

void SmartCommands::tidy(const QString& from) {
    // One flag covers both tidy and undo, since both move files in the same folders and
    // ScreenshotTidy handles one job at a time. A request during a running job is ignored without
    // a message.
    if (tidyBusy) return;
    tidyBusy = true;
    platform::logLine(QStringLiteral("[komut] ekran görüntülerini topla (%1) · %2 taranıyor")
                          .arg(from, shotsDirIsTest ? shotsDir : QStringLiteral("Masaüstü")));
    ScreenshotTidy::containerName(); // fixed in the current language before the job reads it
    // The job works on its own copy of the path and doesn't touch this object; the result is
    // handled by tidyDone() afterwards.
    const QString dir = shotsDir;
    platform::runInBackground(
        this, [dir] { return ScreenshotTidy::run(dir, QDateTime::currentDateTime()); },
        [this](const ScreenshotTidy::Result& result) { tidyDone(result); });
}

// Handles three outcomes: something moved, possibly along with an error for the rest; nothing
// moved because of an error; and nothing to move. The busy flag is cleared first, so each of them
// allows the next job.
void SmartCommands::tidyDone(const ScreenshotTidy::Result& result) {
    tidyBusy = false;
    const int n = int(result.moved.size());
    if (n > 0) {
        // Replaced only when files were moved, so a later run that finds nothing keeps the earlier
        // tidy available for undo. Only one tidy is remembered.
        lastTidy = result;
        petCommandRan(QStringLiteral("Ekran görüntülerini topla"), PetController::CommandReaction::tidy);
        QString line = QStringLiteral("[komut] %1 ekran görüntüsü taşındı → %2")
                           .arg(n)
                           .arg(result.folder ? *result.folder : QStringLiteral("?"));
        if (result.error) line += QStringLiteral(" · bir kısmı taşınamadı: ") + *result.error;
        platform::logLine(line);
        for (const ScreenshotTidy::Move& m : result.moved)
            platform::logLine(QStringLiteral("[komut] ekran görüntüsü tanındı (%1): %2")
                                  .arg(m.rule, QFileInfo(m.from).fileName()));
        const QString name = ScreenshotTidy::containerName();
        // The bubble can be clicked long after this method has returned, hence the guarded
        // pointer.
        QPointer<SmartCommands> self = this;
        say(L(QString::number(n) + QStringLiteral(" ekran görüntüsünü “") + name +
                  QStringLiteral("” klasörüne topladım. Geri almak için bu baloncuğa tıkla."),
              QStringLiteral("I moved ") + QString::number(n) + QStringLiteral(" screenshot") + plural(n) +
                  QStringLiteral(" into the “") + name +
                  QStringLiteral("” folder. Click this bubble to undo.")),
            9, 0.32, [self] {
                if (self) self->undoTidy(QStringLiteral("baloncuk"));
            });
    } else if (result.error) {
        platform::logLine(QStringLiteral("[komut] ekran görüntüleri toplanamadı: ") + *result.error);
        say(L("Masaüstüne erişemedim. İzin vermediysen Sistem Ayarları → Gizlilik ve Güvenlik → Dosyalar ve "
              "Klasörler bölümünden açabilirsin.",
              "I couldn't reach the Desktop. If you declined, you can allow it in System Settings → Privacy "
              "& "
              "Security → Files and Folders."),
            9, 0.32);
    } else {
        platform::logLine(QStringLiteral("[komut] toplanacak ekran görüntüsü yok"));
        say(L("Toplanacak ekran görüntüsü yok, masaüstü temiz.",
              "No screenshots to tidy. The desktop is clean."),
            3, 0.32);
    }
}

void SmartCommands::undoTidy(const QString& from) {
    if (!lastTidy || tidyBusy) return;
    tidyBusy = true;
    // Taken out before the job starts, so the menu count falls to 0 at once and the same tidy
    // can't be undone twice. It isn't put back afterwards: files that stayed in the folder are
    // reported but not tried again.
    const ScreenshotTidy::Result result = std::move(*lastTidy);
    lastTidy.reset();
    platform::runInBackground(
        this, [result] { return ScreenshotTidy::undo(result); },
        [this, from](const ScreenshotTidy::UndoCount& c) {
            tidyBusy = false;
            QString line = QStringLiteral("[komut] toplama geri alındı (%1) · %2 dosya eski yerine döndü")
                               .arg(from)
                               .arg(c.restored);
            if (c.left >= 1) line += QStringLiteral(", %1 dosya klasörde kaldı").arg(c.left);
            platform::logLine(line);
            const QString r = QString::number(c.restored);
            if (c.left == 0)
                say(L(r + QStringLiteral(" dosyayı eski yerine koydum."),
                      QStringLiteral("I put ") + r + QStringLiteral(" file") + plural(c.restored) +
                          QStringLiteral(" back where they were.")),
                    3, 0.1);
            else {
                const QString l = QString::number(c.left);
                say(L(r + QStringLiteral(" dosyayı geri koydum, ") + l +
                          QStringLiteral(" dosya klasörde kaldı."),
                      QStringLiteral("I put ") + r + QStringLiteral(" file") + plural(c.restored) +
                          QStringLiteral(" back; ") + l + QStringLiteral(" stayed in the folder.")),
                    3, 0.1);
            }
        });
}

// ---------------------------------------------------------------------------------------------------
// Timers

void SmartCommands::arm(QTimer*& timer, const QDateTime& until, std::function<void()> fire) {
    // Each command has one timer member, passed by reference. Stopping the old one first ensures
    // that only the latest plan can fire.
    disarm(timer);
    timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QTimer* t = timer;
    auto rearm = [t, until] {
        // The wait is computed from the clock at every start, not from the original length. A
        // moment already past gives 0 and fires on the next pass of the event loop; a wait beyond
        // the int range is cut to its maximum.
        const qint64 ms = QDateTime::currentDateTime().msecsTo(until);
        t->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
    };
    // For a 30-day wait the first timeout comes after about 24.8 days, finds some 5.1 days left
    // and starts again. The 50 ms allowance lets a timeout that is slightly early count as due
    // instead of starting another tiny wait. Setting the clock back makes it wait again in the
    // same way.
    connect(t, &QTimer::timeout, this, [t, until, rearm, fire] {
        // Delays beyond the timer's range run in steps until the planned moment.
        if (QDateTime::currentDateTime().msecsTo(until) > 50) {
            rearm();
            return;
        }
        fire();
    });
    rearm();
}

void SmartCommands::disarm(QTimer*& timer) {
    if (!timer) return;
    timer->stop();
    // Must not be a plain delete: endLaser(), endAwake() and breakDue() get here from within this
    // timer's own timeout. The member is then set to null, so a repeated call does nothing.
    timer->deleteLater();
    timer = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Laser game

void SmartCommands::toggleLaser(const QString& from) {
    if (laserUntil) {
        endLaser(QStringLiteral("kullanıcı bitirdi (") + from + QLatin1Char(')'));
        return;
    }
    // Checked after the stop branch, so a hidden pet prevents a new game but never the end of a
    // running one.
    if (pet_ && pet_->hiddenForFullscreen) return;
    laserCatches = 0;
    laserUntil = fromNow(laserSeconds);
    laser_->start();
    petCommandRan(QStringLiteral("Lazer oyunu"), PetController::CommandReaction::laser);
    petLaserStarted();
    QPointer<SmartCommands> self = this;
    arm(laserTimer_, *laserUntil, [self] {
        if (self) self->endLaser(QStringLiteral("süre doldu"));
    });
    say(L("Lazer! Kaçır bakalım.", "Laser! Try to keep it away from me."), 2.2, 0.32);
    platform::logLine(QStringLiteral("[komut] lazer oyunu (%1) · %2 sn, bitiş %3")
                          .arg(from, whole(laserSeconds), clock(*laserUntil)));
}

void SmartCommands::endLaser(const QString& why) {
    // The user, the timer and the hiding pet can all end the game; the first one wins and later
    // calls return here, so the result is told once.
    if (!laserUntil) return;
    laserUntil.reset();
    disarm(laserTimer_);
    laser_->stop();
    // The catches are read after the dot has stopped. With at least one the pet celebrates; with
    // none it only gets the consoling text.
    const int n = laserCatches;
    if (pet_) {
        pet_->laserEnded();
        if (n > 0) pet_->celebrate();
    }
    const QString text = n > 0 ? L(QString::number(n) + QStringLiteral(" kez yakaladım!"),
                                   QStringLiteral("I caught it ") + QString::number(n) +
                                       QStringLiteral(" time") + plural(n) + QStringLiteral("!"))
                               : L("Bu sefer yakalayamadım. Bir daha oynayalım.",
                                   "Couldn't catch it this time. Let's play again.");
    say(text, 3, 0.2);
    platform::logLine(QStringLiteral("[komut] lazer oyunu bitti · %1 · %2 yakalama").arg(why).arg(n));
}

// ---------------------------------------------------------------------------------------------------
// Screenshot tool

void SmartCommands::screenshot(const QString& from) {
    std::optional<ScreenshotTool> found;
    QString path;
    for (const ScreenshotTool& t : screenshotTools()) {
        // Without a search function the path stays empty for each tool, which ends in the "not
        // found" message below.
        path = findProgram ? findProgram(t.program) : QString();
        if (!path.isEmpty()) {
            found = t;
            break;
        }
    }
    if (!found) {
        platform::logLine(
            QStringLiteral("[komut] ekran görüntüsü al (%1) · sistemin Ekran Görüntüsü aracı bulunamadı")
                .arg(from));
        say(L("Ekran görüntüsü aracını bulamadım.", "I couldn't find the screenshot tool."), 3, 0.32);
        return;
    }
    petCommandRan(QStringLiteral("Ekran görüntüsü al"), PetController::CommandReaction::screenshot);
    platform::logLine(
        QStringLiteral("[komut] ekran görüntüsü al (%1) · sistemin Ekran Görüntüsü aracı açılıyor")
            .arg(from));
    const QStringList args = found->arguments;
    // The half second leaves time for the pet's reaction before the tool opens. Path and arguments
    // are copied because this method has returned by then.
    later(0.5, this, [path, args] {
        QProcess process;
        process.setProgram(path);
        process.setArguments(args);
        // The tool gets an empty standard input, so it can't read from the one this application
        // was started with.
        process.setStandardInputFile(QProcess::nullDevice());
        // Success or failure of the start goes only to the log; the bubble above is just for the
        // case where no tool exists.
        if (platform::startDetachedForUser(process))
            platform::logLine(QStringLiteral("[komut] ekran görüntüsü aracı açıldı"));
        else
            platform::logLine(QStringLiteral("[komut] ekran görüntüsü aracı açılamadı: ") +
                              process.errorString());
    });
}

// ---------------------------------------------------------------------------------------------------
// Stay awake and break reminder

void SmartCommands::toggleAwake(const QString& from) {
    if (awakeUntil) {
        endAwake(QStringLiteral("kullanıcı bitirdi (") + from + QLatin1Char(')'),
                 L("Tamam, uyanık kalmayı bıraktım.", "OK, I've stopped staying awake."));
        return;
    }
    const platform::SleepInhibition held = platform::inhibitDisplaySleep(
        QStringLiteral("Velu - Uyanik kal"), QStringLiteral("Kedi Mac'i uyanık tutuyor"));
    // On failure nothing has been stored yet, so the command stays off and the next click tries
    // again.
    if (!held.ok) {
        platform::logLine(
            QStringLiteral("[komut] uyanık kal (%1) · uyku engellenemedi, hata %2").arg(from).arg(held.code));
        say(L("Uyanık kalamadım.", "I couldn't stay awake."), 3, 0.32);
        return;
    }
    // The id is meaningful only while awakeUntil is set, so both are set together here and cleared
    // together in endAwake().
    awakeID = held.cookie;
    awakeUntil = fromNow(awakeSeconds);
    QPointer<SmartCommands> self = this;
    arm(awakeTimer_, *awakeUntil, [self] {
        if (self)
            self->endAwake(QStringLiteral("süre doldu"),
                           L("Uyanık kalma süresi doldu.", "Stay-awake time is up."));
    });
    petCommandRan(QStringLiteral("Uyanık kal"), PetController::CommandReaction::stayAwake);
    say(L(span(awakeSeconds) + QStringLiteral(" uyanık kalıyorum."),
          QStringLiteral("Staying awake for ") + span(awakeSeconds) + QStringLiteral(".")),
        3, 0.32);
    platform::logLine(
        QStringLiteral("[komut] uyanık kal (%1) · uyku %2 sn engellendi, bitiş %3 · engel no %4")
            .arg(from, whole(awakeSeconds), clock(*awakeUntil))
            .arg(awakeID));
}

void SmartCommands::endAwake(const QString& why, const QString& text) {
    // The guard makes sure that one inhibition is released exactly once, whether the user or the
    // timer comes first.
    if (!awakeUntil) return;
    platform::releaseDisplaySleep(awakeID);
    awakeID = 0;
    awakeUntil.reset();
    disarm(awakeTimer_);
    say(text, 3, 0.32);
    platform::logLine(QStringLiteral("[komut] uyanık kal bitti · %1 · uyku engeli kaldırıldı").arg(why));
}

void SmartCommands::toggleBreak(const QString& from) {
    // Cancelling clears the timer and the moment without the sound or the call for attention;
    // those belong to breakDue(), which runs when the time is up.
    if (breakAt) {
        disarm(breakTimer_);
        breakAt.reset();
        say(L("Mola hatırlatmasını iptal ettim.", "I cancelled the break reminder."), 3, 0.32);
        platform::logLine(QStringLiteral("[komut] mola hatırlat iptal edildi (%1)").arg(from));
        return;
    }
    breakAt = fromNow(breakSeconds);
    QPointer<SmartCommands> self = this;
    arm(breakTimer_, *breakAt, [self] {
        if (self) self->breakDue();
    });
    petCommandRan(QStringLiteral("Mola hatırlat"), PetController::CommandReaction::breakTime);
    say(L(span(breakSeconds) + QStringLiteral(" sonra haber veririm."),
          QStringLiteral("I'll remind you in ") + span(breakSeconds) + QStringLiteral(".")),
        3, 0.32);
    platform::logLine(QStringLiteral("[komut] mola hatırlat (%1) · %2 sn sonra, %3 · hatırlatacak")
                          .arg(from, whole(breakSeconds), clock(*breakAt)));
}

void SmartCommands::playPurr() {
    // The purr ships with the application; the desktop's sound theme serves only where it is missing.
    // Without a sound file or an audio device the reminder goes on silently.
    QString file = QFileInfo::exists(purrFile) ? purrFile : QString();
    // The user's data folders come before the system one, and the first existing file wins. If the
    // shipped sound was found, the loop ends at its first check.
    QStringList roots = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    roots << QStringLiteral("/usr/share");
    for (const QString& root : roots) {
        if (!file.isEmpty()) break;
        for (const char* name : {"complete.oga", "message.oga", "bell.oga"}) {
            const QString p = root + QStringLiteral("/sounds/freedesktop/stereo/") + QLatin1String(name);
            if (QFileInfo::exists(p)) {
                file = p;
                break;
            }
        }
    }
    if (file.isEmpty()) {
        platform::logLine(QStringLiteral("[komut] mola sesi bulunamadı, sessiz devam"));
        return;
    }
    // Decoded once by the application's own player (the same as the onboarding's sounds).
    if (!purr_) {
        // The player is opened at the first reminder and reused after that, so the file chosen
        // then stays in use. A failed open leaves the member empty and the next reminder tries
        // again.
        purr_ = platform::AudioPlayer::open(file);
        if (!purr_) {
            platform::logLine(QStringLiteral("[komut] mola sesi çalınamadı: ") + file);
            return;
        }
    }
    purr_->setVolume(0.6f);
    // The reused player may stand at the end of the last playback, so it is rewound before it
    // plays again.
    purr_->setCurrentTime(0);
    purr_->play();
}

void SmartCommands::breakDue() {
    // Cleared before anything is shown, so the command already counts as off and can be started
    // again from the ring.
    breakAt.reset();
    disarm(breakTimer_);
    ring_->close(std::nullopt, QStringLiteral("mola zamanı"));
    if (pet_) pet_->attention();
    if (breakSound) playPurr();
    const QString text = L("Mola zamanı! Kalk, biraz gerin ve gözlerini dinlendir.",
                           "Break time! Get up, stretch a little and rest your eyes.");
    // This bubble is shown without say(), which normally replaces the action. Without this line a
    // click on the reminder could still run the undo of an earlier tidy message.
    bubbleAction = nullptr;
    const bool hidden = pet_ && pet_->hiddenForFullscreen;
    const std::optional<platform::ScreenInfo> main = platform::mainScreen();
    // With the pet hidden the reminder goes to the middle of the main screen, 110 below its upper
    // edge: y grows upwards, so the rectangle's bottom() is the top of the screen. Without a known
    // main screen it falls back to the pet's position.
    if (hidden && main)
        bubble_->show(text, QPointF(main->frame.center().x(), main->visibleFrame.bottom() - 110), 25, false);
    else
        bubble_->show(text, bubblePoint(), 25, true);
    platform::logLine(QStringLiteral("[komut] mola zamanı · kedi dikkat çekiyor, baloncuk gösterildi") +
                      (hidden ? QStringLiteral(" (kedi saklı, ekranın üstünde)") : QString()));
}

// ---------------------------------------------------------------------------------------------------
// Test hook

void SmartCommands::testCommand(const QString& command) {
    // Four forms are treated specially: open or close the ring, close it, save pictures, and set
    // the laser point. Any other text goes to run() as a command id.
    if (command == QLatin1String("halka")) {
        toggleRing(QStringLiteral("deneme"));
        return;
    }
    if (command == QLatin1String("kapat")) {
        ring_->close(std::nullopt, QStringLiteral("deneme"));
        return;
    }
    if (command.startsWith(QLatin1String("goruntu:"))) {
        // Drops the 8 characters of "goruntu:"; the rest is the start of each file name, so
        // "goruntu:/tmp/a" writes /tmp/a-halka.png and so on.
        const QString prefix = command.mid(8);
        auto write = [](const QByteArray& png, const QString& path) {
            if (png.isEmpty()) return;
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write(png);
        };
        RingView* view = ring_->view();
        platform::OverlayPanel* panel = ring_->panel();
        if (view && panel) {
            // One picture without a hovered item and one for each of the first two, with the index
            // added to the name: -halka, -halka-0 and -halka-1.
            const std::optional<int> hovers[] = {std::nullopt, 0, 1};
            for (const std::optional<int>& h : hovers) {
                view->setHover(h, panel->frame().topLeft());
                write(platform::veluSnapshot(view),
                      prefix + QStringLiteral("-halka") +
                          (h ? QStringLiteral("-") + QString::number(*h) : QString()) +
                          QStringLiteral(".png"));
            }
            // The hover is taken away again before the last picture, so the ring isn't left with
            // an item marked.
            view->setHover(std::nullopt, panel->frame().topLeft());
            write(platform::veluSnapshot(view), prefix + QStringLiteral("-son.png"));
        }
        if (BubbleView* b = bubble_->view())
            write(platform::veluSnapshot(b), prefix + QStringLiteral("-baloncuk.png"));
        platform::logLine(QStringLiteral("[komut] deneme görüntüleri kaydedildi: ") + prefix +
                          QStringLiteral("-*.png"));
        return;
    }
    if (command.startsWith(QLatin1String("nokta:"))) {
        // Reads an offset from the pet: "nokta:40,-10" puts the point 40 to the right and 10 below
        // its position. Pieces that aren't numbers are skipped, and unless exactly two remain the
        // fixed point is removed, so a bare "nokta:" clears it.
        std::vector<double> numbers;
        for (const QString& piece : command.mid(6).split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (auto v = readNumber(piece)) numbers.push_back(*v);
        if (numbers.size() == 2 && pet_)
            laser_->debugPoint = pet_->pos + QPointF(numbers[0], numbers[1]);
        else
            laser_->debugPoint.reset();
        return;
    }
    run(command, QStringLiteral("deneme"));
}
