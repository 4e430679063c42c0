/*
 * Turns animatable layer properties into uniform values and back, so an animation can work on a
 * property without knowing its type. A name goes through parseKeyPath once; getValue then wraps
 * the addressed part of a LayerState in a LayerValue, interpolate or cubic blends such values, and
 * setValue unwraps the result into a state. The numeric kinds share the array d_, and components()
 * tells how many of its slots count, which drives blending, distance and comparison alike.
 * toSuperlayer finally builds the drawing matrix from the geometry held in a state.
 */
#include "Platform/layers/LayerValue.h"

#include <algorithm>
#include <cmath>

namespace platform::layers {

QTransform LayerTransform::toQTransform() const {
    // Only the z rotation and the x and y parts reach the 2D matrix; tz and sz are dropped. With
    // sx = 2 and rz = π/2, the point (1, 0) is scaled to (2, 0), turned to (0, 2) and then moved
    // by (tx, ty).
    const double c = std::cos(rz), s = std::sin(rz);
    // translate · rotate · scale, in QTransform's row-vector convention.
    return QTransform(c * sx, s * sx, -s * sy, c * sy, tx, ty);
}

LayerValue::LayerValue(const QColor& c) {
    // An invalid colour stays Type::None, so "no colour" survives the trip through toColor() and
    // is never blended as if it were black.
    if (!c.isValid()) return;
    type_ = Type::Color;
    float r, g, b, a;
    c.getRgbF(&r, &g, &b, &a);
    d_[0] = r, d_[1] = g, d_[2] = b, d_[3] = a;
}

LayerValue::LayerValue(const LayerTransform& t) : type_(Type::Transform) {
    // The slot order must match toTransform(), and the number of slots must match the 7 in
    // components(); a part left out there would not be interpolated or compared.
    d_[0] = t.tx, d_[1] = t.ty, d_[2] = t.tz, d_[3] = t.sx, d_[4] = t.sy, d_[5] = t.sz, d_[6] = t.rz;
}

QColor LayerValue::toColor() const {
    if (type_ != Type::Color) return QColor();
    // Overshooting blends can leave the range of a channel: from 0.2 to 1.0 at f = 1.1 gives 1.08,
    // which is cut to 1 here. The stored components stay unclamped.
    auto c = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(c(d_[0]), c(d_[1]), c(d_[2]), c(d_[3]));
}

LayerTransform LayerValue::toTransform() const {
    // A plain number stands for a uniform scale, so 2 becomes a scale of (2, 2, 2). Types other
    // than Number and Transform give the identity.
    if (type_ == Type::Number) return LayerTransform::scale(d_[0], d_[0], d_[0]);
    if (type_ != Type::Transform) return {};
    LayerTransform t;
    t.tx = d_[0], t.ty = d_[1], t.tz = d_[2], t.sx = d_[3], t.sy = d_[4], t.sz = d_[5], t.rz = d_[6];
    return t;
}

// Number of leading slots of d_ in use. None and Image give 0, which the blending methods take as
// "cannot be blended" and which makes the component loops run zero times.
int LayerValue::components() const {
    switch (type_) {
    case Type::Number:
        return 1;
    case Type::Point:
    case Type::Size:
        return 2;
    case Type::Rect:
    case Type::Color:
        return 4;
    case Type::Transform:
        return 7;
    default:
        return 0;
    }
}

LayerValue LayerValue::interpolate(const LayerValue& a, const LayerValue& b, double f) {
    // At exactly f = 0.5 the result is already b.
    if (a.type_ != b.type_ || a.components() == 0) return f < 0.5 ? a : b;
    // Copying a brings its type along, so only the numbers need replacing. Points (0, 10) and (10,
    // 30) at 0.25 give (2.5, 15). A rotation is blended as a plain number, so going from 0 to 2π
    // makes a full turn rather than none.
    LayerValue r = a;
    for (int i = 0, n = a.components(); i < n; ++i)
        r.d_[i] = a.d_[i] + (b.d_[i] - a.d_[i]) * f;
    return r;
}

LayerValue LayerValue::cubic(const LayerValue& p0, const LayerValue& p1, const LayerValue& p2,
                             const LayerValue& p3, double f) {
    // The curve needs four values of one type. If a neighbour differs, the segment becomes a
    // straight blend of p1 and p2, and interpolate deals with those two differing or having no
    // components.
    if (p1.type_ != p2.type_ || p0.type_ != p1.type_ || p3.type_ != p2.type_ || p1.components() == 0)
        return interpolate(p1, p2, f);
    LayerValue r = p1;
    const double f2 = f * f, f3 = f2 * f;
    for (int i = 0, n = p1.components(); i < n; ++i) {
        const double a = p0.d_[i], b = p1.d_[i], c = p2.d_[i], d = p3.d_[i];
        // Gives p1 at f = 0 and p2 at f = 1, so neighbouring segments meet at their key values.
        // Between them it may overshoot: 0, 10, 10, 0 at f = 0.5 gives 0.5 · (20 + 5 − 2.5) =
        // 11.25.
        r.d_[i] =
            0.5 * (2 * b + (-a + c) * f + (2 * a - 5 * b + 4 * c - d) * f2 + (-a + 3 * b - 3 * c + d) * f3);
    }
    return r;
}

// Points (0, 0) and (3, 4) are 5 apart. For transforms, lengths, scale factors and radians are
// summed with equal weight.
double LayerValue::distance(const LayerValue& a, const LayerValue& b) {
    if (a.type_ != b.type_) return 0;
    double s = 0;
    for (int i = 0, n = a.components(); i < n; ++i)
        s += (b.d_[i] - a.d_[i]) * (b.d_[i] - a.d_[i]);
    return std::sqrt(s);
}

bool LayerValue::operator==(const LayerValue& o) const {
    if (type_ != o.type_) return false;
    // Compares the identity of the image data, not the pixels: copies that still share their data
    // are equal, while two separately loaded images with the same pixels are not. This check must
    // come first, as the loop below would find any two images equal.
    if (type_ == Type::Image) return image_.cacheKey() == o.image_.cacheKey();
    for (int i = 0, n = components(); i < n; ++i)
        if (d_[i] != o.d_[i]) return false;
    return true;
}

QTransform LayerState::toSuperlayer() const {
    const double ax = bounds.x() + anchorPoint.x() * bounds.width();
    const double ay = bounds.y() + anchorPoint.y() * bounds.height();
    // Each *= adds a step that is applied after the earlier ones, so the anchor goes to the origin
    // first, and scaling and turning happen about it. With bounds 100 × 50 at the origin, anchor
    // (0.5, 0.5), position (200, 100) and no transform, the corner (0, 0) goes to (−50, −25) and
    // then to (150, 75).
    QTransform m = QTransform::fromTranslate(-ax, -ay);
    if (!transform.isIdentity()) m *= transform.toQTransform();
    m *= QTransform::fromTranslate(position.x(), position.y());
    return m;
}

// Names must match whole and in case. Anything else, such as "bounds.origin.x", gives Invalid,
// which getValue answers with a None value and setValue ignores.
KeyPath parseKeyPath(QStringView p) {
    struct Entry {
        const char* name;
        KeyPath path;
    };
    // A new key path needs an entry here and a case in both getValue and setValue. Two names may
    // share one path, as the two rotation names do.
    static const Entry table[] = {
        {"position", KeyPath::Position},
        {"position.x", KeyPath::PositionX},
        {"position.y", KeyPath::PositionY},
        {"bounds", KeyPath::Bounds},
        {"bounds.origin", KeyPath::BoundsOrigin},
        {"bounds.size", KeyPath::BoundsSize},
        {"bounds.size.width", KeyPath::BoundsWidth},
        {"bounds.size.height", KeyPath::BoundsHeight},
        {"anchorPoint", KeyPath::AnchorPoint},
        {"transform", KeyPath::Transform},
        {"transform.scale", KeyPath::TransformScale},
        {"transform.scale.x", KeyPath::TransformScaleX},
        {"transform.scale.y", KeyPath::TransformScaleY},
        {"transform.scale.z", KeyPath::TransformScaleZ},
        {"transform.rotation", KeyPath::TransformRotationZ},
        {"transform.rotation.z", KeyPath::TransformRotationZ},
        {"transform.translation", KeyPath::TransformTranslation},
        {"transform.translation.x", KeyPath::TransformTranslationX},
        {"transform.translation.y", KeyPath::TransformTranslationY},
        {"opacity", KeyPath::Opacity},
        {"hidden", KeyPath::Hidden},
        {"zPosition", KeyPath::ZPosition},
        {"backgroundColor", KeyPath::BackgroundColor},
        {"cornerRadius", KeyPath::CornerRadius},
        {"borderWidth", KeyPath::BorderWidth},
        {"borderColor", KeyPath::BorderColor},
        {"shadowColor", KeyPath::ShadowColor},
        {"shadowOpacity", KeyPath::ShadowOpacity},
        {"shadowRadius", KeyPath::ShadowRadius},
        {"shadowOffset", KeyPath::ShadowOffset},
        {"contents", KeyPath::Contents},
        {"fillColor", KeyPath::FillColor},
        {"strokeColor", KeyPath::StrokeColor},
        {"lineWidth", KeyPath::LineWidth},
        {"lineDashPhase", KeyPath::LineDashPhase},
        {"strokeStart", KeyPath::StrokeStart},
        {"strokeEnd", KeyPath::StrokeEnd},
        {"startPoint", KeyPath::StartPoint},
        {"endPoint", KeyPath::EndPoint},
        {"birthRate", KeyPath::BirthRate},
    };
    for (const Entry& e : table)
        if (p == QLatin1StringView(e.name)) return e.path;
    return KeyPath::Invalid;
}

// The type of the field picks the LayerValue constructor and so fixes the type of each path;
// setValue must read the same type back. An unset colour comes out as None.
LayerValue getValue(const LayerState& s, KeyPath p) {
    switch (p) {
    case KeyPath::Position:
        return s.position;
    case KeyPath::PositionX:
        return s.position.x();
    case KeyPath::PositionY:
        return s.position.y();
    case KeyPath::Bounds:
        return s.bounds;
    case KeyPath::BoundsOrigin:
        return s.bounds.topLeft();
    case KeyPath::BoundsSize:
        return s.bounds.size();
    case KeyPath::BoundsWidth:
        return s.bounds.width();
    case KeyPath::BoundsHeight:
        return s.bounds.height();
    case KeyPath::AnchorPoint:
        return s.anchorPoint;
    case KeyPath::Transform:
        return s.transform;
    case KeyPath::TransformScale:
        // One number has to stand for two factors, so their mean is taken: 2 and 4 read as 3.
        // Writing that 3 back sets x, y and z alike and loses the difference.
        return (s.transform.sx + s.transform.sy) / 2;
    case KeyPath::TransformScaleX:
        return s.transform.sx;
    case KeyPath::TransformScaleY:
        return s.transform.sy;
    case KeyPath::TransformScaleZ:
        return s.transform.sz;
    case KeyPath::TransformRotationZ:
        return s.transform.rz;
    case KeyPath::TransformTranslation:
        return QPointF(s.transform.tx, s.transform.ty);
    case KeyPath::TransformTranslationX:
        return s.transform.tx;
    case KeyPath::TransformTranslationY:
        return s.transform.ty;
    case KeyPath::Opacity:
        return s.opacity;
    case KeyPath::Hidden:
        // Kept as a number so that it can be blended; setValue turns it back into a flag at 0.5.
        return s.hidden ? 1.0 : 0.0;
    case KeyPath::ZPosition:
        return s.zPosition;
    case KeyPath::BackgroundColor:
        return s.backgroundColor;
    case KeyPath::CornerRadius:
        return s.cornerRadius;
    case KeyPath::BorderWidth:
        return s.borderWidth;
    case KeyPath::BorderColor:
        return s.borderColor;
    case KeyPath::ShadowColor:
        return s.shadowColor;
    case KeyPath::ShadowOpacity:
        return s.shadowOpacity;
    case KeyPath::ShadowRadius:
        return s.shadowRadius;
    case KeyPath::ShadowOffset:
        return s.shadowOffset;
    case KeyPath::Contents:
        return s.contents;
    case KeyPath::FillColor:
        return s.fillColor;
    case KeyPath::StrokeColor:
        return s.strokeColor;
    case KeyPath::LineWidth:
        return s.lineWidth;
    case KeyPath::LineDashPhase:
        return s.lineDashPhase;
    case KeyPath::StrokeStart:
        return s.strokeStart;
    case KeyPath::StrokeEnd:
        return s.strokeEnd;
    case KeyPath::StartPoint:
        return s.startPoint;
    case KeyPath::EndPoint:
        return s.endPoint;
    case KeyPath::BirthRate:
        return s.birthRate;
    case KeyPath::Invalid:
        break;
    }
    return {};
}

// Values are converted, not checked for type: the number 5 written to Position becomes (5, 0). A
// None value writes 0, an empty geometry, the identity transform, an invalid colour or a null
// image, depending on the path.
void setValue(LayerState& s, KeyPath p, const LayerValue& v) {
    switch (p) {
    case KeyPath::Position:
        s.position = v.toPoint();
        break;
    case KeyPath::PositionX:
        s.position.setX(v.toNumber());
        break;
    case KeyPath::PositionY:
        s.position.setY(v.toNumber());
        break;
    case KeyPath::Bounds:
        s.bounds = v.toRect();
        break;
    case KeyPath::BoundsOrigin:
        // Moves the rectangle and keeps its size, whereas the size, width and height cases below
        // keep the top-left corner. On screen a resized layer still grows about its anchor, since
        // toSuperlayer pins that to position.
        s.bounds.moveTopLeft(v.toPoint());
        break;
    case KeyPath::BoundsSize:
        s.bounds.setSize(v.toSize());
        break;
    case KeyPath::BoundsWidth:
        s.bounds.setWidth(v.toNumber());
        break;
    case KeyPath::BoundsHeight:
        s.bounds.setHeight(v.toNumber());
        break;
    case KeyPath::AnchorPoint:
        s.anchorPoint = v.toPoint();
        break;
    case KeyPath::Transform:
        s.transform = v.toTransform();
        break;
    case KeyPath::TransformScale:
        // Sets z as well, although getValue leaves it out of the mean.
        s.transform.sx = s.transform.sy = s.transform.sz = v.toNumber();
        break;
    case KeyPath::TransformScaleX:
        s.transform.sx = v.toNumber();
        break;
    case KeyPath::TransformScaleY:
        s.transform.sy = v.toNumber();
        break;
    case KeyPath::TransformScaleZ:
        s.transform.sz = v.toNumber();
        break;
    case KeyPath::TransformRotationZ:
        s.transform.rz = v.toNumber();
        break;
    case KeyPath::TransformTranslation:
        // Only x and y are written; tz keeps its value.
        s.transform.tx = v.toPoint().x();
        s.transform.ty = v.toPoint().y();
        break;
    case KeyPath::TransformTranslationX:
        s.transform.tx = v.toNumber();
        break;
    case KeyPath::TransformTranslationY:
        s.transform.ty = v.toNumber();
        break;
    case KeyPath::Opacity:
        // Stored without clamping, so an overshoot can lie outside 0 … 1 here; presentedOpacity
        // clamps the product over the layer chain.
        s.opacity = v.toNumber();
        break;
    case KeyPath::Hidden:
        // Blending from 0 to 1 hides the layer from the halfway point on.
        s.hidden = v.toNumber() >= 0.5;
        break;
    case KeyPath::ZPosition:
        s.zPosition = v.toNumber();
        break;
    case KeyPath::BackgroundColor:
        s.backgroundColor = v.toColor();
        break;
    case KeyPath::CornerRadius:
        s.cornerRadius = v.toNumber();
        break;
    case KeyPath::BorderWidth:
        s.borderWidth = v.toNumber();
        break;
    case KeyPath::BorderColor:
        s.borderColor = v.toColor();
        break;
    case KeyPath::ShadowColor:
        s.shadowColor = v.toColor();
        break;
    case KeyPath::ShadowOpacity:
        s.shadowOpacity = v.toNumber();
        break;
    case KeyPath::ShadowRadius:
        s.shadowRadius = v.toNumber();
        break;
    case KeyPath::ShadowOffset:
        s.shadowOffset = v.toPoint();
        break;
    case KeyPath::Contents:
        s.contents = v.toImage();
        break;
    case KeyPath::FillColor:
        s.fillColor = v.toColor();
        break;
    case KeyPath::StrokeColor:
        s.strokeColor = v.toColor();
        break;
    case KeyPath::LineWidth:
        s.lineWidth = v.toNumber();
        break;
    case KeyPath::LineDashPhase:
        s.lineDashPhase = v.toNumber();
        break;
    case KeyPath::StrokeStart:
        s.strokeStart = v.toNumber();
        break;
    case KeyPath::StrokeEnd:
        s.strokeEnd = v.toNumber();
        break;
    case KeyPath::StartPoint:
        s.startPoint = v.toPoint();
        break;
    case KeyPath::EndPoint:
        s.endPoint = v.toPoint();
        break;
    case KeyPath::BirthRate:
        s.birthRate = v.toNumber();
        break;
    case KeyPath::Invalid:
        break;
    }
}

} // namespace platform::layers
