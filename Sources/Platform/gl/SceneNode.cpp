/*
 * Turns a tree of nodes into a flat draw list. collect() walks depth first, multiplying each
 * node's local matrix onto its parent's, and a parent's item is appended before those of its
 * children.
 */
#include "Platform/gl/SceneNode.h"

#include <cmath>

namespace platform {

namespace {

float srgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

} // namespace

QVector4D SceneMaterial::linear() const {
    return {srgbToLinear(r), srgbToLinear(g), srgbToLinear(b), roughness};
}

// The returned pointer is borrowed: the node lives as long as its parent keeps it.
SceneNode* SceneNode::addChild(std::unique_ptr<SceneNode> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    return children_.back().get();
}

QMatrix4x4 SceneNode::localMatrix() const {
    QMatrix4x4 m;
    m.translate(position);
    m.rotate(rotation);
    m.scale(scale);
    return m;
}

void SceneNode::collect(const QMatrix4x4& parentMatrix, std::vector<RenderItem>& out) const {
    if (!enabled) return;
    const QMatrix4x4 world = parentMatrix * localMatrix();
    if (model) {
        // Size goes onto a copy, so children inherit the node's scale but not the stretch of its
        // mesh.
        QMatrix4x4 m = world;
        m.scale(model->size);
        out.push_back({model->shape, m, model->material});
    }
    for (const auto& c : children_)
        c->collect(world, out);
}

QQuaternion rotationAbout(const QVector3D& axis, float radians) {
    const float h = radians * 0.5f;
    const float s = std::sin(h);
    return QQuaternion(std::cos(h), axis.x() * s, axis.y() * s, axis.z() * s);
}

} // namespace platform
