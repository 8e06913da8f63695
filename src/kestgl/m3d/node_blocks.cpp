// Node blocks: header, the nesting of blocks, and the camera, shell and
// light kinds.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "host/float_int.h"
#include "host/units.h"
#include "m3d/m3d_blocks.h"
#include "m3d/m3d_reader.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/mesh_node.h"
#include "scene/name_lookup.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "scene/topology.h"

namespace {

// The messages of one block kind.
struct BlockMessages {
    const char* endLong;
    const char* endShort;
    const char* headerLong;
    const char* headerShort;
    const char* closeLong;
    const char* closeShort;
};

const BlockMessages kMesh = {"unexpected end of file - M3DloadMesh in Mesh : %s\n",
                             "unexpected end of file - M3DloadMesh",
                             "unexpected end of file - M3DloadMesh in Mesh : %s\n",
                             "unexpected end of file - M3DloadMesh",
                             "} expected - M3DloadMesh in Mesh : %s\n",
                             "} expected "};
const BlockMessages kShell = {"unexpected end of file - M3DloadShell in Shell : %s\n",
                              "unexpected end of file - M3DloadShell",
                              "position expected - M3DloadShell in Shell : %s\n",
                              "position expected - M3DloadShell",
                              "} expected - M3DloadShell in Shell : %s\n",
                              "} expected "};
const BlockMessages kCamera = {"unexpected end of file - M3DloadCam in Camera : %s\n",
                               "unexpected end of file - M3DloadCam",
                               "position expected - M3DloadCam in Camera : %s\n",
                               "position expected - M3DloadCam",
                               "} expected - M3DloadCam in Camera : %s\n",
                               "} expected "};
const BlockMessages kLight = {"unexpected end of file - M3DloadLight in Light : %s\n",
                              "unexpected end of file - M3DloadLight",
                              "position expected - M3DloadLight in Light : %s\n",
                              "position expected - M3DloadLight",
                              "} expected - M3DloadLight in Light : %s\n",
                              "} expected - M3DloadLight"};
const BlockMessages kColorLight = {"unexpected end of file - M3DloadColorLight in Light : %s\n",
                                   "unexpected end of file - M3DloadColorLight",
                                   "position expected - M3DloadColorLight in Light : %s\n",
                                   "position expected - M3DloadColorLight",
                                   "} expected - M3DloadColorLight in Light : %s\n",
                                   "} expected - M3DloadColorLight"};

// Skeleton steps 2 and 3: link, name, register, read the header.
bool beginNode(SceneNode* node, M3dLineReader* r, TreeNode* father, float scale,
               const BlockMessages& msg) {
    node->Attach(father);
    node->SetName(r->Token(2));
    if (!M3DregisterNode(node)) return false;
    if (!r->ReadNonEmpty()) {
        M3DreportEnd(*r, msg.endLong, node->name.c_str(), msg.endShort);
        return false;
    }
    if (r->count < 6) {
        M3Dreport(msg.headerLong, node->name.c_str(), msg.headerShort);
        return false;
    }
    M3DloadHeader(r, node, scale);
    return true;
}

// The node's own lines are read: its children and its closing line follow
// (skeleton steps 5 and 6, M3DloadNodeBlock).
int openNode(SceneNode* node, const BlockMessages& msg, M3dOpenNode* open) {
    *open = M3dOpenNode{node, msg.closeLong, msg.closeShort, node};
    return 0;
}

int nextLine(M3dLineReader* r, SceneNode* node, const BlockMessages& msg) {
    if (r->ReadNonEmpty()) return 0;
    M3DreportEnd(*r, msg.endLong, node->name.c_str(), msg.endShort);
    return -1;
}

int lightKind(const char* word, int current) {
    static const char* const words[] = {"ambient", "para", "omni", "spot"};
    for (int k = 0; k < 4; k++) {
        if (strcasecmp(word, words[k]) == 0) return k;
    }
    return current;
}

void setGrey(float* rgba, float v) {
    rgba[0] = rgba[1] = rgba[2] = v * 0.015625f;
    rgba[3] = 1.0f;
}

// A 0xRRGGBB colour into RGBA floats; answers the mean channel on 0..64.
int setColour(float* rgba, const char* token) {
    unsigned c = M3DtokenColour(token);
    rgba[0] = static_cast<float>((c >> 16) & 0xFF) * units::kByteToUnit;
    rgba[1] = static_cast<float>((c >> 8) & 0xFF) * units::kByteToUnit;
    rgba[2] = static_cast<float>(c & 0xFF) * units::kByteToUnit;
    rgba[3] = 1.0f;
    return TruncateToInt((rgba[0] + rgba[1] + rgba[2]) * 21.333334f);
}

template <class Node>
Node* newNode(Session* s) {
    return new (std::nothrow) Node(s);
}

int topologyExpected(MeshNode* mesh) {
    M3Dreport("topology expected - M3DloadMesh in Mesh : %s\n", mesh->name.c_str(),
              "topology expected");
    return -1;
}

// Distance levels: "topo" name distance lines, from the current one.
int readLevels(Session* s, M3dLineReader* r, MeshNode* mesh) {
    mesh->SetTopology(nullptr);
    mesh->multiTopology = 1;
    while (r->count == 3 && r->Is(1, "topo")) {
        Topology* t = FirstTopologyNamed(s, r->Token(2));
        if (!t) return topologyExpected(mesh);
        float squared;
        if (r->Is(3, "RANGE_INFINITY")) {
            squared = 3.4028234663852886e38f;
        } else {
            float d = M3DtokenReal(r->Token(3)) * 0.01f;
            squared = d * d;
        }
        mesh->AddMultiTopoLevel(t, squared);
        if (nextLine(r, mesh, kMesh) != 0) return -1;
    }
    if (r->Is(1, "topo")) return topologyExpected(mesh);
    return 0;
}

// An inline topology of the mesh's own name, read from the current line.
int readInline(Session* s, M3dLineReader* r, MeshNode* mesh, float scale) {
    Topology* t = Topology::New(s, 0, 0);
    if (!t) return -1;
    if (!s->topologies.Append(t)) {
        delete t;
        return -1;
    }
    t->SetName(mesh->name.c_str());
    if (!M3DregisterNode(t)) return -1;
    mesh->SetTopology(t);
    if (M3Dloadvrt(s, r, t, scale) != 0 || M3Dloadpol(s, r, t) != 0) return -1;
    M3DfinishTopology(t);
    return 0;
}

}  // namespace

