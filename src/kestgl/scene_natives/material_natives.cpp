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
    Material* Of(Machine* m, Word handle) const {
        // The handle's own field 0, read as a handle (checkTuple takes script
        // structures, which a handle is not).
        if (fieldCount(m, handle) != 1) return nullptr;
        const Word field = Host().HostFetchField(m, tark::HandleOf(handle), 0);
        auto* object = reinterpret_cast<NamedObject*>(field);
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
    if (!s.session->materials.Append(material)) {
        delete material;
        return a.answerNil();
    }
    material->SetNameStr(name);
    s.session->materialsChanged = 1;
    return answerNewHandle(a, newResourceHandle(a.machine(), material, s.materials));
}

int M3getMat(NativeArgs& a) {
    return answerHandleNamed(a, &SessionArg::materials, [](Session& session, const char* name) {
        return NewestMaterialNamed(&session, name);
    });
}

// M3materialName and M3textureName: the name of whatever object the handle
// holds, from any of the session's tables.
int M3materialName(NativeArgs& a) {
    const NamedObject* object = a.object(1, anyHandlesOf(a.object(0, kSessions)));
    if (!object) return a.refuse();
    return a.answerString(object->name.c_str());
}

int M3textureName(NativeArgs& a) { return M3materialName(a); }

// M3renameMat and M3renameObj: the same for any object; nothing is marked.
int M3renameMat(NativeArgs& a) {
    NamedObject* object = a.object(1, anyHandlesOf(a.object(0, kSessions)));
    const char* name = a.checkString(2);
    if (!object || !name) return a.refuse();
    object->SetNameStr(name);
    return a.answerInt(0);
}

int M3renameObj(NativeArgs& a) { return M3renameMat(a); }

int M3setMaterialTransparencyOrder(NativeArgs& a) {
    Material* material = a.object(0, StandaloneMaterials{});
    std::int32_t order = 0;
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
    native<M3setMaterialTransparencyOrder, 2>("M3setMaterialTransparencyOrder", "fun [HMat3d I] I"),
    native<M3getMaterialTransparencyOrder, 1>("M3getMaterialTransparencyOrder", "fun [HMat3d] I"),
    native<M3createMaterial, 2>("M3createMaterial", "fun [S3d S] HMat3d"),
    native<M3getMat, 2>("M3getMat", "fun [S3d S] HMat3d"),
    native<M3materialName, 2, AnswerForm::Pushed>("M3materialName", "fun [S3d HMat3d] S"),
    native<M3renameMat, 3>("M3renameMat", "fun [S3d HMat3d S] I"),
    native<M3renameObj, 3>("M3renameObj", "fun [S3d H3d S] I"),
    native<M3textureName, 2, AnswerForm::Pushed>("M3textureName", "fun [S3d HTx3d] S"),
};

}  // namespace

NativeRows materialNativeRows() { return kMaterialNativeRows; }
