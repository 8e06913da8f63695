// The group "KestEngine": every entry in registration order. Natives join the
// table as they are built.
#include "frame/engine_natives.h"

#include <bit>
#include <iterator>

#include "frame/native_table.h"
#include "frame/session_natives.h"
#include "m3d/load_natives.h"
#include "scene/colour_filter.h"

namespace {

using tark::IntValue;

constexpr const char* kRenderCallbackAnswer =
    "[[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]";

// The far range that means "no limit", in float form.
constexpr Word kRangeInfinityF = 0xC1A00000u;  // -20.0f
static_assert(std::bit_cast<float>(kRangeInfinityF) == -20.0f);

const NativeRow kEngineNatives[] = {
    constant("CB_NOCHANGE", NIL_VALUE, kRenderCallbackAnswer),
    typeName("S3d"),
    typeName("H3d"),
    native("M3initialize", M3initialize, 6, "fun [I I I I I I] S3d"),
    native("M3desalloc", M3desalloc, 1, "fun [S3d] I"),
    typeName("HMat3d"),
    typeName("HTx3d"),
    constant("SURFACE_FULLSCREEN", IntValue(0), "I"),
    constant("SURFACE_WINDOWED", IntValue(1), "I"),
    constant("SURFACE_NULL", IntValue(2), "I"),
    native("M3create", M3create, 6, "fun [Chn I I I I I] S3d"),
    native("MX3create", MX3create, 6, "fun [Chn I I I I I] S3d"),
    native("MX3createSession", MX3createSession, 1, "fun [Chn] S3d"),
    native("M3destroy", M3destroy, 1, "fun [S3d] I"),
    native("M3freeMemory", M3freeMemory, 1, "fun [S3d] I"),
    native("M3reset", M3reset, 1, "fun [S3d] I"),
    constant("ENGINE_HARDWARE", IntValue(0), "I"),
    constant("ENGINE_SOFTWARE", IntValue(1), "I"),
    constant("M3_MESH", IntValue(0), "I"),
    constant("M3_CAM", IntValue(1), "I"),
    constant("M3_LIGHT", IntValue(2), "I"),
    constant("M3_SHELL", IntValue(3), "I"),
    constant("M3_TOPO", IntValue(10), "I"),
    constant("M3_COLL", IntValue(4), "I"),
    constant("M3_SPRITE", IntValue(5), "I"),
    constant("M3_ANIM", IntValue(6), "I"),
    constant("M3_COLOR_LIGHT", IntValue(50), "I"),
    constant("M3_PARTICLE", IntValue(7), "I"),
    constant("M3_LISTENER", IntValue(55), "I"),
    constant("M3_SOUND", IntValue(60), "I"),
    native("M3load", M3load, 3, "fun [S3d S H3d] I"),
    native("M3loadString", M3loadString, 3, "fun [S3d S H3d] I"),
    constant("RANGE_INFINITY", IntValue(-10), "I"),
    constant("RANGE_INFINITY_F", kRangeInfinityF, "F"),
    constant("MESH_STATIC", IntValue(1), "I"),
    constant("MESH_MULTI_TOPO", IntValue(2), "I"),
    constant("MESH_NOT_CLICKABLE", IntValue(4), "I"),
    constant("MAT_COLOR1", IntValue(256), "I"),
    constant("MAT_COLOR2", IntValue(32), "I"),
    constant("MAT_COLOR_VERTEX", IntValue(64), "I"),
    constant("MAT_TEXTURED", IntValue(1), "I"),
    constant("MAT_TEXTURED_BIS", IntValue(128), "I"),
    constant("MAT_LIGHT", IntValue(8), "I"),
    constant("MAT_GOURAUD", IntValue(2), "I"),
    constant("MAT_TRANSP", IntValue(4), "I"),
    constant("MAT_ENV", IntValue(16), "I"),
    constant("TEX_MIPMAP", IntValue(2), "I"),
    native("M3filter", M3filter, 2, "fun [ObjBitmap S] ObjBitmap"),
    constant("ANIM_POS", IntValue(1), "I"),
    constant("ANIM_ANG", IntValue(2), "I"),
    constant("ANIM_TOP", IntValue(4), "I"),
    constant("LIGHT_AMBIENT", IntValue(0), "I"),
    constant("LIGHT_PARA", IntValue(1), "I"),
    constant("LIGHT_OMNI", IntValue(2), "I"),
    constant("LIGHT_SPOT", IntValue(3), "I"),
    constant("LIGHT_CLASSIC", IntValue(0), "I"),
    constant("LIGHT_SATURATED", IntValue(1), "I"),
};

}  // namespace

int registerEngineGroup(Machine* m) {
    return registerNativeGroup(m, "KestEngine", kEngineNatives,
                               static_cast<int>(std::size(kEngineNatives)));
}
