#include "Platform/windows/OverlayPanel.h"

#include "Platform/layers/LayerHost.h"
#include "Platform/windows/Screens.h"
#include "Platform/x11/X11Compositor.h"
#include "Platform/x11/X11Panel.h"
#include "Platform/x11/X11Stacking.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <algorithm>

namespace platform {

namespace {

// Every live panel, to keep the stacking order by level.
QList<OverlayPanel*>& allPanels() {
    static QList<OverlayPanel*> panels;
    return panels;
}

quint64 nextFrontOrder() {
    static quint64 counter = 0;
    return ++counter;
}

int restackCheckCount = 0;

// Other windows raised above ours (a window manager raising the window it focuses, a program raising
// itself) are answered by putting the panels back on top, once per turn of the event loop however many
// windows moved, and at most ten times a second should another program keep raising itself.
void restackSoon() {
    static bool pending = false;
    static QElapsedTimer lastRestack;
    if (pending) return;
    pending = true;
    const qint64 wait = lastRestack.isValid() ? std::max<qint64>(0, 100 - lastRestack.elapsed()) : 0;
    QTimer::singleShot(int(wait), QCoreApplication::instance(), [] {
        pending = false;
        ++restackCheckCount;
        if (OverlayPanel::keepOnTop()) lastRestack.start();
    });
}

void watchOtherWindowsOnce() {
    static bool watching = false;
    if (watching || !x11::available()) return;
    watching = true;
    // A panel moving (every frame of a walking pet) changes no order, and the panels' own restacking needs
    // no answer; nor does another window that only moves (a window dragged across the screen).
    x11::watchRestacking(
        QCoreApplication::instance(),
        [](quint32 window) {
            const QList<OverlayPanel*>& panels = allPanels();
            return std::any_of(panels.begin(), panels.end(),
                               [window](const OverlayPanel* p) { return p->windowNumber() == window; });
        },
        [](quint32) { restackSoon(); });
}

} // namespace

OverlayPanel::OverlayPanel(int level, QWidget* parent)
    // Never managed by a window manager (which would frame the window, and its frame would take the clicks
    // the panel lets through): the panel keeps its own place, see keepOnTop().
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                          Qt::X11BypassWindowManagerHint),
      level_(level) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    // The native window exists from the start so that its number and input handling are available before the
    // first show.
    winId();
    allPanels().append(this);
    watchOtherWindowsOnce();
}

OverlayPanel::~OverlayPanel() {
    allPanels().removeAll(this);
}

int OverlayPanel::level() const {
    return level_;
}

void OverlayPanel::setContentView(QWidget* view) {
    if (view == content_) return;
    if (content_) {
        // The previous view goes back to its owner's care, detached and hidden.
        content_->hide();
        content_->setParent(nullptr);
    }
    content_ = view;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
    if (shapesToLayerContent_) shapeToLayerContent();
}

QWidget* OverlayPanel::contentView() const {
    return content_;
}

void OverlayPanel::setFrame(const QRectF& globalFrame) {
    frame_ = globalFrame;
    const QRectF local = fromGlobal(globalFrame);
    const QRect target(qRound(local.x()), qRound(local.y()), std::max(1, qRound(local.width())),
                       std::max(1, qRound(local.height())));
    if (geometry() == target) return;
    setGeometry(target);
    // A hidden window gets its resize event only when shown; the content follows at once.
    if (content_) content_->setGeometry(rect());
}

QRectF OverlayPanel::frame() const {
    if (frame_.isNull()) return toGlobal(QRectF(geometry()));
    return frame_;
}

void OverlayPanel::setIgnoresMouseEvents(bool ignore) {
    if (ignore == ignoresMouse_) return;
    ignoresMouse_ = ignore;
    // On X11 only the input shape changes; the toolkit's flag would also stop the keyboard events.
    if (const quint32 id = windowNumber())
        x11::setInputPassesThrough(id, ignore);
    else if (QWindow* w = windowHandle())
        w->setFlag(Qt::WindowTransparentForInput, ignore);
}

