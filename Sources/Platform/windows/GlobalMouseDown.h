#pragma once

#include <QObject>

namespace platform {

// Mouse-button presses anywhere on the desktop, in other programs' windows and in ours alike, for as long as
// the monitor lives (the buttons, not the wheel). Off X11 none come.
class GlobalMouseDownMonitor : public QObject {
    Q_OBJECT
public:
    explicit GlobalMouseDownMonitor(QObject* parent = nullptr);
    bool watching() const { return watching_; }

signals:
    void pressed();

private:
    bool watching_ = false;
};

} // namespace platform
