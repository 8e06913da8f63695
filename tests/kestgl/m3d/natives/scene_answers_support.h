// What the natives answer of a scene, as text, for a scene and its reload to
// be compared answer by answer: every node below a root in the order of a
// walk (a node before its sons, sons from the first), and the resources they
// bind (topologies and their faces' materials, particle types and their
// shapes, effects). A resource is described where it is first met and, after
// that, named by the order it was met in; so two texts are equal only when
// the objects are bound alike (two meshes on one topology, an emitter
// linking two types), not only when they hold the same values. Names are
// shown as the writer writes them: an unnamed object comes back under the
// name its block was written with.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kestgl/m3d/writer_support.h"
#include "m3d/m3d_writer.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/object_type.h"
#include "scene/topology.h"
#include "scene/tree_node.h"

class SceneAnswersTest : public WriterTest {
protected:
    using WriterTest::WriterTest;

    // A native of the session (its first argument) and the object it makes.
    tark::Root make(const tark::Root& s, const char* native, std::vector<tark::Val> args = {}) {
        args.insert(args.begin(), H(s));
        tark::Root made = call(native, args).value;
        EXPECT_TRUE(tark::IsRef(made.word())) << native;
        return made;
    }
    tark::Root make(const char* native, std::vector<tark::Val> args = {}) {
        return make(s3d_, native, std::move(args));
    }
    void link(const tark::Root& node, const tark::Root& father) {
        EXPECT_EQ(answer("M3link", {S(), H(node), H(father)}), tark::Val(0));
    }
    void rename(const tark::Root& object, const std::string& name) {
        EXPECT_EQ(answer("M3renameObj", {S(), H(object), name}), tark::Val(0));
    }

    // A native asked after the walk, its handles shown as the walk's marks.
    struct Probe {
        const char* native;
        std::vector<tark::Val> args;  // after the session
    };

    // The answers of every node below `root` (and not of `root` itself), then
    // of the probes.
    std::string sceneAnswers(const tark::Root& s, const TreeNode* root,
                             const std::vector<Probe>& probes = {}) {
        Walk w{s, {}, {}, ""};
        std::vector<const TreeNode*> todo{root->firstChild};
        while (!todo.empty()) {
            const TreeNode* n = todo.back();
            todo.pop_back();
            if (!n) continue;
            w.nodes.push_back(n);
            w.marks.emplace(n, "N" + std::to_string(w.nodes.size()));
            todo.push_back(n->next);
            todo.push_back(n->firstChild);
        }
        for (const TreeNode* n : w.nodes) node(w, n);
        for (const Probe& p : probes) w.out += line(w, p.native, p.args);
        return w.out;
    }

    // Two texts of answers are the same; else the first line that differs
    // is reported with the lines before it.
    static void expectSameAnswers(const std::string& got, const std::string& expected) {
        if (got == expected) return;
        std::size_t at = 0, line = 1;
        while (at < got.size() && at < expected.size() && got[at] == expected[at]) {
            if (got[at++] == '\n') line++;
        }
        std::size_t from = at;
        for (int before = 0; from > 0 && before < 4; from--) {
            if (got[from - 1] == '\n' && ++before == 4) break;
        }
        auto lineFrom = [from](const std::string& t) {
            return t.substr(from, t.find('\n', t.find('\n', from) + 1) - from);
        };
        ADD_FAILURE() << "the answers differ at line " << line << ":\n"
                      << lineFrom(got) << "\nnot\n"
                      << lineFrom(expected);
    }

    // One native's answer as the walk shows it, the resources it names
    // described before it.
    std::string answerText(const tark::Root& s, const char* native, std::vector<tark::Val> args) {
        Walk w{s, {}, {}, ""};
        const std::string l = line(w, native, std::move(args));
        return w.out + l;
    }

private:
    struct Walk {
        const tark::Root& s;
        std::vector<const TreeNode*> nodes;
        std::map<const void*, std::string> marks;
        std::string out;
    };

