/*
 * Places the nodes of a tree in the eye space of one of them and lets scripts read the result.
 * M3calcMat derives a view matrix from the chosen node and updates the stored world matrices with
 * it. The reading natives compute nothing themselves: they convert the stored worldPosition or
 * worldMatrix, so a move made after the last update does not show in their answers.
 */
#include "scene/natives/world_natives.h"

#include "host/tuple_args.h"
#include "host/units.h"
#include "render/shared/refresh.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "scene/world_matrix.h"
#include "session/session_args.h"
#include "session/vector_units.h"

using tark::IntValue;

namespace {

// The world-to-eye matrix of an eye with this world matrix, as a camera's
// view is derived: its rotation without the scale, then its position.
KMatrix eyeMatrix(const KMatrix& world) {
    // The rotation is rebuilt from angles to drop the scale, because a transpose is the inverse
    // only of a pure rotation.
    KMatrix rotation = world;
    rotation.SetTrans(0.0f, 0.0f, 0.0f);
    const KVector3 a = rotation.GetAnglesYXZ();
    KMatrix view = MakeRotateYXZMatrix(KVector3(scaled(a.x, units::kDegreesToRadians),
                                                scaled(a.y, units::kDegreesToRadians),
                                                scaled(a.z, units::kDegreesToRadians)));
    view.Transpose();
    // A point is first moved by the negated eye position and then turned. For an unrotated eye at
    // (0, 0, 5), the world's origin lands at (0, 0, -5).
    return MatrixProduct(view, MakeTranslateMatrix(-world.m[12], -world.m[13], -world.m[14]));
}

// The rotation-and-scale rows of the node's world matrix, row r column c in
// engine axes (no sign change for the script's z).
template <class Element>
int answerRows(Machine* m, const KMatrix& w, Element element) {
    // Each row is closed into a tuple of three, and the last Close joins the three rows into the
    // outer tuple.
    TupleAnswer t(m);
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) t.Add(element(w(r, c)));
        t.Close(3);
    }
    t.Close(3);
    return t.AnswerInSlot();
}

}  // namespace

int M3calcMat(Machine* m) {
    Word args[2];
    SessionArg s;
    SceneNode* node = nullptr;
    if (!takeSessionAndNode(m, args, 2, &s, &node)) return answerNil(m);
    // Taken before the update below, which writes new matrices into the nodes.
    const KMatrix world = NodeWorldMatrix(node);
    SceneNode* top = BigFather(node);
    // The same lists a frame from a camera below `top` would draw.
    RefreshRenderLists(*s.session, top);
    UpdateWorldMatrices(node, top, eyeMatrix(world), 1.0f, true);
    return answerInt(m, 0);
}

int M3getObjVecRender(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    const ScriptVector v = vectorToScript(node->worldPosition);
    return answerTuple(m, {scriptIntWord(v.x), scriptIntWord(v.y), scriptIntWord(v.z)});
}

int M3getObjVecRenderF(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    const ScriptVectorF v = vectorFToScript(node->worldPosition);
    return answerTuple(m, {floatAnswer(v.x), floatAnswer(v.y), floatAnswer(v.z)});
}

int M3getObjMatrixRender(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    // Only the three by three part is answered; the position comes from M3getObjVecRender.
    return answerRows(m, node->worldMatrix,
                      [](float e) { return scriptIntWord(matrixToScript(e)); });
}

int M3getObjMatrixRenderF(Machine* m) {
    SceneNode* node = takeSessionNode(m);
    if (!node) return answerNil(m);
    // The float form gives the engine's elements without the matrixToScript conversion.
    return answerRows(m, node->worldMatrix, [](float e) { return floatAnswer(e); });
}

namespace {

const NativeRow kWorldNativeRows[] = {
    native("M3calcMat", M3calcMat, 2, "fun [S3d H3d] I"),
    native("M3getObjVecRender", M3getObjVecRender, 2, "fun [S3d H3d] [I I I]"),
    native("M3getObjVecRenderF", M3getObjVecRenderF, 2, "fun [S3d H3d] [F F F]"),
    native("M3getObjMatrixRender", M3getObjMatrixRender, 2,
           "fun [S3d H3d] [[I I I] [I I I] [I I I]]"),
    native("M3getObjMatrixRenderF", M3getObjMatrixRenderF, 2,
           "fun [S3d H3d] [[F F F] [F F F] [F F F]]"),
};

}  // namespace

NativeRows worldNativeRows() { return kWorldNativeRows; }
