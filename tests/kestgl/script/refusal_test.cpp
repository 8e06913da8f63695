// Every native of the tree and node families refuses unusable sessions and
// handles the same way: nil, one word left, nothing changed.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "scene/face.h"
#include "scene/light_node.h"
#include "scene/material.h"
#include "scene/mesh_node.h"
#include "scene/shell_node.h"
#include "scene/sprite_node.h"
#include "scene/texture.h"
#include "scene/topology.h"
#include "scene_fixture.h"

namespace {

using namespace scene_test;

class Refusals : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        a_ = shell("A");
        b_ = shell("B", &a_);
        topology_ = std::make_unique<TopologyStandIn>();
        topology_->SetName("T");
        t_ = handleFor(topology_.get());

        other_ = newSession();
        x_ = shell("X", nullptr, &other_);

        destroyed_ = newSession();
        y_ = shell("Y", nullptr, &destroyed_);
        call("M3destroy", {Val::word(destroyed_.word())});

        r_ = shell("R");
        call("M3delObj", {S(), H(r_)});

        // A handle tuple naming a node that no longer exists.
        auto* gone = new ShellNode(session());
        const auto address = reinterpret_cast<std::uintptr_t>(gone);
        delete gone;
        forged_ = call("KTest",
                       {Val::tuple({Val(static_cast<int>(address / 2)), Val::nil(), Val::nil()})})
                      .value;
    }
    void TearDown() override {
        for (Root* r : {&a_, &b_, &t_, &other_, &x_, &destroyed_, &y_, &r_, &forged_}) *r = Root();
        topology_.reset();
        SceneFixture::TearDown();
    }

    Root a_, b_, t_, other_, x_, destroyed_, y_, r_, forged_;
    std::unique_ptr<TopologyStandIn> topology_;
};

struct Native {
    const char* name;
    // The arguments with a given session and node handle.
    std::function<std::vector<Val>(Val s, Val h, Val a)> args;
    bool takesHandle;
    bool acceptsTopology;
    Val badHandleAnswer;  // nil for all but a bad ancestor candidate
};

TEST_F(Refusals, UnusableSessionsAndHandlesAnswerNilAndChangeNothing) {
    auto sh = [](Val s, Val h, Val) { return std::vector<Val>{s, h}; };
    const Native natives[] = {
        {"M3getFather", sh, true, false, Val::nil()},
        {"M3getFirstSon", sh, true, false, Val::nil()},
        {"M3getBrother", sh, true, false, Val::nil()},
        {"M3bigFather", sh, true, false, Val::nil()},
        {"M3getObjType", sh, true, false, Val::nil()},
        {"M3unLink", sh, true, false, Val::nil()},
        {"M3delObj", sh, true, false, Val::nil()},
        {"M3objName", sh, true, true, Val::nil()},
        {"M3isFather",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a};
         },
         true, false, Val::nil()},
        {"M3isFather",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h};
         },
         true, false, Val(0)},
        {"M3link",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, h, a};
         },
         true, false, Val::nil()},
        {"M3link",
         [](Val s, Val h, Val a) {
             return std::vector<Val>{s, a, h};
         },
         true, false, Val::nil()},
        {"M3listOfBigFathers", [](Val s, Val, Val) { return std::vector<Val>{s}; }, false, false,
         Val::nil()},
        {"M3createShell", [](Val s, Val, Val) { return std::vector<Val>{s}; }, false, false,
         Val::nil()},
        {"M3getObj",
         [](Val s, Val, Val) {
             return std::vector<Val>{s, Val("A")};
         },
         false, false, Val::nil()},
    };
    struct Bad {
        const char* what;
        Val value;
    };
    const Bad badSessions[] = {
        {"nil session", Val::nil()},
        {"destroyed session", H(destroyed_)},
        {"integer session", Val(3)},
        {"handle as session", H(a_)},
    };
    const Bad badHandles[] = {
        {"nil handle", Val::nil()},
        {"released handle", H(r_)},
        {"handle of a dead object", H(forged_)},
        {"handle of another session", H(x_)},
        {"topology handle", H(t_)},
        {"integer handle", Val(5)},
        {"string handle", Val("A")},
    };
    const std::string shapeBefore = shape();
    const std::string otherBefore = shapeBelow(session(other_)->worldRoot);
    auto expectUnchanged = [&](const std::string& what) {
        EXPECT_EQ(shape(), shapeBefore) << what;
        EXPECT_EQ(shapeBelow(session(other_)->worldRoot), otherBefore) << what;
        EXPECT_EQ(session()->treeChanged, 0) << what;
        EXPECT_EQ(session(other_)->treeChanged, 0) << what;
        for (const Root* h : {&a_, &b_, &t_, &x_}) EXPECT_FALSE(released(*h)) << what;
    };
    for (const Native& n : natives) {
        for (const Bad& bad : badSessions) {
            session()->treeChanged = 0;
            session(other_)->treeChanged = 0;
            const std::string what = std::string(n.name) + ", " + bad.what;
            EXPECT_TRUE(answer(n.name, n.args(bad.value, H(b_), H(a_))).isNil()) << what;
            expectUnchanged(what);
        }
        if (!n.takesHandle) continue;
        for (const Bad& bad : badHandles) {
            if (n.acceptsTopology && std::string(bad.what) == "topology handle") continue;
            session()->treeChanged = 0;
            session(other_)->treeChanged = 0;
            const std::string what = std::string(n.name) + ", " + bad.what;
            EXPECT_EQ(answer(n.name, n.args(S(), bad.value, H(a_))), n.badHandleAnswer) << what;
            expectUnchanged(what);
        }
    }
    session()->treeChanged = 0;
    EXPECT_TRUE(answer("M3getObj", {S(), Val::nil()}).isNil());
    EXPECT_TRUE(answer("M3getObj", {S(), Val(7)}).isNil());
    expectUnchanged("M3getObj without a name");
}

