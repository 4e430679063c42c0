#pragma once

#include "Platform/gl/Mesh.h"

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector3D>
#include <QVector4D>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// A simple lit, non-metallic surface. The colour is given in sRGB.
struct SceneMaterial {
    float r = 1, g = 1, b = 1;
    float roughness = 0.5f;
    // Linear-light colour and roughness, as the shader takes them.
    QVector4D linear() const;
};

// What a node draws: one unit mesh stretched by `size` (sphere: radius on every axis; cone and
// cylinder: (radius, height, radius); box: edge lengths), in one material.
struct SceneModel {
    MeshShape shape = MeshShape::sphere;
    QVector3D size{1, 1, 1};
    QVector4D material; // linear rgb + roughness
};

// One item of a draw list: a unit mesh, its model matrix and its material.
struct RenderItem {
    MeshShape shape;
    QMatrix4x4 model;
    QVector4D material;
};

// A node of a scene tree. Transforms are local to the parent: translation, then rotation, then
// scale. A disabled node hides its whole subtree. Children are owned by their parent.
class SceneNode {
public:
    QVector3D position;
    QQuaternion rotation;
    QVector3D scale{1, 1, 1};
    bool enabled = true;
    std::optional<SceneModel> model;

    SceneNode* addChild(std::unique_ptr<SceneNode> child);
    SceneNode* addChild() { return addChild(std::make_unique<SceneNode>()); }
    const std::vector<std::unique_ptr<SceneNode>>& children() const { return children_; }
    SceneNode* parent() const { return parent_; }

    QMatrix4x4 localMatrix() const;
    // Appends the visible models of this subtree, placed by `parentMatrix`.
    void collect(const QMatrix4x4& parentMatrix, std::vector<RenderItem>& out) const;

private:
    SceneNode* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneNode>> children_;
};

// A unit quaternion turning `radians` about `axis` (which must be of unit length).
QQuaternion rotationAbout(const QVector3D& axis, float radians);

} // namespace platform
