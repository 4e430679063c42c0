#pragma once

#include "Platform/layers/Animation.h"
#include "Platform/layers/LayerValue.h"

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace platform::layers {

class Layer;
class LayerHost;
using LayerPtr = std::shared_ptr<Layer>;

// A node of the retained layer tree. Geometry is in points with y up: a layer's bounds are its own coordinate
// space, `position` places its anchor point in the superlayer, and `transform` turns and scales it about that
// point. Setting a property changes the model value at once (there are no implicit animations) and asks the
// host to repaint; explicit animations play over the model values (see Animation).
//
// Layers are shared: the superlayer keeps its sublayers alive, and any other holder may keep a layer too.
// Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    static LayerPtr make() { return LayerPtr(new Layer()); }
    virtual ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Tree.
    void addSublayer(const LayerPtr& layer);
    void insertSublayer(const LayerPtr& layer, int index);
    void removeFromSuperlayer();
    void removeAllSublayers();
    const std::vector<LayerPtr>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    // A layer whose opaque parts (alpha) cut out this layer and its sublayers; its geometry is in this
    // layer's coordinates.
    void setMask(const LayerPtr& mask);
    const LayerPtr& mask() const { return mask_; }
    // The host widget showing the tree this layer belongs to, or none.
    LayerHost* host() const;

    // Model values.
    const LayerState& model() const { return model_; }
    QPointF position() const { return model_.position; }
    void setPosition(const QPointF& p);
    QRectF bounds() const { return model_.bounds; }
    void setBounds(const QRectF& b);
    QPointF anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(const QPointF& a);
    // Frame in the superlayer (for an untransformed layer): sets bounds size and position.
    QRectF frame() const;
    void setFrame(const QRectF& f);
    const LayerTransform& transform() const { return model_.transform; }
    void setTransform(const LayerTransform& t);
    double opacity() const { return model_.opacity; }
    void setOpacity(double o);
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool h);
    double zPosition() const { return model_.zPosition; }
    void setZPosition(double z);
    QColor backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(const QColor& c);
    double cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(double r);
    void setBorderWidth(double w);
    void setBorderColor(const QColor& c);
    void setShadowColor(const QColor& c);
    void setShadowOpacity(double o);
    void setShadowRadius(double r);
    void setShadowOffset(const QPointF& o);
    // An explicit shadow shape in the layer's coordinates. Without one the shadow follows the layer's shape
    // (the rounded bounds when it has a background colour, a shape layer's path).
    void setShadowPath(const std::optional<QPainterPath>& path);
    const QImage& contents() const { return model_.contents; }
    void setContents(const QImage& image);
    // Pixels per point of the contents image (and of text and other rasterised content).
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s);
    void setContentsGravity(ContentsGravity g);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m);
    // Keeps the layer and its sublayers, while none of them moves, as one picture at the screen's pixel
    // scale, so that each frame composites that picture instead of drawing the tree again. The picture is
    // made again when anything in the subtree changes, or the layer moves on screen, once that has held for
    // a frame; while something in the subtree animates the tree is drawn as usual.
    bool shouldRasterize() const { return rasterize_; }
    void setShouldRasterize(bool r);
    // The most frames a second at which motion in the layer's subtree asks to be shown (0: no limit, as many
    // as its animations ask, up to the display's). For a subtree whose motion looks the same to the eye at
    // fewer frames; animations elsewhere keep their own rates.
    double maximumFrameRate() const { return maximumFrameRate_; }
    void setMaximumFrameRate(double hz);
    // The frames a second that motion of this layer may ask at most: the lowest limit of the layer and its
    // superlayers, else `display`.
    double frameRateLimit(double display) const;
    // Names a layer, for debugging and lookups by the owner.
    QString name;

    // Any animatable property by key path ("position.x", "transform.rotation.z", ...).
    LayerValue value(QStringView keyPath) const;
    void setValue(QStringView keyPath, const LayerValue& v);

    // The values on screen now: the model with every animation applied at the current time.
    const LayerState& presentation() const;
    LayerValue presentationValue(QStringView keyPath) const;

    // Layer time. local = (superlayer time − beginTime) × speed + timeOffset; the root's superlayer time is
    // the media time of the engine's clock. Speed 0 with timeOffset = the current local time freezes the
    // subtree.
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t);
    double speed() const { return speed_; }
    void setSpeed(double s);
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double t);
    double localTime(double mediaTime) const;
    double currentTime() const; // localTime(now)
    // Converts t from `from`'s time space (the media time when from is null) into this layer's.
    double convertTime(double t, const Layer* from) const;

    // Animations. Adding under a key that is in use replaces (and stops) the earlier animation.
    void addAnimation(const Animation& animation, const QString& key = QString());
    void removeAnimation(const QString& key);
    void removeAllAnimations();
    const Animation* animation(const QString& key) const;
    QStringList animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }

    // Geometry helpers (presentation geometry).
    QPointF convertPoint(const QPointF& p, const Layer* from) const; // from null: the root's superlayer space
    // The deepest visible layer under p (p in this layer's superlayer coordinates), or null.
    Layer* hitTest(const QPointF& p);

    // Draws this layer and its subtree with the painter's current transform as the superlayer space.
    void render(QPainter& p, double parentOpacity = 1) const;
    // Device pixels per point at which layers rasterise their own drawing (the host sets it for each paint).
    static void setRenderScale(double scale);

    // Engine hooks.
    struct Entry {
        QString key;
        std::unique_ptr<Animation> animation;
        std::shared_ptr<struct TransactionState> transaction;
        bool ended = false;
    };
    // Advances the animations to `now`; queues the callbacks of ended ones. Returns whether the layer's look
    // still changes with time.
    virtual bool advance(double now, bool& changed);
    // Media seconds from `now` until the first of the layer's finite animations ends (infinity without one,
    // or while the layer's time stands still), at the speeds the layer and its superlayers have now.
    double secondsToFirstEnd(double now) const;

