// A small world of everything a native can be handed: a session with the
// sample yard loaded, a second session, a destroyed one, surfaces, a box
// world, the machine's bitmaps and fonts, and handles that were released.
// From it, the values a sweep passes: a plausible good value of each
// argument type, its kindred values, and values that are wrong in any place.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tark/machine.h"
#include "type_text_support.h"

namespace sweep {

// The machine's own objects (bitmaps, a font, a window) live as long as its
// default channel: made once and handed to every world. So are an OpenGL
// surface and a destroyed one, which cost more to make than the rest of a
// world; the live one is made again when a native destroyed it.
struct HostObjects {
    explicit HostObjects(tark::Machine& m);
    // A live surface again, if the last world's natives destroyed it.
    void RenewSurface();
    tark::Machine& m;
    tark::Root bitmap, bitmap8, font, window;
    tark::Root surface, deadSurface;
};

class World {
public:
    // Builds the world in a machine with the module loaded. `ok` false and
    // `error` set when a part could not be made.
    explicit World(tark::Machine& m, HostObjects& host);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // A plausible value of the type: built from the world for the types it
    // knows, nil for names it does not.
    tark::Val good(const Type& t);
    // Values that vary one argument of that type: wrong values of any type,
    // the type's kindred values and, for structures, one part made wrong.
    // Without every wrong value: only a few of them, which with the kin and
    // the structures' wrong parts still reach every path that allocates.
    std::vector<tark::Val> variants(const Type& t, bool everyWrongValue = true);
    // The values of a type name the world knows, the good one first: the
    // same list, in the same order, in every world.
    std::vector<tark::Val> kin(const std::string& name) const {
        auto it = kin_.find(name);
        return it == kin_.end() ? std::vector<tark::Val>{} : it->second;
    }
    // What a value of the world is ("deadNode"), or its text.
    std::string label(const tark::Val& v) const;
    // Type names the world had no value for.
    const std::vector<std::string>& unknownNames() const { return unknown_; }
    // Whether a decoded answer holds, as an integer or a float, the address
    // of an engine object behind a value of the world (a session, a handle,
    // a sound, a box world's storage): no native may answer one.
    bool holdsEngineAddress(const tark::Val& answer) const;

private:
    tark::Val keep(tark::Word w);  // rooted for the world's life
    tark::Word callWord(const char* name, const std::vector<tark::Val>& args);
    tark::Val goodIn(const Type& t, const std::vector<const Type*>& outer);
    void structuralVariants(const Type& t, const std::vector<const Type*>& outer, int depth,
                            std::vector<tark::Val>* out);
    void build();
    void addSoundKinds(const tark::Val& session);
    void collectEngineAddresses();
    bool confusable(const tark::Val& v, const Type& t, int depth) const;
    bool confusableWord(tark::Word w, const Type& t, int depth) const;
    const Type& partType(const Type& t, std::size_t i) const;

    tark::Machine& m_;
    std::string error_;
    std::vector<tark::Root> roots_;
    std::map<std::string, std::vector<tark::Val>> kin_;  // by type name, the good value first
    std::vector<tark::Val> wrong_;                       // wrong in any place
    std::vector<tark::Val> leafWrong_;                   // wrong inside a structure
    std::map<int, tark::Val> functions_;                 // answering nil, by arity
    std::vector<std::string> unknown_;
    std::set<tark::Word> addresses_;  // engine addresses the world's blocks hold
    std::map<tark::Word, std::string> labels_;
    tark::Val session_, other_, surface_, boxWorld_;
    tark::Val anyFunction_;  // of one argument
};

}  // namespace sweep
