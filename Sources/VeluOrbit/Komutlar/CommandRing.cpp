/*
 * Shows a ring of round buttons around a point and closes it on a pick, a key, a press elsewhere,
 * a lost focus or a changed workspace. CommandRing owns the window, the phase and the watchers;
 * RingView owns the layers, the hit tests and the animations, and reports back through the ring's
 * close. While open, a timer compares the pointer with the chip centres, sets the hover, and lets
 * the window take mouse events just over a chip. Closing animates first and hides the window
 * later, and a generation number makes delayed work from an earlier open or close do nothing.
 */
#include "CommandRing.h"

#include "Platform/MediaClock.h"
#include "Platform/desktop/ReduceMotion.h"
#include "Platform/desktop/SymbolImages.h"
#include "Platform/layers/Layers.h"
#include "Platform/system/Log.h"
#include "Platform/windows/GlobalMouseDown.h"
#include "Platform/windows/OverlayPanel.h"
#include "Platform/windows/Pointer.h"
#include "Platform/windows/Screens.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace platform::layers;

namespace {

constexpr double kPi = std::numbers::pi;
// Larger than a chip's own radius of 21, so a press up to 5 points outside the edge still counts.
constexpr double kHitRadius = 26;

QColor ink(double a = 1) {
    return QColor::fromRgbF(0.13f, 0.19f, 0.31f, float(a));
}
QColor paper() {
    return QColor::fromRgbF(1, 1, 1, 0.96f);
}
QColor amber() {
    return QColor::fromRgbF(0.99f, 0.74f, 0.29f, 1);
}
QColor white(double a = 1) {
    return QColor::fromRgbF(1, 1, 1, float(a));
}
QFont labelFont() {
    QFont f = QGuiApplication::font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

// Rounds to whole milliseconds, so 0.56 becomes 560, and treats a negative delay as zero. The call
// is dropped if `context` is destroyed first.
void after(double seconds, QObject* context, std::function<void()> f) {
    QTimer::singleShot(int(std::lround(std::max(0.0, seconds) * 1000)), Qt::PreciseTimer, context,
                       std::move(f));
}

// The tiny tolerance lets touching edges count as inside in spite of floating-point rounding.
bool rectContains(const QRectF& outer, const QRectF& inner) {
    return inner.left() >= outer.left() - 1e-9 && inner.right() <= outer.right() + 1e-9 &&
           inner.top() >= outer.top() - 1e-9 && inner.bottom() <= outer.bottom() + 1e-9;
}

// The ring's window: an overlay panel that may take the keyboard, so Escape and other keys reach the ring
// although the window is never activated by showing it.
class RingPanel : public platform::OverlayPanel {
public:
    RingPanel() : platform::OverlayPanel(3) {
        setAttribute(Qt::WA_X11DoNotAcceptFocus, false);
        // The handle is null until the native window exists, so the flag is changed just when
        // there is one.
        if (QWindow* w = windowHandle()) w->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        shapeToLayerContent();
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// RingView

double RingView::angleFor(int i, int n) {
    if (n <= 5) return kPi / 2 + ((n - 1) / 2.0 - i) * (50.0 * kPi / 180.0);
    return kPi / 2 - i * 2 * kPi / n;
}

// The chips lie on an ellipse, wider than it is high. The first of three, at 140 degrees, is about
// 96.5 to the left of the middle and 59.1 above it in y value.
QPointF RingView::centreFor(int i, int n, QSizeF viewSize) {
    const double t = angleFor(i, n);
    return QPointF(viewSize.width() / 2 + 126 * std::cos(t), viewSize.height() / 2 + 92 * std::sin(t));
}

// The edge of the circle counts as a hit, and where circles overlap the lower index wins.
std::optional<int> RingView::chipAt(const std::vector<QPointF>& centers, QPointF p) {
    for (size_t i = 0; i < centers.size(); ++i)
        if (std::hypot(centers[i].x() - p.x(), centers[i].y() - p.y()) <= kHitRadius) return int(i);
    return std::nullopt;
}

RingView::RingView(const QRectF& frame, std::vector<RingItem> items, double scale)
    : items_(std::move(items)) {
    setGeometry(frame.toRect());
    resize(int(frame.width()), int(frame.height()));
    setFocusPolicy(Qt::StrongFocus);
    leftButtonDown = [] { return platform::leftMouseButtonHeld(); };
    auto root = Layer::make();
    setRootLayer(root);
    const QSizeF size = frame.size();
    const QPointF mid(size.width() / 2, size.height() / 2);
    const int n = int(items_.size());
    for (int i = 0; i < n; ++i) {
        const RingItem& item = items_[size_t(i)];
        const double theta = angleFor(i, n);
        const QPointF c = centreFor(i, n, size);
        angles_.push_back(theta);
        centers_.push_back(c);

        // The arm covers the whole view and is centred on it, so scaling or turning it happens
        // around the ring's middle and carries the chip along. Opening and closing move the arms,
        // hover and press scale the chips, and so the two do not overwrite each other.
        auto arm = Layer::make();
        arm->setBounds(QRectF(QPointF(0, 0), size));
        arm->setPosition(mid);
        root->addSublayer(arm);
        arms_.push_back(arm);

        auto chip = Layer::make();
        chip->setBounds(QRectF(0, 0, 42, 42));
        chip->setPosition(c);
        chip->setCornerRadius(21);
        chip->setShadowColor(ink());
        chip->setShadowOpacity(item.enabled ? 0.28 : 0.12);
        chip->setShadowRadius(7);
        chip->setShadowOffset(QPointF(0, -2));
        QPainterPath round;
        round.addEllipse(QRectF(0, 0, 42, 42));
        chip->setShadowPath(round);
        arm->addSublayer(chip);
        chips_.push_back(chip);

        auto icon = Layer::make();
        icon->setBounds(QRectF(0, 0, 24, 24));
        icon->setPosition(QPointF(21, 21));
        // Drawn at least at two pixels a point so that 2x snapshots stay sharp.
        const double imageScale = std::max(scale, 2.0);
        const QImage image = platform::symbolImage(item.symbol, int(std::ceil(24 * imageScale)), Qt::black);
        if (!image.isNull()) {
            // The symbol is just a mask; the visible colour is the icon's background, which lets
            // paint and the hover fade recolour it without a new image.
            auto mask = Layer::make();
            mask->setFrame(QRectF(0, 0, 24, 24));
            mask->setContents(image);
            mask->setContentsGravity(ContentsGravity::ResizeAspect);
            mask->setContentsScale(imageScale);
            icon->setMask(mask);
        } else {
            // Without a symbol image the icon becomes a small dot, coloured in the same way.
            icon->setBounds(QRectF(0, 0, 8, 8));
            icon->setCornerRadius(4);
        }
        chip->addSublayer(icon);
        icons_.push_back(icon);
        // Needs the chip and the icon already in their lists, since paint looks both up by index.
        paint(i, false);
    }
    pill_ = Layer::make();
    pill_->setBackgroundColor(ink(0.94));
    pill_->setCornerRadius(12);
    pill_->setOpacity(0);
    pill_->setZPosition(10);
    pillText_ = TextLayer::make();
    pillText_->setContentsScale(scale);
    pillText_->setAlignmentMode(TextAlignment::Center);
    pillText_->setFont(labelFont());
    pillText_->setForegroundColor(white());
    pill_->addSublayer(pillText_);
    root->addSublayer(pill_);
}

// Sets the colours at once; a fade is added by the caller. Being disabled outweighs `on`, and for
// an enabled item that is on, amber moves from the chip to the icon while hovered.
void RingView::paint(int index, bool hovered) {
    if (index < 0 || index >= int(items_.size())) return;
    const RingItem& item = items_[size_t(index)];
    QColor chip, icon;
    if (!item.enabled) {
        chip = white(hovered ? 0.66 : 0.5);
        icon = ink(0.4);
    } else if (hovered) {
        chip = ink();
        icon = item.on ? amber() : white();
    } else {
        chip = item.on ? amber() : paper();
        icon = ink();
    }
    chips_[size_t(index)]->setBackgroundColor(chip);
    icons_[size_t(index)]->setBackgroundColor(icon);
}

// Starts from the scale shown at this moment, so interrupting a running spring does not make the
// chip jump. The layer itself gets the final scale, which remains when the animation ends, and the
// shared "scale" key makes a new spring take the place of the old.
void RingView::spring(const LayerPtr& layer, double to, double stiffness, double damping) {
    const LayerValue shown = layer->presentationValue(u"transform.scale");
    const double from = shown.type() == LayerValue::Type::Number ? shown.toNumber() : 1.0;
    layer->setValue(u"transform.scale", to);
    layer->addAnimation(SpringAnimation::settling("transform.scale", from, to, stiffness, damping),
                        QStringLiteral("scale"));
}

void RingView::setHover(std::optional<int> index, QPointF panelOrigin) {
    // The poll calls this many times a second; without this test the fades and springs would
    // restart at each tick.
    if (index == hover_) return;
    const std::optional<int> previous = hover_;
    hover_ = index;
    auto fade = [this](int i, bool hovered) {
        if (i < 0 || i >= int(chips_.size())) return;
        // The shown colours must be read before paint stores the new ones, or the fade would have
        // nothing to start from.
        const QColor chipFrom = chips_[size_t(i)]->presentationValue(u"backgroundColor").toColor();
        const QColor iconFrom = icons_[size_t(i)]->presentationValue(u"backgroundColor").toColor();
        paint(i, hovered);
        BasicAnimation a("backgroundColor");
        a.duration = 0.14;
        a.timingFunction = TimingFunction::easeOut();
        a.fromValue = chipFrom;
        chips_[size_t(i)]->addAnimation(a, QStringLiteral("backgroundColor"));
        a.fromValue = iconFrom;
        icons_[size_t(i)]->addAnimation(a, QStringLiteral("backgroundColor"));
    };
    if (previous) fade(*previous, false);
    if (index) fade(*index, true);
    if (previous && *previous < int(chips_.size())) spring(chips_[size_t(*previous)], 1, 380, 23);
    // A disabled chip grows less, to 1.06 instead of 1.15, so it answers the pointer without
    // looking ready to be picked.
    if (index && *index < int(chips_.size()))
        spring(chips_[size_t(*index)], items_[size_t(*index)].enabled ? 1.15 : 1.06, 380, 23);
    showPill(index, panelOrigin);
}

// Picks a place for the label beside chip `i`, in view coordinates, for a pill of width `w`; `o`
// is the panel's origin on the screen. The index must be valid. The first candidate that fits both
// the view and the screen is taken, and `direction` receives the way it lies from the chip.
QRectF RingView::pillRect(int i, double w, QPointF o, QPointF* direction) const {
    const double cx = centers_[size_t(i)].x(), cy = centers_[size_t(i)].y();
    const double s = std::sin(angles_[size_t(i)]), c = std::cos(angles_[size_t(i)]);
    struct Candidate {
        QRectF rect;
        QPointF dir;
    };
    const Candidate vertical = s >= 0 ? Candidate{QRectF(cx - w / 2, cy + 30, w, 24), QPointF(0, 1)}
                                      : Candidate{QRectF(cx - w / 2, cy - 54, w, 24), QPointF(0, -1)};
    std::vector<Candidate> list;
    // Chips well to one side try that side first: at 40 degrees the cosine is 0.77, so the right
    // is tried. At 90 degrees it is 0 and just the vertical place remains.
    if (c > 0.35)
        list.push_back({QRectF(cx + 30, cy - 12, w, 24), QPointF(1, 0)});
    else if (c < -0.35)
        list.push_back({QRectF(cx - 30 - w, cy - 12, w, 24), QPointF(-1, 0)});
    list.push_back(vertical);

    const QRectF bounds(0, 0, width(), height());
    auto fits = [&](const QRectF& r) {
        if (!rectContains(bounds, r)) return false;
        // A null screen frame means that no screen is known, and then the view's bounds alone
        // decide.
        return screenFrame.isNull() || rectContains(screenFrame, r.translated(o));
    };
    // The vertical place is last in the list, so it is also the one shifted sideways when nothing
    // fits.
    Candidate taken = list.back();
    bool fit = false;
    for (const Candidate& cand : list)
        if (fits(cand.rect)) {
            taken = cand;
            fit = true;
            break;
        }
    if (!fit) {
        double lo = bounds.left() + 2, hi = bounds.right() - 2 - w;
        if (!screenFrame.isNull()) {
            lo = std::max(lo, screenFrame.left() - o.x() + 4);
            hi = std::min(hi, screenFrame.right() - o.x() - 4 - w);
        }
        // If the pill is wider than the room, `hi` falls below `lo` and the left limit wins. In a
        // view 300 wide without a screen, a pill of 320 gives lo 2 and hi -22, so it starts at 2.
        taken.rect.moveLeft(std::min(std::max(taken.rect.x(), lo), std::max(lo, hi)));
        taken.dir = QPointF(0, taken.dir.y() != 0 ? taken.dir.y() : 1);
    }
    if (direction) *direction = taken.dir;
    return taken.rect;
}

void RingView::showPill(std::optional<int> index, QPointF panelOrigin) {
    if (!index || *index < 0 || *index >= int(items_.size())) {
        const LayerValue shown = pill_->presentationValue(u"opacity");
        // Fading out begins at the opacity shown now, so a pill that was still appearing does not
        // flash.
        const double from = shown.type() == LayerValue::Type::Number ? shown.toNumber() : pill_->opacity();
        pill_->setOpacity(0);
        pill_->addAnimation(BasicAnimation("opacity", from, 0.0, 0.1), QStringLiteral("fade"));
        return;
    }
    const QString& label = items_[size_t(*index)].label;
    const QSizeF text = TextLayer::measure(label, labelFont(), 10000, 1000);
    // Leaves 11 points on each side of the text: a label 57.3 wide gives 58 + 22 = 80.
    const double w = std::ceil(text.width()) + 22;
    const double th = std::ceil(text.height());
    QPointF dir;
    const QRectF r = pillRect(*index, w, panelOrigin, &dir);
    pill_->setBounds(QRectF(0, 0, w, 24));
    pill_->setPosition(r.center());
    pillText_->setString(label);
    pillText_->setFrame(QRectF(0, (24 - th) / 2, w, th));
    pill_->setOpacity(1);
    AnimationGroup g;
    g.add(BasicAnimation("opacity", 0.0, 1.0, 0.18));
    // The pill starts 7 points nearer its chip and slides outwards along the direction pillRect
    // returned.
    g.add(BasicAnimation("position", r.center() - 7 * dir, r.center(), 0.18));
    g.duration = 0.18;
    g.timingFunction = TimingFunction(0.2, 0.8, 0.2, 1);
    pill_->addAnimation(g, QStringLiteral("fade"));
}

void RingView::animateOpen(bool reduced) {
    for (size_t i = 0; i < arms_.size(); ++i) {
        const LayerPtr& arm = arms_[i];
        // Begin times are given in the arm's own time, so the engine's clock is converted first.
        const double t0 = arm->convertTime(LayerEngine::shared().now(), nullptr);
        const double delay = reduced ? 0 : double(i) * 0.026;
        BasicAnimation fade("opacity", 0.0, 1.0, reduced ? 0.18 : 0.14);
        fade.timingFunction = TimingFunction::easeOut();
        fade.beginTime = t0 + delay;
        // Keeps the arm at its first value while it waits. Without it a delayed arm would be fully
        // visible until its turn; the fifth one waits 0.104 seconds.
        fade.fillMode = FillMode::Backwards;
        arm->addAnimation(fade, QStringLiteral("fade"));
        // With reduced motion the arms fade in together, without growing or turning.
        if (reduced) continue;
        SpringAnimation grow = SpringAnimation::settling("transform.scale", 0.1, 1.0, 250, 22);
        grow.beginTime = t0 + delay;
        grow.fillMode = FillMode::Backwards;
        arm->addAnimation(grow, QStringLiteral("grow"));
        SpringAnimation swing = SpringAnimation::settling("transform.rotation.z", 0.6, 0.0, 210, 22);
        swing.beginTime = t0 + delay;
        swing.fillMode = FillMode::Backwards;
        arm->addAnimation(swing, QStringLiteral("swing"));
    }
}

// Returns the seconds until the last arm has gone, which close uses to decide when the window may
// be hidden. The last arm leaves first: with five arms, arm 4 starts at once and arm 0 after
// 0.048.
double RingView::animateClose(std::optional<int> picked, bool reduced) {
    showPill(std::nullopt, QPointF());
    const int n = int(arms_.size());
    if (picked && *picked >= 0 && *picked < n) {
        const LayerPtr& chip = chips_[size_t(*picked)];
        // Clears any hover or press scale from the layer, so the chip rests at 1 after its pulse.
        chip->setValue(u"transform.scale", 1.0);
        KeyframeAnimation pulse("transform.scale");
        pulse.values = {0.9, 1.3, 1.0};
        pulse.keyTimes = {0, 0.45, 1};
        pulse.timingFunctions = {TimingFunction(0.2, 0.8, 0.3, 1), TimingFunction::easeInEaseOut()};
        pulse.duration = 0.3;
        chip->addAnimation(pulse, QStringLiteral("scale"));
    }
    double longest = 0;
    for (int i = 0; i < n; ++i) {
        double delay = reduced ? 0 : (n - 1 - i) * 0.012;
        const double duration = reduced ? 0.16 : 0.23;
        const double fadeKey = reduced ? 0.01 : 0.5;
        // The picked arm stays until the 0.3 second pulse is over, so without reduced motion it is
        // gone after 0.3 + 0.23 = 0.53 seconds.
        if (picked && *picked == i) delay = 0.3;
        const LayerPtr& arm = arms_[size_t(i)];
        AnimationGroup g;
        KeyframeAnimation fade("opacity");
        fade.values = {1.0, 1.0, 0.0};
        fade.keyTimes = {0, fadeKey, 1};
        g.add(fade);
        if (!reduced) {
            const std::vector<TimingFunction> timing{TimingFunction::easeOut(),
                                                     TimingFunction(0.55, 0, 1, 0.55)};
            KeyframeAnimation scale("transform.scale");
            scale.values = {1.0, 1.05, 0.1};
            scale.keyTimes = {0, 0.3, 1};
            scale.timingFunctions = timing;
            g.add(scale);
            KeyframeAnimation turn("transform.rotation.z");
            turn.values = {0.0, 0.05, -0.55};
            turn.keyTimes = {0, 0.3, 1};
            turn.timingFunctions = timing;
            g.add(turn);
        }
        g.duration = duration;
        g.beginTime = arm->currentTime() + delay;
        g.fillMode = FillMode::Both;
        // The arm's own opacity is still 1, so the finished animation has to stay in place or the
        // chip would reappear before the window is hidden.
        g.removedOnCompletion = false;
        arm->addAnimation(g, QStringLiteral("close"));
        longest = std::max(longest, delay + duration);
    }
    return longest;
}

void RingView::pressAt(QPointF p) {
    const std::optional<int> hit = chipAt(centers_, p);
    if (!hit) {
        if (ring) ring->close(std::nullopt, QStringLiteral("boşa tıklandı"));
        return;
    }
    // Disabled chips are pressed as well; releaseAt decides what a release on them does.
    pressed_ = hit;
    spring(chips_[size_t(*hit)], 0.9, 600, 30);
}

// Completes a press only when the release is on the same chip. Dragging off before letting go
// cancels it, and the chip springs back to its normal size.
void RingView::releaseAt(QPointF p) {
    if (!pressed_) return;
    const int index = *pressed_;
    pressed_.reset();
    const std::optional<int> hit = chipAt(centers_, p);
    if (hit && *hit == index) {
        // A copy, because the callbacks below may open the ring again and replace this view and
        // its items.
        const RingItem item = items_[size_t(index)];
        if (item.enabled) {
            QPointer<CommandRing> r = ring;
            // Closing comes before the pick is reported, so an onPick that opens the ring again is
            // not undone by this close. The tracked pointer becomes null if the ring is destroyed
            // in between.
            if (r) r->close(index, QStringLiteral("seçildi: ") + item.id);
            if (r && r->onPick) r->onPick(item.id);
            return;
        }
        const LayerPtr& chip = chips_[size_t(index)];
        spring(chip, 1.06, 380, 23);
        KeyframeAnimation shake("transform.rotation.z");
        shake.values = {0.0, -0.2, 0.16, -0.09, 0.04, 0.0};
        shake.keyTimes = {0, 0.18, 0.42, 0.64, 0.84, 1};
        // Six values have five intervals between them, and each needs its own timing function.
        shake.timingFunctions = std::vector<TimingFunction>(5, TimingFunction::easeInEaseOut());
        shake.duration = 0.42;
        chip->addAnimation(shake, QStringLiteral("no"));
        return;
    }
    spring(chips_[size_t(index)], 1, 380, 23);
}

// Frees a chip whose button was let go without a release event reaching this view, for example
// over another window. While the button is still held it does nothing, so the poll may call it at
// every tick.
void RingView::release() {
    if (!pressed_ || (leftButtonDown && leftButtonDown())) return;
    const int index = *pressed_;
    pressed_.reset();
    spring(chips_[size_t(index)], hover_ == index ? 1.15 : 1.0, 380, 23);
}

// Only the primary button presses and picks chips; other buttons inside the ring do nothing.
void RingView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) pressAt(toView(event->position()));
}

void RingView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::LeftButton) releaseAt(toView(event->position()));
}