bool OverlayPanel::ignoresMouseEvents() const {
    return ignoresMouse_;
}

void OverlayPanel::orderFront() {
    if (!isVisible()) {
        x11::prepareOverlayWindow(windowNumber());
        show();
    }
    frontOrder_ = nextFrontOrder();
    keepOnTop();
}

void OverlayPanel::orderOut() {
    hide();
}

bool OverlayPanel::isOnScreen() const {
    return isVisible();
}

quint32 OverlayPanel::windowNumber() const {
    if (!x11::available() || !testAttribute(Qt::WA_WState_Created)) return 0;
    return quint32(internalWinId());
}

void OverlayPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) content_->setGeometry(rect());
}

// Every level above the ones below it, and within one level the panel ordered front last on top.
QList<OverlayPanel*> OverlayPanel::shownBottomToTop() {
    QList<OverlayPanel*> shown;
    for (OverlayPanel* p : allPanels())
        if (p->isVisible()) shown.append(p);
    std::stable_sort(shown.begin(), shown.end(), [](const OverlayPanel* a, const OverlayPanel* b) {
        if (a->level_ != b->level_) return a->level_ < b->level_;
        return a->frontOrder_ < b->frontOrder_;
    });
    return shown;
}

int OverlayPanel::restackChecks() {
    return restackCheckCount;
}

bool OverlayPanel::keepOnTop() {
    const QList<OverlayPanel*> shown = shownBottomToTop();
    std::vector<quint32> ids;
    for (OverlayPanel* p : shown)
        if (const quint32 id = p->windowNumber()) ids.push_back(id);
    if (!ids.empty()) return x11::keepAboveOrdinaryWindows(ids);
    // Off X11 the toolkit stacks: raising from the bottom up leaves them in order.
    for (OverlayPanel* p : shown)
        p->raise();
    return !shown.isEmpty();
}

bool OverlayPanel::transparencyAvailable() {
    return x11::compositorRunning().value_or(
        true); // off X11 (offscreen) nothing is on screen to show through
}

namespace {

// Whether clear pixels show through, asked of the display at most every 2 s: panels reshape every frame.
bool transparencyRecently() {
    static QElapsedTimer asked;
    static bool available = true;
    if (!asked.isValid() || asked.elapsed() >= 2000) {
        available = OverlayPanel::transparencyAvailable();
        asked.start();
    }
    return available;
}

} // namespace

void OverlayPanel::setCoveredRegion(std::function<QRegion()> covered) {
    covered_ = std::move(covered);
}

void OverlayPanel::reshape() {
    if (!covered_ || transparencyRecently()) {
        if (shaped_) clearMask();
        shaped_ = false;
        return;
    }
    const QRegion covered = covered_();
    // An empty mask would mean no cut at all: one pixel stays while nothing is drawn.
    setMask(covered.isEmpty() ? QRegion(0, 0, 1, 1) : covered); // the same region again changes nothing
    shaped_ = true;
}

QRegion OverlayPanel::regionCoveredBy(const QImage& image) {
    if (image.isNull()) return {};
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

void OverlayPanel::shapeToLayerContent() {
    shapesToLayerContent_ = true;
    disconnect(contentPainted_);
    auto* host = qobject_cast<layers::LayerHost*>(content_);
    if (!host) {
        setCoveredRegion(nullptr);
        return;
    }
    setCoveredRegion([host = QPointer<layers::LayerHost>(host)] {
        return host ? regionCoveredBy(host->renderImage(1)) : QRegion();
    });
    // After the repaint, not inside it: a new shape may ask for another.
    contentPainted_ =
        connect(host, &layers::LayerHost::painted, this, &OverlayPanel::reshape, Qt::QueuedConnection);
    reshape();
}

} // namespace platform
