#include "Platform/layers/LayerDrawing.h"

#include "Platform/layers/Layer.h"
#include "Platform/layers/LayerEngine.h"
#include "Platform/layers/ScaledPictures.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

// Drawing a layer and its subtree: backing, contents, shadow, masks and rasterised pictures.

namespace platform::layers {

namespace drawing {
double gRenderScale = 1;
} // namespace drawing

using namespace drawing;

namespace {

// Where an image of natural size `size` lies in `b` for a gravity; y up.
QRectF gravityRect(const QRectF& b, QSizeF size, ContentsGravity g) {
    double w = size.width(), h = size.height();
    double hx = 0.5, vy = 0.5;
    switch (g) {
    case ContentsGravity::Resize:
        return b;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        if (w <= 0 || h <= 0) return b;
        const double k = g == ContentsGravity::ResizeAspect ? std::min(b.width() / w, b.height() / h)
                                                            : std::max(b.width() / w, b.height() / h);
        w *= k;
        h *= k;
        break;
    }
    case ContentsGravity::Center:
        break;
    case ContentsGravity::Top:
        vy = 1;
        break;
    case ContentsGravity::Bottom:
        vy = 0;
        break;
    case ContentsGravity::Left:
        hx = 0;
        break;
    case ContentsGravity::Right:
        hx = 1;
        break;
    case ContentsGravity::TopLeft:
        hx = 0, vy = 1;
        break;
    case ContentsGravity::TopRight:
        hx = 1, vy = 1;
        break;
    case ContentsGravity::BottomLeft:
        hx = 0, vy = 0;
        break;
    case ContentsGravity::BottomRight:
        hx = 1, vy = 0;
        break;
    }
    return {b.x() + (b.width() - w) * hx, b.y() + (b.height() - h) * vy, w, h};
}

// Three box-blur passes over the alpha of a premultiplied image: close to a Gaussian of the given sigma
// (pixels).
void blurAlpha(QImage& image, double sigma) {
    if (sigma < 0.5) return;
    const int w = image.width(), h = image.height();
    const int r = std::max(1, int(std::lround(sigma * 0.866))); // three passes of 2r+1 ≈ variance sigma²
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& {
                uchar* base = horizontal ? image.scanLine(l) + i * 4 : image.scanLine(i) + l * 4;
                return base[3];
            };
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = at(i);
            int sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += (i >= 0 && i < n) ? line[size_t(i)] : 0;
            for (int i = 0; i < n; ++i) {
                at(i) = uchar(sum / (2 * r + 1));
                const int out = i - r, in = i + r + 1;
                if (out >= 0) sum -= line[size_t(out)];
                if (in < n) sum += line[size_t(in)];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

} // namespace

void Layer::render(QPainter& p, double parentOpacity) const {
    const LayerState& s = presentation();
    if (s.hidden) return;
    const double op = parentOpacity * std::clamp(s.opacity, 0.0, 1.0);
    if (op <= 0.002) return;
    const QTransform saved = p.transform();
    p.setTransform(s.toSuperlayer() * saved);
    if (mask_)
        renderMasked(p, s, op);
    else if (!rasterize_ || !renderRasterized(p, s, op))
        renderSelf(p, s, op);
    p.setTransform(saved);
}

bool Layer::subtreeStill() const {
    // Particles live on the clock; an animation, even a paused one, may show something else next frame.
    if (!animations_.empty() || mask_ || dynamic_cast<const EmitterLayer*>(this)) return false;
    for (const LayerPtr& l : sublayers_)
        if (!l->subtreeStill()) return false;
    return true;
}

// What the layer and its sublayers draw, in its own coordinates: its bounds where it draws itself, its
// shadow, and its sublayers' (cut to the bounds when it masks to them).
QRectF Layer::visualRect() const {
    const LayerState& s = presentation();
    if (s.hidden) return {};
    QRectF r;
    const bool drawsItself = (s.backgroundColor.isValid() && s.backgroundColor.alpha() > 0) ||
                             s.borderWidth > 0 || !s.contents.isNull() || hasOwnContent();
    if (drawsItself) r = s.bounds;
    if (const auto extent = contentExtent(s); extent && drawsItself) r = r.united(*extent);
    if (s.shadowOpacity > 0 && s.shadowColor.isValid()) {
        const std::optional<QPainterPath> shape = shadowPath_ ? shadowPath_ : shapeForShadow(s);
        if (shape && !shape->isEmpty()) {
            const double margin = std::ceil(std::max(0.0, s.shadowRadius) * 1.5) + 2;
            r = r.united(
                shape->boundingRect().adjusted(-margin, -margin, margin, margin).translated(s.shadowOffset));
        }
    }
    QRectF subs;
    for (const LayerPtr& l : sublayers_) {
        const QRectF v = l->visualRect();
        if (!v.isEmpty()) subs = subs.united(l->presentation().toSuperlayer().mapRect(v));
    }
    if (masksToBounds_) subs = subs.intersected(s.bounds);
    return r.united(subs);
}

bool Layer::renderRasterized(QPainter& p, const LayerState& s, double op) const {
    // A picture can stand in for the tree only while nothing in it moves and the layer sits upright.
    const QTransform t = p.transform();
    if (t.type() > QTransform::TxScale || !subtreeStill()) return false;
    const bool fresh = !raster_.isNull() && rasterStamp_ == subtreeStamp_ && rasterTransform_ == t &&
                       rasterOpacity_ == op && rasterScale_ == gRenderScale;
    if (!fresh) {
        // Something changed since the last frame: draw the tree once more and make the picture when the
        // change has held, so that a tree changing every frame is not rasterised every frame.
        if (rasterSeen_ != subtreeStamp_ || rasterSeenTransform_ != t) {
            rasterSeen_ = subtreeStamp_;
            rasterSeenTransform_ = t;
            return false;
        }
        const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        QRectF area = t.mapRect(visualRect());
        if (p.device()) area = area.intersected(QRectF(0, 0, p.device()->width(), p.device()->height()));
        const QRect px = QRectF(area.x() * dpr, area.y() * dpr, area.width() * dpr, area.height() * dpr)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
        raster_ = QImage();
        rasterStamp_ = subtreeStamp_;
        rasterTransform_ = t;
        rasterOpacity_ = op;
        rasterScale_ = gRenderScale;
        if (area.isEmpty() || qint64(px.width()) * px.height() > 4096ll * 4096ll) return true;
        QImage image(px.size(), QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return false;
        image.fill(Qt::transparent);
        image.setDevicePixelRatio(dpr);
        rasterOrigin_ = px.topLeft();
        {
            QPainter q(&image);
            q.setRenderHints(p.renderHints());
            q.setTransform(t * QTransform::fromTranslate(-px.x() / dpr, -px.y() / dpr));
            renderSelf(q, s, op);
        }
        raster_ = image;
    }
    if (raster_.isNull()) return true;
    p.setTransform(QTransform());
    p.setOpacity(1);
    const double dpr = raster_.devicePixelRatio();
    drawInBands(p,
                QRectF(rasterOrigin_.x() / dpr, rasterOrigin_.y() / dpr, raster_.width() / dpr,
                       raster_.height() / dpr),
                raster_);
    return true;
}

void Layer::setRenderScale(double scale) {
    gRenderScale = scale > 0 ? scale : 1;
}

void Layer::renderSelf(QPainter& p, const LayerState& s, double op) const {
    if (s.shadowOpacity > 0 && s.shadowColor.isValid() && s.shadowColor.alpha() > 0) drawShadow(p, s, op);
    const bool background = s.backgroundColor.isValid() && s.backgroundColor.alpha() > 0;
    const bool border = s.borderWidth > 0 && s.borderColor.isValid() && s.borderColor.alpha() > 0;
    if (background || border || !s.contents.isNull() || hasOwnContent()) {
        p.setOpacity(op);
        // A lone picture (sprite frames, text already rasterised) is composited as it is; anything else goes
        // through the backing image.
        const bool plain = !background && !border && !masksToBounds_;
        if (plain && !s.contents.isNull() && !hasOwnContent())
            drawContents(p, s);
        else if (plain && s.contents.isNull() && drawsOwnImage())
            drawContent(p, s);
        else if (cachesContent())
            drawBacking(p, s);
        else
            drawContent(p, s);
    }
    if (!sublayers_.empty()) {
        sortIfNeeded();
        if (masksToBounds_) {
            p.save();
            const double r = std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
            if (r <= 0) {
                p.setClipRect(s.bounds, Qt::IntersectClip);
            } else {
                if (clipRect_ != s.bounds || clipRadius_ != r) {
                    clipPath_ = QPainterPath();
                    clipPath_.addRoundedRect(s.bounds, r, r);
                    clipRect_ = s.bounds;
                    clipRadius_ = r;
                }
                p.setClipPath(clipPath_, Qt::IntersectClip);
            }
        }
        for (const Layer* l : drawOrder_)
            l->render(p, op);
        if (masksToBounds_) p.restore();
    }
}

// The layer's own drawing (background, contents, shape, gradient or text, border) is rasterised once into a
// backing image at the tree's pixel scale, with a clear pixel all round, and redrawn only when something it
// shows changes. Each frame then only composites that image under the layer's transform and opacity with
// bilinear sampling, which also smooths its edges: far cheaper than filling antialiased shapes with blending
// every frame, and free of allocations.
void Layer::drawBacking(QPainter& p, const LayerState& s) const {
    const double k = gRenderScale;
    QRectF area = s.bounds;
    if (const auto extent = contentExtent(s); extent && !masksToBounds_) area = area.united(*extent);
    const double pad = 1 / k;
    area.adjust(-pad, -pad, pad, pad);
    const QSize px(int(std::ceil(area.width() * k)), int(std::ceil(area.height() * k)));
    if (px.isEmpty()) return;
    if (qint64(px.width()) * px.height() > 4096ll * 4096ll) { // too large to keep: draw directly
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        drawOwn(p, s);
        p.restore();
        return;
    }
    quint64 key = 0xcbf29ce484222325ull;
    for (double v : {s.bounds.x(),
                     s.bounds.y(),
                     s.bounds.width(),
                     s.bounds.height(),
                     s.cornerRadius,
                     s.borderWidth,
                     double(s.backgroundColor.isValid() ? s.backgroundColor.rgba() : 0x1234567u),
                     double(s.borderColor.rgba()),
                     double(s.contents.cacheKey()),
                     double(s.fillColor.rgba()),
                     double(s.strokeColor.isValid() ? s.strokeColor.rgba() : 0x7654321u),
                     s.lineWidth,
                     s.lineDashPhase,
                     s.strokeStart,
                     s.strokeEnd,
                     s.startPoint.x(),
                     s.startPoint.y(),
                     s.endPoint.x(),
                     s.endPoint.y(),
                     double(contentGeneration_),
                     double(shapeGeneration_),
                     k})
        key = mix(key, v);
    if (key != backingKey_ || backing_.size() != px) {
        backingKey_ = key;
        if (backing_.size() != px) backing_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
        if (backing_.isNull()) return;
        backing_.fill(Qt::transparent);
        QPainter q(&backing_);
        q.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
        // Rows top down (the tree is y up), so that the picture composites upright without scaling.
        q.translate(0, px.height());
        q.scale(k, -k);
        q.translate(-area.topLeft());
        drawOwn(q, s);
    }
    if (backing_.isNull()) return;
    drawUpright(p, QRectF(area.topLeft(), QSizeF(px.width() / k, px.height() / k)), backing_);
}

void Layer::drawOwn(QPainter& p, const LayerState& s) const {
    const double r = std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
    if (s.backgroundColor.isValid() && s.backgroundColor.alpha() > 0) {
        if (r <= 0) {
            p.fillRect(s.bounds, s.backgroundColor);
        } else {
            p.setPen(noPen());
            p.setBrush(s.backgroundColor);
            p.drawRoundedRect(s.bounds, r, r);
        }
    }
    if (!s.contents.isNull()) {
        if (masksToBounds_) {
            p.save();
            if (r <= 0) {
                p.setClipRect(s.bounds, Qt::IntersectClip);
            } else {
                QPainterPath clip;
                clip.addRoundedRect(s.bounds, r, r);
                p.setClipPath(clip, Qt::IntersectClip);
            }
            drawContents(p, s);
            p.restore();
        } else {
            drawContents(p, s);
        }
    }
    if (hasOwnContent()) drawContent(p, s);
    if (s.borderWidth > 0 && s.borderColor.isValid() && s.borderColor.alpha() > 0) {
        const double half = s.borderWidth / 2;
        const QRectF rect = s.bounds.adjusted(half, half, -half, -half);
        const double rad = std::max(0.0, r - half);
        QPen pen(s.borderColor, s.borderWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(noBrush());
        if (rad > 0)
            p.drawRoundedRect(rect, rad, rad);
        else
            p.drawRect(rect);
    }
}

namespace {
// A picture drawn at another size than this long before is changing size frame by frame.
constexpr double kResizingSeconds = 0.1;
} // namespace

void Layer::drawContents(QPainter& p, const LayerState& s) const {
    const QSizeF natural(s.contents.width() / contentsScale_, s.contents.height() / contentsScale_);
    const QRectF r = gravityRect(s.bounds, natural, gravity_);
    const QTransform t = p.transform();
    const QRectF onScreen = t.mapRect(r);
    const QSize size(int(std::lround(onScreen.width())), int(std::lround(onScreen.height())));
    // A picture the painter would have to scale (a sprite frame of two pixels to the point on a screen of
    // one) is drawn from a copy at the size it takes on the screen instead, made once per picture, size and
    // facing and shared by all layers (a sprite's frames take turns, and walkers of one clip follow each
    // other), so that no frame scales pictures again. While the size changes from frame to frame (a layer
    // growing or shrinking) no copy would be used twice: the painter scales it then.
    const double now = LayerEngine::shared().now();
    const bool resizing = size != contentsDrawnSize_ && now - contentsDrawnAt_ < kResizingSeconds;
    contentsDrawnSize_ = size;
    contentsDrawnAt_ = now;
    if (t.type() > QTransform::TxScale || size == s.contents.size() || size.isEmpty() || resizing ||
        qint64(size.width()) * size.height() > 2048ll * 2048ll) {
        drawUpright(p, r, s.contents);
        return;
    }
    // The tree is y up: an upright picture has a device y scale below zero.
    const bool mirrorX = t.m11()<0, mirrorY = t.m22()> 0;
    const QImage& copy = ScaledPictures::shared().at(s.contents, size, mirrorX, mirrorY);
    p.setTransform(QTransform());
    NoAntialiasing plain(p);
    drawInBands(p, QRectF(onScreen.topLeft(), QSizeF(size)), copy);
    p.setTransform(t);
}

void Layer::drawContent(QPainter&, const LayerState&) const {}

std::optional<QPainterPath> Layer::shapeForShadow(const LayerState& s) const {
    if (!s.backgroundColor.isValid() || s.backgroundColor.alpha() == 0) return std::nullopt;
    QPainterPath path;
    const double r = std::min(s.cornerRadius, std::min(s.bounds.width(), s.bounds.height()) / 2);
    if (r > 0)
        path.addRoundedRect(s.bounds, r, r);
    else
        path.addRect(s.bounds);
    return path;
}

void Layer::drawShadow(QPainter& p, const LayerState& s, double op) const {
    // The blurred shape is made once at two pixels per point and reused until its shape, blur or colour
    // change; moving, scaling and fading the layer only redraw the cached picture.
    quint64 key = 1469598103934665603ull;
    key = mix(key, s.bounds.x()), key = mix(key, s.bounds.y()), key = mix(key, s.bounds.width());
    key = mix(key, s.bounds.height()), key = mix(key, s.cornerRadius), key = mix(key, s.shadowRadius);
    key = mix(key, double(s.shadowColor.rgb())), key = mix(key, double(shapeGeneration_));
    key = mix(key, double(s.backgroundColor.isValid()));
    if (key != shadowKey_) {
        shadowKey_ = key;
        shadowImage_ = QImage();
        const std::optional<QPainterPath> shape = shadowPath_ ? shadowPath_ : shapeForShadow(s);
        if (!shape || shape->isEmpty()) return;
        const double k = 2;
        const double margin = std::ceil(std::max(0.0, s.shadowRadius) * 1.5) + 2;
        const QRectF area = shape->boundingRect().adjusted(-margin, -margin, margin, margin);
        QImage image(int(std::ceil(area.width() * k)), int(std::ceil(area.height() * k)),
                     QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return;
        image.fill(Qt::transparent);
        {
            QPainter q(&image);
            q.setRenderHint(QPainter::Antialiasing);
            q.scale(k, k);
            q.translate(-area.topLeft());
            q.fillPath(*shape, Qt::black);
        }
        blurAlpha(image, s.shadowRadius / 2 * k);
        {
            QPainter q(&image);
            q.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor c = s.shadowColor;
            c.setAlpha(255);
            q.fillRect(image.rect(), c);
        }
        shadowImage_ = image;
        shadowRect_ = QRectF(area.topLeft(), QSizeF(image.width() / k, image.height() / k));
    }
    if (shadowImage_.isNull()) return;
    p.setOpacity(op * std::clamp(s.shadowOpacity, 0.0, 1.0) * s.shadowColor.alphaF());
    NoAntialiasing plain(p);
    p.drawImage(shadowRect_.translated(s.shadowOffset), shadowImage_);
}

void Layer::renderMasked(QPainter& p, const LayerState& s, double op) const {
    const LayerState& m = mask_->presentation();
    if (m.hidden || m.opacity <= 0) return;
    // Common case: a plain layer's colour seen through an image mask (an icon). Tint the mask image once.
    if (sublayers_.empty() && s.contents.isNull() && !hasOwnContent() && mask_->sublayers_.empty() &&
        !m.contents.isNull() && !mask_->hasOwnContent()) {
        if (!s.backgroundColor.isValid() || s.backgroundColor.alpha() == 0) return;
        if (s.shadowOpacity > 0) drawShadow(p, s, op);
        if (tintedKey_ != quint64(m.contents.cacheKey()) || tintedColor_ != s.backgroundColor) {
            tintedKey_ = quint64(m.contents.cacheKey());
            tintedColor_ = s.backgroundColor;
            tinted_ = m.contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QPainter q(&tinted_);
            q.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QColor c = s.backgroundColor;
            c.setAlpha(255);
            q.fillRect(tinted_.rect(), c);
        }
        const QTransform saved = p.transform();
        p.setTransform(m.toSuperlayer() * saved);
        p.setOpacity(op * std::clamp(m.opacity, 0.0, 1.0) * s.backgroundColor.alphaF());
        const QSizeF natural(tinted_.width() / mask_->contentsScale_,
                             tinted_.height() / mask_->contentsScale_);
        drawUpright(p, gravityRect(m.bounds, natural, mask_->gravity_), tinted_);
        p.setTransform(saved);
        return;
    }
    // General case: draw the layer and the mask off screen, keep the layer where the mask is opaque.
    const QRectF device(QPointF(0, 0), QSizeF(p.device()->width(), p.device()->height()));
    const QRect area = p.transform().mapRect(s.bounds).intersected(device).toAlignedRect();
    if (area.isEmpty()) return;
    if (offscreen_.size() != area.size()) {
        offscreen_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        maskBuffer_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    }
    if (offscreen_.isNull() || maskBuffer_.isNull()) return;
    offscreen_.fill(Qt::transparent);
    maskBuffer_.fill(Qt::transparent);
    const QTransform shifted = p.transform() * QTransform::fromTranslate(-area.x(), -area.y());
    {
        QPainter q(&maskBuffer_);
        q.setRenderHints(p.renderHints());
        q.setTransform(shifted);
        mask_->render(q, 1);
    }
    {
        QPainter q(&offscreen_);
        q.setRenderHints(p.renderHints());
        q.setTransform(shifted);
        renderSelf(q, s, 1);
        q.resetTransform();
        q.setOpacity(1);
        q.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        q.drawImage(0, 0, maskBuffer_);
    }
    const QTransform saved = p.transform();
    p.resetTransform();
    p.setOpacity(op);
    p.drawImage(area.topLeft(), offscreen_);
    p.setTransform(saved);
}

} // namespace platform::layers
