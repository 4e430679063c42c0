#pragma once

#include "Platform/windows/WindowList.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QTimer;
class QWidget;

namespace platform::x11 {

// Whether the window numbered `window` lies entirely behind the windows in front of it, from the desktop's
// windows front to back (as WindowList::onScreenWindows lists them). Only opaque ordinary windows hide what
// is behind them: docks, menus, notifications and other windows outside the normal stack, and windows with
// an opacity below 1, may let it show through (desktop overlays are such windows). A window missing from the
// list is not covered.
bool fullyCovered(quint32 window, const std::vector<WindowInfo>& frontToBack);

// Tells whether a widget's top-level window is hidden behind other windows. Under a compositing manager every
// window is redirected, so the X server never reports one as obscured; the stacking order and the frames of
// the windows in front are looked at instead: when a top-level window of the display is mapped, unmapped,
// moved or restacked, and twice a second while the widget is shown (for what no event announces, such as a
// window's opacity). Off X11 the window is never covered.
class CoverWatch : public QObject {
    Q_OBJECT
public:
    explicit CoverWatch(QWidget* widget, std::shared_ptr<WindowList> list = systemWindowList());
    ~CoverWatch() override;

    bool isCovered() const { return covered_; }
    // Looks at the window list now.
    void check();

signals:
    void coveredChanged(bool covered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setCovered(bool covered);
    void checkSoon();

    QPointer<QWidget> widget_;
    std::shared_ptr<WindowList> list_;
    QTimer* poll_;
    QTimer* soon_;
    bool covered_ = false;
};

} // namespace platform::x11