    const NamedObject* objectOf(tark::Word handle) {
        return reinterpret_cast<const NamedObject*>(machine().fetch(tark::HandleOf(handle), 0));
    }
    tark::Val handle(Walk& w, const NamedObject* o) {
        return handleOf(w.s, o, o->type == kObjMaterial ? kS3DMaterials : kS3DNodes);
    }

    std::string writtenName(Walk& w, const NamedObject* o) {
        M3dTextSink quiet;
        quiet.nameAltered = true;  // already logged: no line for this look
        Session* es = session(w.s);
        quiet.savedTree = es->worldRoot;  // the names a save of the scene avoids
        switch (o->type) {
            case kObjTopology:
                return M3DresourceName(es, static_cast<const Topology*>(o), &quiet).c_str();
            case kObjMaterial:
                return M3DresourceName(es, static_cast<const Material*>(o), &quiet).c_str();
            case kObjParticleType:
                return M3DresourceName(es, static_cast<const ParticleType*>(o), &quiet).c_str();
            case kObjEffect:
                return M3DresourceName(es, static_cast<const ParticleEffect*>(o), &quiet).c_str();
            default: return M3DnameOrMark(o->name, &quiet).c_str();
        }
    }

    // A word the answer's type does not describe (a tuple of another size
    // than the type says): a handle as its object's mark, a tuple field by
    // field, a number as its word.
    std::string shownWord(Walk& w, tark::Word word) {
        if (word == tark::NIL_VALUE) return "nil";
        if (!tark::IsRef(word)) return "w" + std::to_string(word);
        const BlockHandle b = tark::HandleOf(word);
        if (!machine().isTuple(b)) return "block";
        const int n = machine().blockSize(b);
        const NamedObject* o = objectOf(word);
        if ((n == 1 || n == 3) && NamedObject::IsLive(o)) return mark(w, o);
        std::string t = "(";
        for (int i = 0; i < n; i++) t += shownWord(w, machine().fetch(b, i)) + " ";
        return t + ")";
    }
    std::string shown(Walk& w, const tark::Val& v) {
        if (v.kind() == tark::Val::Kind::Ref) return shownWord(w, v.ref());
        // Scripts take -0 for 0; a node never moved holds 0 where a native
        // setting 0 makes -0, and the text holds "0" for both.
        if (v.kind() == tark::Val::Kind::Float && v.asFloat() == 0.0f) return "0";
        if (v.kind() != tark::Val::Kind::Tuple) return v.str();
        std::string t = "[";
        for (const tark::Val& item : v.items()) t += shown(w, item) + " ";
        return t + "]";
    }
    std::string line(Walk& w, const char* native, std::vector<tark::Val> args) {
        args.insert(args.begin(), H(w.s));
        return std::string(native) + " " + shown(w, answer(native, args)) + "\n";
    }

    // The mark of an object, described where it is first met.
    std::string mark(Walk& w, const NamedObject* o) {
        if (!o) return "null";
        auto it = w.marks.find(o);
        if (it != w.marks.end()) return it->second;
        const std::string m = "R" + std::to_string(w.marks.size() - w.nodes.size() + 1);
        w.marks.emplace(o, m);
        // A topology held once is written in its mesh's block, and comes
        // back named as the mesh.
        const bool named = o->type != kObjTopology || o->referenceCount != 1;
        w.out += m + " " + std::to_string(o->type) + " " + (named ? writtenName(w, o) : "") + "\n";
        const tark::Val h = handle(w, o);
        switch (o->type) {
            case kObjTopology:
                w.out += line(w, "M3topoCount", {h});
                for (int i = 0; i < 100000; i++) {
                    const std::string v = line(w, "M3topoGetVertexF", {h, i});
                    if (v == "M3topoGetVertexF nil\n") break;
                    w.out += v + line(w, "M3topoGetColorVertex", {h, i, 1}) +
                             line(w, "M3topoGetColorVertex", {h, i, 2});
                }
                faces(w, h);
                break;
            case kObjMaterial:
                w.out += line(w, "M3getMaterialFlat", {h}) + line(w, "M3getRealType", {h}) +
                         line(w, "M3getMaterialColor", {h, 1}) +
                         line(w, "M3getMaterialColor", {h, 2});
                break;
            case kObjParticleType:
                w.out += line(w, "M3getParticle", {h}) + line(w, "M3getParticleColors", {h}) +
                         line(w, "M3getParticleSizes", {h}) + line(w, "M3getParticleSpins", {h});
                break;
            case kObjEffect: w.out += line(w, "M3getEffect", {h}); break;
            default: break;
        }
        return m;
    }