bool RingView::isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

void RingView::keyPressEvent(QKeyEvent* event) {
    event->accept();
    // A modifier held on its own is not a key press that closes the ring (it may begin a shortcut or a
    // modified click).
    if (isModifierKey(event->key())) return;
    if (ring)
        ring->close(std::nullopt,
                    event->key() == Qt::Key_Escape ? QStringLiteral("Esc") : QStringLiteral("tuşa basıldı"));
}

// ---------------------------------------------------------------------------------------------------
// CommandRing

CommandRing::CommandRing(QObject* parent) : QObject(parent) {
    // These two can be replaced, but not by empty functions: the poll calls them without a test.
    // The pointer is converted to the coordinates used by the panel's frame.
    mouseLocation = [] { return platform::toGlobal(QPointF(QCursor::pos())); };
    leftButtonDown = [] { return platform::leftMouseButtonHeld(); };
}

CommandRing::~CommandRing() {
    // The event filter has to go first, so that deleting the panel does not send its events
    // through a ring being destroyed.
    stopWatching();
    delete panel_.data();
}

// Keeps the whole ring on the screen. A chip reaches 126 + 21 = 147 points sideways and 92 + 21 =
// 113 vertically, so 155 and 121 leave 8 to spare. On a frame from 0 to 1920, x 40 becomes 155 and
// 1900 becomes 1765. The visible frame limits just the largest y.
QPointF CommandRing::clampedCentre(QPointF p, const QRectF& f, const QRectF& v) {
    const double x = std::min(f.right() - 155, std::max(p.x(), f.left() + 155));
    const double y = std::min(v.bottom() - 121, std::max(p.y(), f.top() + 121));
    return QPointF(x, y);
}