// ---- materials, textures, lights and sprites

// A session with one object of each kind these natives take, another live
// session with its own, a destroyed one, and handles released or forged.
class ResourceRefusals : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        mat_ = call("M3createMaterial", {S(), "m"}).value;
        auto* texture = new Texture(0);
        texture->SetName("t.png");
        texture->SetFileName("t.png");
        session()->textures.Append(texture);
        tex_ = resource(texture, S3D_TEXTURES, s3d_);
        call("M3chgMaterialTexture", {S(), H(mat_), H(tex_)});
        Topology* shape = Topology::New(session(), 3, 2);
        for (Face& f : shape->faces) SetCountedRef(&f.material, object<Material>(mat_));
        session()->topologies.Append(shape);
        topo_ = handleFor(shape);
        auto* mesh = new MeshNode(session());
        mesh->SetTopology(shape);
        mesh_ = adopt(mesh);
        grey_ = call("M3createLight", {S(), 2, 10, 20, 30, Val(), Val()}).value;
        colour_ = call("M3createColorLight", {S(), 1, 0xFF, 0xFF00, 0, 45, 10, 20}).value;
        sprite_ = call("M3createSprite", {S(), 100, 100, H(mat_), 1}).value;
        shell_ = shell("plain");

        other_ = newSession();
        otherNode_ = shell("X", nullptr, &other_);
        otherMat_ = call("M3createMaterial", {Val::word(other_.word()), "m"}).value;
        auto* otherTexture = new Texture(0);
        session(other_)->textures.Append(otherTexture);
        otherTex_ = resource(otherTexture, S3D_TEXTURES, other_);
        destroyed_ = newSession();
        call("M3destroy", {Val::word(destroyed_.word())});

        released_ = shell("R");
        call("M3delObj", {S(), H(released_)});
        releasedMat_ = call("M3createMaterial", {S(), "released"}).value;
        machine().store(HandleOf(releasedMat_.word()), 0, 0);
        releasedTex_ = resource(new Texture(0), S3D_TEXTURES, s3d_);
        session()->textures.Append(object<Texture>(releasedTex_));
        machine().store(HandleOf(releasedTex_.word()), 0, 0);
        // Handle tuples naming objects that no longer exist.
        auto* gone = new Material(1);
        forgedMat_ = forged(gone, 1);
        forgedNode_ = forged(gone, 3);
        delete gone;
    }
    void TearDown() override {
        for (Root* r : {&mat_, &tex_, &topo_, &mesh_, &grey_, &colour_, &sprite_, &shell_, &other_,
                        &otherNode_, &otherMat_, &otherTex_, &destroyed_, &released_, &releasedMat_,
                        &releasedTex_, &forgedMat_, &forgedNode_}) {
            *r = Root();
        }
        SceneFixture::TearDown();
    }
    template <class T>
    T* object(const Root& h) {
        return reinterpret_cast<T*>(machine().fetch(HandleOf(h.word()), 0));
    }
    Root resource(const void* object, int field, const Root& s3d) {
        return Root(machine(),
                    tark::BlockRef(newResourceHandle(&machine(), object, table(s3d, field))));
    }
    Root forged(const void* object, int fields) {
        std::vector<Val> items(static_cast<std::size_t>(fields));
        items[0] = Val(static_cast<int>(reinterpret_cast<std::uintptr_t>(object) / 2));
        return call("KTest", {Val::tuple(items)}).value;
    }
    // What the natives could change, as text.
    std::string state(const Root& s3d) {
        Session* s = session(s3d);
        std::ostringstream o;
        o << shapeBelow(s->worldRoot) << " | " << int{s->treeChanged} << int{s->materialsChanged}
          << int{s->texturesChanged} << int{s->topologiesChanged} << s->defaultTextureFilter
          << int{s->lightModelClassic} << " |";
        for (const Material* m : s->materials) {
            o << " " << m->name << ":" << m->flags << "," << m->colour << "," << m->colour1 << ","
              << m->transparency << "," << m->ambient[0] << "," << m->secondLayerOpacity << ","
              << m->transparencyOrder << "," << m->texture << "," << m->textureBis << ","
              << m->referenceCount;
        }
        for (const Texture* t : s->textures) {
            o << " " << t->name << ":" << t->fileName << "," << t->filter << "," << int{t->keyOn}
              << "," << int{t->keyRed} << "," << int{t->loaded} << "," << int{t->pending} << ","
              << t->referenceCount;
        }
        for (const Topology* t : s->topologies) {
            o << " " << int{t->isStatic} << int{t->groupingDirty};
            for (const Face& f : t->faces) o << "," << f.material << "," << f.uv1[1].u;
        }
        for (TreeNode* n = s->worldRoot->firstChild; n; n = n->next) {
            if (n->type == OBJ_LIGHT) {
                const auto* l = static_cast<LightNode*>(n);
                o << " L" << l->kind << "," << l->ambientLevel << "," << l->diffuse[0] << ","
                  << l->range << "," << l->coneAngle;
            } else if (n->type == OBJ_SPRITE) {
                const auto* p = static_cast<SpriteNode*>(n);
                o << " S" << p->halfWidth << "," << p->material << "," << int{p->followRoll} << ","
                  << p->uv1[1].u << "," << p->colours1[0].y << "," << p->angle;
            }
        }
        return o.str();
    }
    void clearMarks(const Root& s3d) {
        Session* s = session(s3d);
        s->treeChanged = s->materialsChanged = s->texturesChanged = s->topologiesChanged = 0;
        for (Topology* t : s->topologies) t->groupingDirty = 0;
    }

    Root mat_, tex_, topo_, mesh_, grey_, colour_, sprite_, shell_;
    Root other_, otherNode_, otherMat_, otherTex_, destroyed_;
    Root released_, releasedMat_, releasedTex_, forgedMat_, forgedNode_;
};

