/*
 * Draws the pet either from sprite frames or from an offscreen 3D picture, and passes mouse and
 * wheel input on to callbacks. showSprite and showTurn choose a frame and hand it to setShown,
 * which stores it and marks the changed area; the picture itself appears when paintEvent next runs
 * paintPet. Sprites are painted only after setupSpriteLayer has run and while spriteHidden_ is
 * false. The renderer may be absent, so live drawing goes through ensureRenderer first.
 * coveredRegion uses the same paintPet, which keeps the window's shape in step with what is on
 * screen.
 */
#include "PetView.h"

#include "CatBake.h"
#include "Platform/MediaClock.h"
#include "Platform/system/FreedMemory.h"
#include "Platform/system/Log.h"
#include "Platform/windows/OverlayPanel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

PetView::PetView() : QWidget(nullptr) {}

PetView::~PetView() = default;

std::unique_ptr<PetView> PetView::create(QSizeF size, QString* error, RendererStart start) {
    std::unique_ptr<PetView> v(new PetView());
    if (start == RendererStart::now && !v->startRenderer(error)) return nullptr;
    v->setAttribute(Qt::WA_TranslucentBackground);
    v->setAttribute(Qt::WA_NoSystemBackground);
    v->setAutoFillBackground(false);
    v->setFixedSize(size.toSize());
    // The resize event for the fixed size is not delivered until the view is shown, so the pixel
    // size is worked out here.
    v->updateDrawableSize();
    return v;
}

bool PetView::startRenderer(QString* error) {
    if (renderer_) return true;
    QString why;
    renderer_ = platform::Renderer3D::create(&why);
    if (!renderer_) {
        if (error) *error = why;
        return false;
    }
    setUpRenderer();
    return true;
}

void PetView::setUpRenderer() {
    CatBake::setUpScene(*renderer_);
    const double scale = backingScale();
    // At one pixel per point the edges need multisampling, and the picture is small enough for it
    // to stay cheap; at two pixels per point the density hides the steps.
    renderer_->setSamples(scale < 1.5 ? 4 : 0);
}

void PetView::releaseRenderer() {
    if (!renderer_) return;
    renderer_.reset();
    // The picture goes with the renderer: while frame3D_ is null, render() cannot take its
    // shortcut for an unmoved cat, so the next live frame is really drawn.
    frame3D_ = QImage();
    frame3DEmpty_ = true;
    shownScene_.clear();
    platform::returnFreedMemory();
}

bool PetView::ensureRenderer() {
    QString why;
    if (startRenderer(&why)) return true;
    // The flag is shared with render(), so after one logged failure of either kind the later ones
    // stay silent.
    if (!errorLogged) {
        errorLogged = true;
        platform::logLine(QStringLiteral("[velu] çizim hatası: ") + why);
    }
    return false;
}

void PetView::quitForRendererFailure(const QString& reason) {
    platform::logLine(QStringLiteral("[velu] RealityRenderer açılamadı: ") + reason);
    // Without an application object there is no event loop to carry the queued exit, so the
    // process ends here.
    if (!QCoreApplication::instance()) std::exit(1);
    // Queued, so that the exit also takes effect when the event loop has not started yet.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
}

double PetView::backingScale() const {
    // Before the native window exists the primary screen's ratio stands in, and with no screen at
    // all the answer is 2.
    if (const QWidget* w = window(); w && w->windowHandle()) return w->windowHandle()->devicePixelRatio();
    if (const QScreen* s = QGuiApplication::primaryScreen()) return s->devicePixelRatio();
    return 2;
}

void PetView::updateDrawableSize() {
    const double scale = backingScale();
    // Rounded, not truncated: 170 points at scale 1.25 are 212.5 pixels and become 213.
    drawableSize_ = QSize(int(std::lround(width() * scale)), int(std::lround(height() * scale)));
    // A change of scale can cross the 1.5 threshold, so the sample count has to follow the size.
    if (renderer_) renderer_->setSamples(scale < 1.5 ? 4 : 0);
}

void PetView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    updateDrawableSize();
}

bool PetView::event(QEvent* e) {
    // The panel moved to a screen of another resolution, or the screen's scale changed.
    if (e->type() == QEvent::ScreenChangeInternal || e->type() == QEvent::WindowChangeInternal)
        updateDrawableSize();
    return QWidget::event(e);
}