void CommandRing::open(QPointF around, const std::vector<RingItem>& items) {
    // Cancels the hiding still pending from an earlier close, which would otherwise take this new
    // ring off the screen.
    ++generation_;
    const int gen = generation_;
    if (!panel_) {
        panel_ = new RingPanel;
        panel_->setFrame(QRectF(0, 0, panelWidth, panelHeight));
    }
    double scale = 2;
    if (QScreen* s = panel_->screen())
        scale = s->devicePixelRatio();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        scale = s->devicePixelRatio();

    auto* view = new RingView(QRectF(0, 0, panelWidth, panelHeight), items, scale);
    view->ring = this;
    RingView* old = view_;
    view_ = view;
    panel_->setContentView(view);
    // Deleted later, because open may be running inside the old view's own mouse handler, by way
    // of onPick.
    if (old) old->deleteLater();
    place(around);
    // The window starts out letting presses through; the first poll that finds the pointer over a
    // chip changes that.
    panel_->setIgnoresMouseEvents(true);
    // Must come before the panel is shown and activated, since that can move the focus to be
    // remembered.
    focusReturn_.remember();
    panel_->orderFront();
    panel_->activateWindow();
    view->setFocus();
    wasKey_ = false;
    phase_ = Phase::open;
    view->animateOpen(platform::reduceMotion());
    startWatching();

    const int n = int(items.size());
    const int m = int(std::count_if(items.begin(), items.end(), [](const RingItem& i) { return i.enabled; }));
    QPointer<CommandRing> self = this;
    // The focus is looked at a little later, because the window system may grant it after this
    // function has returned. A ring closed or reopened meanwhile logs nothing from here.
    after(0.15, this, [self, gen, n, m] {
        if (!self || self->generation_ != gen || !self->panel_) return;
        const bool key = self->panel_->isActiveWindow();
        platform::logLine(QStringLiteral("[halka] açıldı · %1 düğme, %2 etkin · klavye odağı: %3")
                              .arg(n)
                              .arg(m)
                              .arg(key ? QStringLiteral("var") : QStringLiteral("yok")));
    });
}

