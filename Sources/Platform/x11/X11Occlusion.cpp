/*
 * Decides from the stacking order and the window frames whether a widget's window is completely
 * hidden, and signals when that changes. Root window events go through a short single-shot timer,
 * the poll timer fires by itself, and both end in check(), which fetches the window list, runs
 * fullyCovered() and passes the answer to setCovered(). Showing the widget starts the polling;
 * hiding it stops both timers and resets the state to not covered.
 */
#include "Platform/x11/X11Occlusion.h"

#include "Platform/windows/WindowGeometry.h"
#include "Platform/x11/X11Display.h"
#include "Platform/x11/X11Events.h"

#include <QEvent>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace platform::x11 {

namespace {

// The whole pixels a rectangle fills completely, and those it touches at all.
QRect inner(const QRectF& r) {
    // A frame from 0.5 to 10.5 gives left 1 and right 10, so 9 whole pixels; outer() gives 0 to 11
    // for the same span. A frame too thin to fill one pixel yields an empty rectangle.
    const int left = int(std::ceil(r.left())), top = int(std::ceil(r.top()));
    const int right = int(std::floor(r.right())), bottom = int(std::floor(r.bottom()));
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

QRect outer(const QRectF& r) {
    return r.isEmpty() ? QRect() : r.toAlignedRect();
}

// A window that reports no opacity counts as opaque.
bool hidesWhatIsBehind(const WindowInfo& w) {
    return w.onScreen && w.layer == 0 && (!w.alpha || *w.alpha >= 1);
}

constexpr int kPollMs = 500;
// Events come in bursts (a window dragged across the screen sends dozens a second): one look per burst.
constexpr int kBurstMs = 50;

} // namespace

bool fullyCovered(quint32 window, const std::vector<WindowInfo>& frontToBack) {
    const auto ours = std::find_if(frontToBack.begin(), frontToBack.end(),
                                   [window](const WindowInfo& w) { return w.number == window; });
    if (ours == frontToBack.end()) return false;
    // Our frame is rounded outwards and the covering ones inwards, so a partly filled pixel counts
    // as showing. For a window 100 wide, full-height fronts at 0 to 50 and 50 to 100 hide it
    // together; if the first ends at 49.5, column 49 is left and the window is not covered.
    QRegion showing(outer(ours->frame));
    // An empty frame has nothing left to show and would otherwise pass for covered.
    if (showing.isEmpty()) return false;
    for (auto it = frontToBack.begin(); it != ours && !showing.isEmpty(); ++it)
        if (hidesWhatIsBehind(*it)) showing -= inner(it->frame);
    return showing.isEmpty();
}

CoverWatch::CoverWatch(QWidget* widget, std::shared_ptr<WindowList> list)
    : QObject(widget), widget_(widget), list_(std::move(list)), poll_(new QTimer(this)),
      soon_(new QTimer(this)) {
    poll_->setInterval(kPollMs);
    poll_->setTimerType(Qt::CoarseTimer);
    connect(poll_, &QTimer::timeout, this, &CoverWatch::check);
    soon_->setSingleShot(true);
    soon_->setInterval(kBurstMs);
    connect(soon_, &QTimer::timeout, this, &CoverWatch::check);
    if (widget_) widget_->installEventFilter(this);
    // A widget already on screen sends no Show event to start the polling.
    if (widget_ && widget_->isVisible()) poll_->start();

    // Top-level windows report their maps, moves and restacks to the root; a window manager also republishes
    // its stacking list there. Our own overlays (never managed, never covering) move often: their events are
    // not worth a look.
    xcb_connection_t* c = qtConnection();
    const xcb_screen_t* screen = c ? defaultScreen(c) : nullptr;
    // When this fails, the polling and the Show event still drive check().
    if (!screen || !selectRootEvents(XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE))
        return;
    const xcb_window_t root = screen->root;
    const xcb_atom_t stacking = internAtom(c, "_NET_CLIENT_LIST_STACKING");
    QPointer<CoverWatch> self(this);
    watchEvents(this, [self, root, stacking](const xcb_generic_event_t* event) {
        bool relevant = false;
        // The top bit marks an event sent by a client with SendEvent; it is masked off to get the
        // type.
        switch (event->response_type & 0x7f) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            relevant = e->event == root && !e->override_redirect;
            break;
        }
        case XCB_MAP_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            relevant = e->event == root && !e->override_redirect;
            break;
        }
        case XCB_UNMAP_NOTIFY:
            relevant = reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->event == root;
            break;
        case XCB_CIRCULATE_NOTIFY:
            relevant = reinterpret_cast<const xcb_circulate_notify_event_t*>(event)->event == root;
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            relevant = e->window == root && e->atom == stacking && stacking != XCB_ATOM_NONE;
            break;
        }
        default:
            break;
        }
        if (relevant && self) self->checkSoon();
    });
}

CoverWatch::~CoverWatch() = default;

void CoverWatch::checkSoon() {
    // A running timer is not restarted, so during a long drag a look still comes about every 50 ms
    // instead of waiting for the drag to end.
    if (widget_ && widget_->isVisible() && !soon_->isActive()) soon_->start();
}

void CoverWatch::check() {
    if (!widget_ || !widget_->isVisible() || !list_) return setCovered(false);
    const quint32 number = windowNumber(widget_->window());
    if (number == 0) return setCovered(false);
    const std::optional<std::vector<WindowInfo>> windows = list_->onScreenWindows();
    // A list that cannot be had says nothing: the window stays as it was.
    if (windows) setCovered(fullyCovered(number, *windows));
}

void CoverWatch::setCovered(bool covered) {
    if (covered == covered_) return;
    // Stored before the signal, so a slot that calls isCovered() reads the new state.
    covered_ = covered;
    emit coveredChanged(covered);
}

bool CoverWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget_) {
        if (event->type() == QEvent::Show) {
            poll_->start();
            checkSoon();
        } else if (event->type() == QEvent::Hide) {
            poll_->stop();
            soon_->stop();
            setCovered(false);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform::x11