void PetView::setupSpriteLayer(int scale) {
    spriteScale_ = scale;
    spriteLayerReady = true;
    update();
}

QRect PetView::spriteRect(const SpriteFrame& frame, int facing) const {
    if (frame.isNull()) return {};
    const double sx = double(width()) / frame.canvas.width();
    const double sy = double(height()) / frame.canvas.height();
    // Canvas pixels become view points. With a 480 x 340 canvas in a 240 x 170 view, a 200 x 160
    // crop at offset (100, 60) covers x 50 to 150 and y 30 to 110; facing left it moves to x 90 to
    // 190.
    QRectF r(frame.offset.x() * sx, frame.offset.y() * sy, frame.image.width() * sx,
             frame.image.height() * sy);
    if (facing < 0) r.moveLeft(width() - r.right()); // mirrored about the view's centre
    // Smoothing reads up to a pixel beyond the crop's edge.
    return r.toAlignedRect().adjusted(-1, -1, 1, 1) & rect();
}

void PetView::setShown(const SpriteFrame& frame) {
    // An equal cache key means the same picture, so a still animation causes no repaint.
    if (!shownSprite.isNull() && shownSprite.cacheKey() == frame.cacheKey()) return;
    // Only what the old frame covered and the new one covers changes: a sleeping cat breathes in a
    // fraction of its window, and the window system then copies and composites only that.
    const QRect changed = shownSprite.isNull() ? rect() : spriteRect(shownSprite, shownFacing);
    // The old frame's rectangle must be taken before this assignment, or the pixels only the old
    // frame covered would stay on screen. A null new frame adds an empty rectangle, so just the
    // old area is cleared.
    shownSprite = frame;
    update(changed | spriteRect(frame, shownFacing));
}

void PetView::setMirror(int facing) {
    shownFacing = facing;
    // The whole view is repainted because the old picture lies on the other side; a setShown that
    // follows computes both of its rectangles with the new facing and would miss it.
    update();
}

void PetView::showSprite(PetPose pose, int facing, float walkPhase, double clock,
                         const std::optional<QString>& variant) {
    // A facing of 0 counts as right.
    const int f = facing < 0 ? -1 : 1;
    const SpriteSet* set = nullptr;
    if (variant) {
        auto it = extraSets.constFind(*variant);
        if (it != extraSets.constEnd()) set = &it.value();
    }
    if (!set) {
        // With mirrorLeft the table has entries for facing 1 only, and paintPet flips them for
        // left. A missing or empty set returns early and leaves the current picture and its facing
        // alone.
        auto it = sprites.constFind(SpriteKey{pose, mirrorLeft ? 1 : f});
        if (it == sprites.constEnd()) return;
        set = &it.value();
    }
    const int n = int(set->frames.size());
    if (n == 0) return;
    if (mirrorLeft && f != shownFacing) setMirror(f);

    int index = 0;
    if (poseProgress && n >= 2) {
        // poseProgress takes precedence over the walk phase and the clock. With 8 frames, 0.5
        // gives frame 4, and 1.0 gives 8, which is clamped to 7.
        index = std::clamp(int(std::floor(double(n) * *poseProgress)), 0, n - 1);
    } else if (pose == PetPose::walk) {
        const double tau = 2 * std::numbers::pi;
        double phase = std::fmod(double(walkPhase), tau);
        // fmod keeps the sign of its input, so a negative phase is moved up by one turn: with 16
        // frames, -π/2 becomes 3π/2 and picks frame 12. The modulo below catches a tiny negative
        // phase that rounds up to a full turn.
        if (phase < 0) phase += tau;
        index = int(std::floor(phase / tau * n)) % n;
    } else if (set->loopSeconds > 0 && n >= 2) {
        double c = std::fmod(clock, set->loopSeconds);
        if (c < 0) c += set->loopSeconds;
        const double u = c / set->loopSeconds;
        if (set->pingPong) {
            // A cycle runs forward and back without repeating the end frames: 4 frames give d = 6
            // and the order 0, 1, 2, 3, 2, 1.
            const int d = 2 * n - 2;
            const int i = std::min(int(std::floor(u * d)), d - 1);
            index = i < n ? i : d - i;
        } else {
            index = int(std::floor(u * n)) % n;
        }
    }
    setShown(set->frames[size_t(index)]);
}

