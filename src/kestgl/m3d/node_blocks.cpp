// Node blocks: header, and the mesh, camera, shell and light kinds.
#include <strings.h>

#include <cmath>
#include <cstring>
#include <new>

#include "host/float_int.h"
#include "host/units.h"
#include "m3d/m3d_blocks.h"
#include "scene/camera_node.h"
#include "scene/light_node.h"
#include "scene/mesh_node.h"
#include "scene/session.h"
#include "scene/shell_node.h"
#include "scene/topology.h"

namespace {

// The messages of one block kind.
struct BlockMessages {
    // Each long form holds one %s, which Report and ReportEnd are given the node's name for; the
    // short form travels beside it and takes no argument.
    const char* endLong;
    const char* endShort;
    const char* headerLong;
    const char* headerShort;
    // The close texts are not reported here: openNode hands them on in the M3dOpenNode, as the
    // closing line is read after the children.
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
bool beginNode(M3dLoad& load, SceneNode* node, M3dLineReader* r, TreeNode* father, float scale,
               const BlockMessages& msg) {
    // From here on the node hangs in the tree, so the failures below return without deleting it.
    node->Attach(father);
    // The name must be taken before the next read, which replaces the opening line's tokens, and
    // the messages below need it.
    node->SetName(r->Token(2));
    if (!load.RegisterNode(node)) return false;
    if (!r->ReadNonEmpty()) {
        load.ReportEnd(*r, msg.endLong, node->name.c_str(), msg.endShort);
        return false;
    }
    // Three coordinates and three angles are required; the scale and the two ranges after them are
    // optional.
    if (r->count < 6) {
        load.Report(msg.headerLong, node->name.c_str(), msg.headerShort);
        return false;
    }
    return M3DloadHeader(load, r, node, scale);
}

// The node's own lines are read: its children and its closing line follow
// (skeleton steps 5 and 6, M3DloadNodeBlock).
int openNode(SceneNode* node, const BlockMessages& msg, M3dOpenNode* open) {
    *open = M3dOpenNode{node, msg.closeLong, msg.closeShort, node};
    return 0;
}

// Answers 0 with the reader on the next non-empty line. At the end of input it reports under the
// node's name and answers -1, which the loaders return as their own result.
int nextLine(M3dLoad& load, M3dLineReader* r, SceneNode* node, const BlockMessages& msg) {
    if (r->ReadNonEmpty()) return 0;
    load.ReportEnd(*r, msg.endLong, node->name.c_str(), msg.endShort);
    return -1;
}

int lightKind(const char* word, int current) {
    // The index is the kind, so the order must stay that of the kWords table in M3DsaveLight:
    // "omni" gives 2 in both. Case is ignored, and an unknown word leaves the light's kind as it
    // was.
    static const char* const words[] = {"ambient", "para", "omni", "spot"};
    for (int k = 0; k < 4; k++) {
        if (strcasecmp(word, words[k]) == 0) return k;
    }
    return current;
}

// A grey level of 0 to 64 as a channel.
void setGrey(float* rgba, float v) {
    rgba[0] = rgba[1] = rgba[2] = v;
    rgba[3] = 1.0f;
}

// A 0xRRGGBB colour into RGBA floats; answers the mean channel on 0..64.
int setColour(float* rgba, const char* token) {
    unsigned c = M3DtokenColour(token);
    // For 0xFF8000 the three bytes are 255, 128 and 0; bits above the lower 24 are dropped.
    rgba[0] = static_cast<float>((c >> 16) & 0xFF) * units::kByteToUnit;
    rgba[1] = static_cast<float>((c >> 8) & 0xFF) * units::kByteToUnit;
    rgba[2] = static_cast<float>(c & 0xFF) * units::kByteToUnit;
    rgba[3] = 1.0f;
    // 21.333334 is 64 / 3, so the sum becomes the mean times 64: channels of 1, 0.5 and 0 sum to
    // 1.5 and give 32.
    return TruncateToInt((rgba[0] + rgba[1] + rgba[2]) * 21.333334f);
}

template <class Node>
Node* newNode(Session* s) {
    // Without memory this answers null instead of throwing, and each loader turns that into -1
    // before anything is attached.
    return new (std::nothrow) Node(s);
}

int topologyExpected(M3dLoad& load, MeshNode* mesh) {
    load.Report("topology expected - M3DloadMesh in Mesh : %s\n", mesh->name.c_str(),
                "topology expected");
    return -1;
}

// Distance levels: "topo" name distance lines, from the current one.
int readLevels(M3dLoad& load, M3dLineReader* r, MeshNode* mesh) {
    // A mesh with levels has no single topology; M3DsaveMesh looks at multiTopology first and then
    // writes the levels alone.
    mesh->SetTopology(nullptr);
    mesh->multiTopology = 1;
    // M3DloadMesh has already matched the first line, so at least one level is read. The loop
    // stops with the reader on the first line that is no level.
    while (r->count == 3 && r->Is(1, "topo")) {
        Topology* t = M3DtopologyNamed(load, r->Token(2));
        if (!t) return topologyExpected(load, mesh);
        // The word is stored as the greatest float, which M3DsaveMesh recognises and writes back
        // as RANGE_INFINITY.
        const float squared = r->Is(3, "RANGE_INFINITY")
                                  ? 3.4028234663852886e38f
                                  : load.Read(r->Token(3), M3dReading::Level);
        // Checked before the level is added, so a refused distance adds none; the levels read
        // before it stay on the mesh.
        if (load.NumberRefused()) return -1;
        mesh->AddMultiTopoLevel(t, squared);
        if (nextLine(load, r, mesh, kMesh) != 0) return -1;
    }
    // A "topo" line without exactly three tokens cannot follow the levels. Stopping here keeps it
    // from being taken for a child's opening line.
    if (r->Is(1, "topo")) return topologyExpected(load, mesh);
    return 0;
}

// An inline topology of the mesh's own name, read from the current line.
int readInline(M3dLoad& load, M3dLineReader* r, MeshNode* mesh, float scale) {
    Session* s = load.session;
    Topology* t = Topology::New(s, 0, 0);
    if (!t) return -1;
    // Until the session's list has taken the topology it belongs to this function, hence the
    // delete. Once it is in the list, the later failures must not delete it.
    if (!s->topologies.Append(t)) {
        delete t;
        return -1;
    }
    t->SetName(mesh->name.c_str());
    if (!load.RegisterNode(t)) return -1;
    mesh->SetTopology(t);
    // Vertices come before faces in the text, and only they depend on the scale. The topology is
    // finished only when both parts were read whole.
    if (M3Dloadvrt(load, r, t, scale) != 0 || M3Dloadpol(load, r, t) != 0) return -1;
    M3DfinishTopology(t);
    return 0;
}

}  // namespace

int M3DloadMesh(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    MeshNode* mesh = newNode<MeshNode>(load.session);
    if (!mesh) return -1;
    if (!beginNode(load, mesh, r, father, scale, kMesh)) return -1;
    if (nextLine(load, r, mesh, kMesh) != 0) return -1;
    // Two tokens name one shared topology and three start a list of levels; any other line is
    // taken as the first of an inline topology.
    if (r->count == 2 && r->Is(1, "topo")) {
        Topology* t = M3DtopologyNamed(load, r->Token(2));
        if (!t) return topologyExpected(load, mesh);
        mesh->SetTopology(t);
        // The "topo" line is used up, so the reader moves on to the first child or the closing
        // line; readLevels has done the same when it returns.
        if (nextLine(load, r, mesh, kMesh) != 0) return -1;
    } else if (r->count == 3 && r->Is(1, "topo")) {
        if (readLevels(load, r, mesh) != 0) return -1;
    } else if (readInline(load, r, mesh, scale) != 0) {
        return -1;
    }
    return openNode(mesh, kMesh, open);
}

bool M3DloadHeader(M3dLoad& load, M3dLineReader* r, SceneNode* node, float scale) {
    // Read whole before anything is kept: a refused number leaves the node
    // as it was.
    NodeTransform t = node->transform;
    float nearRange = node->nearRangeSquared, farRange = node->farRangeSquared;
    t.position.x = load.Length(r->Token(1), scale);
    t.position.y = load.Length(r->Token(2), scale);
    // The text's z axis runs the other way: a positive z in the file becomes a negative one in the
    // node.
    t.position.z = -load.Length(r->Token(3), scale);
    // The angles stand in the order y, x, z, the same as in M3DloadEmitter.
    t.angles.y = load.Read(r->Token(4), M3dReading::Angle);
    t.angles.x = load.Read(r->Token(5), M3dReading::Angle);
    t.angles.z = load.Read(r->Token(6), M3dReading::Angle);
    if (r->count >= 7) t.scale = load.Read(r->Token(7), M3dReading::Hundredths);
    // The ranges count only as a pair: a header of eight tokens leaves both as the node was made.
    if (r->count >= 9) {
        // The word means no limit at either end, so it becomes 0 for the near range and
        // kRangeInfiniteSquared for the far one.
        nearRange = r->Is(8, "RANGE_INFINITY") ? 0.0f : load.Read(r->Token(8), M3dReading::Real);
        farRange = r->Is(9, "RANGE_INFINITY") ? kRangeInfiniteSquared
                                              : load.Read(r->Token(9), M3dReading::Real);
    }
    if (load.NumberRefused()) return false;
    // The scale is kept because the writer needs it to turn camera depths and inline topologies
    // back into the text's units.
    t.m3dScale = scale;
    t.dirty = 1;
    node->transform = t;
    node->nearRangeSquared = nearRange;
    node->farRangeSquared = farRange;
    return true;
}

int M3DloadShell(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                 M3dOpenNode* open) {
    ShellNode* node = newNode<ShellNode>(load.session);
    if (!node) return -1;
    if (!beginNode(load, node, r, father, scale, kShell)) return -1;
    // A shell has no lines beyond its header, so this already moves to its first child or its
    // closing line.
    if (nextLine(load, r, node, kShell) != 0) return -1;
    return openNode(node, kShell, open);
}

int M3DloadCam(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale, M3dOpenNode* open) {
    CameraNode* cam = newNode<CameraNode>(load.session);
    if (!cam) return -1;
    if (!beginNode(load, cam, r, father, scale, kCamera)) return -1;
    if (nextLine(load, r, cam, kCamera) != 0) return -1;
    if (r->count != 4) {
        load.Report("projection parameters expected - M3DloadCam in Camera : %s\n",
                    cam->name.c_str(), "projection parameters expected - M3DloadCam");
        return -1;
    }
    int a = M3DtokenInt(r->Token(1)), b = M3DtokenInt(r->Token(2));
    int c = M3DtokenInt(r->Token(3)), d = M3DtokenInt(r->Token(4));
    cam->focalX = a;
    cam->focalY = b;
    // The text holds half the viewport, which the writer restores by dividing by 2: 320 is stored
    // as 640. Doubling as unsigned avoids signed overflow on a huge number.
    cam->viewportWidth = static_cast<int>(2u * static_cast<unsigned>(c));
    cam->viewportHeight = static_cast<int>(2u * static_cast<unsigned>(d));
    // Takes the half height as written, not the doubled field, together with the vertical focal
    // length.
    cam->halfFov = CameraNode::HalfFovDegrees(d, b);
    if (nextLine(load, r, cam, kCamera) != 0) return -1;
    if (r->count != 3) {
        load.Report("z parameters expected - M3DloadCam in Camera : %s\n", cam->name.c_str(),
                    "z parameters expected - M3DloadCam");
        return -1;
    }
    const float nearDistance = load.Length(r->Token(1), scale);
    const float fogStart = load.Length(r->Token(2), scale);
    const float farDistance = load.Length(r->Token(3), scale);
    // The three depths are kept together or not at all, though the projection values above are
    // already set by then.
    if (load.NumberRefused()) return -1;
    cam->nearDistance = nearDistance;
    cam->fogStart = fogStart;
    cam->farDistance = farDistance;
    if (nextLine(load, r, cam, kCamera) != 0) return -1;
    return openNode(cam, kCamera, open);
}

int M3DloadLight(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                 M3dOpenNode* open) {
    LightNode* light = newNode<LightNode>(load.session);
    if (!light) return -1;
    // This flag decides whether M3DsaveLight writes the block as "light" or as "colorlight".
    light->greyForm = 1;
    if (!beginNode(load, light, r, father, scale, kLight)) return -1;
    if (nextLine(load, r, light, kLight) != 0) return -1;
    // The line's numbers are read before anything is kept.
    const float ambient = r->count >= 2 ? load.Read(r->Token(2), M3dReading::Light) : 0.0f;
    // The 0 for a missing token is never stored: the count tests below leave such a field as the
    // light was made.
    const float diffuse = r->count >= 3 ? load.Read(r->Token(3), M3dReading::Light) : 0.0f;
    const float range = r->count >= 4 ? load.Length(r->Token(4), scale) : 0.0f;
    if (load.NumberRefused()) return -1;
    light->kind = lightKind(r->Token(1), light->kind);
    if (r->count >= 2) {
        setGrey(light->ambient, ambient);
        // The whole number is kept beside the converted channel because M3DsaveLight writes this
        // one. From "omni 10 40 500" it writes back 10, 40 and 500.
        light->ambientLevel = M3DtokenInt(r->Token(2));
    }
    if (r->count >= 3) {
        setGrey(light->diffuse, diffuse);
        light->diffuseLevel = M3DtokenInt(r->Token(3));
    }
    if (r->count >= 4) {
        // The scaled length goes here, while the range field keeps the number as the text gave it.
        light->scaledRange = range;
        light->range = M3DtokenInt(r->Token(4));
    }
    if (nextLine(load, r, light, kLight) != 0) return -1;
    return openNode(light, kLight, open);
}

int M3DloadColorLight(M3dLoad& load, M3dLineReader* r, TreeNode* father, float scale,
                      M3dOpenNode* open) {
    LightNode* light = newNode<LightNode>(load.session);
    if (!light) return -1;
    light->greyForm = 0;
    if (!beginNode(load, light, r, father, scale, kColorLight)) return -1;
    if (nextLine(load, r, light, kColorLight) != 0) return -1;
    // Unlike the grey form, missing attenuations and a missing cone angle do get stored, as 1, 0
    // and 180, over whatever the light was made with.
    const float constant = r->count >= 6 ? load.Read(r->Token(6), M3dReading::Hundredths) : 1.0f;
    const float quadratic = r->count >= 7 ? load.Read(r->Token(7), M3dReading::Hundredths) : 0.0f;
    if (load.NumberRefused()) return -1;
    light->kind = lightKind(r->Token(1), light->kind);
    // The tokens after the kind are the ambient, diffuse and specular colours, the cone angle and
    // the two attenuations, in the order M3DsaveLight writes them.
    if (r->count >= 2) light->ambientLevel = setColour(light->ambient, r->Token(2));
    if (r->count >= 3) light->diffuseLevel = setColour(light->diffuse, r->Token(3));
    // Only the channels are kept here; the mean that setColour answers is not used for the
    // specular colour.
    if (r->count >= 4) setColour(light->specular, r->Token(4));
    light->coneAngle = r->count >= 5 ? M3DtokenInt(r->Token(5)) : 180;
    light->constantAttenuation = constant;
    light->quadraticAttenuation = quadratic;
    if (nextLine(load, r, light, kColorLight) != 0) return -1;
    return openNode(light, kColorLight, open);
}
