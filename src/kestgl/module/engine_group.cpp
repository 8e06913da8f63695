// The group "KestEngine", composed from the rows of its native families in
// the order the machine registers them.
#include "module/engine_group.h"

#include "collision/natives/engine_rows.h"
#include "handles/natives/engine_rows.h"
#include "host/native_table.h"
#include "m3d/natives/engine_rows.h"
#include "render/natives/engine_rows.h"
#include "scene_natives/engine_rows.h"
#include "surface/natives/engine_rows.h"

namespace {

// Every entry of the group, in registration order.
// clang-format off
constexpr const char* kEngineOrder[] = {
    "CB_NOCHANGE", "M3setRenderCallback", "MX3TestSurfaceZbuf", "KTest", "M3isValidObj", "S3d",
    "H3d", "M3initialize", "M3desalloc", "HMat3d", "HTx3d", "M3scanlineInfo", "M3updateTexture",
    "M3importTexture", "M3updateTexture16", "M3importTexture16", "M3scanline", "M3scanlinem",
    "M3textureTotalSize", "SURFACE_FULLSCREEN", "SURFACE_WINDOWED", "SURFACE_NULL", "M3create",
    "MX3create", "MX3createSession", "M3destroy", "M3freeMemory", "M3reset", "ENGINE_HARDWARE",
    "ENGINE_SOFTWARE", "_GETengineState", "_CRsurface", "_CRfullscreenSurface",
    "_GETwindowFromFullscreenSurface", "_GETsurfaceState", "_DSsurface", "_FILLsurface",
    "_GETsurfaceSize", "_BLTsurface", "_BLTsurfaceFullScreen", "_Bitmap2Surface", "_Surface2Bitmap",
    "_Surface2Surface", "M3_MESH", "M3_CAM", "M3_LIGHT", "M3_SHELL", "M3_TOPO", "M3_COLL",
    "M3_SPRITE", "M3_ANIM", "M3_COLOR_LIGHT", "M3_PARTICLE", "M3_LISTENER", "M3_SOUND", "M3load",
    "M3loadString", "M3createShell", "M3delObj", "M3copyObj", "M3getObj", "M3objName",
    "M3getFather", "M3getFirstSon", "M3getBrother", "M3bigFather", "M3isFather", "M3unLink",
    "M3link", "M3renameObj", "M3listOfBigFathers", "M3getObjType", "RANGE_INFINITY",
    "RANGE_INFINITY_F", "M3setObjRange", "M3getObjRange", "M3setObjRangeF", "M3getObjRangeF",
    "M3setObjVec", "M3setObjVecF", "M3getObjVec", "M3getObjVecF", "M3setObjAng", "M3setObjAngF",
    "M3getObjAng", "M3getObjAngF", "M3setObjScale", "M3setObjScaleF", "M3getObjScale",
    "M3getObjScaleF", "M3movObj", "M3movObjF", "M3rotateObj", "M3rotateObjF", "M3movObjExt",
    "M3movObjExtF", "M3rotateObjExt", "M3rotateObjExtF", "M3calcMat", "M3getObjVecRender",
    "M3getObjVecRenderF", "M3getObjMatrixRender", "M3getObjMatrixRenderF", "M3getCamera",
    "M3setCamera", "M3calcPosRef", "M3calcPosRefF", "M3angularFromMatrix", "M3angularFromMatrixF",
    "M3getRadius", "M3getRadiusF", "M3calcProj", "M3calcProjF", "M3areMeshesCulled",
    "M3isMeshCulledByOthers", "M3angularTarget", "M3angularTargetF", "M3getGlobalVec",
    "M3getGlobalVecF", "M3listALLtopos", "M3getTopo", "M3createTopo", "M3cleanTopo", "M3topoCount",
    "M3topoAddFace", "M3topoAddFaceF", "M3setFaceVertRef", "M3getFaceVertRef", "M3setFaceMaterial",
    "M3getFaceMaterial", "M3setFaceTexCoord", "M3setFaceTexCoordF", "M3getFaceTexCoord",
    "M3getFaceTexCoordF", "M3listOfPolygons", "M3listOfPolygonsF", "M3setPolygons",
    "M3setPolygonsF", "M3deltaPolygons", "M3deltaPolygonsF", "M3morphPolygons", "M3morphPolygonsF",
    "M3topoAddVertex", "M3topoAddVertexF", "M3topoAddVertices", "M3topoAddVerticesF",
    "M3listOfVertices", "M3listOfVerticesF", "M3topoSetVertex", "M3topoSetVertexF",
    "M3topoGetVertex", "M3topoGetVertexF", "M3setVertices", "M3setVerticesF", "M3deltaVertex",
    "M3deltaVertexF", "M3deltaVertices", "M3deltaVerticesF", "M3morphVertex", "M3morphVertexF",
    "M3morphVertices", "M3morphVerticesF", "M3listOfColorVertices", "M3topoSetColorVertex",
    "M3topoGetColorVertex", "M3setColorVertices", "M3convVrt", "M3convVrtF", "M3convVec",
    "M3convVecF", "MESH_STATIC", "MESH_MULTI_TOPO", "MESH_NOT_CLICKABLE", "M3createMesh",
    "M3meshSetMultiTopo", "M3meshSetMultiTopoF", "M3meshGetMultiTopo", "M3meshGetMultiTopoF",
    "M3meshGetActiveTopo", "M3meshSetTopology", "M3meshGetTopology", "M3meshSetType",
    "M3meshGetType", "M3distance", "M3save", "M3recListOfMaterials", "MAT_COLOR1", "MAT_COLOR2",
    "MAT_COLOR_VERTEX", "MAT_TEXTURED", "MAT_TEXTURED_BIS", "MAT_LIGHT", "MAT_GOURAUD",
    "MAT_TRANSP", "MAT_ENV", "M3setMaterialTransparencyOrder", "M3getMaterialTransparencyOrder",
    "M3listALLMaterials", "M3createMaterial", "M3getMat", "M3materialName", "M3renameMat",
    "M3fillMat", "M3fillMatObj", "M3recursFillMatObj", "M3getType", "M3getRealType", "M3setType",
    "M3getMaterialFlat", "M3setMaterialFlat", "M3getMaterialTransparency",
    "M3setMaterialTransparency", "M3getMaterialColor", "M3setMaterialColor",
    "M3textureFromMaterial", "M3textureBISFromMaterial", "M3chgMaterialTexture",
    "M3chgMaterialTextureBIS", "M3getMaterialMultitex", "M3setMaterialMultitex",
    "M3setMaterialAmbient", "M3getMaterialAmbient", "M3setMaterialDiffuse", "M3getMaterialDiffuse",
    "M3setMaterialSpecular", "M3getMaterialSpecular", "M3materialCount", "M3listOfMaterials",
    "M3copyObjMaterial", "M3copyMaterial", "M3chgObjMaterial", "M3shiftTextureXY",
    "M3shiftTextureXYF", "M3saveMat", "M3saveMaterial", "TEX_MIPMAP",
    "M3textureSetGeneralDefaultType", "M3textureSetType", "M3textureGetType", "M3listALLTextures",
    "M3getTexture", "M3textureName", "M3renameTexture", "M3textureCount", "M3copyMaterialTexture",
    "M3isTextureFilled", "M3fillTexture", "M3freeTexture", "M3getTransparencyColor",
    "M3setTransparencyColor", "M3createTexture", "MX3hardware", "MX3renderEx", "MX3renderExF",
    "MX3render", "MX3renderm", "MX3wire", "MX3wirem", "MX3wireOrtho", "MX3renderInfo",
    "MX3renderInfoF", "M3blitTexture", "M3blitTexture16", "M3filter", "M3nbVisiblePoly",
    "M3nbUsedPolygons", "M3createSphere", "M3createObb", "M3calcObb", "M3firstRadius",
    "M3testInter", "M3testColl", "M3testCollF", "M3createExactModel", "M3destroyExactModel",
    "M3testExactInter", "M3testExactColl", "ANIM_POS", "ANIM_ANG", "ANIM_TOP", "M3setAnimKey",
    "M3setAnimKeyF", "M3setAnimKey2", "M3setAnimKey2F", "M3applyAnimKey", "M3applyAnimKeyF",
    "M3applyAnimKey2", "M3applyAnimKey2F", "M3getAnimLength", "LIGHT_AMBIENT", "LIGHT_PARA",
    "LIGHT_OMNI", "LIGHT_SPOT", "LIGHT_CLASSIC", "LIGHT_SATURATED", "M3setLightModel",
    "M3getLightModel", "M3createLight", "M3getLight", "M3setLight", "M3createColorLight",
    "M3getColorLight", "M3setColorLight", "M3createSprite", "M3createSpriteF", "M3setSprite",
    "M3setSpriteF", "M3getSprite", "M3getSpriteF", "M3setSpriteTexCoord", "M3setSpriteTexCoordF",
    "M3getSpriteTexCoord", "M3getSpriteTexCoordF", "M3setSpriteVrtColors", "M3getSpriteVrtColors",
    "M3setSpriteAngle", "M3setSpriteAngleF", "M3getSpriteAngle", "M3getSpriteAngleF",
    "_SDRAWrectangle", "_SDRAWline", "_SDRAWcircle", "_SDRAWtext", "_SDRAWpoly", "M3interpVec",
    "M3interpVecF", "M3interpAng", "M3interpAngF", "M3videoInfos", "_isPentium",
};
// clang-format on

}  // namespace