// Centres the panel on `p`, moved inwards where the screen requires it. A point on no screen uses
// the main one, and without any screen the point is used unchanged.
void CommandRing::place(QPointF p) {
    if (!panel_) return;
    std::optional<platform::ScreenInfo> screen = platform::screenAt(p, platform::screens());
    if (!screen) screen = platform::mainScreen();
    QPointF c = p;
    if (screen) {
        c = clampedCentre(p, screen->frame, screen->visibleFrame);
        // pillRect needs this frame to keep labels on the same screen.
        if (view_) view_->screenFrame = screen->frame;
    }
    const QPointF origin(std::round(c.x() - panelWidth / 2), std::round(c.y() - panelHeight / 2));
    const QRectF frame = panel_->frame();
    if (frame.topLeft() != origin || frame.size() != QSizeF(panelWidth, panelHeight))
        panel_->setFrame(QRectF(origin, QSizeF(panelWidth, panelHeight)));
}

void CommandRing::close(std::optional<int> picked, const QString& reason) {
    // Several triggers can follow one action, such as a pick and then a loss of focus; the first
    // one closes the ring and the others end here.
    if (phase_ != Phase::open || !panel_ || !view_) return;
    phase_ = Phase::closing;
    const int gen = ++generation_;
    stopWatching();
    panel_->setIgnoresMouseEvents(true);
    const double d = view_->animateClose(picked, platform::reduceMotion());
    platform::logLine(QStringLiteral("[halka] kapandı") +
                      (reason.isEmpty() ? QString() : QStringLiteral(" · ") + reason));
    if (onClose) onClose();
    focusReturn_.giveBack();
    QPointer<CommandRing> self = this;
    // The extra 0.03 seconds let the last arm finish. If the ring was opened again in the
    // meantime, the generation differs and the window stays.
    after(d + 0.03, this, [self, gen] {
        if (!self || self->generation_ != gen) return;
        self->focusReturn_.finish();
        if (self->panel_) self->panel_->orderOut();
        self->phase_ = Phase::closed;
    });
}

