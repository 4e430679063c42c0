#pragma once

#include "CommandRing.h"
#include "Evcil/PetController.h"
#include "Platform/media/AudioPlayer.h"
#include "ScreenshotTidy.h"

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LaserDot;
class SpeechBubble;
class QTimer;

// The one object behind the pet's commands: the command table, the ring around the pet, the speech bubble
// in which the pet answers and the laser dot; it runs a command by its identifier for the status menu, the
// menu-bar panel, the ring, the bubble and the test hook, and gives the menu a title and an on/off state per
// command. Main thread only; only the tidy's file work leaves it.
class SmartCommands : public QObject {
    Q_OBJECT
public:
    struct Spec {
        QString id;
        QString title;
        QString symbol;
        bool inRing = false;
    };

    explicit SmartCommands(PetController* pet, QObject* parent = nullptr);
    ~SmartCommands() override;

    // The command table, titles in the interface language of its first use.
    static const std::vector<Spec>& specs();
    // The order of the smart-command items in the status menu.
    static const QStringList& menuOrder();

    void run(const QString& id, const QString& from);
    QString title(const QString& id) const;
    bool isOn(const QString& id) const;
    // Whether the command has an on state (it runs for a while and can be stopped); the others are one-shot.
    static bool canBeOn(const QString& id);

    // Duration texts: a length of time, and the time still to go until `until` (seen from `now`).
    static QString span(double seconds);
    static QString left(const QDateTime& until, const QDateTime& now);
    QString left(const QDateTime& until) const { return left(until, QDateTime::currentDateTime()); }
    // A text that reads as a number: no leading white space, and the whole text converts.
    static std::optional<double> readNumber(const QString& text);

    // The two points above the pet (global points, y up).
    QPointF bubblePoint() const;
    QPointF ringCentre() const;

    // The test hook's command (also reached through com.velu.orbit.komut with VELU_KOMUT_TEST).
    void testCommand(const QString& command);

    // Command flows.
    void toggleRing(const QString& from);
    void petMoved();
    void tidy(const QString& from);
    void tidyDone(const ScreenshotTidy::Result& result);
    void undoTidy(const QString& from);
    void toggleLaser(const QString& from);
    void endLaser(const QString& why);
    void screenshot(const QString& from);
    void toggleAwake(const QString& from);
    void endAwake(const QString& why, const QString& say);
    void toggleBreak(const QString& from);
    void breakDue();
    void say(const QString& text, double seconds, double after, std::function<void()> action = {});

    CommandRing* ring() const { return ring_.get(); }
    SpeechBubble* bubble() const { return bubble_.get(); }
    LaserDot* laser() const { return laser_.get(); }
    PetController* pet() const { return pet_; }

    // Settings and state.
    std::function<void()> bubbleAction;
    double awakeSeconds = 3600;
    double breakSeconds = 2700;
    bool breakSound = true;
    // The purr that ships in the resources ("ses/mirlama.wav"); empty without a resource folder.
    QString purrFile;
    double laserSeconds = 30;
    QString shotsDir;
    bool shotsDirIsTest = false;
    bool tidyBusy = false;
    std::optional<ScreenshotTidy::Result> lastTidy;
    std::optional<QDateTime> laserUntil;
    int laserCatches = 0;
    quint32 awakeID = 0;
    std::optional<QDateTime> awakeUntil;
    std::optional<QDateTime> breakAt;

    // The screenshot tools looked for on PATH, in order, with the arguments that open their own window.
    struct ScreenshotTool {
        QString program;
        QStringList arguments;
    };
    static const std::vector<ScreenshotTool>& screenshotTools();

    // Replaceable by tests: where to find a program on PATH (empty when not found).
    std::function<QString(const QString&)> findProgram;

private:
    // The pet's reactions to a command and to the start of the laser game.
    void petCommandRan(const QString& name, PetController::CommandReaction reaction);
    void petLaserStarted();

    void installHooks();
    void playPurr();
    // Starts a one-shot timer that calls `fire` at `until` (long delays are re-armed in steps).
    void arm(QTimer*& timer, const QDateTime& until, std::function<void()> fire);
    static void disarm(QTimer*& timer);

    QPointer<PetController> pet_;
    std::unique_ptr<CommandRing> ring_;
    std::unique_ptr<SpeechBubble> bubble_;
    std::unique_ptr<LaserDot> laser_;
    QTimer* laserTimer_ = nullptr;
    QTimer* awakeTimer_ = nullptr;
    QTimer* breakTimer_ = nullptr;
    std::unique_ptr<platform::AudioPlayer> purr_; // the reminder's player, made on first use
};
