// Helpers of the scene natives' tests: SceneFixture, the session fixture
// (support/session_support.h) with the means to build a session's tree, by
// the natives or in C++, and to read it back; and stand-ins of any type code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "scene/named_object.h"
#include "scene/object_type.h"
#include "scene/scene_node.h"
#include "scene/session.h"
#include "support/session_support.h"

namespace scene_test {

using tark::HandleOf;
using tark::Root;
using tark::Val;

// A positioned node of any type code, for kinds whose classes the natives
// only know by their code.
struct KindNode : SceneNode {
    KindNode(Session* s, int code) : SceneNode(s) { type = code; }
};

// An object with the topology's type code.
struct TopologyStandIn : NamedObject {
    TopologyStandIn() { type = kObjTopology; }
};

class SceneFixture : public testing_support::SessionTest {
protected:
    BlockHandle nodes() { return table(s3d_, kS3DNodes); }

    // A new shell made by the native, named and linked below father.
    Root shell(const char* name = "", const Root* father = nullptr, const Root* s3d = nullptr) {
        const Root& s = s3d ? *s3d : s3d_;
        Root h = call("M3createShell", {Val::word(s.word())}).value;
        object(h)->SetName(name);
        if (father) call("M3link", {Val::word(s.word()), H(h), H(*father)});
        return h;
    }
    // A node made in C++, entered in the tree below father (the root when
    // null) and given a handle.
    template <class Node>
    Root adopt(Node* node, const Root* father = nullptr) {
        node->Attach(father ? static_cast<TreeNode*>(object(*father)) : session()->worldRoot);
        return handleFor(node);
    }
    Root handleFor(const void* object) {
        BlockHandle h = newNodeHandle(&machine(), object, nodes());
        return Root(machine(), tark::BlockRef(h));
    }
    SceneNode* object(const Root& h) {
        return reinterpret_cast<SceneNode*>(machine().fetch(HandleOf(h.word()), 0));
    }
    int validity(const Root& h) { return answer("M3isValidObj", {S(), H(h)}).asInt(); }

    // The tree as text: names, sons in brackets, in sibling order.
    std::string shape() { return shapeBelow(session()->worldRoot); }
    static std::string shapeBelow(const TreeNode* n) {
        std::string s;
        for (const TreeNode* c = n->firstChild; c; c = c->next) {
            s += c->name.empty() ? "_" : c->name;
            if (c->firstChild) s += "(" + shapeBelow(c) + ")";
            if (c->next) s += " ";
        }
        return s;
    }
    // The elements of a script list, as words.
    std::vector<tark::Word> listWords(tark::Word list) {
        std::vector<tark::Word> out;
        while (list != tark::NIL_VALUE) {
            out.push_back(machine().fetch(HandleOf(list), 0));
            list = machine().fetch(HandleOf(list), 1);
        }
        return out;
    }
};

}  // namespace scene_test
