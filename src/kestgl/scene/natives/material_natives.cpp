/*
 * Creates materials, finds them by name, and reads or changes object names and the transparency
 * order. Handles are resolved in two ways: the name natives get a session and accept whatever
 * object its tables yield, while the transparency order natives get none and check the handle
 * block and the object behind it themselves. A new material joins the session's list before it
 * gets a handle. Arguments that fail their checks answer nil.
 */
#include "scene/natives/material_natives.h"

#include <string>

#include "host/native_table.h"
#include "scene/material.h"
#include "scene/name_lookup.h"
#include "scene/object_type.h"
#include "scene/session.h"
#include "scene/natives/resource_args.h"
#include "session/handle_table.h"

using tark::BlockRef;

namespace {

// A material handle given without a session: a live material's one-field
// handle, not released.
Material* standaloneMaterialArg(Machine* m, Word handle) {
    // The checks build on each other: the word must be a reference before its block is measured,
    // the block must have one field before that field is read, and the object must be live before
    // its type is looked at, since a stored address may outlast its object.
    auto& h = Host();
    if (!tark::IsRef(handle)) return nullptr;
    const BlockHandle b = tark::HandleOf(handle);
    if (h.HostBlockSize(m, b) != 1) return nullptr;
    auto* object = reinterpret_cast<NamedObject*>(h.HostFetchField(m, b, 0));
    if (!NamedObject::IsLive(object) || object->type != kObjMaterial) return nullptr;
    return static_cast<Material*>(object);
}

}  // namespace

int M3createMaterial(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    const char* name = stringArg(m, args[1]);
    if (!name) return answerNil(m);
    Material* material = Material::New(s.session->openGL);
    if (!material) return answerNil(m);
    // The material belongs to this function until the list has accepted it, so a failed Append
    // deletes it here. After that the session's list holds it, and a later exit must not delete
    // it.
    if (!s.session->materials.Append(material)) {
        delete material;
        return answerNil(m);
    }
    material->SetNameStr(name);
    s.session->materialsChanged = 1;
    return answerNewHandle(m, newResourceHandle(m, material, s.materials));
}

int M3getMat(Machine* m) {
    // The member pointer picks the handle table and the lambda supplies the search;
    // answerHandleNamed does the rest.
    return answerHandleNamed(m, &SessionArg::materials, [](Session& session, const char* name) {
        return NewestMaterialNamed(&session, name);
    });
}

// M3materialName and M3textureName: the name of whatever object the handle
// holds, from any of the session's tables.
int M3materialName(Machine* m) {
    Word args[2];
    takeAllArgs(m, args, 2);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return pushAnswer(m, NIL_VALUE);
    NamedObject* object = anyHandleArg(m, s, args[1]);
    if (!object) return pushAnswer(m, NIL_VALUE);
    // The name goes out as a newly pushed string, which fits takeAllArgs and pushAnswer above.
    // Natives that begin with takeArgs finish through an answer function instead.
    return Host().HostPushString(m, object->name.c_str());
}

int M3textureName(Machine* m) { return M3materialName(m); }

// M3renameMat and M3renameObj: the same for any object; nothing is marked.
int M3renameMat(Machine* m) {
    Word args[3];
    takeArgs(m, args, 3);
    SessionArg s;
    if (!sessionArg(m, args[0], &s)) return answerNil(m);
    NamedObject* object = anyHandleArg(m, s, args[1]);
    const char* name = stringArg(m, args[2]);
    if (!object || !name) return answerNil(m);
    object->SetNameStr(name);
    return answerInt(m, 0);
}

int M3renameObj(Machine* m) { return M3renameMat(m); }

// Negative orders are stored as 0, so -5 becomes 0 while 7 stays 7. An argument that
// givenIntNotMinusOne turns down answers nil and leaves the stored order alone.
int M3setMaterialTransparencyOrder(Machine* m) {
    Word args[2];
    takeArgs(m, args, 2);
    Material* material = standaloneMaterialArg(m, args[0]);
    std::int32_t order = 0;
    if (!material || !givenIntNotMinusOne(args[1], &order)) return answerNil(m);
    // The frame reads the order every time: nothing is marked.
    material->transparencyOrder = order < 0 ? 0 : order;
    return answerInt(m, 0);
}

int M3getMaterialTransparencyOrder(Machine* m) {
    Word args[1];
    takeArgs(m, args, 1);
    Material* material = standaloneMaterialArg(m, args[0]);
    if (!material) return answerNil(m);
    return answerInt(m, material->transparencyOrder);
}

namespace {

// The two transparency order rows have no S3d in their type, which is why those natives must do
// without a session.
const NativeRow kMaterialNativeRows[] = {
    constant("MAT_COLOR1", tark::IntValue(kMatColor1), "I"),
    constant("MAT_COLOR2", tark::IntValue(kMatColor2), "I"),
    constant("MAT_COLOR_VERTEX", tark::IntValue(kMatColorVertex), "I"),
    constant("MAT_TEXTURED", tark::IntValue(kMatTextured), "I"),
    constant("MAT_TEXTURED_BIS", tark::IntValue(kMatTexturedBis), "I"),
    constant("MAT_LIGHT", tark::IntValue(kMatLight), "I"),
    constant("MAT_GOURAUD", tark::IntValue(kMatGouraud), "I"),
    constant("MAT_TRANSP", tark::IntValue(kMatTransp), "I"),
    constant("MAT_ENV", tark::IntValue(kMatEnv), "I"),
    native("M3setMaterialTransparencyOrder", M3setMaterialTransparencyOrder, 2, "fun [HMat3d I] I"),
    native("M3getMaterialTransparencyOrder", M3getMaterialTransparencyOrder, 1, "fun [HMat3d] I"),
    native("M3createMaterial", M3createMaterial, 2, "fun [S3d S] HMat3d"),
    native("M3getMat", M3getMat, 2, "fun [S3d S] HMat3d"),
    native("M3materialName", M3materialName, 2, "fun [S3d HMat3d] S"),
    native("M3renameMat", M3renameMat, 3, "fun [S3d HMat3d S] I"),
    native("M3renameObj", M3renameObj, 3, "fun [S3d H3d S] I"),
    native("M3textureName", M3textureName, 2, "fun [S3d HTx3d] S"),
};

}  // namespace

NativeRows materialNativeRows() { return kMaterialNativeRows; }
