#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// The primitive shapes the 3D layer can draw. Every shape is made once at unit size and placed,
// sized and turned per instance, so one mesh serves every sphere (or cone, ...) of a scene.
enum class MeshShape : std::uint8_t { sphere, cone, cylinder, box };
inline constexpr int meshShapeCount = 4;

// Interleaved vertex data: position (x, y, z) then normal (x, y, z), six floats per vertex.
struct MeshData {
    std::vector<float> vertices;
    std::vector<std::uint32_t> indices;
    int vertexCount() const { return int(vertices.size() / 6); }
};

// Unit shapes, centred on the origin, their axis along +y:
// sphere of radius 1; cone of height 1 and base radius 1 (apex at y = +0.5, base at y = -0.5);
// cylinder of height 1 and radius 1 (caps at y = +-0.5); box of edge 1.
MeshData makeSphere(int slices = 32, int stacks = 16);
MeshData makeCone(int slices = 40);
MeshData makeCylinder(int slices = 32);
MeshData makeBox();
MeshData makeUnitMesh(MeshShape shape);

} // namespace platform
