// The group "KestEngine": every entry in registration order. Natives join the
// table as they are built.
#include "frame/engine_natives.h"

#include <bit>
#include <iterator>

#include "frame/native_table.h"
#include "frame/session_natives.h"
#include "frame/surface_natives.h"
#include "m3d/load_natives.h"
#include "scene/colour_filter.h"
#include "script/scene_natives.h"

namespace {

using tark::IntValue;

constexpr const char* kRenderCallbackAnswer =
    "[[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]";

// The far range that means "no limit", in float form.
constexpr Word kRangeInfinityF = 0xC1A00000u;  // -20.0f
static_assert(std::bit_cast<float>(kRangeInfinityF) == -20.0f);

const NativeRow kEngineNatives[] = {
    constant("CB_NOCHANGE", NIL_VALUE, kRenderCallbackAnswer),
    native("KTest", KTest, 1, "fun [I] I"),
    native("M3isValidObj", M3isValidObj, 2, "fun [S3d H3d] I"),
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
    native("_GETengineState", surface_natives::GETengineState, 0, "fun [] I"),
    native("_CRsurface", surface_natives::CRsurface, 3, "fun [Chn I I] ObjSurface"),
    native("_CRfullscreenSurface", surface_natives::CRfullscreenSurface, 3, "fun [Chn I I] ObjSurface"),
    native("_GETwindowFromFullscreenSurface", surface_natives::GETwindowFromFullscreenSurface, 1,
           "fun [ObjSurface] ObjWin"),
    native("_GETsurfaceState", surface_natives::GETsurfaceState, 0, "fun [] I"),
    native("_DSsurface", surface_natives::DSsurface, 1, "fun [ObjSurface] I"),
    native("_FILLsurface", surface_natives::FILLsurface, 2, "fun [ObjSurface I] ObjSurface"),
    native("_GETsurfaceSize", surface_natives::GETsurfaceSize, 1, "fun [ObjSurface] [I I]"),
    native("_BLTsurface", surface_natives::BLTsurface, 8, "fun [ObjWin I I ObjSurface I I I I] ObjWin"),
    native("_BLTsurfaceFullScreen", surface_natives::BLTsurfaceFullScreen, 1, "fun [ObjSurface] ObjWin"),
    native("_Bitmap2Surface", surface_natives::Bitmap2Surface, 9,
           "fun [ObjSurface I I ObjBitmap I I I I I] ObjSurface"),
    native("_Surface2Bitmap", surface_natives::Surface2Bitmap, 9,
           "fun [ObjBitmap I I ObjSurface I I I I I] ObjBitmap"),
    native("_Surface2Surface", surface_natives::Surface2Surface, 9,
           "fun [ObjSurface I I ObjSurface I I I I I] ObjSurface"),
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
    native("M3createShell", M3createShell, 1, "fun [S3d] H3d"),
    native("M3delObj", M3delObj, 2, "fun [S3d H3d] I"),
    native("M3getObj", M3getObj, 2, "fun [S3d S] H3d"),
    native("M3objName", M3objName, 2, "fun [S3d H3d] S"),
    native("M3getFather", M3getFather, 2, "fun [S3d H3d] H3d"),
    native("M3getFirstSon", M3getFirstSon, 2, "fun [S3d H3d] H3d"),
    native("M3getBrother", M3getBrother, 2, "fun [S3d H3d] H3d"),
    native("M3bigFather", M3bigFather, 2, "fun [S3d H3d] H3d"),
    native("M3isFather", M3isFather, 3, "fun [S3d H3d H3d] I"),
    native("M3unLink", M3unLink, 2, "fun [S3d H3d] I"),
    native("M3link", M3link, 3, "fun [S3d H3d H3d] I"),
    native("M3listOfBigFathers", M3listOfBigFathers, 1, "fun [S3d] [H3d r1]"),
    native("M3getObjType", M3getObjType, 2, "fun [S3d H3d] I"),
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
