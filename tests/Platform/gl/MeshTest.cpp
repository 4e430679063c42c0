/*
 * Checks the geometry of the meshes that makeUnitMesh builds for the sphere, cone, cylinder and
 * box. One test loops over the shapes and reads the raw arrays, six floats to a vertex (position,
 * then normal) and three indices to a triangle, to check normal length, extents and winding.
 */
#include "Platform/gl/Mesh.h"

#include <QVector3D>
#include <gtest/gtest.h>

using namespace platform;

// Every unit mesh is closed around its centre, wound counter-clockwise seen from outside (so back
// faces can be culled), with unit normals pointing outwards.
TEST(Mesh, UnitShapesFaceOutwards) {
    for (MeshShape shape : {MeshShape::sphere, MeshShape::cone, MeshShape::cylinder, MeshShape::box}) {
        SCOPED_TRACE(int(shape));
        const MeshData m = makeUnitMesh(shape);
        ASSERT_EQ(m.indices.size() % 3, 0u);
        ASSERT_GT(m.indices.size(), 0u);
        auto pos = [&](std::uint32_t i) {
            return QVector3D(m.vertices[6 * i], m.vertices[6 * i + 1], m.vertices[6 * i + 2]);
        };
        QVector3D lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
        for (int v = 0; v < m.vertexCount(); ++v) {
            const QVector3D p = pos(std::uint32_t(v));
            lo = QVector3D(std::min(lo.x(), p.x()), std::min(lo.y(), p.y()), std::min(lo.z(), p.z()));
            hi = QVector3D(std::max(hi.x(), p.x()), std::max(hi.y(), p.y()), std::max(hi.z(), p.z()));
            const QVector3D n(m.vertices[6 * v + 3], m.vertices[6 * v + 4], m.vertices[6 * v + 5]);
            EXPECT_NEAR(n.length(), 1.0f, 1e-4f);
        }
        const float half = shape == MeshShape::sphere ? 1.0f : shape == MeshShape::box ? 0.5f : 1.0f;
        EXPECT_NEAR(hi.x(), half, 1e-4f);
        EXPECT_NEAR(lo.x(), -half, 1e-4f);
        EXPECT_NEAR(hi.y(), shape == MeshShape::sphere ? 1.0f : 0.5f, 1e-4f);
        int wrong = 0, degenerate = 0;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            const QVector3D a = pos(m.indices[t]), b = pos(m.indices[t + 1]), c = pos(m.indices[t + 2]);
            const QVector3D n = QVector3D::crossProduct(b - a, c - a);
            // A triangle without area has no direction to test, so it is counted apart. The limit
            // below divides integers: a mesh of 12 triangles gives 12 / 10 = 1, so not even one
            // may be degenerate.
            if (n.length() < 1e-7f) {
                ++degenerate;
                continue;
            }
            // The mesh surrounds the origin, so the triangle's centroid serves as the outward
            // direction; a clockwise triangle's cross product points against it.
            if (QVector3D::dotProduct(n, (a + b + c) / 3) <= 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_LT(degenerate, int(m.indices.size() / 3) / 10);
    }
}
