/*
 * Copies materials, swaps one for another on the faces of a topology, and scrolls texture
 * coordinates. Copying goes through newCopy, which adds the material to the session and fills it
 * from the source; substitute then moves faces over to it where asked. Faces hold counted
 * references, so they are changed through SetCountedRef. After changing faces, the natives mark
 * the topology's grouping dirty and set the session's topologiesChanged.
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "handles/handle_table.h"
#include "host/native_table.h"
#include "host/units.h"
#include "scene/face.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

namespace {

// Copies everything but the name, which newCopy sets. Colours exist both as channel arrays and as
// single values, and both must be carried over or the copy would disagree with itself.
void copyMaterialProperties(const Material& from, Material* to) {
    std::copy(std::begin(from.ambient), std::end(from.ambient), to->ambient);
    std::copy(std::begin(from.diffuse), std::end(from.diffuse), to->diffuse);
    std::copy(std::begin(from.specular), std::end(from.specular), to->specular);
    std::copy(std::begin(from.emission), std::end(from.emission), to->emission);
    // The copy shares the source's textures.
    to->SetTexture(from.texture);
    // Textures go through setters while the plain values around them are assigned directly.
    to->SetTextureBis(from.textureBis);
    to->flags = from.flags;
    to->transparencyOrder = from.transparencyOrder;
    std::copy(std::begin(from.colourRGB), std::end(from.colourRGB), to->colourRGB);
    std::copy(std::begin(from.colour1RGB), std::end(from.colour1RGB), to->colour1RGB);
    std::copy(std::begin(from.colour2RGB), std::end(from.colour2RGB), to->colour2RGB);
    to->colour = from.colour;
    to->colour1 = from.colour1;
    to->colour2 = from.colour2;
    to->secondLayerOpacity = from.secondLayerOpacity;
    to->opacity = from.opacity;
    to->transparency = from.transparency;
    // Called after the properties above are in place, so the table is built for the copied values
    // and not for those of a new material.
    to->RebuildBlendTable();
    to->changed = 1;
}

// A new material of the session with the source's properties; null when it
// cannot be had.
Material* newCopy(Session* s, const Material& source, const char* name) {
    // Arguments must already be checked by the caller: source is a reference and name is passed on
    // as it is.
    Material* copy = Material::New(s->openGL);
    if (!copy) return nullptr;
    // Until the append succeeds nothing else knows the copy, so on failure it is deleted here;
    // afterwards it belongs among the session's materials and must not be.
    if (!s->materials.Append(copy)) {
        delete copy;
        return nullptr;
    }
    copy->SetNameStr(name);
    copyMaterialProperties(source, copy);
    s->materialsChanged = 1;
    return copy;
}

// Every face of the topology that uses `from` is given `to`.
void substitute(Topology* t, Material* from, Material* to) {
    // Only the usable faces are visited, the same range uses tests, so a face found there is also
    // one that gets replaced.
    const int faces = t->UsableFaceCount();
    for (int i = 0; i < faces; i++) {
        if (t->faces[i].material == from) SetCountedRef(&t->faces[i].material, to);
    }
    // Set even when no face matched. The session's topologiesChanged is left to the callers, which
    // set it once after all their substitutions.
    t->groupingDirty = 1;
}

// Stops at the first match. Faces without a material never match, as its caller has already
// refused a null one.
bool uses(const Topology* t, const Material* material) {
    const int faces = t->UsableFaceCount();
    for (int i = 0; i < faces; i++) {
        if (t->faces[i].material == material) return true;
    }
    return false;
}

// Takes (session, node, material, du, dv) and shifts by the two shifts that
// `read` takes from the last two arguments.
template <class Read>
int shiftTexture(NativeArgs& a, Read read) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = targetTopology(a.object(1, nodesOrTopologiesOf(s)));
    Material* material = a.object(2, materialsOf(s));
    float du = 0.0f, dv = 0.0f;
    // Both shifts are read before any face is touched, so a bad dv cannot leave the texture moved
    // by du alone.
    if (!t || !material || !read(a, 3, &du) || !read(a, 4, &dv)) return a.refuse();
    const int faces = t->UsableFaceCount();
    for (int i = 0; i < faces; i++) {
        Face& f = t->faces[i];
        if (f.material != material) continue;
        // Each corner moves by the same amount, so the texture slides without stretching: with du
        // 0.5, corners at 0.0 and 1.0 go to 0.5 and 1.5. Nothing is wrapped here, so repeated
        // shifts add up.
        for (KUV& uv : f.uv1) {
            uv.u += du;
            uv.v += dv;
        }
        // Has to follow the loop, once the face's coordinates have their new values.
        f.UpdateInside1();
    }
    t->groupingDirty = 1;
    // Drawn face by face from now on, so later shifts need no list rebuild.
    t->isStatic = 0;
    s.session->topologiesChanged = 1;
    return a.answerInt(0);
}

bool shiftArg(const NativeArgs& a, int i, float* out) {
    std::int32_t v = 0;
    // A shift of -1 cannot be told from nil and is refused, while -2 is accepted. The float form
    // can express the missing step as -1/256.
    if (!a.checkIntNotMinusOne(i, &v)) return false;
    *out = shiftToEngine(v);
    return true;
}

bool shiftArgF(const NativeArgs& a, int i, float* out) { return a.checkFloat(i, out); }

int M3copyObjMaterial(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    Topology* t = targetTopology(a.object(1, nodesOrTopologiesOf(s)));
    Material* source = a.object(2, materialsOf(s));
    // The use test must come before the count test below: a count of 1 alone could mean a face of
    // some other topology.
    if (!t || !source || !uses(t, source)) return a.refuse();
    // Its one user is the face just found: nothing needs copying.
    if (source->referenceCount == 1)
        return a.answer(handleWordOf(a.machine(), s.materials, source));
    // The copy is complete before any face is switched, so when it cannot be made the topology is
    // unchanged.
    Material* copy = newCopy(s.session, *source, source->name.c_str());
    if (!copy) return a.answerNil();
    substitute(t, source, copy);
    s.session->topologiesChanged = 1;
    // The copy is new and needs a new handle, whereas the early return above answers with the word
    // of the existing material.
    return answerNewHandle(a, newResourceHandle(a.machine(), copy, s.materials));
}

int M3copyMaterial(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const Material* source = a.object(1, materialsOf(s));
    const char* name = a.checkString(2);
    if (!source || !name) return a.refuse();
    // The session's topologies are not marked, since no face takes the new material; newCopy marks
    // the materials.
    Material* copy = newCopy(s.session, *source, name);
    if (!copy) return a.answerNil();
    return answerNewHandle(a, newResourceHandle(a.machine(), copy, s.materials));
}

int M3chgObjMaterial(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    NamedObject* object = a.object(1, nodesOrTopologiesOf(s));
    Material* from = a.object(2, materialsOf(s));
    Material* to = a.object(3, materialsOf(s));
    if (!object || !from || !to) return a.refuse();
    // The cast is made only for a mesh; for a topology passed directly mesh stays null and the
    // single-topology branch runs.
    auto* mesh = object->type == kObjMesh ? static_cast<MeshNode*>(object) : nullptr;
    if (mesh && mesh->multiTopology) {
        // Empty level slots are skipped. If all are empty the answer is still 0, while in the
        // other branch an object without a topology is refused.
        for (Topology* t : mesh->levelTopologies) {
            if (t) substitute(t, from, to);
        }
    } else {
        Topology* t = targetTopology(object);
        if (!t) return a.refuse();
        substitute(t, from, to);
    }
    s.session->topologiesChanged = 1;
    return a.answerInt(0);
}

// The two natives differ only in the reader passed on, which decides whether the shifts are
// integers or floats.
int M3shiftTextureXY(NativeArgs& a) { return shiftTexture(a, shiftArg); }

int M3shiftTextureXYF(NativeArgs& a) { return shiftTexture(a, shiftArgF); }

const NativeRow kMaterialCopyNativeRows[] = {
    native<M3copyObjMaterial, 3>(
        "M3copyObjMaterial", "fun [S3d H3d HMat3d] HMat3d",
        "Takes a mesh or a topology and a material its faces use: gives those faces a copy of the "
        "material of their own (same name and properties, sharing its textures) and answers the "
        "copy's handle; the material itself when those faces are its only user. The topology is "
        "shared: every mesh using it shows the copy. Nil when no face uses the material."),
    native<M3copyMaterial, 3>(
        "M3copyMaterial", "fun [S3d HMat3d S] HMat3d",
        "Makes a new material of the name given with the source's properties (colours, flags, "
        "transparency, sharing its textures) and answers its handle; no face changes."),
    native<M3chgObjMaterial, 4>(
        "M3chgObjMaterial", "fun [S3d H3d HMat3d HMat3d] I",
        "Takes a mesh or a topology, the old material, then the new one: every face of its "
        "topology (each distance level in MESH_MULTI_TOPO mode) that uses the old material takes "
        "the new one. Answers 0, also when no face used it."),
    native<M3shiftTextureXY, 5>(
        "M3shiftTextureXY", "fun [S3d H3d HMat3d I I] I",
        "Takes a mesh or a topology, a material and shifts du and dv in 256ths of a texture width "
        "(not the 255ths of texture coordinates): moves the first texture coordinate set of the "
        "faces using that material by them, to scroll a texture. Answers 0; nil for -1, which "
        "reads as nil."),
    native<M3shiftTextureXYF, 5>("M3shiftTextureXYF", "fun [S3d H3d HMat3d F F] I",
                                 "Takes a mesh or a topology, a material and float shifts du and "
                                 "dv (1.0 is a texture width): moves the first texture coordinate "
                                 "set of the faces using that material. Answers 0."),
};

}  // namespace

NativeRows materialCopyNativeRows() { return kMaterialCopyNativeRows; }