void CommandRing::startWatching() {
    // Opening a ring that is already open must not leave two timers or two monitors running.
    stopWatching();
    watching_ = true;
    desktop_ = platform::activeWorkspace();
    pollTimer_ = new QTimer(this);
    pollTimer_->setTimerType(Qt::PreciseTimer);
    // Whole-number division gives 16 milliseconds, a little more than 60 polls a second.
    pollTimer_->setInterval(1000 / 60);
    connect(pollTimer_, &QTimer::timeout, this, &CommandRing::poll);
    pollTimer_->start();
    // The global monitor: a press anywhere but on a chip may have gone to another program.
    globalPresses_ = new platform::GlobalMouseDownMonitor(this);
    connect(globalPresses_, &platform::GlobalMouseDownMonitor::pressed, this, &CommandRing::globalPress);
    qApp->installEventFilter(this);
}

void CommandRing::stopWatching() {
    if (pollTimer_) {
        pollTimer_->stop();
        // The poll may be what closes the ring, and a timer must not be destroyed inside its own
        // signal.
        pollTimer_->deleteLater();
        pollTimer_ = nullptr;
    }
    delete globalPresses_.data();
    // The application object may already be gone when the ring is destroyed at exit.
    if (watching_ && qApp) qApp->removeEventFilter(this);
    watching_ = false;
}