int M3DloadMesh(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    MeshNode* mesh = newNode<MeshNode>(s);
    if (!mesh) return -1;
    if (!beginNode(mesh, r, father, scale, kMesh)) return -1;
    if (nextLine(r, mesh, kMesh) != 0) return -1;
    if (r->count == 2 && r->Is(1, "topo")) {
        Topology* t = FirstTopologyNamed(s, r->Token(2));
        if (!t) return topologyExpected(mesh);
        mesh->SetTopology(t);
        if (nextLine(r, mesh, kMesh) != 0) return -1;
    } else if (r->count == 3 && r->Is(1, "topo")) {
        if (readLevels(s, r, mesh) != 0) return -1;
    } else if (readInline(s, r, mesh, scale) != 0) {
        return -1;
    }
    return openNode(mesh, kMesh, open);
}

void M3DloadHeader(M3dLineReader* r, SceneNode* node, float scale) {
    NodeTransform& t = node->transform;
    t.position.x = M3DtokenReal(r->Token(1)) / scale;
    t.position.y = M3DtokenReal(r->Token(2)) / scale;
    t.position.z = -(M3DtokenReal(r->Token(3)) / scale);
    t.angles.y = M3DtokenReal(r->Token(4)) * units::kTurnToDegrees;
    t.angles.x = M3DtokenReal(r->Token(5)) * units::kTurnToDegrees;
    t.angles.z = M3DtokenReal(r->Token(6)) * units::kTurnToDegrees;
    if (r->count >= 7) t.scale = M3DtokenReal(r->Token(7)) * 0.01f;
    if (r->count >= 9) {
        node->nearRangeSquared = r->Is(8, "RANGE_INFINITY") ? 0.0f : M3DtokenReal(r->Token(8));
        node->farRangeSquared =
            r->Is(9, "RANGE_INFINITY") ? kRangeInfiniteSquared : M3DtokenReal(r->Token(9));
    }
    t.m3dScale = scale;
    t.dirty = 1;
}