    // The faces of a topology. A save writes them grouped by material, so
    // they come back in another order: they are shown in the order of what
    // they answer, their materials by the names they are written with.
    void faces(Walk& w, const tark::Val& t) {
        struct Face {
            std::string key;
            int index;
        };
        std::vector<Face> faces;
        for (int i = 0; i < 100000; i++) {
            const tark::Val corners = answer("M3getFaceVertRef", {H(w.s), t, i});
            if (corners.isNil()) break;
            const tark::Val m = answer("M3getFaceMaterial", {H(w.s), t, i});
            const NamedObject* o = m.kind() == tark::Val::Kind::Ref ? objectOf(m.ref()) : nullptr;
            faces.push_back({corners.str() + " " + (o ? writtenName(w, o) : "-"), i});
        }
        std::stable_sort(faces.begin(), faces.end(),
                         [](const Face& a, const Face& b) { return a.key < b.key; });
        for (const Face& f : faces) {
            // Coordinates are written for the textures the material has.
            w.out += line(w, "M3getFaceVertRef", {t, f.index}) +
                     line(w, "M3getFaceMaterial", {t, f.index});
            const tark::Val m = answer("M3getFaceMaterial", {H(w.s), t, f.index});
            if (!answer("M3textureFromMaterial", {H(w.s), m}).isNil())
                w.out += line(w, "M3getFaceTexCoordF", {t, f.index, 1});
            if (!answer("M3textureBISFromMaterial", {H(w.s), m}).isNil())
                w.out += line(w, "M3getFaceTexCoordF", {t, f.index, 2});
        }
    }

    void node(Walk& w, const TreeNode* n) {
        const tark::Val h = handle(w, n);
        w.out += w.marks[n] + " " + writtenName(w, n) + "\n" + line(w, "M3getObjType", {h});
        if (!IsPositionedType(n->type)) return;
        w.out += line(w, "M3getObjVecF", {h}) + line(w, "M3getObjAngF", {h}) +
                 line(w, "M3getObjScaleF", {h});
        call("M3calcMat", {H(w.s), h});
        w.out += line(w, "M3getObjMatrixRenderF", {h});
        switch (n->type) {
            case kObjMesh: {
                // Whether the topology may be drawn from display lists is
                // no part of the text (topologies read are static): the
                // other bits of the type are.
                const tark::Val type = answer("M3meshGetType", {H(w.s), h});
                w.out += line(w, "M3getRadiusF", {h}) + "M3meshGetType but static " +
                         (type.isNil() ? "nil" : std::to_string(type.asInt() & ~1)) + "\n" +
                         line(w, "M3meshGetTopology", {h}) + line(w, "M3meshGetMultiTopoF", {h});
                break;
            }
            case kObjEmitter:
                w.out += line(w, "M3getEmitter", {h}) + line(w, "M3getLinkedParticleList", {h}) +
                         line(w, "M3getLinkedEffectList", {h});
                break;
            case kObjCamera: w.out += line(w, "M3getCamera", {h}); break;
            case kObjCollision: w.out += line(w, "M3firstRadius", {h}); break;
            default: break;
        }
    }
};