void PetView::showTurn(double progress, int from) {
    const int n = int(turnFrames.size());
    if (n == 0) return;
    const int index = std::clamp(int(std::floor(progress * n)), 0, n - 1);
    // Set before setShown, so that the changed area is computed for the facing the turn is drawn
    // with.
    if (from != shownFacing) setMirror(from);
    setShown(turnFrames[size_t(index)]);
}

void PetView::setSpritesVisible(bool visible) {
    spriteHidden_ = !visible;
    // Clearing the frame makes the next setShown repaint the whole view, even if it brings the
    // same picture again.
    shownSprite = SpriteFrame();
    rig.root->enabled = !visible;
    // render() reads spriteHidden_ and the rig's root, so both must be set before this call.
    render(0);
    update();
}

QImage PetView::portrait() const {
    const SpriteSet* set = nullptr;
    for (PetPose p : {PetPose::sit, PetPose::idle}) {
        auto it = sprites.constFind(SpriteKey{p, 1});
        if (it != sprites.constEnd()) {
            set = &it.value();
            break;
        }
    }
    if (!set || set->frames.empty()) return {};
    const QImage img = set->frames.front().toImage();
    int minX = img.width(), minY = img.height(), maxX = -1, maxY = -1;
    // Sampling every second pixel each way reads a quarter of the image; the bounds can miss an
    // edge by a pixel, which the margin added to the side makes up for.
    for (int y = 0; y < img.height(); y += 2) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); x += 2) {
            if (qAlpha(line[x]) > 40) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0 || maxX - minX <= 0 || maxY - minY <= 0) return {};
    const int side = std::max(maxX - minX, maxY - minY) + 8;
    // The square is centred on the bounds: x 100 to 300 and y 60 to 220 give side 208 and corner
    // (96, 36). Near the image's edge the crop is cut and may not be square.
    const QRect crop = QRect((minX + maxX - side) / 2, (minY + maxY - side) / 2, side, side) & img.rect();
    return img.copy(crop);
}

void PetView::setPlaceholderVisible(bool visible) {
    if (placeholder_ == visible) return;
    placeholder_ = visible;
    update();
}

namespace {

// A sitting cat facing right, its foot point at `foot`, `k` points to the rig's unit: body, head, ears
// and a tail along the ground, in one flat colour.
void paintPlaceholderCat(QPainter& p, QPointF foot, double k) {
    QPainterPath cat;
    // Winding fill keeps the overlaps of body, head and ears solid; the default odd-even rule
    // would leave holes there.
    cat.setFillRule(Qt::WindingFill);
    cat.addEllipse(QPointF(foot.x() - 0.05 * k, foot.y() - 0.36 * k), 0.4 * k, 0.38 * k);
    const QPointF head(foot.x() + 0.22 * k, foot.y() - 0.86 * k);
    const double r = 0.25 * k;
    cat.addEllipse(head, r, r);
    for (const double side : {-1.0, 1.0}) {
        const QPointF base(head.x() + side * 0.55 * r, head.y() - 0.55 * r);
        QPolygonF ear;
        ear << QPointF(base.x() - 0.45 * r, base.y() + 0.2 * r)
            << QPointF(base.x() + 0.45 * r, base.y() + 0.2 * r)
            << QPointF(base.x() + side * 0.15 * r, base.y() - 0.75 * r);
        cat.addPolygon(ear);
    }
    QPainterPath tail(QPointF(foot.x() - 0.35 * k, foot.y() - 0.08 * k));
    tail.quadTo(QPointF(foot.x() - 0.95 * k, foot.y() - 0.02 * k),
                QPointF(foot.x() - 0.8 * k, foot.y() - 0.45 * k));
    QPainterPathStroker stroker;
    stroker.setWidth(0.12 * k);
    stroker.setCapStyle(Qt::RoundCap);
    // The tail's stroke becomes an outline merged into the body, so one translucent fill colours
    // everything evenly. Separate fills would darken where they overlap.
    cat = cat.united(stroker.createStroke(tail));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(cat, QColor(104, 92, 82, 150));
    p.restore();
}

} // namespace