bool CommandRing::eventFilter(QObject* watched, QEvent* event) {
    // The ring window stopped being the key window (only after it has been it).
    if (watched == panel_.data() && phase_ == Phase::open) {
        if (event->type() == QEvent::WindowActivate) wasKey_ = true;
        if (event->type() == QEvent::WindowDeactivate && wasKey_) {
            wasKey_ = false;
            QPointer<CommandRing> self = this;
            // Closing waits until this event has been delivered, instead of changing the window in
            // the middle of it.
            QTimer::singleShot(0, this, [self] {
                if (self) self->close(std::nullopt, QStringLiteral("odak başka yere geçti"));
            });
        }
    }
    // The local monitor: a press in one of this program's own windows.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        QWidget* top = w->window();
        // Noted for the panel and for windows accepted by isPetWindow too, so that outsidePress
        // does not take those presses for another program's.
        lastLocalPress_ = platform::mediaTime();
        if (phase_ == Phase::open && top != panel_.data() && !(isPetWindow && isPetWindow(top))) {
            QPointer<CommandRing> self = this;
            QTimer::singleShot(0, this, [self] {
                if (self) self->close(std::nullopt, QStringLiteral("dışarı tıklandı"));
            });
        }
    }
    // Nothing is swallowed; the filter just observes.
    return false;
}