protected:
    Layer();
    void changed();        // a model value changed
    void subtreeChanged(); // something this layer or a sublayer shows changed
    void contentChanged(); // something a subclass caches changed
    virtual void drawContent(QPainter& p, const LayerState& s) const;
    virtual std::optional<QPainterPath> shapeForShadow(const LayerState& s) const;
    virtual bool hasOwnContent() const { return false; }
    // Whether the own drawing is kept in a backing image (everything but particles).
    virtual bool cachesContent() const { return true; }
    // Whether drawContent only composites an image the layer keeps itself (text).
    virtual bool drawsOwnImage() const { return false; }
    // Where the own drawing reaches beyond the bounds (a shape's path), in layer coordinates.
    virtual std::optional<QRectF> contentExtent(const LayerState&) const { return std::nullopt; }
    double effectiveSpeed() const;

    LayerState model_;
    double contentsScale_ = 1;
    quint64 shapeGeneration_ = 0;   // bumped when the shape a shadow follows changes
    quint64 contentGeneration_ = 0; // bumped when drawn state outside LayerState changes

private:
    friend class LayerHost;
    friend class LayerEngine;
    void renderSelf(QPainter& p, const LayerState& s, double opacity) const;
    void drawBacking(QPainter& p, const LayerState& s) const;
    void drawOwn(QPainter& p, const LayerState& s) const;
    void renderMasked(QPainter& p, const LayerState& s, double opacity) const;
    void drawShadow(QPainter& p, const LayerState& s, double opacity) const;
    void drawContents(QPainter& p, const LayerState& s) const;
    void sortIfNeeded() const;
    void finishEntry(Entry& e, bool finished);
    bool subtreeStill() const;
    QRectF visualRect() const;
    bool renderRasterized(QPainter& p, const LayerState& s, double opacity) const;
    void setHost(LayerHost* h) { host_ = h; }

    Layer* superlayer_ = nullptr;
    LayerHost* host_ = nullptr; // only on a host's root layer
    std::vector<LayerPtr> sublayers_;
    mutable std::vector<const Layer*> drawOrder_;
    mutable bool orderDirty_ = true;
    LayerPtr mask_;
    ContentsGravity gravity_ = ContentsGravity::Resize;
    bool masksToBounds_ = false;
    std::optional<QPainterPath> shadowPath_;

    double beginTime_ = 0, speed_ = 1, timeOffset_ = 0;
    std::vector<Entry> animations_;
    bool registered_ = false;
    double maximumFrameRate_ = 0;

    mutable LayerState presentation_;
    mutable double presentationTime_ = -1e300;
    mutable quint64 presentationStamp_ = ~quint64(0);
    quint64 revision_ = 0;

    // Render caches, rebuilt only when what they depend on changes.
    mutable QImage shadowImage_;
    mutable QRectF shadowRect_;
    mutable quint64 shadowKey_ = ~quint64(0);
    mutable QImage offscreen_;
    mutable QImage maskBuffer_;
    mutable QImage tinted_;
    mutable quint64 tintedKey_ = 0;
    mutable QColor tintedColor_;
    mutable QPainterPath clipPath_;
    mutable QRectF clipRect_;
    mutable double clipRadius_ = -1;
    mutable QImage backing_;
    mutable quint64 backingKey_ = 0;
    // The size the contents took on screen when last drawn, and when that was (engine time).
    mutable QSize contentsDrawnSize_;
    mutable double contentsDrawnAt_ = -1e300;

    // The rasterised subtree (device pixels) and what it was made for.
    bool rasterize_ = false;
    quint64 subtreeStamp_ = 0;
    mutable QImage raster_;
    mutable QPoint rasterOrigin_;
    mutable QTransform rasterTransform_;
    mutable double rasterOpacity_ = -1;
    mutable double rasterScale_ = 0;
    mutable quint64 rasterStamp_ = ~quint64(0);
    mutable quint64 rasterSeen_ = ~quint64(0); // the stamp met last frame: a picture is made once it holds
    mutable QTransform rasterSeenTransform_;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };
enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

// Fills and strokes a path. strokeStart and strokeEnd trim the stroke to a part of the path's length.
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make() { return std::shared_ptr<ShapeLayer>(new ShapeLayer()); }

    const QPainterPath& path() const { return path_; }
    void setPath(const QPainterPath& p);
    void setFillColor(const QColor& c);   // invalid = no fill
    void setStrokeColor(const QColor& c); // invalid = no stroke
    void setLineWidth(double w);
    void setLineDashPattern(const std::vector<double>& pattern); // on, off, ... in points
    void setLineDashPhase(double phase);
    void setStrokeStart(double s);
    void setStrokeEnd(double e);
    void setFillRule(FillRule r);
    void setLineCap(LineCap c);
    void setLineJoin(LineJoin j);
    void setMiterLimit(double m);

protected:
    ShapeLayer() = default;
    void drawContent(QPainter& p, const LayerState& s) const override;
    std::optional<QPainterPath> shapeForShadow(const LayerState& s) const override;
    std::optional<QRectF> contentExtent(const LayerState& s) const override;
    bool hasOwnContent() const override { return true; }

private:
    const QPainterPath& trimmed(double start, double end) const;

    QPainterPath path_;
    std::vector<double> dash_;
    FillRule fillRule_ = FillRule::NonZero;
    LineCap cap_ = LineCap::Butt;
    LineJoin join_ = LineJoin::Miter;
    double miterLimit_ = 10;
    mutable QPainterPath trimmed_;
    mutable double trimStart_ = -1, trimEnd_ = -1;
    mutable std::vector<QPolygonF> flat_;
    mutable bool flatDirty_ = true;
    mutable QPen pen_;
    mutable QBrush brush_;
    mutable quint64 penKey_ = ~quint64(0);
};

enum class GradientType : std::uint8_t { Axial, Radial };

// A colour gradient over the bounds. Axial runs from startPoint to endPoint; radial is centred on startPoint
// and reaches endPoint at its edge, each axis on its own (an ellipse). Points are in the unit square, y up.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> make() {
        return std::shared_ptr<GradientLayer>(new GradientLayer());
    }

    void setColors(const std::vector<QColor>& colors);
    void setLocations(const std::vector<double>& locations); // empty = evenly spread
    void setType(GradientType t);
    void setStartPoint(const QPointF& p);
    void setEndPoint(const QPointF& p);

protected:
    GradientLayer() = default;
    void drawContent(QPainter& p, const LayerState& s) const override;
    bool hasOwnContent() const override { return true; }

private:
    std::vector<QColor> colors_;
    std::vector<double> locations_;
    GradientType type_ = GradientType::Axial;
    mutable QBrush brush_;
    mutable QRectF brushBounds_;
    mutable QPointF brushStart_, brushEnd_;
    mutable bool brushDirty_ = true;
};

enum class TextAlignment : std::uint8_t { Natural, Left, Right, Center, Justified };