void PetView::paintPet(QPainter& p) {
    const QRectF r(0, 0, width(), height());
    const bool spriteShown = spriteLayerReady && !spriteHidden_ && !shownSprite.isNull();
    if (placeholder_ && (frame3DEmpty_ || frame3D_.isNull()) && !spriteShown) {
        // The foot point sits 0.6 units above the panel's middle, as panelOrigin places it.
        const double k = r.height() / double(2.5506787f);
        // In a view 170 points high, k is about 66.65, so the foot lands at y = 85 + 40 = 125.
        paintPlaceholderCat(p, QPointF(r.center().x(), r.height() / 2 + 0.6 * k), k);
        return;
    }
    // The ratio comes from the device being painted, since coveredRegion paints into an image at
    // ratio 1 while the widget may be at 2.
    const qreal deviceScale = p.device() ? p.device()->devicePixelRatio() : 1;
    // A picture drawn pixel for pixel is a plain copy; only a rescaled one needs smoothing.
    auto smoothUnlessExact = [&](QSize pixels) {
        const bool exact = qFuzzyCompare(r.width() * deviceScale, qreal(pixels.width())) &&
                           qFuzzyCompare(r.height() * deviceScale, qreal(pixels.height()));
        p.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    };
    if (!frame3DEmpty_ && !frame3D_.isNull()) {
        smoothUnlessExact(frame3D_.size());
        p.drawImage(r, frame3D_);
    }
    auto draw = [&](const SpriteFrame& frame) {
        smoothUnlessExact(frame.canvas);
        frame.draw(p, r);
    };
    if (spriteLayerReady && !spriteHidden_ && !shownSprite.isNull()) {
        if (shownFacing < 0) {
            // Mirrored about the view's centre, which is the frame's x 240: the animal's centre.
            p.save();
            // Together with the scale below this maps x to width - x, the same flip spriteRect
            // computes for the repaint area.
            p.translate(r.width(), 0);
            p.scale(-1, 1);
            draw(shownSprite);
            p.restore();
        } else {
            draw(shownSprite);
        }
    }
}

QRegion PetView::coveredRegion() {
    const bool sprite = spriteLayerReady && !spriteHidden_ && !shownSprite.isNull();
    // The key must hold everything paintPet's picture depends on; an input left out of it would
    // let an outdated shape be returned.
    const auto key =
        std::make_tuple(frame3DEmpty_ ? 0 : frame3D_.cacheKey(), sprite ? shownSprite.cacheKey() : 0,
                        shownFacing, sprite, size(), placeholder_);
    if (key == coveredKey_) return covered_;
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // The cache is left untouched here, so the next call tries again.
    if (image.isNull()) return {};
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintPet(p);
    p.end();
    coveredKey_ = key;
    covered_ = platform::OverlayPanel::regionCoveredBy(image);
    return covered_;
}

void PetView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode replaces the old pixels with clear ones; drawing transparent over them in the
    // normal mode would change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintPet(p);
    // The exchange empties the callback before it is queued, so a second paint cannot queue it
    // again. With the view as context, the call is dropped if the view is destroyed first.
    if (onFirstPaint) {
        // Queued: the paint is on its way to the screen once this returns.
        QTimer::singleShot(0, this, std::exchange(onFirstPaint, nullptr));
    }
}

void PetView::mousePressEvent(QMouseEvent* e) {
    if (onMouseDown) onMouseDown(e);
}

void PetView::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() != Qt::NoButton && onMouseDragged) onMouseDragged(e);
}

void PetView::mouseReleaseEvent(QMouseEvent* e) {
    if (onMouseUp) onMouseUp(e);
}

void PetView::wheelEvent(QWheelEvent* e) {
    // Scrolling over the cat pets it, at most once per 0.8 s; the scroll goes no further.
    e->accept();
    if (!onPetted || !lastPet) return;
    // The view keeps no petting time of its own: the limit works only if lastPet() reads the same
    // clock and moves on after onPetted.
    const double now = clock_ ? clock_->now() : platform::mediaTime();
    if (now - lastPet() > 0.8) onPetted();
}