int M3DloadNodeBlock(Session* s, M3dLineReader* r, TreeNode* father, float scale,
                     M3dNodeRoutine routine) {
    // Blocks opened by an include below this one sit above `base`.
    std::vector<M3dOpenNode>& open = M3Dstate().openNodes;
    const std::size_t base = open.size();
    auto fail = [&open, base] {
        open.resize(base);
        return -1;
    };
    // Like a node that cannot be made, an entry that cannot be held fails
    // the block.
    auto push = [&open](const M3dOpenNode& n) {
        try {
            open.push_back(n);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    M3dOpenNode opened;
    if (routine(s, r, father, scale, &opened) != 0) return -1;
    if (!push(opened)) return fail();
    // The children of the innermost open block, from the current line (the
    // steps of M3DrecursObj): a child block opens on top of it, any other
    // line that is no child closes it.
    for (;;) {
        SceneNode* node = open.back().node;
        if (M3DopensUnnamed(r, false)) r->NameEmpty();
        if (r->count == 3 && r->Is(3, "{")) {
            if (M3dNodeRoutine child = M3DnodeRoutine(r->Token(1))) {
                if (child(s, r, node, scale, &opened) != 0 || !push(opened)) return fail();
                continue;
            }
            if (M3DloadUnknown(r) != 0) return fail();
        } else if (r->count == 2 && r->Is(1, "include")) {
            if (M3DloadInclude(s, r, node, scale) != 0) return fail();
        } else {
            const M3dOpenNode done = open.back();
            open.pop_back();
            if (!r->Is(1, "}")) {
                M3Dreport(done.closeLong, done.named ? done.named->name.c_str() : "",
                          done.closeShort);
                return fail();
            }
            if (open.size() == base) return 0;
        }
        if (!r->ReadNonEmpty()) {
            M3DreportEnd(*r, "unexpected end of file - M3DrecursObj in BaseNode : %s\n",
                         open.back().node->name.c_str(), "unexpected end of file - M3DrecursObj");
            return fail();
        }
    }
}

int M3DloadShell(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    ShellNode* node = newNode<ShellNode>(s);
    if (!node) return -1;
    if (!beginNode(node, r, father, scale, kShell)) return -1;
    if (nextLine(r, node, kShell) != 0) return -1;
    return openNode(node, kShell, open);
}

int M3DloadCam(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    CameraNode* cam = newNode<CameraNode>(s);
    if (!cam) return -1;
    if (!beginNode(cam, r, father, scale, kCamera)) return -1;
    if (nextLine(r, cam, kCamera) != 0) return -1;
    if (r->count != 4) {
        M3Dreport("projection parameters expected - M3DloadCam in Camera : %s\n", cam->name.c_str(),
                  "projection parameters expected - M3DloadCam");
        return -1;
    }
    int a = M3DtokenInt(r->Token(1)), b = M3DtokenInt(r->Token(2));
    int c = M3DtokenInt(r->Token(3)), d = M3DtokenInt(r->Token(4));
    cam->focalX = a;
    cam->focalY = b;
    cam->viewportWidth = static_cast<int>(2u * static_cast<unsigned>(c));
    cam->viewportHeight = static_cast<int>(2u * static_cast<unsigned>(d));
    cam->halfFov = CameraNode::HalfFovDegrees(d, b);
    if (nextLine(r, cam, kCamera) != 0) return -1;
    if (r->count != 3) {
        M3Dreport("z parameters expected - M3DloadCam in Camera : %s\n", cam->name.c_str(),
                  "z parameters expected - M3DloadCam");
        return -1;
    }
    cam->nearDistance = M3DtokenReal(r->Token(1)) / scale;
    cam->fogStart = M3DtokenReal(r->Token(2)) / scale;
    cam->farDistance = M3DtokenReal(r->Token(3)) / scale;
    if (nextLine(r, cam, kCamera) != 0) return -1;
    return openNode(cam, kCamera, open);
}

int M3DloadLight(Session* s, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    LightNode* light = newNode<LightNode>(s);
    if (!light) return -1;
    light->greyForm = 1;
    if (!beginNode(light, r, father, scale, kLight)) return -1;
    if (nextLine(r, light, kLight) != 0) return -1;
    light->kind = lightKind(r->Token(1), light->kind);
    if (r->count >= 2) {
        setGrey(light->ambient, M3DtokenReal(r->Token(2)));
        light->ambientLevel = M3DtokenInt(r->Token(2));
    }
    if (r->count >= 3) {
        setGrey(light->diffuse, M3DtokenReal(r->Token(3)));
        light->diffuseLevel = M3DtokenInt(r->Token(3));
    }
    if (r->count >= 4) {
        light->scaledRange = M3DtokenReal(r->Token(4)) / scale;
        light->range = M3DtokenInt(r->Token(4));
    }
    if (nextLine(r, light, kLight) != 0) return -1;
    return openNode(light, kLight, open);
}

int M3DloadColorLight(Session* s, M3dLineReader* r, TreeNode* father, float scale,
                      M3dOpenNode* open) {
    LightNode* light = newNode<LightNode>(s);
    if (!light) return -1;
    light->greyForm = 0;
    if (!beginNode(light, r, father, scale, kColorLight)) return -1;
    if (nextLine(r, light, kColorLight) != 0) return -1;
    light->kind = lightKind(r->Token(1), light->kind);
    if (r->count >= 2) light->ambientLevel = setColour(light->ambient, r->Token(2));
    if (r->count >= 3) light->diffuseLevel = setColour(light->diffuse, r->Token(3));
    if (r->count >= 4) setColour(light->specular, r->Token(4));
    light->coneAngle = r->count >= 5 ? M3DtokenInt(r->Token(5)) : 180;
    light->constantAttenuation = r->count >= 6 ? M3DtokenReal(r->Token(6)) * 0.01f : 1.0f;
    light->quadraticAttenuation = r->count >= 7 ? M3DtokenReal(r->Token(7)) * 0.01f : 0.0f;
    if (nextLine(r, light, kColorLight) != 0) return -1;
    return openNode(light, kColorLight, open);
}
