#include "render/gl/display_lists.h"

#include <GL/gl.h>

#include "render/gl/topology_draw.h"
#include "surface/gl_context.h"

namespace {

void newList(std::int32_t& name) {
    const GLuint made = glGenLists(1);
    name = made ? static_cast<std::int32_t>(made) : -1;
}

void deleteList(std::int32_t& name) {
    if (name != -1) glDeleteLists(static_cast<GLuint>(name), 1);
    name = -1;
}

// The first call's list is the pass's list name; the others are deleted
// here.
template <class Call>
void deleteFurtherCalls(std::vector<Call>& calls) {
    for (std::size_t i = 1; i < calls.size(); i++) glDeleteLists(calls[i].list, 1);
    calls.clear();
}

// Records a pass into a run of lists, the first under the pass's own name:
// each call of Split ends the list being recorded and starts the next.
template <class Call>
class CallRecorder {
public:
    CallRecorder(std::vector<Call>& calls, std::int32_t first) : calls_(calls) {
        deleteFurtherCalls(calls_);
        Call c;
        c.list = static_cast<GLuint>(first);
        calls_.push_back(c);
        glNewList(c.list, GL_COMPILE);
    }
    ~CallRecorder() { glEndList(); }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

    // False, recording on into the same list, when no name is left.
    bool Split() {
        const GLuint next = glGenLists(1);
        if (!next) return false;
        glEndList();
        Call c;
        c.list = next;
        calls_.push_back(c);
        glNewList(next, GL_COMPILE);
        return true;
    }
    Call& Current() { return calls_.back(); }

private:
    std::vector<Call>& calls_;
};

// A binder that splits the base or second-layer list at each wrap entry
// after the first; each call holds the entry and the texture bound for it.
// Binding and wrap modes commute with every other state the lists set, and
// untextured faces (drawn first, with texturing off) ignore both, so the
// first call's texture and entry can stand before all of its list.
class ListSplitter {
public:
    ListSplitter(std::vector<ListCall>& calls, std::int32_t first) : recorder_(calls, first) {}

    void Bind(const Texture* t) { texture_ = const_cast<Texture*>(t); }
    void Colours(const Material* m) { SendMaterialGL(m); }
    void Wrap(int entry) {
        // Without a name the faces go on into the list being recorded: they
        // then draw with the previous entry's modes, as nothing else can.
        if (wrapped_ && !recorder_.Split()) return;
        wrapped_ = true;
        ListCall& c = recorder_.Current();
        c.texture = texture_;
        c.wrapEntry = static_cast<std::int8_t>(entry);
    }

private:
    CallRecorder<ListCall> recorder_;
    Texture* texture_ = nullptr;
    bool wrapped_ = false;
};

// The same for the lighting pass, at each material group after the first:
// each call records the colours its faces are lit with.
class LitSplitter {
public:
    LitSplitter(std::vector<LitCall>& calls, std::int32_t first) : recorder_(calls, first) {}

    void Bind(const Texture*) {}
    void Wrap(int) {}
    void Colours(const Material* m) {
        // Without a name the colours go into the list being recorded, as
        // they did before lists were split.
        if (recorder_.Current().coloured && !recorder_.Split()) {
            SendMaterialGL(m);
            recorder_.Current().sendsColours = 1;
            return;
        }
        CopyMaterialColours(m, recorder_.Current().colours);
        recorder_.Current().coloured = 1;
    }

private:
    CallRecorder<LitCall> recorder_;
};

// Lists of the fog pass bind nothing and send no material.
class NoBinding {
public:
    void Bind(const Texture*) {}
    void Wrap(int) {}
    void Colours(const Material* m) { SendMaterialGL(m); }
};

// Records what `draw` sends on the drawer of this topology into `name`.
template <class Draw>
void compile(const Topology& t, std::int32_t name, Draw draw) {
    const OwnVertices source(t);
    NoBinding none;
    const TopologyDrawer<OwnVertices, NoBinding> drawer(t, source, none);
    glNewList(static_cast<GLuint>(name), GL_COMPILE);
    draw(drawer);
    glEndList();
}

// The same for a textured pass, one list per wrap entry drawn, or for the
// lighting pass, one list per material group.
template <class Splitter, class Call, class Draw>
void compileCalls(const Topology& t, std::int32_t first, std::vector<Call>& calls, Draw draw) {
    const OwnVertices source(t);
    Splitter splitter(calls, first);
    const TopologyDrawer<OwnVertices, Splitter> drawer(t, source, splitter);
    draw(drawer);
}

bool anyMaterial(const std::vector<MaterialGroup>& groups) {
    for (const MaterialGroup& g : groups) {
        if (g.material) return true;
    }
    return false;
}

}  // namespace

void DeleteDisplayLists(Topology& t) {
    if (t.baseList == -1 && t.secondLayerList == -1 && t.lightingList == -1 && t.fogList == -1 &&
        t.particleList == -1) {
        return;
    }
    // Without any context the names cannot be given back; they are dropped.
    if (EnsureGLContext()) {
        deleteFurtherCalls(t.baseCalls);
        deleteFurtherCalls(t.secondLayerCalls);
        deleteFurtherCalls(t.lightingCalls);
        deleteList(t.baseList);
        deleteList(t.secondLayerList);
        deleteList(t.lightingList);
        deleteList(t.fogList);
        deleteList(t.particleList);
    }
    t.baseList = t.secondLayerList = t.lightingList = t.fogList = t.particleList = -1;
    t.baseCalls.clear();
    t.secondLayerCalls.clear();
    t.lightingCalls.clear();
    t.baseDraws = t.secondLayerDraws = t.lightingDraws = t.fogDraws = 0;
}

bool UntexturedBase(const Topology& t) {
    return t.opaqueGroups.empty() && t.alphaTestedGroups.empty() && t.environmentGroups.empty();
}

std::int32_t ParticleBaseList(Topology& t) {
    if (t.particleList != -1 || t.baseList == -1 || !t.baseDraws || !UntexturedBase(t)) {
        return t.particleList;
    }
    newList(t.particleList);
    if (t.particleList != -1)
        compile(t, t.particleList, [](const auto& d) { d.UntexturedFaces(); });
    return t.particleList;
}

void RebuildDisplayLists(Topology& t) {
    if (!EnsureGLContext()) return;
    DeleteDisplayLists(t);
    newList(t.baseList);
    newList(t.secondLayerList);
    newList(t.lightingList);
    newList(t.fogList);
    // A name glGenLists could not give stays -1 and is not compiled.
    if (t.baseList != -1) {
        compileCalls<ListSplitter>(t, t.baseList, t.baseCalls, [](const auto& d) { d.Base(); });
    }
    if (t.secondLayerList != -1) {
        compileCalls<ListSplitter>(t, t.secondLayerList, t.secondLayerCalls,
                                   [](const auto& d) { d.SecondLayer(); });
    }
    if (t.lightingList != -1) {
        compileCalls<LitSplitter>(t, t.lightingList, t.lightingCalls,
                                  [](const auto& d) { d.Lighting(); });
    }
    if (t.fogList != -1) compile(t, t.fogList, [](const auto& d) { d.Fog(); });
    // What a list with nothing to draw leaves is what the frame's pass state
    // already holds (the base list's alpha test off excepted, which the frame
    // sees to).
    t.baseDraws = BaseLayerDraws(t);
    t.secondLayerDraws = AnyTextured(t.secondLayerGroups);
    t.lightingDraws = anyMaterial(t.litSmoothGroups) || anyMaterial(t.litFlatGroups);
    t.fogDraws = !t.fogGroups.empty();
}
