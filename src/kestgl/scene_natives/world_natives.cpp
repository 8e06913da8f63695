/*
 * Places the tree around a chosen node in that node's eye space and answers positions and matrices
 * from the result. M3calcMat does the writing: it derives an eye matrix from the node and updates
 * the tree from its topmost ancestor down. The four getters only read worldPosition and
 * worldMatrix as they stand, so a script sees fresh values only after a frame or M3calcMat has
 * run. A refused session or node ends a native through refuse() before anything is updated or
 * answered.
 */
#include "handles/session_args.h"
#include "handles/vector_units.h"
#include "host/tuple_args.h"
#include "host/units.h"
#include "render/shared/refresh.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/world_matrix.h"
#include "scene_natives/engine_rows.h"

namespace {

// The world-to-eye matrix of an eye with this world matrix, as a camera's
// view is derived: its rotation without the scale, then its position.
KMatrix eyeMatrix(const KMatrix& world) {
    KMatrix rotation = world;
    // The position is cleared from the copy only; the last step takes it, negated, from the
    // untouched `world`.
    rotation.SetTrans(0.0f, 0.0f, 0.0f);
    // Going through angles and back rebuilds the rotation at unit scale. The angles are converted
    // because they come out in degrees and are wanted in radians.
    const KVector3 a = rotation.GetAnglesYXZ();
    KMatrix view = MakeRotateYXZMatrix(KVector3(scaled(a.x, units::kDegreesToRadians),
                                                scaled(a.y, units::kDegreesToRadians),
                                                scaled(a.z, units::kDegreesToRadians)));
    // The transpose of a rotation is its inverse, which holds here only because the scale is gone.
    view.Transpose();
    // An unrotated eye at (0, 0, 5) gives a translation of (0, 0, -5), so a point at (0, 0, 2)
    // lands at (0, 0, -3).
    return MatrixProduct(view, MakeTranslateMatrix(-world.m[12], -world.m[13], -world.m[14]));
}

// The rotation-and-scale rows of the node's world matrix, row r column c in
// engine axes (no sign change for the script's z).
template <class Element>
int answerRows(NativeArgs& a, const KMatrix& w, Element element) {
    TupleAnswer t(a.machine());
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) t.Add(element(w(r, c)));
        // Folds the three elements just added into one row; the Close after the loop then folds
        // the three rows into the single answer.
        t.Close(3);
    }
    t.Close(3);
    return a.answer(t);
}

// The node of a (session, node) native.
SceneNode* renderedNode(const NativeArgs& a) {
    // The session argument picks the table in which the node handle is looked up, so it has to be
    // resolved first.
    return a.object(1, treeNodesOf(a.object(0, kSessions)));
}

int M3calcMat(NativeArgs& a) {
    const SessionArg s = a.object(0, kSessions);
    SceneNode* node = a.object(1, treeNodesOf(s));
    if (!node) return a.refuse();
    // Held by value, so the eye stays fixed while the update rewrites the matrices of the tree,
    // this node's included.
    const KMatrix world = NodeWorldMatrix(node);
    SceneNode* top = BigFather(node);
    // The same lists a frame from a camera below `top` would draw.
    RefreshRenderLists(*s.session, top);
    UpdateWorldMatrices(node, top, eyeMatrix(world), 1.0f, true);
    return a.answerInt(0);
}

int M3getObjVecRender(NativeArgs& a) {
    const SceneNode* node = renderedNode(a);
    if (!node) return a.refuse();
    // The conversion also turns the engine's z into the script's, which grows in front of the eye.
    const ScriptVector v = vectorToScript(node->worldPosition);
    return a.answerTuple({scriptIntWord(v.x), scriptIntWord(v.y), scriptIntWord(v.z)});
}

int M3getObjVecRenderF(NativeArgs& a) {
    const SceneNode* node = renderedNode(a);
    if (!node) return a.refuse();
    const ScriptVectorF v = vectorFToScript(node->worldPosition);
    return a.answerTuple({floatAnswer(v.x), floatAnswer(v.y), floatAnswer(v.z)});
}

int M3getObjMatrixRender(NativeArgs& a) {
    const SceneNode* node = renderedNode(a);
    if (!node) return a.refuse();
    // In 16.16 fixed point an element of 0.5 is answered as 32768.
    return answerRows(a, node->worldMatrix,
                      [](float e) { return scriptIntWord(matrixToScript(e)); });
}

int M3getObjMatrixRenderF(NativeArgs& a) {
    const SceneNode* node = renderedNode(a);
    if (!node) return a.refuse();
    return answerRows(a, node->worldMatrix, [](float e) { return floatAnswer(e); });
}

// The number beside each function is its argument count and must agree with the signature: 2 for
// [S3d H3d].
const NativeRow kWorldNativeRows[] = {
    native<M3calcMat, 2>(
        "M3calcMat", "fun [S3d H3d] I",
        "Computes, without drawing, what a frame seen from this node would: every node of the "
        "node's top-level ancestor's subtree is placed in the node's eye space, for "
        "M3getObjVecRender and M3getObjMatrixRender to read (and meshes take their distance "
        "levels). Any node kind may be the eye. Answers 0."),
    native<M3getObjVecRender, 2>(
        "M3getObjVecRender", "fun [S3d H3d] [I I I]",
        "Answers the node's position [x y z] in the eye space of the last frame drawn (or of the "
        "node given to M3calcMat), z growing in front of the eye; [0 0 0] for a node never placed. "
        "Positions change only when a frame or M3calcMat runs."),
    native<M3getObjVecRenderF, 2>(
        "M3getObjVecRenderF", "fun [S3d H3d] [F F F]",
        "Answers the node's position [x y z] in the eye space of the last frame drawn or "
        "M3calcMat, floats in hundredths, z growing in front of the eye."),
    native<M3getObjMatrixRender, 2>(
        "M3getObjMatrixRender", "fun [S3d H3d] [[I I I] [I I I] [I I I]]",
        "Answers the rotation-and-scale rows [[m00 m01 m02] [m10 m11 m12] [m20 m21 m22]] of the "
        "node's matrix in the eye space of the last frame or M3calcMat, in 16.16 fixed point "
        "(65536 = 1.0), in engine axes (no sign change for z); the identity for a node never "
        "placed."),
    native<M3getObjMatrixRenderF, 2>(
        "M3getObjMatrixRenderF", "fun [S3d H3d] [[F F F] [F F F] [F F F]]",
        "Answers the rotation-and-scale rows of the node's matrix in the eye space of the last "
        "frame or M3calcMat, as floats (1.0 = 1.0), in engine axes."),
};

}  // namespace

NativeRows worldNativeRows() { return kWorldNativeRows; }