// Hands out a view of the table above without copying it. The array and its string literals have
// static storage, so the span and the names in it stay valid after the call. An entry's index is
// its place in the group: "CB_NOCHANGE" is 0 and "M3setRenderCallback" is 1, so inserting a name
// moves those behind it. A name may stand here before a native exists for it, so the size of this
// span is not a count of the rows that engineRows returns.
std::span<const char* const> engineOrder() { return kEngineOrder; }

// Gathers the rows of the families and has composeRows arrange them by kEngineOrder. The place of
// a family in the list below therefore does not decide where its entries land in the group; that
// is set by the name table. A new native needs both halves: its name at the right place in
// kEngineOrder, and its row in a family that is called here. The braced list is evaluated from
// left to right, so the family functions run in the order written. Nothing is cached: each call
// asks the families again and returns a new vector that the caller owns.
std::vector<NativeRow> engineRows() {
    // One family a line, so that families join without reflowing the others.
    // clang-format off
    return composeRows(kEngineOrder, {
        sessionNativeRows(),
        surfaceNativeRows(),
        transferNativeRows(),
        infoNativeRows(),
        validityNativeRows(),
        renderCallbackNativeRows(),
        renderNativeRows(),
        scanlineNativeRows(),
        uploadNativeRows(),
        draw2dNativeRows(),
        loadNativeRows(),
        nodeNativeRows(),
        treeNativeRows(),
        transformNativeRows(),
        meshNativeRows(),
        materialNativeRows(),
        textureNativeRows(),
        filterNativeRows(),
        animNativeRows(),
        lightNativeRows(),
        projectionNativeRows(),
        worldNativeRows(),
        cameraNativeRows(),
        relativeNativeRows(),
        conversionNativeRows(),
        interpolationNativeRows(),
        topologyNativeRows(),
        faceNativeRows(),
        polygonNativeRows(),
        vertexNativeRows(),
        colourVertexNativeRows(),
        exactNativeRows(),
        materialListNativeRows(),
        materialPropertyNativeRows(),
        materialTextureNativeRows(),
        materialCopyNativeRows(),
        spriteNativeRows(),
        volumeNativeRows(),
        saveNativeRows(),
        copyNativeRows(),
    });
    // clang-format on
}

// Runs once per module load, from the "engine group" part of the load list. By then the machine
// and its service table have been stored and the surfaces loaded, but the processor flags
// gSseAvailable and gSse2Available are set only after this returns, and gHardwareMode is chosen in
// the part after that. A family function called from here therefore cannot pick its rows by those
// values; a native that depends on them has to read them when it is called. The matching release
// is releaseNativeGroups, the last step of unloading.
int registerEngineGroup(Machine* m) {
    // The rows are held in a named local so that their storage lasts through the whole
    // registration call below. The vector is destroyed when this function returns, so a pointer
    // into its storage is good only until then.
    const std::vector<NativeRow> rows = engineRows();
    // The sound, particle and callback groups are registered by later parts of the load list, so
    // this group comes before them in the order the machine sees. Moving the call would change
    // that order. The result of registerNativeGroup is passed on as it is, with no interpretation
    // here.
    return registerNativeGroup(m, "KestEngine", rows);
}