// The handle arguments of one call: the session, a node, a material, a
// texture; a native reads those its row names.
struct ResourceArgs {
    Val s, node, mat, tex;
};
enum Checked : unsigned {
    SESSION = 1,
    NODE = 2,  // a node of the row's kind
    ANY = 4,   // any object of the session's tables, in the node slot
    MATERIAL = 8,
    TEXTURE = 16,
    OR_TOPOLOGY = 32,  // the node slot also takes a topology
    OR_ANY_NODE = 64,  // the node slot takes a scene node of any kind
};
struct ResourceNative {
    const char* name;
    unsigned checked;
    const Root* node;  // the row's good node, if it takes one
    std::function<std::vector<Val>(const ResourceArgs&)> args;
};

TEST_F(ResourceRefusals, UnusableSessionsAndHandlesAnswerNilAndChangeNothing) {
    using A = const ResourceArgs&;
    using V = std::vector<Val>;
    const Val corners =
        Val::list({Val::tuple({1, 1}), Val::tuple({1, 1}), Val::tuple({1, 1}), Val::tuple({1, 1})});
    const Val cornersF = Val::list({Val::tuple({0.5f, 0.5f}), Val::tuple({0.5f, 0.5f}),
                                    Val::tuple({0.5f, 0.5f}), Val::tuple({0.5f, 0.5f})});
    const Val colours = Val::list({1, 2, 3, 4});
    const unsigned SM = SESSION | MATERIAL, ST = SESSION | TEXTURE, SN = SESSION | NODE;
    const unsigned SA = SESSION | ANY, ST3 = SN | OR_TOPOLOGY, SWALK = SN | OR_ANY_NODE;
    const Root *R = &mesh_, *none = nullptr, *grey = &grey_, *colour = &colour_;
    const Root *sprite = &sprite_, *any = &shell_;
    const ResourceNative natives[] = {
        {"M3createMaterial", SESSION, none,
         [](A a) {
             return V{a.s, "new"};
         }},
        {"M3getMat", SESSION, none,
         [](A a) {
             return V{a.s, "m"};
         }},
        {"M3materialName", SA, any,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3textureName", SA, any,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3renameMat", SA, any,
         [](A a) {
             return V{a.s, a.node, "renamed"};
         }},
        {"M3renameObj", SA, any,
         [](A a) {
             return V{a.s, a.node, "renamed"};
         }},
        {"M3listALLMaterials", SESSION, none, [](A a) { return V{a.s}; }},
        {"M3listOfMaterials", ST3, R,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3recListOfMaterials", SWALK, R,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3setMaterialTransparencyOrder", MATERIAL, none,
         [](A a) {
             return V{a.mat, 3};
         }},
        {"M3getMaterialTransparencyOrder", MATERIAL, none, [](A a) { return V{a.mat}; }},
        {"M3getType", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3getRealType", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3setType", SM, none,
         [](A a) {
             return V{a.s, a.mat, 2};
         }},
        {"M3getMaterialFlat", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3setMaterialFlat", SM, none,
         [](A a) {
             return V{a.s, a.mat, 0xFF};
         }},
        {"M3getMaterialTransparency", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3setMaterialTransparency", SM, none,
         [](A a) {
             return V{a.s, a.mat, 9};
         }},
        {"M3getMaterialColor", SM, none,
         [](A a) {
             return V{a.s, a.mat, 1};
         }},
        {"M3setMaterialColor", SM, none,
         [](A a) {
             return V{a.s, a.mat, 2, 0xFF};
         }},
        {"M3textureFromMaterial", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3textureBISFromMaterial", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3chgMaterialTexture", SM | TEXTURE, none,
         [](A a) {
             return V{a.s, a.mat, a.tex};
         }},
        {"M3chgMaterialTextureBIS", SM | TEXTURE, none,
         [](A a) {
             return V{a.s, a.mat, a.tex};
         }},
        {"M3getMaterialMultitex", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3setMaterialMultitex", SM, none,
         [](A a) {
             return V{a.s, a.mat, 9};
         }},
        {"M3setMaterialAmbient", SM, none,
         [](A a) {
             return V{a.s, a.mat, 9};
         }},
        {"M3getMaterialAmbient", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3setMaterialDiffuse", SM, none,
         [](A a) {
             return V{a.s, a.mat, 9};
         }},
        {"M3getMaterialDiffuse", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3setMaterialSpecular", SM, none,
         [](A a) {
             return V{a.s, a.mat, 9};
         }},
        {"M3getMaterialSpecular", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3materialCount", SA, any,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3textureCount", SA, any,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3fillMat", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3fillMatObj", SN, R,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3recursFillMatObj", SWALK, R,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3copyObjMaterial", ST3 | MATERIAL, R,
         [](A a) {
             return V{a.s, a.node, a.mat};
         }},
        {"M3copyMaterial", SM, none,
         [](A a) {
             return V{a.s, a.mat, "copy"};
         }},
        {"M3chgObjMaterial", ST3 | MATERIAL, R,
         [this](A a) {
             return V{a.s, a.node, a.mat, H(mat_)};
         }},
        {"M3chgObjMaterial", ST3 | MATERIAL, R,
         [this](A a) {
             return V{a.s, a.node, H(mat_), a.mat};
         }},
        {"M3shiftTextureXY", ST3 | MATERIAL, R,
         [](A a) {
             return V{a.s, a.node, a.mat, 9, 9};
         }},
        {"M3shiftTextureXYF", ST3 | MATERIAL, R,
         [](A a) {
             return V{a.s, a.node, a.mat, 0.5f, 0.5f};
         }},
        {"M3textureSetGeneralDefaultType", SESSION, none,
         [](A a) {
             return V{a.s, 2};
         }},
        {"M3textureSetType", ST, none,
         [](A a) {
             return V{a.s, a.tex, 2};
         }},
        {"M3textureGetType", ST, none,
         [](A a) {
             return V{a.s, a.tex};
         }},
        {"M3listALLTextures", SESSION, none, [](A a) { return V{a.s}; }},
        {"M3getTexture", SESSION, none,
         [](A a) {
             return V{a.s, "t.png"};
         }},
        {"M3renameTexture", ST, none,
         [](A a) {
             return V{a.s, a.tex, "renamed"};
         }},
        {"M3copyMaterialTexture", SM, none,
         [](A a) {
             return V{a.s, a.mat};
         }},
        {"M3isTextureFilled", ST, none,
         [](A a) {
             return V{a.s, a.tex};
         }},
        {"M3fillTexture", ST, none,
         [](A a) {
             return V{a.s, a.tex};
         }},
        {"M3freeTexture", ST, none,
         [](A a) {
             return V{a.s, a.tex};
         }},
        {"M3getTransparencyColor", ST, none,
         [](A a) {
             return V{a.s, a.tex};
         }},
        {"M3setTransparencyColor", ST, none,
         [](A a) {
             return V{a.s, a.tex, 0xFF};
         }},
        {"M3createTexture", SESSION, none,
         [](A a) {
             return V{a.s, "t.png"};
         }},
        {"M3setLightModel", SESSION, none,
         [](A a) {
             return V{a.s, 0};
         }},
        {"M3getLightModel", SESSION, none, [](A a) { return V{a.s}; }},
        {"M3createLight", SESSION, none, [](A a) { return V{a.s, 0, 5, 5, 5, 0, 0}; }},
        {"M3getLight", SN, grey,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3setLight", SN, grey,
         [](A a) {
             return V{a.s, a.node, Val::tuple({1, 2, 3, 4, 5, 6})};
         }},
        {"M3createColorLight", SESSION, none, [](A a) { return V{a.s, 0, 1, 2, 3, 4, 5, 6}; }},
        {"M3getColorLight", SN, colour,
         [](A a) {
             return V{a.s, a.node};
         }},
        {"M3setColorLight", SN, colour, [](A a) { return V{a.s, a.node, 0, 1, 2, 3, 4, 5, 6}; }},
        {"M3createSprite", SM, none,
         [](A a) {
             return V{a.s, 5, 5, a.mat, 0};
         }},
        {"M3createSpriteF", SM, none,
         [](A a) {
             return V{a.s, 5.0f, 5.0f, a.mat, 0};
         }},
        {"M3setSprite", SN | MATERIAL, sprite, [](A a) { return V{a.s, a.node, 5, 5, a.mat, 0}; }},
        {"M3setSpriteF", SN | MATERIAL, sprite,
         [](A a) { return V{a.s, a.node, 5.0f, 5.0f, a.mat, 0}; }},
        {"M3getSprite", SN, sprite, [](A a) { return V{a.s, a.node}; }},
        {"M3getSpriteF", SN, sprite, [](A a) { return V{a.s, a.node}; }},
        {"M3setSpriteTexCoord", SN, sprite,
         [&corners](A a) { return V{a.s, a.node, corners, corners}; }},
        {"M3setSpriteTexCoordF", SN, sprite,
         [&cornersF](A a) { return V{a.s, a.node, cornersF, cornersF}; }},
        {"M3getSpriteTexCoord", SN, sprite, [](A a) { return V{a.s, a.node}; }},
        {"M3getSpriteTexCoordF", SN, sprite, [](A a) { return V{a.s, a.node}; }},
        {"M3setSpriteVrtColors", SN, sprite,
         [&colours](A a) { return V{a.s, a.node, colours, colours}; }},
        {"M3getSpriteVrtColors", SN, sprite, [](A a) { return V{a.s, a.node}; }},
        {"M3setSpriteAngle", SN, sprite, [](A a) { return V{a.s, a.node, 9}; }},
        {"M3setSpriteAngleF", SN, sprite, [](A a) { return V{a.s, a.node, 0.5f}; }},
        {"M3getSpriteAngle", SN, sprite, [](A a) { return V{a.s, a.node}; }},
        {"M3getSpriteAngleF", SN, sprite, [](A a) { return V{a.s, a.node}; }},
    };
    struct Bad {
        const char* what;
        Val value;
    };
    const Bad badSessions[] = {
        {"nil session", Val::nil()},
        {"destroyed session", H(destroyed_)},
        {"integer session", Val(3)},
        {"handle as session", H(mat_)},
    };
    const Bad badAnything[] = {
        {"nil", Val::nil()},
        {"released node", H(released_)},
        {"released material", H(releasedMat_)},
        {"released texture", H(releasedTex_)},
        {"dead object", H(forgedNode_)},
        {"dead material", H(forgedMat_)},
        {"another session's node", H(otherNode_)},
        {"another session's material", H(otherMat_)},
        {"another session's texture", H(otherTex_)},
        {"integer", Val(5)},
        {"string", Val("m")},
    };
    const Bad badNodes[] = {
        {"a node of another kind", H(shell_)},
        {"a material", H(mat_)},
        {"a texture", H(tex_)},
        {"a topology", H(topo_)},
    };
    const Bad badMaterials[] = {
        {"a texture", H(tex_)},
        {"a node", H(shell_)},
        {"a topology", H(topo_)},
    };
    const Bad badTextures[] = {
        {"a material", H(mat_)},
        {"a node", H(shell_)},
    };
    clearMarks(s3d_);
    clearMarks(other_);
    const std::string before = state(s3d_), otherBefore = state(other_);
    auto expectRefused = [&](const ResourceNative& n, const ResourceArgs& a, const char* what) {
        clearMarks(s3d_);
        clearMarks(other_);
        const std::string label = std::string(n.name) + ", " + what;
        EXPECT_TRUE(answer(n.name, n.args(a)).isNil()) << label;
        EXPECT_EQ(state(s3d_), before) << label;
        EXPECT_EQ(state(other_), otherBefore) << label;
    };
    for (const ResourceNative& n : natives) {
        const ResourceArgs good{S(), n.node ? H(*n.node) : Val(), H(mat_), H(tex_)};
        if (n.checked & SESSION) {
            for (const Bad& bad : badSessions) {
                ResourceArgs a = good;
                a.s = bad.value;
                expectRefused(n, a, bad.what);
            }
        }
        auto slot = [&](unsigned kind, Val ResourceArgs::*field, const Bad* extra, int extras) {
            if (!(n.checked & kind)) return;
            for (const Bad& bad : badAnything) {
                // Nil takes a material's texture away: not a refusal. Without
                // a session argument any live material is a material.
                if (kind == TEXTURE && bad.value.isNil()) continue;
                if (!(n.checked & SESSION) && bad.value == H(otherMat_)) continue;
                ResourceArgs a = good;
                a.*field = bad.value;
                expectRefused(n, a, bad.what);
            }
            for (int i = 0; i < extras; i++) {
                if (kind == NODE && (n.checked & OR_TOPOLOGY) && extra[i].value == H(topo_))
                    continue;
                if (kind == NODE && (n.checked & OR_ANY_NODE) && extra[i].value == H(shell_))
                    continue;
                ResourceArgs a = good;
                a.*field = extra[i].value;
                expectRefused(n, a, extra[i].what);
            }
        };
        slot(ANY, &ResourceArgs::node, nullptr, 0);
        slot(NODE, &ResourceArgs::node, badNodes, static_cast<int>(std::size(badNodes)));
        slot(MATERIAL, &ResourceArgs::mat, badMaterials, static_cast<int>(std::size(badMaterials)));
        slot(TEXTURE, &ResourceArgs::tex, badTextures, static_cast<int>(std::size(badTextures)));
    }
}

}  // namespace
