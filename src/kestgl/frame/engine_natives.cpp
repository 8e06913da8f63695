// The group "KestEngine": every entry in registration order. Natives join the
// table as they are built.
#include "frame/engine_natives.h"

#include <bit>
#include <iterator>

#include "frame/info_natives.h"
#include "frame/native_table.h"
#include "frame/session_natives.h"
#include "frame/surface_natives.h"
#include "m3d/load_natives.h"
#include "render/draw2d_natives.h"
#include "render/scanline_natives.h"
#include "render/render_natives.h"
#include "render/upload_natives.h"
#include "scene/colour_filter.h"
#include "script/scene_natives.h"

namespace {

using tark::IntValue;

// Type text of what a render callback answers: two parts, each an entry followed by r1. An entry
// of the first part has three members, [F F F] and two I. An entry of the second has sixteen, an
// HMat3d and then three runs of I F F F F (1 + 3 x 5). CB_NOCHANGE is registered with this type,
// so that its nil value has the same type as a callback's full answer.
constexpr const char* kRenderCallbackAnswer =
    "[[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]";
// The third argument is itself a function type, fun [H3d] with its answer, so the outer list holds
// three arguments and agrees with the count 3 in the table row. The answer part repeats
// kRenderCallbackAnswer character for character. A string literal cannot take in the text behind a
// pointer constant, so a change to one must be made by hand in the other, or CB_NOCHANGE would no
// longer have the type a callback is declared to return.
constexpr const char* kSetRenderCallbackType =
    "fun [S3d H3d fun [H3d] [[[[F F F] I I] r1] [[HMat3d I F F F F I F F F F I F F F F] r1]]] H3d";

// The far range that means "no limit", in float form: -20.0, what the float
// range natives take and answer for it. The word of its integer twin
// (0xFFFFFFEC) read as a float is a NaN, which every range native refuses.
constexpr Word kRangeInfinityF = 0xC1A00000u;
// Checks the hand-written bits at compile time: the sign bit is set, the exponent field is 0x83 =
// 131, which means 2^4, and the fraction adds 0.25, so the value is -1.25 x 16 = -20.0. The
// bit_cast compiles only while Word and float have the same size, so a wider Word would stop the
// build here too. The integer twin's word, 0xFFFFFFEC, is also -20 but as a signed integer, twice
// the -10 given to IntValue.
static_assert(std::bit_cast<float>(kRangeInfinityF) == -20.0f);

// The count in a native row must equal the arguments in its type text, with a nested type counted
// as one: _SDRAWpoly has 8, its tab[I I] being a single argument. Integer constants go through
// IntValue, while NIL_VALUE and kRangeInfinityF are words already and go in as they are. Some
// functions stand under several names, as M3updateTexture does for the import and blit rows, so a
// change to one reaches all its names. The MAT_ values are nine distinct bits that can be
// combined: textured and lit is 1 + 8 = 9.
const NativeRow kEngineNatives[] = {
    constant("CB_NOCHANGE", NIL_VALUE, kRenderCallbackAnswer),
    native("M3setRenderCallback", M3setRenderCallback, 3, kSetRenderCallbackType),
    native("MX3TestSurfaceZbuf", info_natives::MX3TestSurfaceZbuf, 1, "fun [ObjSurface] I"),
    native("KTest", KTest, 1, "fun [I] I"),
    native("M3isValidObj", M3isValidObj, 2, "fun [S3d H3d] I"),
    typeName("S3d"),
    typeName("H3d"),
    native("M3initialize", M3initialize, 6, "fun [I I I I I I] S3d"),
    native("M3desalloc", M3desalloc, 1, "fun [S3d] I"),
    typeName("HMat3d"),
    typeName("HTx3d"),
    native("M3scanlineInfo", M3scanlineInfo, 5, "fun [S3d ObjBitmap H3d I I] [H3d HMat3d I I I]"),
    native("M3updateTexture", M3updateTexture, 3, "fun [S3d HTx3d ObjBitmap8] I"),
    native("M3importTexture", M3updateTexture, 3, "fun [S3d HTx3d ObjBitmap8] I"),
    native("M3updateTexture16", M3updateTexture16, 3, "fun [S3d HTx3d ObjBitmap] I"),
    native("M3importTexture16", M3updateTexture16, 3, "fun [S3d HTx3d ObjBitmap] I"),
    native("M3scanline", M3scanline, 6, "fun [S3d ObjBitmap H3d I I I] H3d"),
    native("M3scanlinem", M3scanlinem, 6, "fun [S3d ObjBitmap H3d I I I] [H3d HMat3d]"),
    native("M3textureTotalSize", info_natives::M3textureTotalSize, 1, "fun [S3d] I"),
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
    native("MX3hardware", MX3hardware, 0, "fun [] I"),
    native("MX3renderEx", MX3renderEx, 6, "fun [S3d ObjSurface H3d I I I] [H3d HMat3d I I I I I]"),
    native("MX3renderExF", MX3renderExF, 6, "fun [S3d ObjSurface H3d I I I] [H3d HMat3d I F F F F]"),
    native("MX3render", MX3render, 6, "fun [S3d ObjSurface H3d I I I] H3d"),
    native("MX3renderm", MX3renderm, 6, "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]"),
    native("MX3wire", MX3wire, 6, "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]"),
    native("MX3wirem", MX3wire, 6, "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]"),
    native("MX3wireOrtho", MX3wireOrtho, 6, "fun [S3d ObjSurface H3d I I I] [H3d HMat3d]"),
    native("MX3renderInfo", MX3renderInfo, 4, "fun [S3d H3d I I] [H3d HMat3d I I I]"),
    native("MX3renderInfoF", MX3renderInfoF, 4, "fun [S3d H3d I I] [H3d HMat3d F F F]"),
    native("M3blitTexture", M3updateTexture, 3, "fun [S3d HTx3d ObjBitmap8] I"),
    native("M3blitTexture16", M3updateTexture16, 3, "fun [S3d HTx3d ObjBitmap] I"),
    native("M3filter", M3filter, 2, "fun [ObjBitmap S] ObjBitmap"),
    native("M3nbVisiblePoly", info_natives::M3nbVisiblePoly, 1, "fun [S3d] I"),
    native("M3nbUsedPolygons", info_natives::M3nbUsedPolygons, 1, "fun [S3d] I"),
    constant("ANIM_POS", IntValue(1), "I"),
    constant("ANIM_ANG", IntValue(2), "I"),
    constant("ANIM_TOP", IntValue(4), "I"),
    constant("LIGHT_AMBIENT", IntValue(0), "I"),
    constant("LIGHT_PARA", IntValue(1), "I"),
    constant("LIGHT_OMNI", IntValue(2), "I"),
    constant("LIGHT_SPOT", IntValue(3), "I"),
    constant("LIGHT_CLASSIC", IntValue(0), "I"),
    constant("LIGHT_SATURATED", IntValue(1), "I"),
    native("_SDRAWrectangle", draw2d_natives::SDRAWrectangle, 10, "fun [ObjSurface I I I I I I I I I] ObjSurface"),
    native("_SDRAWline", draw2d_natives::SDRAWline, 8, "fun [ObjSurface I I I I I I I] ObjSurface"),
    native("_SDRAWcircle", draw2d_natives::SDRAWcircle, 9, "fun [ObjSurface I I I I I I I I] ObjSurface"),
    native("_SDRAWtext", draw2d_natives::SDRAWtext, 7, "fun [ObjSurface ObjFont I I I I S] ObjSurface"),
    native("_SDRAWpoly", draw2d_natives::SDRAWpoly, 8, "fun [ObjSurface I tab[I I] I I I I I] ObjSurface"),
    native("M3videoInfos", info_natives::M3videoInfos, 0, "fun [] [S S S S]"),
    native("_isPentium", info_natives::isPentium, 0, "fun [] I"),
};

}  // namespace

// Runs from registerEngineNatives while the module loads. gHostTable must be set by then, because
// registerNativeGroup reaches the host through it. The host's answer comes back unchanged. The
// rows last as long as the module and their texts are string literals, which matters because
// registerNativeGroup copies only the pointers to the names and types, not the characters.
int registerEngineGroup(Machine* m) {
    // An array passed as an argument turns into a pointer and loses its length, so the count
    // travels beside it. Taking it from std::size means that a row added to or removed from the
    // table needs no number changed here, and the call would not compile if the table ever became
    // a plain pointer. The cast is there because the count parameter is an int.
    return registerNativeGroup(m, "KestEngine", kEngineNatives,
                               static_cast<int>(std::size(kEngineNatives)));
}