// Text drawn into the bounds from the top, rasterised once at the contents scale and reused until the text,
// font, colour, size or scale changes.
class TextLayer : public Layer {
public:
    static std::shared_ptr<TextLayer> make() { return std::shared_ptr<TextLayer>(new TextLayer()); }

    void setString(const QString& s);
    const QString& string() const { return text_; }
    void setFont(const QFont& f);
    const QFont& font() const { return font_; }
    void setForegroundColor(const QColor& c);
    void setWrapped(bool w);
    void setAlignmentMode(TextAlignment a);

    // The size the text takes laid out within maxWidth (wrapping at word boundaries), in points, unrounded.
    static QSizeF measure(const QString& text, const QFont& font, double maxWidth, double maxHeight = 1e6);
    // The flags used for layout and drawing.
    int textFlags() const;

protected:
    TextLayer() = default;
    void drawContent(QPainter& p, const LayerState& s) const override;
    bool hasOwnContent() const override { return true; }
    bool drawsOwnImage() const override { return true; }

private:
    QString text_;
    QFont font_;
    QColor color_{255, 255, 255};
    bool wrapped_ = false;
    TextAlignment alignment_ = TextAlignment::Natural;
    mutable QImage image_;
    mutable QSizeF imageSize_;
    mutable double imageScale_ = 0;
    mutable bool imageDirty_ = true;
};

enum class EmitterShape : std::uint8_t { Point, Line, Rectangle, Circle };

// One kind of particle of an emitter.
struct EmitterCell {
    QImage contents;
    double contentsScale = 1;
    double birthRate = 0; // per second
    double lifetime = 0, lifetimeRange = 0;
    double velocity = 0, velocityRange = 0;
    double emissionLongitude = 0; // radians, 0 = +x, −π/2 = straight down (y up)
    double emissionRange = 0;     // full angle of the cone around the longitude
    double xAcceleration = 0, yAcceleration = 0;
    double scale = 1, scaleRange = 0, scaleSpeed = 0;
    double alpha = 1, alphaRange = 0, alphaSpeed = 0;
    double spin = 0, spinRange = 0;
};

// Emits particles. Particles move on closed-form paths from their birth, so the emitter needs no stepping:
// any layer time can be drawn directly, and a begin time in the past shows the scene already filled.
// Emission starts at the layer's local time 0.
class EmitterLayer : public Layer {
public:
    static std::shared_ptr<EmitterLayer> make() { return std::shared_ptr<EmitterLayer>(new EmitterLayer()); }

    void setEmitterShape(EmitterShape s);
    void setEmitterPosition(const QPointF& p);
    void setEmitterSize(const QSizeF& s);
    void setEmitterCells(const std::vector<EmitterCell>& cells);
    const std::vector<EmitterCell>& emitterCells() const { return cells_; }
    void setBirthRate(double r); // multiplies every cell's birth rate
    void setSeed(quint32 seed);

    // Particles alive at the layer's current time.
    int liveParticleCount() const;

    bool advance(double now, bool& changed) override;

protected:
    EmitterLayer();
    void drawContent(QPainter& p, const LayerState& s) const override;
    bool hasOwnContent() const override { return true; }
    bool cachesContent() const override { return false; }

private:
    struct Particle {
        double born, life;
        double x, y, vx, vy, ax, ay;
        double scale, scaleSpeed, alpha, alphaSpeed, spin, spin0;
        quint16 cell;
    };
    void emitUntil(double t) const;
    double random() const;
    // The cell's picture at `px` device pixels, kept for the next frames.
    const QImage& sizedContents(quint16 cell, QSize px, double dpr) const;

    EmitterShape shape_ = EmitterShape::Point;
    QPointF emitterPosition_;
    QSizeF emitterSize_;
    std::vector<EmitterCell> cells_;
    mutable std::vector<Particle> particles_; // ring buffer
    mutable size_t head_ = 0, count_ = 0;
    mutable std::vector<double> carry_; // fractional births per cell
    mutable double emittedUntil_ = 0;
    mutable bool started_ = false;
    mutable quint64 rng_ = 0x9e3779b97f4a7c15ull;
    mutable std::vector<std::vector<QImage>> sized_; // per cell: its picture at the sizes drawn
};

} // namespace platform::layers
