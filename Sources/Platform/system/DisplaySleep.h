#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

// Whether the main display is powered down (DPMS standby, suspend or off). False when the display
// server cannot tell.
bool displayAsleep();

// Reports the displays going to sleep and waking up, by polling the display's power level.
class DisplaySleepMonitor final : public QObject {
    Q_OBJECT
public:
    explicit DisplaySleepMonitor(QObject* parent = nullptr, int pollMs = 1000);
    bool asleep() const { return asleep_; }

signals:
    void screensDidSleep();
    void screensDidWake();

private:
    QTimer timer_;
    bool asleep_ = false;
};

} // namespace platform
