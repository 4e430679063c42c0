#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringView>
#include <QTransform>
#include <cstdint>

namespace platform::layers {

// A layer's transform, kept as its parts so that key paths such as "transform.scale.x" or
// "transform.rotation.z" can address one part and animations interpolate part by part.
// The matrix is translation · rotation (about z, radians, counter-clockwise in y-up space) · scale:
// a point is scaled first, then turned, then moved.
struct LayerTransform {
    double tx = 0, ty = 0, tz = 0;
    double sx = 1, sy = 1, sz = 1;
    double rz = 0;

    static LayerTransform identity() { return {}; }
    static LayerTransform scale(double x, double y, double z = 1) {
        LayerTransform t;
        t.sx = x;
        t.sy = y;
        t.sz = z;
        return t;
    }
    static LayerTransform rotation(double radians) {
        LayerTransform t;
        t.rz = radians;
        return t;
    }
    static LayerTransform translation(double x, double y, double z = 0) {
        LayerTransform t;
        t.tx = x;
        t.ty = y;
        t.tz = z;
        return t;
    }

    bool isIdentity() const { return *this == LayerTransform{}; }
    QTransform toQTransform() const;
    bool operator==(const LayerTransform&) const = default;
};

// One animatable value: a number, point, size, rectangle, colour, transform or image. Small and free of heap
// storage apart from the image's shared data, so animations can evaluate values every frame without
// allocating.
class LayerValue {
public:
    enum class Type : std::uint8_t { None, Number, Point, Size, Rect, Color, Transform, Image };

    LayerValue() = default;
    LayerValue(double v) : type_(Type::Number) { d_[0] = v; }
    LayerValue(int v) : LayerValue(double(v)) {}
    LayerValue(const QPointF& p) : type_(Type::Point) { d_[0] = p.x(), d_[1] = p.y(); }
    LayerValue(const QSizeF& s) : type_(Type::Size) { d_[0] = s.width(), d_[1] = s.height(); }
    LayerValue(const QRectF& r) : type_(Type::Rect) {
        d_[0] = r.x(), d_[1] = r.y(), d_[2] = r.width(), d_[3] = r.height();
    }
    LayerValue(const QColor& c);
    LayerValue(const LayerTransform& t);
    LayerValue(const QImage& image) : type_(Type::Image), image_(image) {}

    Type type() const { return type_; }
    bool isNull() const { return type_ == Type::None; }

    double toNumber() const { return type_ == Type::None ? 0 : d_[0]; }
    QPointF toPoint() const { return {d_[0], d_[1]}; }
    QSizeF toSize() const { return {d_[0], d_[1]}; }
    QRectF toRect() const { return {d_[0], d_[1], d_[2], d_[3]}; }
    QColor toColor() const; // invalid colour for None
    LayerTransform toTransform() const;
    const QImage& toImage() const { return image_; }

    // Interpolates component by component; f may lie outside [0, 1] (springs overshoot). Values of different
    // types, and images, switch from a to b at the half.
    static LayerValue interpolate(const LayerValue& a, const LayerValue& b, double f);
    // Catmull-Rom through p1 and p2 with the neighbours p0 and p3 (key-frame cubic mode).
    static LayerValue cubic(const LayerValue& p0, const LayerValue& p1, const LayerValue& p2,
                            const LayerValue& p3, double f);
    // Euclidean distance of the components (for paced key frames); 0 for images or mismatched types.
    static double distance(const LayerValue& a, const LayerValue& b);

    bool operator==(const LayerValue& o) const;

private:
    int components() const;

    Type type_ = Type::None;
    double d_[7] = {0, 0, 0, 0, 0, 0, 0};
    QImage image_;
};

// Gravity of a layer's contents image inside its bounds.
enum class ContentsGravity : std::uint8_t {
    Resize,           // stretch over the bounds
    ResizeAspect,     // fit inside, keeping the aspect ratio, centred
    ResizeAspectFill, // fill, keeping the aspect ratio, centred (overflow shows unless masked to bounds)
    Center,           // natural size (pixels / contents scale), centred
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// Every animatable property of a layer (and of its shape, gradient and emitter kinds), as one value record.
// A layer keeps its model state in one and computes its presentation state into another.
struct LayerState {
    QPointF position{0, 0};
    QRectF bounds{0, 0, 0, 0};
    QPointF anchorPoint{0.5, 0.5};
    LayerTransform transform;
    double opacity = 1;
    bool hidden = false;
    double zPosition = 0;

    QColor backgroundColor; // invalid = none
    double cornerRadius = 0;
    double borderWidth = 0;
    QColor borderColor{0, 0, 0};
    QColor shadowColor{0, 0, 0};
    double shadowOpacity = 0;
    double shadowRadius = 3;
    QPointF shadowOffset{0, -3};
    QImage contents;

    // Shape layers.
    QColor fillColor{0, 0, 0};
    QColor strokeColor; // invalid = none
    double lineWidth = 1;
    double lineDashPhase = 0;
    double strokeStart = 0;
    double strokeEnd = 1;

    // Gradient layers, in the unit square of the bounds (y up).
    QPointF startPoint{0.5, 0};
    QPointF endPoint{0.5, 1};

    // Emitter layers: multiplies every cell's birth rate.
    double birthRate = 1;

    // Layer-to-superlayer matrix: position · transform · (−anchor in bounds).
    QTransform toSuperlayer() const;
};

// A parsed key path. Parsed once when an animation is added or a value is set by name.
enum class KeyPath : std::uint8_t {
    Invalid,
    Position,
    PositionX,
    PositionY,
    Bounds,
    BoundsOrigin,
    BoundsSize,
    BoundsWidth,
    BoundsHeight,
    AnchorPoint,
    Transform,
    TransformScale,
    TransformScaleX,
    TransformScaleY,
    TransformScaleZ,
    TransformRotationZ,
    TransformTranslation,
    TransformTranslationX,
    TransformTranslationY,
    Opacity,
    Hidden,
    ZPosition,
    BackgroundColor,
    CornerRadius,
    BorderWidth,
    BorderColor,
    ShadowColor,
    ShadowOpacity,
    ShadowRadius,
    ShadowOffset,
    Contents,
    FillColor,
    StrokeColor,
    LineWidth,
    LineDashPhase,
    StrokeStart,
    StrokeEnd,
    StartPoint,
    EndPoint,
    BirthRate,
};

KeyPath parseKeyPath(QStringView path);
LayerValue getValue(const LayerState& state, KeyPath path);
void setValue(LayerState& state, KeyPath path, const LayerValue& value);

} // namespace platform::layers
