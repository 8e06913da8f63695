// The scene natives of the group "KestEngine", one family a file of this
// folder, each exporting its rows (host/native_table.h);
// module/engine_group.cpp composes the group from them.
#pragma once

#include "host/native_table.h"

// Animation key natives: animation nodes evaluated into the transforms of their
// fathers, or laid by name onto another tree.
NativeRows animNativeRows();
// Camera natives: focal lengths, viewport size, clipping and fog distances, as
// the next frame takes them.
NativeRows cameraNativeRows();
// Colour vertex natives: the two per-vertex colours of a topology, one vertex
// at a time or from a script list.
NativeRows colourVertexNativeRows();
// Frame conversion and distance natives: points and directions carried from one
// node's frame into another's, and the distance between two nodes, computed now
// from the local transforms.
NativeRows conversionNativeRows();
// M3copyObj: a copy of one node, without its sons, as a new top-level node, or
// of a topology.
NativeRows copyNativeRows();
// Face natives: adding faces to a topology and reading or replacing their
// vertex indices, materials and texture coordinates.
NativeRows faceNativeRows();
// The colour-filter native: runs a filter text over a host bitmap's pixels.
NativeRows filterNativeRows();
// Interpolation natives, without a session: triples blended linearly, and
// orientations along the shortest rotation.
NativeRows interpolationNativeRows();
// Light natives: grey and colour lights, and the session's light model.
NativeRows lightNativeRows();
// Material copy, substitution and texture shift natives.
NativeRows materialCopyNativeRows();
// Material list natives: the materials of a session, of one topology, and of
// the meshes of a subtree.
NativeRows materialListNativeRows();
// Material objects and names: creation, lookup by name, the names of materials,
// textures and nodes, the transparency order.
NativeRows materialNativeRows();
// Material property natives: type flags, colours, transparency, textures, the
// second layer's opacity and use counts.
NativeRows materialPropertyNativeRows();
// Material texture fill natives: the image files of a material's textures, of a
// mesh's materials, or of a subtree's, read when the script asks.
NativeRows materialTextureNativeRows();
// Mesh natives: creating meshes, binding their topology or their distance
// levels, and their type bits.
NativeRows meshNativeRows();
// Node creation, lookup, naming and deletion natives.
NativeRows nodeNativeRows();
// Polygon list natives: a topology's faces as one script list of [material
// corners] polygons, and the first texture coordinate set of the faces set,
// moved or blended from such lists.
NativeRows polygonNativeRows();
// Projection and occlusion natives: a node's place on a camera's viewport, and
// whether meshes hide one another from the eye of the last frame.
NativeRows projectionNativeRows();
// Relative frame and angle natives: a node placed in another node's frame, the
// angles of a rotation or of an aim from one point at another, a node's
// directions in world axes and the radius of a mesh's geometry. Computed now,
// from the local transforms.
NativeRows relativeNativeRows();
// Sprite natives: creation, size, material and roll flag, corner texture
// coordinates and colours, and the angle in the view.
NativeRows spriteNativeRows();
// Texture natives: creation from image files, lookup, renaming, filters,
// loading and freeing, copies for one material, and the colour key.
NativeRows textureNativeRows();
// Topology natives: listing, finding, creating, emptying and counting
// topologies.
NativeRows topologyNativeRows();
// Transform natives: node positions, angles, scales and ranges, and motions and
// turns about the node's own axes or its father's.
NativeRows transformNativeRows();
// Tree navigation and linking natives.
NativeRows treeNativeRows();
// Value tests.
NativeRows validityNativeRows();
// Vertex natives: adding vertices to a topology and reading, setting, moving
// and blending their positions, one at a time or from script lists.
NativeRows vertexNativeRows();
// World matrix natives: a subtree placed in a node's eye space, and the eye-
// space positions and matrices that the last frame (or M3calcMat) left in the
// nodes.
NativeRows worldNativeRows();
