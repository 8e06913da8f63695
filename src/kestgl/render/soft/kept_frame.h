// What the software frame keeps of the one before: everything its polygons
// were made from, so that a frame whose every input is bit for bit what it
// was takes the polygons as they are instead of making them again. The
// polygons are made from the visible meshes' eye-space vertices and normals,
// their faces' corners, texture coordinates and materials, the materials'
// and textures' state, the gathered lights and the camera's projection;
// nothing else (BuildPolygons, render/soft/setup.h).
//
// Keeping costs a copy of those inputs, so it waits for a still frame: one
// that places every mesh with the matrix it had the frame before, under the
// same projection. A frame that moves things keeps nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "math/kmatrix.h"
#include "math/kuv.h"
#include "math/kvector.h"
#include "render/soft/lighting.h"
#include "render/soft/types.h"

class Material;
class MeshNode;
class Texture;
class Topology;

struct SoftKeptMesh {
    const MeshNode* mesh;
    const Topology* topology;
    std::uint32_t faces;  // usable
    std::uint32_t positions;
    std::uint32_t vertexNormals;
    std::uint32_t faceNormals;
    // Face normals left to the set-up are made from the faces' own with
    // this matrix.
    std::uint8_t faceNormalsLeft;
    std::uint8_t normalises;
    KMatrix matrix;  // identity when they are not left
};

struct SoftKeptFace {
    float normal[3];  // the face's own
    const Material* material;
    std::int32_t indices[3];
    KUV uv[3];
};

// What the set-up reads of a material and its texture.
struct SoftKeptMaterial {
    const Material* material;
    std::uint32_t flags;
    int colour;
    int transparency;
    const std::uint8_t* blendTable;
    const Texture* texture;
    const std::uint8_t* softPixels;
    int width;
    int height;
    std::uint8_t loaded;
    std::uint8_t keyRed, keyGreen, keyBlue;
};

struct SoftKeptFrame {
    // The polygons and buckets of the scratch are this input's.
    bool valid = false;
    SoftProjection projection;  // its `lights` left null
    int bucketCount = 0;
    SoftLightSet lights;
    std::vector<SoftKeptMesh> meshes;
    std::vector<KVector3> positions;
    std::vector<KVector3> vertexNormals;
    std::vector<KVector3> faceNormals;
    std::vector<SoftKeptFace> faces;
    std::vector<SoftKeptMaterial> materials;

    // Each visible mesh's matrix in the last frame, in list order, and the
    // projection: what tells a still frame.
    std::vector<const MeshNode*> lookMeshes;
    std::vector<KMatrix> lookMatrices;
    SoftProjection lookProjection;
    bool lookSet = false;
};

// Whether this frame is still (see above); the frame's look is recorded for
// the next either way.
bool SoftFrameIsStill(SoftKeptFrame& kept, const WorldRoot& root, const SoftProjection& projection);

// Whether the kept polygons are the ones this frame would make.
bool SoftKeptPolygonsHold(const SoftKeptFrame& kept, const WorldRoot& root,
                          const SoftProjection& projection, const SoftLightSet& lights,
                          int bucketCount);

// Keeps the inputs of the polygons just made. False, keeping nothing, for a
// frame the copy cannot stand for: one with faces reaching into another
// mesh's vertices.
bool KeepSoftFrameInputs(SoftKeptFrame& kept, const WorldRoot& root,
                         const SoftProjection& projection, const SoftLightSet& lights,
                         int bucketCount);

// Drops what is kept: the next frame makes its polygons anew, and keeps them
// only when the one after it is still.
void ForgetKeptPolygons(WorldRoot& root);
