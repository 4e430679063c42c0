/*
 * Builds the unit shapes as plain vertex and index lists, with no OpenGL call, for the renderer to
 * upload. The make functions append through vertex, quad and disc, which write to the end of one
 * MeshData, so indices are counted from what is already there. Triangles are wound
 * counter-clockwise seen from outside, which back-face culling relies on, and vertices are doubled
 * where a seam or a hard edge needs it.
 */
#include "Platform/gl/Mesh.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

void vertex(MeshData& m, float px, float py, float pz, float nx, float ny, float nz) {
    m.vertices.insert(m.vertices.end(), {px, py, pz, nx, ny, nz});
}

// Splits a, b, c, d along the diagonal a-c; the corners must come counter-clockwise seen from
// outside, or culling drops the face.
void quad(MeshData& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// A flat disc at height y facing up (+1) or down (-1).
void disc(MeshData& m, float y, float facing, int slices) {
    const float tau = 2 * std::numbers::pi_v<float>;
    // Taken before the centre is added, so a cap can follow side vertices already in the mesh; the
    // rim starts at centre + 1.
    const auto centre = std::uint32_t(m.vertexCount());
    vertex(m, 0, y, 0, 0, facing, 0);
    for (int i = 0; i <= slices; ++i) {
        const float a = tau * float(i) / float(slices);
        vertex(m, std::cos(a), y, std::sin(a), 0, facing, 0);
    }
    for (int i = 0; i < slices; ++i) {
        const auto p = centre + 1 + std::uint32_t(i);
        if (facing > 0)
            m.indices.insert(m.indices.end(), {centre, p + 1, p});
        else
            m.indices.insert(m.indices.end(), {centre, p, p + 1});
    }
}

} // namespace

MeshData makeSphere(int slices, int stacks) {
    MeshData m;
    const float pi = std::numbers::pi_v<float>;
    for (int j = 0; j <= stacks; ++j) {
        const float theta = pi * float(j) / float(stacks);
        const float y = std::cos(theta), r = std::sin(theta);
        // The column i = slices repeats the place of i = 0, so a row has slices + 1 vertices: 33
        // for 32 slices.
        for (int i = 0; i <= slices; ++i) {
            const float phi = 2 * pi * float(i) / float(slices);
            const float x = r * std::cos(phi), z = r * std::sin(phi);
            vertex(m, x, y, z, x, y, z);
        }
    }
    const auto row = std::uint32_t(slices + 1);
    for (int j = 0; j < stacks; ++j)
        for (int i = 0; i < slices; ++i) {
            const auto a = std::uint32_t(j) * row + std::uint32_t(i);
            quad(m, a, a + 1, a + row + 1, a + row);
        }
    return m;
}

MeshData makeCone(int slices) {
    MeshData m;
    const float tau = 2 * std::numbers::pi_v<float>;
    // Side normals lean up by the slope of a cone whose height equals its radius; the shape is
    // scaled per instance and the normal matrix carries the true slope.
    const float ny = 1.0f / std::sqrt(2.0f), nr = 1.0f / std::sqrt(2.0f);
    for (int i = 0; i <= slices; ++i) {
        const float a = tau * float(i) / float(slices);
        const float c = std::cos(a), s = std::sin(a);
        vertex(m, c, -0.5f, s, c * nr, ny, s * nr);
        // The apex is repeated per slice, its normal turned to the middle of that slice; one
        // shared apex could hold just one direction and would shade the whole tip alike.
        const float am = tau * (float(i) + 0.5f) / float(slices);
        vertex(m, 0, 0.5f, 0, std::cos(am) * nr, ny, std::sin(am) * nr);
    }
    for (int i = 0; i < slices; ++i) {
        const auto b = std::uint32_t(2 * i);
        m.indices.insert(m.indices.end(), {b, b + 1, b + 2});
    }
    disc(m, -0.5f, -1, slices);
    return m;
}

MeshData makeCylinder(int slices) {
    MeshData m;
    const float tau = 2 * std::numbers::pi_v<float>;
    for (int i = 0; i <= slices; ++i) {
        const float a = tau * float(i) / float(slices);
        const float c = std::cos(a), s = std::sin(a);
        vertex(m, c, -0.5f, s, c, 0, s);
        vertex(m, c, 0.5f, s, c, 0, s);
    }
    for (int i = 0; i < slices; ++i) {
        const auto b = std::uint32_t(2 * i);
        // b and b + 1 are bottom and top of one column, b + 2 and b + 3 of the next.
        quad(m, b, b + 1, b + 3, b + 2);
    }
    disc(m, 0.5f, 1, slices);
    disc(m, -0.5f, -1, slices);
    return m;
}

MeshData makeBox() {
    MeshData m;
    // Each face: its normal and two edge directions spanning it.
    const float faces[6][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},  {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0},
        {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, 0, 1, 0, 1, 0, 0},
    };
    for (const auto& f : faces) {
        const auto base = std::uint32_t(m.vertexCount());
        for (int k = 0; k < 4; ++k) {
            // k = 0..3 gives (u, v) = (-,-), (+,-), (+,+), (-,+), counter-clockwise from outside
            // because the two edge directions of a face cross to its normal.
            const float u = (k == 1 || k == 2) ? 0.5f : -0.5f;
            const float v = (k >= 2) ? 0.5f : -0.5f;
            vertex(m, f[0] * 0.5f + f[3] * u + f[6] * v, f[1] * 0.5f + f[4] * u + f[7] * v,
                   f[2] * 0.5f + f[5] * u + f[8] * v, f[0], f[1], f[2]);
        }
        quad(m, base, base + 1, base + 2, base + 3);
    }
    return m;
}

MeshData makeUnitMesh(MeshShape shape) {
    switch (shape) {
    case MeshShape::sphere:
        return makeSphere();
    case MeshShape::cone:
        return makeCone();
    case MeshShape::cylinder:
        return makeCylinder();
    case MeshShape::box:
        return makeBox();
    }
    // A value outside the enum gives an empty mesh.
    return {};
}

} // namespace platform
