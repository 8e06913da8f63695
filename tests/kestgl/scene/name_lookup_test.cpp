// Name lookups of materials, textures and topologies answer what a scan of
// the session's array answers, through renames, deletions, the sweep's way
// of removing and resets.
#include "scene/name_lookup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "scene/material.h"
#include "scene/session.h"
#include "scene/texture.h"
#include "scene/topology.h"

namespace {

// The plain scans the lookups must agree with.
template <class T>
T* scanFirst(const PtrArray<T>& array, const std::string& name) {
    for (T* o : array) {
        if (o->name == name) return o;
    }
    return nullptr;
}

template <class T>
T* scanNewest(const PtrArray<T>& array, const std::string& name) {
    T* best = nullptr;
    for (T* o : array) {
        if (o->name == name && (!best || o->serialId > best->serialId)) best = o;
    }
    return best;
}

class NameLookup : public ::testing::Test {
protected:
    Material* material(const char* name) {
        Material* m = Material::New(0);
        session.materials.Append(m);
        m->SetName(name);
        return m;
    }
    Texture* texture(const char* name) {
        Texture* t = new Texture(0);
        session.textures.Append(t);
        t->SetName(name);
        return t;
    }
    Topology* topology(const char* name) {
        Topology* t = Topology::New(&session, 0, 0);
        session.topologies.Append(t);
        t->SetName(name);
        return t;
    }
    // Removes slot i as the sweep of released resources does: the last
    // entry moves into it, then the object is deleted.
    template <class T>
    static void sweepOut(PtrArray<T>& array, int i) {
        T* gone = array[i];
        array.RemoveAt(i);
        delete gone;
    }

    Session session{false};
};

TEST_F(NameLookup, EqualNamesFollowTheRuleOfTheirKind) {
    Material* a1 = material("a");
    material("b");
    Material* a2 = material("a");
    Texture* x1 = texture("x");
    texture("x");
    Topology* t1 = topology("t");
    Topology* t2 = topology("t");
    EXPECT_EQ(NewestMaterialNamed(&session, "a"), a2);
    EXPECT_EQ(FirstTextureNamed(&session, "x"), x1);
    EXPECT_EQ(FirstTopologyNamed(&session, "t"), t1);
    EXPECT_EQ(NewestTopologyNamed(&session, "t"), t2);
    // Whole byte strings, case counting; the empty name is a name.
    EXPECT_EQ(NewestMaterialNamed(&session, "A"), nullptr);
    EXPECT_EQ(FirstTextureNamed(&session, "x "), nullptr);
    EXPECT_EQ(FirstTopologyNamed(&session, std::string("t\0", 2)), nullptr);
    Topology* unnamed = topology("");
    EXPECT_EQ(FirstTopologyNamed(&session, ""), unnamed);

    // A rename moves an object from one name to the other, both ways.
    a2->SetName("c");
    EXPECT_EQ(NewestMaterialNamed(&session, "a"), a1);
    EXPECT_EQ(NewestMaterialNamed(&session, "c"), a2);
    t1->SetNameStr(std::string("u\0v", 3));
    EXPECT_EQ(FirstTopologyNamed(&session, "t"), t2);
    EXPECT_EQ(FirstTopologyNamed(&session, "u"), t1);
    x1->SetName("x");  // the same name again
    EXPECT_EQ(FirstTextureNamed(&session, "x"), x1);

    // The sweep's removal reorders the array, and the first of a name with it.
    Topology* t3 = topology("t");
    sweepOut(session.topologies, 0);  // t1 goes, t3 takes its place
    EXPECT_EQ(FirstTopologyNamed(&session, "t"), t3);
    EXPECT_EQ(NewestTopologyNamed(&session, "t"), t3);
    EXPECT_EQ(FirstTopologyNamed(&session, "u"), nullptr);

    session.Reset();
    EXPECT_EQ(NewestMaterialNamed(&session, "a"), nullptr);
    EXPECT_EQ(FirstTextureNamed(&session, "x"), nullptr);
    EXPECT_EQ(FirstTopologyNamed(&session, "t"), nullptr);
    Material* again = material("a");
    EXPECT_EQ(NewestMaterialNamed(&session, "a"), again);
}

TEST_F(NameLookup, AnyMixOfChangesAnswersAsAScan) {
    // A long deterministic mix of appends, renames, sweeps, resets and
    // lookups, checked against plain scans after every step.
    static const char* const kNames[] = {"a", "b", "c", ""};
    std::uint32_t seed = 2024;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    auto pick = [&] { return kNames[next(4)]; };
    for (int step = 0; step < 4000; step++) {
        const std::uint32_t op = next(100);
        const int kind = static_cast<int>(next(3));
        auto mutate = [&](auto& array, auto make) {
            if (op < 40 || array.count == 0) {
                make(pick());
            } else if (op < 70) {
                NamedObject* o = array[static_cast<int>(next(array.count))];
                if (next(2))
                    o->SetName(pick());
                else
                    o->SetNameStr(pick());
            } else if (op < 99) {
                sweepOut(array, static_cast<int>(next(array.count)));
            } else {
                session.Reset();
            }
        };
        if (kind == 0) mutate(session.materials, [&](const char* n) { material(n); });
        if (kind == 1) mutate(session.textures, [&](const char* n) { texture(n); });
        if (kind == 2) mutate(session.topologies, [&](const char* n) { topology(n); });
        // Lookups now and then: changes also pile up between them.
        if (next(3) != 0) continue;
        for (const char* n : kNames) {
            SCOPED_TRACE(testing::Message() << "step " << step << " name '" << n << "'");
            ASSERT_EQ(NewestMaterialNamed(&session, n), scanNewest(session.materials, n));
            ASSERT_EQ(FirstTextureNamed(&session, n), scanFirst(session.textures, n));
            ASSERT_EQ(FirstTopologyNamed(&session, n), scanFirst(session.topologies, n));
            ASSERT_EQ(NewestTopologyNamed(&session, n), scanNewest(session.topologies, n));
        }
    }
}

}  // namespace