void CommandRing::globalPress() {
    if (phase_ != Phase::open || !panel_ || !view_) return;
    const QPointF p = mouseLocation() - panel_->frame().topLeft();
    // A press on a chip belongs to the view. The gaps between chips let presses through to
    // whatever lies beneath, so they count as outside.
    if (RingView::chipAt(view_->centers(), p)) return;
    // The local monitor sees a press in our own windows a moment later, if it was one.
    QPointer<CommandRing> self = this;
    QTimer::singleShot(60, this, [self] {
        if (self && self->phase_ == Phase::open) self->outsidePress();
    });
}

void CommandRing::outsidePress() {
    // A press the local monitor did not see went to another program.
    if (platform::mediaTime() - lastLocalPress_ < 0.3) return;
    close(std::nullopt, QStringLiteral("dışarı tıklandı"));
}

void CommandRing::poll() {
    if (phase_ != Phase::open || !panel_ || !view_) return;

    if (desktop_) {
        const std::optional<quint32> now = platform::activeWorkspace();
        // Compared just when both workspaces are known, so a failed query does not close the ring.
        if (now && *now != *desktop_) {
            close(std::nullopt, QStringLiteral("masaüstü değişti"));
            return;
        }
    }

    // The button is held but no chip is pressed, so a drag from elsewhere may be passing over.
    // Hover and mouse handling stay as they are until it ends.
    if (!view_->pressed() && leftButtonDown()) return;
    const QPointF p = mouseLocation() - panel_->frame().topLeft();
    const std::optional<int> hovered = RingView::chipAt(view_->centers(), p);
    const bool ignore = !hovered;
    // Over a chip the window has to take the press; anywhere else the press must go through it.
    // The property is set on a change alone, not at each tick.
    if (panel_->ignoresMouseEvents() != ignore) panel_->setIgnoresMouseEvents(ignore);
    view_->setHover(hovered, panel_->frame().topLeft());
    // Comes after setHover, because release picks the chip's final scale from the current hover.
    if (view_->pressed()) view_->release();
}
