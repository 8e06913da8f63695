/*
 * Creates materials in a session, finds them by name, reads and changes the names of session
 * objects, and keeps a material's order in the transparent pass. A script call enters through a
 * row of the table at the end; the native resolves its session first, then looks up the other
 * handle in that session's tables. The two order natives take a material handle alone and find the
 * object through StandaloneMaterials. Arguments are checked before anything is changed, so a
 * refused call leaves the scene as it was. Creating a material marks the session's materials as
 * changed, while renaming and ordering mark nothing.
 */
#include <cstdint>
#include <string>

#include "handles/handle_table.h"
#include "host/native_table.h"
#include "scene/material.h"
#include "scene/name_lookup.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene_natives/engine_rows.h"
#include "scene_natives/resource_args.h"

namespace {

// Material handles given without a session: a live material's one-field
// handle, not released.
struct StandaloneMaterials {
    // Gives null at the first test that fails, which both order natives turn into a refusal. No
    // session is consulted, so they have no session to mark as changed either.
    Material* Of(Machine* m, Word handle) const {
        // The handle's own field 0, read as a handle (checkTuple takes script
        // structures, which a handle is not).
        if (fieldCount(m, handle) != 1) return nullptr;
        // The field holds the object's address as a plain word, so it is only a candidate pointer
        // until the next test has passed.
        const Word field = Host().HostFetchField(m, tark::HandleOf(handle), 0);
        auto* object = reinterpret_cast<NamedObject*>(field);
        // IsLive must come first: the type is read through the pointer, and only a live object may
        // be read. The type test then makes the downcast to Material valid, since nodes and
        // textures are NamedObjects too.
        if (!NamedObject::IsLive(object) || object->type != kObjMaterial) return nullptr;
        return static_cast<Material*>(object);
    }
};

int M3createMaterial(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    const char* name = a.checkString(1);
    if (!s || !name) return a.refuse();
    Material* material = Material::New(s.session->openGL);
    if (!material) return a.answerNil();
    // Until Append succeeds this function is the only owner, so a failed append deletes the
    // material before answering nil. After it the session's list holds the pointer and it must not
    // be deleted here.
    if (!s.session->materials.Append(material)) {
        delete material;
        return a.answerNil();
    }
    // The name is set only once the material is in the list, so a failed creation leaves no named
    // object behind.
    material->SetNameStr(name);
    s.session->materialsChanged = 1;
    // The handle is made in the session's material table, the one that later calls search through
    // materialsOf.
    return answerNewHandle(a, newResourceHandle(a.machine(), material, s.materials));
}

int M3getMat(NativeArgs& a) {
    // The shared helper reads the session and the name and makes the handle; the lambda supplies
    // only the search. With two materials of one name, the one created last is found.
    return answerHandleNamed(a, &SessionArg::materials, [](Session& session, const char* name) {
        return NewestMaterialNamed(&session, name);
    });
}

// M3materialName and M3textureName: the name of whatever object the handle
// holds, from any of the session's tables.
int M3materialName(NativeArgs& a) {
    // The session is resolved first because its tables decide which handles argument 1 may hold.
    const NamedObject* object = a.object(1, anyHandlesOf(a.object(0, kSessions)));
    if (!object) return a.refuse();
    return a.answerString(object->name.c_str());
}

// Both names run the same code, so a change to M3materialName changes what scripts get for
// textures as well.
int M3textureName(NativeArgs& a) { return M3materialName(a); }

// M3renameMat and M3renameObj: the same for any object; nothing is marked.
int M3renameMat(NativeArgs& a) {
    NamedObject* object = a.object(1, anyHandlesOf(a.object(0, kSessions)));
    const char* name = a.checkString(2);
    // Both arguments are tested together before the write, so a missing name leaves the old one in
    // place.
    if (!object || !name) return a.refuse();
    object->SetNameStr(name);
    return a.answerInt(0);
}

int M3renameObj(NativeArgs& a) { return M3renameMat(a); }

int M3setMaterialTransparencyOrder(NativeArgs& a) {
    Material* material = a.object(0, StandaloneMaterials{});
    std::int32_t order = 0;
    // Refusing and clamping are two separate steps: -1 is refused here and leaves the order alone,
    // while -5 passes and is stored as 0, and 3 is stored as 3.
    if (!material || !a.checkIntNotMinusOne(1, &order)) return a.refuse();
    // The frame reads the order every time: nothing is marked.
    material->transparencyOrder = order < 0 ? 0 : order;
    return a.answerInt(0);
}

int M3getMaterialTransparencyOrder(NativeArgs& a) {
    const Material* material = a.object(0, StandaloneMaterials{});
    if (!material) return a.refuse();
    return a.answerInt(material->transparencyOrder);
}

// The number in each native row is how many arguments the function reads, and it has to agree with
// the script signature beside it: M3renameMat reads arguments 0 to 2 and is declared with 3. The
// two natives that answer a new string carry AnswerForm::Pushed; the others keep the default form.
const NativeRow kMaterialNativeRows[] = {
    constant("MAT_COLOR1", tark::IntValue(kMatColor1), "I",
             "Material type flag of M3setType and M3getType: the first layer is tinted by colour 1 "
             "(M3setMaterialColor, index 1) in place of the flat colour."),
    constant("MAT_COLOR2", tark::IntValue(kMatColor2), "I",
             "Material type flag: the second texture layer is tinted by colour 2 "
             "(M3setMaterialColor, index 2)."),
    constant("MAT_COLOR_VERTEX", tark::IntValue(kMatColorVertex), "I",
             "Material type flag: colours 1 and 2 come from the vertices (M3topoSetColorVertex) in "
             "place of the material."),
    constant("MAT_TEXTURED", tark::IntValue(kMatTextured), "I",
             "Material type flag: the first texture layer (M3chgMaterialTexture) is drawn."),
    constant("MAT_TEXTURED_BIS", tark::IntValue(kMatTexturedBis), "I",
             "Material type flag: the second texture layer (M3chgMaterialTextureBIS) is drawn, "
             "with the opacity of M3setMaterialMultitex."),
    constant("MAT_LIGHT", tark::IntValue(kMatLight), "I",
             "Material type flag: lit by the lights (a new material has this flag alone)."),
    constant("MAT_GOURAUD", tark::IntValue(kMatGouraud), "I",
             "Material type flag: smooth lighting across faces from the vertex normals; without it "
             "each face is lit evenly."),
    constant("MAT_TRANSP", tark::IntValue(kMatTransp), "I",
             "Material type flag: transparent. With transparency 0 (M3setMaterialTransparency) a "
             "textured face is cut out where its texture is see-through (M3setTransparencyColor); "
             "with any other the faces are blended by it, farthest first."),
    constant("MAT_ENV", tark::IntValue(kMatEnv), "I",
             "Material type flag: the texture is laid as an environment (reflection) map."),
    native<M3setMaterialTransparencyOrder, 2>(
        "M3setMaterialTransparencyOrder", "fun [HMat3d I] I",
        "Takes no session: sets the material's group in the transparent pass, which draws every "
        "blended face and sprite of order 0 first, then 1, 2 and so on. A negative order is kept "
        "as 0. Answers 0; nil for -1, which reads as nil."),
    native<M3getMaterialTransparencyOrder, 1>("M3getMaterialTransparencyOrder", "fun [HMat3d] I",
                                              "Takes no session: answers the material's group in "
                                              "the transparent pass (0 for a new material)."),
    native<M3createMaterial, 2>(
        "M3createMaterial", "fun [S3d S] HMat3d",
        "Makes a material of that name in the session and answers its handle. It is white, "
        "untextured, MAT_LIGHT alone, transparency 1. A name already used makes a second material, "
        "which M3getMat then finds."),
    native<M3getMat, 2>("M3getMat", "fun [S3d S] HMat3d",
                        "Answers the handle of the material of that name (compared byte for byte), "
                        "the newest when several share it; nil when none has it."),
    native<M3materialName, 2, AnswerForm::Pushed>(
        "M3materialName", "fun [S3d HMat3d] S",
        "Answers the name of the material as a new string. Any handle of the session does: a "
        "texture's or a node's answers its name too."),
    native<M3renameMat, 3>("M3renameMat", "fun [S3d HMat3d S] I",
                           "Gives the material the name. Any handle of the session does (a "
                           "texture, a node). Answers 0."),
    native<M3renameObj, 3>("M3renameObj", "fun [S3d H3d S] I",
                           "Gives the node or topology the name (a material or texture handle "
                           "works as well). Answers 0."),
    native<M3textureName, 2, AnswerForm::Pushed>(
        "M3textureName", "fun [S3d HTx3d] S",
        "Answers the name of the texture as a new string (the name of the file it was made from, "
        "unless renamed). Any handle of the session does."),
};

}  // namespace

// The table has static storage, so its rows and their texts stay valid for the whole run.
NativeRows materialNativeRows() { return kMaterialNativeRows; }
