#pragma once

#include "Kar/Snow.h"
#include "Panel.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GirisAkisi;
class GirisPenceresi;
class PetController;
class QAction;
class QMenu;
class SmartCommands;
class SpeechBubble;
class Wallpapers;
namespace platform {
class SignalSource;
}

// A snow level given as text: a decimal integer 0...2 with an optional sign, nothing otherwise.
std::optional<SnowController::Level> snowLevelFromText(const QString& text);

// Whether the onboarding window opens at launch.
bool onboardingDue(bool girisBitti, const QProcessEnvironment& environment);

// The application delegate: creates every controller at launch in a fixed order, wires them
// together, and answers the onboarding flow's callbacks.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();

    void handleSignals();
    void startOnboarding();
    void applySavedSnow();
    void onboardingSnow();
    void onboardingPlay(int n);
    void showOnboarding();
    void petArrives(const QString& frames, std::function<void()> landed);
    void onboardingDone(const std::optional<QString>& name);
    void onboardingClosed();
    void quit();
    // Runs `work` once the pet has first been drawn, or a second after the launch when it is not drawn by
    // then (behind a full-screen window, say): for launch work the first frame does not need.
    void afterFirstFrame(std::function<void()> work);

    // Status item and menu.
    void buildMenu();
    void makeStatusItem(); // once a tray exists
    void refreshTitle();
    void menuNeedsUpdate();
    void statusClicked(QSystemTrayIcon::ActivationReason reason);
    void togglePanel();
    void showFullMenu();

    // The menu-bar panel.
    void setupPanel();
    void refreshPanel();
    void panelAction(const PanelEylemi& eylem);
    void setIcons(bool on);
    // The panel's test hook command (com.velu.orbit.panel with VELU_GIRIS_TEST).
    void panelHook(const QString& command);
    PanelModeli* panel() const { return panel_; }
    // Tests: takes controllers made elsewhere, then builds the menu and the panel as the launch does.
    void buildWith(PetController* controller, SnowController* snow);
    QMenu* menu() const { return menu_.get(); }
    QWidget* popover() const { return popover_.get(); }

    PetController* controller() const { return controller_; }
    const SpeechBubble* greetingBubble() const { return girisBubble_.get(); }
    SnowController* snow() const { return snow_; }

private:
    void applyLevel(SnowController::Level level);
    void setNear(bool on);
    void pickSmoothness(int tag);
    void toggleFixed();
    void throwBall();
    void closePopover();
    bool hasSavedWallpapers() const;

    QSystemTrayIcon* statusItem_ = nullptr;
    bool trayWaiting_ = false; // a tray is there; its icon is made after the pet's first frame
    QPointer<PetController> controller_;
    QPointer<SnowController> snow_;
    std::vector<QAction*> snowItems_;
    QAction* nearItem_ = nullptr;
    QAction* iconsItem_ = nullptr;
    std::vector<QAction*> smoothItems_;
    std::vector<platform::SignalSource*> signalSources_;
    QPointer<SmartCommands> commands_;
    std::vector<std::pair<QString, QAction*>> commandItems_;
    QPointer<GirisAkisi> akis_;
    std::unique_ptr<GirisPenceresi> giris_;
    QAction* titleItem_ = nullptr;
    QAction* girisItem_ = nullptr;
    std::unique_ptr<SpeechBubble> girisBubble_;
    bool snowApplied_ = false;
    std::unique_ptr<QMenu> menu_;
    QAction* fixedItem_ = nullptr;
    std::unique_ptr<Wallpapers> wallpapers_;
    QPointer<PanelModeli> panel_;
    std::unique_ptr<QWidget> popover_;
    qint64 popoverClosedAt_ = 0; // when a click elsewhere closed the popover (ms since epoch)
};
