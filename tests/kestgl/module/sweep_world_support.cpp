/*
 * Builds live, foreign and released objects in one machine and turns them into good and wrong
 * arguments for natives, chosen by declared type. The World constructor takes the words of
 * HostObjects, then build fills kin_ by type name, good value first, and derives the wrong lists,
 * engine addresses and labels from it. After that good returns the front of an entry or assembles
 * a structure from such values, while variants joins wrong values filtered by confusable, the rest
 * of the entry and structures with a part changed. Blocks stay alive through roots_ or
 * HostObjects, so the latter must outlast the world. The FirstPack text is shared state that
 * decides where file names resolve; it is switched for some loads and put back to the yard.
 */
#include "sweep_world_support.h"

#include <cmath>
#include <cstring>
#include <cstdint>
#include <functional>
#include <limits>

#include "kernel/resources.h"
#include "support/paths_support.h"

namespace sweep {

using tark::Root;
using tark::Val;
using tark::Word;

// Declared outside the unnamed namespace because its definition stands outside one too; inside,
// this would declare a different function.
void addDeprecatedSoundKinds(tark::Machine& m, const Val& channel,
                             const std::function<Val(Word)>& keep,
                             std::map<std::string, std::vector<Val>>& kin);

namespace {

// The particle type and effect of the yard under other names, to release.
const char* const kSpareParticles =
    "particle spare_spark {\nmask billboard\nlife 120\nrate 150\nweight 0\nsize 100\nspin 0\n"
    "polarity 0\ntopo spark\ntsize 100 0\ntcolor ffd040ff 0\n}\n"
    "effect spare_gravity {\ntype constant\nvectorA 0 -600 0\nvectorB 0 0 0\nvectorC 0 0 0\n}\n";

// Build finds "lone" and "eye" here by name. The mesh is the sole user of its material, so
// deleting it leaves the material and texture without a user.
const char* const kScratchScene =
    "material lone {\ntexture spark.png\n}\n"
    "shell world {\n0 0 0 0 0 0\n"
    "  mesh lone {\n  0 0 400 0 0 0\n  -100 -100 0\n  100 -100 0\n  0 100 0\n  lone\n"
    "  0 0 0 1 255 0 2 255 255\n  }\n"
    "  camera eye {\n  0 0 0 0 0 0\n  320 320 320 240\n  10 3000 4000\n  }\n"
    "}\n";

// Length of the overlong arrays and lists in structuralVariants; good values have three and two
// elements instead.
constexpr int kLongList = 64;

// The sounds of the group "Sound" and the file names they load (at the end
// of the file).
void addSoundObjects(tark::Machine& m, const std::string& examples,
                     std::map<std::string, std::vector<Val>>& kin,
                     const std::function<Val(Word)>& keep);

// File names (P) reach natives as host strings too.
bool isString(const Type& t) { return t.k == Type::K::Name && (t.name == "S" || t.name == "P"); }
// The recorder and the single player and recorder of the older sound groups.
void addRecorderKinds(tark::Machine& m, std::map<std::string, std::vector<Val>>& kin,
                      std::vector<Root>& roots);

// Walked as tuples with nothing in them to check first: Arg3D values are the
// scripts' lists of named arguments, and a font object holds no kind word.
bool isStructure(const Type& t) {
    return t.k == Type::K::Tuple || t.k == Type::K::Array ||
           (t.k == Type::K::Name && (t.name == "Arg3D" || t.name == "ObjFont"));
}

}  // namespace

// Through the services a module cannot tell a host string from a tuple: a
// tuple whose field 0 is n and whose size is n / 4 + 2 has a string's shape,
// and a string's bytes read as fields are words of any kind. No script can
// pass either where the other is declared, so the sweep keeps to values
// whose walk by the declared type meets neither.
bool World::confusable(const Val& v, const Type& t, int depth) const {
    // The limit also ends the walk of deep values. A list spends one level per cell, because its
    // tail is checked as the list type again, so cells beyond the fifth are not looked at.
    if (depth > 4) return false;
    if (v.kind() == Val::Kind::Str) return isStructure(t);
    if (v.kind() == Val::Kind::Tuple) {
        if (isString(t)) {
            // An empty tuple gets a nil head, which is no integer and so ends up as not
            // confusable. The reference extends the life of the temporary that the conditional
            // makes.
            const Val& head = v.items().empty() ? Val() : v.items()[0];
            // An integer n is the word 2n in the machine, so the string test has to use the
            // doubled value; the long long keeps the doubling from overflowing. Minus one stands
            // for a head that cannot be a string's size.
            const long long raw = head.kind() == Val::Kind::Int ? 2LL * head.asInt() : -1;
            // The tuple {1, 2} gives raw 2, and 2 / 4 + 2 is 2, its own size, so it is kept away
            // from S and P. For {0, nil, nil} the result is 2 against a size of 3, so it may be
            // passed.
            return raw >= 0 && static_cast<std::size_t>(raw / 4 + 2) == v.items().size();
        }
        // Each field is checked against the type declared at its place. Fields beyond the declared
        // ones get the "?" type, which is neither string nor structure, so nothing in them counts.
        for (std::size_t i = 0; i < v.items().size(); i++) {
            if (confusable(v.items()[i], partType(t, i), depth + 1)) return true;
        }
        return false;
    }
    if (v.kind() == Val::Kind::Ref) return confusableWord(v.ref(), t, depth);
    return false;
}

// The same test as confusable, but on blocks already in the machine, read word by word through
// their handles.
bool World::confusableWord(Word w, const Type& t, int depth) const {
    if (depth > 4 || !tark::IsRef(w)) return false;
    const tark::BlockHandle h = tark::HandleOf(w);
    // Liveness comes first, since the size and the fields are read from the block next.
    if (!m_.isLive(h)) return false;
    const int size = m_.blockSize(h);
    if (!m_.isTuple(h)) {
        bool function = false;
        // A block that is no tuple may be a function or a string. Those in functions_ are
        // recognised by their word and pass; any other such block is treated as a string, which
        // must not meet a structure type.
        for (const auto& [arity, f] : functions_) function = function || f.ref() == w;
        return !function && isStructure(t);
    }
    if (isString(t)) {
        const Word raw = m_.fetch(h, 0);
        // The upper bound turns away negative integers, whose words have the top bit set: -1 is
        // 0xfffffffe. It plays the part of the raw >= 0 test in confusable.
        return size >= 2 && raw <= 0x7FFFFFF0u && static_cast<int>(raw / 4 + 2) == size;
    }
    if (!isStructure(t)) return false;
    for (int i = 0; i < size; i++) {
        if (confusableWord(m_.fetch(h, i), partType(t, i), depth + 1)) return true;
    }
    return false;
}

// The declared type of field i of a structure (a list's tail is the list).
const Type& World::partType(const Type& t, std::size_t i) const {
    // Static because the function returns a reference, which must stay valid after the call. Its
    // name matches neither isString nor isStructure.
    static const Type none{Type::K::Name, "?", {}, 0};
    // An array declares one element type, which serves for any index, even past the usual length.
    if (t.k == Type::K::Array) return t.items[0];
    if (t.k != Type::K::Tuple || i >= t.items.size()) return none;
    // A recursive part is followed only for lists, where the tail has the type of the whole;
    // elsewhere it is left unchecked.
    if (t.items[i].k == Type::K::Rec) return t.isList() ? t : none;
    return t.items[i];
}

namespace {

tark::Word newSurface(tark::Machine& m, int width, int height) {
    return m.call("_CRsurface", {Val::word(m.defaultChannel()), width, height}).word();
}

}  // namespace

// Members are initialised in the order the class declares them, so m has to stay first there: the
// others are made through it.
HostObjects::HostObjects(tark::Machine& machine)
    : m(machine),
      bitmap(m, m.newBitmap(16, 16)),
      bitmap8(m, m.newBitmap8(16, 16)),
      font(m, m.newFontOfHeight(12)),
      window(m, m.newWindow(32, 24)),
      surface(m, newSurface(m, 32, 24)),
      deadSurface(m, newSurface(m, 8, 8)) {
    // Destroyed at once while its root stays, so the word can still be handed out as a surface
    // that is gone.
    m.call("_DSsurface", {Val::word(deadSurface.word())});
}

void HostObjects::RenewSurface() {
    // A destroyed surface keeps its block with the context field cleared.
    const Word w = surface.word();
    // The reference test guards the fetch: a nil left by a failed creation has no block to read
    // and goes on to be replaced.
    if (tark::IsRef(w) && m.fetch(tark::HandleOf(w), 2) != tark::NIL_VALUE) return;
    surface = tark::Root(m, newSurface(m, 32, 24));
}

// The surface has to be renewed before its word is copied below, or kin_ would hold the one that
// an earlier world's natives destroyed. A nil among the host's objects sets the error and build is
// skipped.
World::World(tark::Machine& m, HostObjects& host) : m_(m) {
    host.RenewSurface();
    for (const Root* r :
         {&host.bitmap, &host.bitmap8, &host.font, &host.window, &host.surface, &host.deadSurface}) {
        if (r->word() == tark::NIL_VALUE) error_ = "the machine's objects could not be made";
    }
    kin_["ObjBitmap"] = {Val::word(host.bitmap.word())};
    kin_["ObjBitmap8"] = {Val::word(host.bitmap8.word())};
    kin_["ObjFont"] = {Val::word(host.font.word())};
    kin_["ObjWin"] = {Val::word(host.window.word())};
    surface_ = Val::word(host.surface.word());
    // The order matters: good takes the live surface in front, and build reads the destroyed one
    // at index 1.
    kin_["ObjSurface"] = {surface_, Val::word(host.deadSurface.word())};
    if (ok()) build();
}

// Runs while roots_ still holds the blocks, since members are destroyed after this body. The calls
// bypass callWord because an error no longer matters here and new roots would serve nothing. After
// a failed build the AsSnd entry may be empty, and the loop then does nothing.
World::~World() {
    // What the natives may have left of the world goes with it.
    m_.call("M3destroy", {session_});
    m_.call("M3destroy", {other_});
    m_.call("MBOXdestroy", {boxWorld_});
    // Sounds hold device buffers and, streamed, a thread each.
    for (const Val& sound : kin_["AsSnd"]) m_.call("asSndDestroy", {sound});
    m_.setEnvText("FirstPack", testing_support::SourceDir() + "/examples/yard");
}

// The entry in roots_ is what holds the block for the world's life, so a fresh reference goes
// through here before it is stored in kin_ or a wrong list.
Val World::keep(Word w) {
    roots_.emplace_back(m_, w);
    return Val::word(w);
}

// Records the first script error only, so error() names the earliest cause. A nil answer is not an
// error here; callers that need an object test for it. The result is already rooted on return, and
// the keep around many of these calls mostly serves to get a Val.
Word World::callWord(const char* name, const std::vector<Val>& args) {
    tark::CallResult r = m_.call(name, args);
    if (!r.ok() && error_.empty()) error_ = std::string(name) + ": " + r.error;
    keep(r.word());
    return r.word();
}

void World::build() {
    const std::string examples = testing_support::SourceDir() + "/examples";
    const Val channel = Val::word(m_.defaultChannel());
    // Looks an object up by name and notes the name when it is not found, for example "no gem".
    // Building goes on with the nil, and ok() is false at the end.
    auto named = [&](const char* native, const Val& s, const char* name) {
        Word w = callWord(native, {s, name});
        if (w == tark::NIL_VALUE && error_.empty()) error_ = std::string("no ") + name;
        return Val::word(w);
    };

    // The session every native gets first, with the sample yard in it.
    m_.setEnvText("FirstPack", examples + "/yard");
    session_ = keep(callWord("MX3createSession", {channel}));
    const Val s = session_;
    // Zero is the answer of a load that worked. Failure returns at once because the lookups that
    // follow need the yard's names.
    if (m_.call("M3load", {s, "yard.m3d", Val()}).word() != tark::IntValue(0)) {
        error_ = "the yard did not load";
        return;
    }
    // The reference stays valid while other names are added, since a std::map does not move its
    // entries. The gem comes first and so becomes the good H3d; addSoundKinds appends to this same
    // vector.
    std::vector<Val>& nodes = kin_["H3d"];
    for (const char* name : {"gem", "yard", "eye", "sun", "lamp", "sky", "sparks",
                             "crate_left_volume", "gem_turn", "pane", "crate_left"}) {
        nodes.push_back(named("M3getObj", s, name));
    }
    nodes.push_back(named("M3getTopo", s, "crate"));
    const Val gemMaterial = named("M3getMat", s, "gem");
    const Val groundMaterial = named("M3getMat", s, "ground");
    kin_["HMat3d"] = {gemMaterial, groundMaterial};
    nodes.push_back(keep(callWord("M3createSprite", {s, 100, 100, groundMaterial, 0})));
    addSoundKinds(s);
    kin_["HTx3d"] = {keep(callWord("M3textureFromMaterial", {s, groundMaterial}))};
    kin_["HPart3d"] = {named("M3getHPart3d", s, "spark")};
    kin_["HEffect3d"] = {named("M3getHEffect3d", s, "gravity")};

    // Handles whose objects are gone.
    const Val deadNode = keep(callWord("M3createShell", {s}));
    callWord("M3delObj", {s, deadNode});
    callWord("M3loadString", {s, kSpareParticles, Val()});
    // The handles must be fetched by name before the deletions below, after which the names no
    // longer lead to them. Working on the spare pair leaves "spark" and "gravity" of the yard
    // alive for kin_.
    const Val deadParticle = named("M3getHPart3d", s, "spare_spark");
    const Val deadEffect = named("M3getHEffect3d", s, "spare_gravity");
    callWord("M3delPart3d", {s, deadParticle});
    callWord("M3delEffect3d", {s, deadEffect});

    // A second session, software drawn, with objects of its own.
    other_ = keep(callWord("M3create", {channel, 0, 0, 0, 0, 0}));
    // Live objects of the wrong session: passed along with the first one, they are valid handles
    // that do not belong to it.
    const Val otherNode = keep(callWord("M3createShell", {other_}));
    const Val otherMaterial = keep(callWord("M3createMaterial", {other_, "other"}));
    const Val otherTexture = keep(callWord("M3createTexture", {other_, "other.png"}));
    const Val destroyed = keep(callWord("M3create", {channel, 0, 0, 0, 0, 0}));
    // Made before its session is destroyed, so that a handle is left whose whole session is gone.
    const Val destroyedNode = keep(callWord("M3createShell", {destroyed}));
    callWord("M3destroy", {destroyed});
    kin_["S3d"] = {s, other_, destroyed};

    const Val deadSurface = kin_["ObjSurface"][1];

    // A material and its texture released by the frame after their only
    // mesh went, in a scene of their own that is quick to draw.
    const Val scratch = keep(callWord("MX3createSession", {channel}));
    callWord("M3loadString", {scratch, kScratchScene, Val()});
    const Val deadMaterial = named("M3getMat", scratch, "lone");
    // Taken while the material still has its mesh, because the texture is reached through the
    // material.
    const Val deadTexture = keep(callWord("M3textureFromMaterial", {scratch, deadMaterial}));
    callWord("M3delObj", {scratch, named("M3getObj", scratch, "lone")});
    callWord("MX3render", {scratch, surface_, named("M3getObj", scratch, "eye"), -1, -1, 0});
    // Field 0 of a handle is its object's address, so zero shows that the object was released.
    // Without this check a live material could pass for a dead one unnoticed.
    for (const Val& gone : {deadMaterial, deadTexture}) {
        if (m_.fetch(tark::HandleOf(gone.ref()), 0) != 0) error_ = "the lone mesh's kit stayed";
    }
    callWord("M3destroy", {scratch});

    // The box file resolves in the boxes folder, so the package is switched for this load and set
    // back to the yard right after.
    m_.setEnvText("FirstPack", examples + "/boxes");
    boxWorld_ = keep(callWord("MBOXcreate", {channel, 3, 4}));
    if (m_.call("MBOXload", {boxWorld_, "halls.box"}).word() != tark::IntValue(0)) {
        error_ = "the box world did not load";
    }
    m_.setEnvText("FirstPack", examples + "/yard");
    const Val deadBoxWorld = keep(callWord("MBOXcreate", {channel, 1, 1}));
    callWord("MBOXdestroy", {deadBoxWorld});
    kin_["SBox"] = {boxWorld_, deadBoxWorld};
    kin_["Box"] = {keep(callWord("MBOXbyNum", {boxWorld_, 1})),
                   keep(callWord("MBOXbyNum", {boxWorld_, 3}))};

    // Registers the "sweep_sound" resource that addSoundObjects later lists as the good P, so it
    // is called first.
    addDeprecatedSoundKinds(
        m_, channel, [this](Word w) { return keep(w); }, kin_);
    kin_["Chn"] = {channel};
    kin_["Arg3D"] = {keep(callWord("concArg3D_I", {"a", 1, Val()}))};
    addRecorderKinds(m_, kin_, roots_);
    kin_["I"] = {1};
    kin_["F"] = {1.0f};
    // "gem" is the good string. The others name a particle type, an effect, an image file and the
    // scene file, so variants offers names of the wrong kind of thing.
    kin_["S"] = {"gem", "spark", "gravity", "checker.png", "yard.m3d"};
    // Has to come before leafWrong_ is filled, which reads the first AsSnd value.
    addSoundObjects(m_, examples, kin_, [this](Word w) { return keep(w); });

    // Goes through good, so this function is also the cached one of arity 1 in functions_, and
    // confusableWord knows it as a function.
    anyFunction_ = good(Type{Type::K::Function, "", {Type{}}, 0});
    // A tuple with a plain integer in field 0, where a real handle holds its object's address.
    const Val forged = Val::tuple({12345, Val(), Val()});
    // The blocks of engine objects go inside structures too, where a native
    // reading their words as numbers would hand back what they hold.
    leafWrong_ = {Val(),        -1,         0x3fffffff,          1e30f,
                  "x",          deadNode,   deadMaterial,        surface_,
                  forged,       s,          nodes[0],            gemMaterial,
                  kin_["AsSnd"][0], boxWorld_};
    // Taken when kin_ is complete and before the world is handed out, since a native that releases
    // an object may clear the address.
    collectEngineAddresses();
    // Many of these are good for one type and wrong for the rest. The two large integers are the
    // ends of the 31-bit range: as words, 0x3fffffff is 0x7ffffffe and -0x40000000 is 0x80000000.
    // Entries such as {1, 2} are dropped again by confusable where a string is declared.
    wrong_ = {Val(),
              0,
              -1,
              1 << 20,
              0x3fffffff,
              -0x40000000,
              1e30f,
              -1.5f,
              std::numeric_limits<float>::quiet_NaN(),
              "",
              "x",
              "%s%n%x%s",
              std::string(4096, 'a'),
              deadNode,
              deadParticle,
              deadEffect,
              deadMaterial,
              deadTexture,
              otherNode,
              otherMaterial,
              otherTexture,
              destroyedNode,
              destroyed,
              other_,
              s,
              surface_,
              deadSurface,
              boxWorld_,
              deadBoxWorld,
              kin_["Box"][0],
              nodes[0],
              gemMaterial,
              kin_["HTx3d"][0],
              kin_["HPart3d"][0],
              kin_["HEffect3d"][0],
              kin_["ObjBitmap"][0],
              kin_["ObjBitmap8"][0],
              kin_["ObjFont"][0],
              kin_["ObjWin"][0],
              channel,
              kin_["Arg3D"][0],
              anyFunction_,
              Val::tuple({Val(), Val(), Val()}),
              Val::tuple({1, 2}),
              forged,
              Val::tuple({0, Val(), Val()}),
              Val::list({1, 2, 3})};
    // Labels are keyed by the reference word, so an entry added here must be a reference, not a
    // number or a text.
    const std::pair<const char*, Val> names[] = {{"session", s},
                                                 {"otherSession", other_},
                                                 {"destroyedSession", destroyed},
                                                 {"deadNode", deadNode},
                                                 {"deadParticle", deadParticle},
                                                 {"deadEffect", deadEffect},
                                                 {"deadMaterial", deadMaterial},
                                                 {"deadTexture", deadTexture},
                                                 {"otherNode", otherNode},
                                                 {"otherMaterial", otherMaterial},
                                                 {"otherTexture", otherTexture},
                                                 {"destroyedSessionNode", destroyedNode},
                                                 {"surface", surface_},
                                                 {"deadSurface", deadSurface},
                                                 {"boxWorld", boxWorld_},
                                                 {"deadBoxWorld", deadBoxWorld},
                                                 {"channel", channel},
                                                 {"function", anyFunction_}};
    for (const auto& [name, v] : names) labels_[v.ref()] = name;
    // Fills in what has no name yet: the gem node becomes "H3d#0", while the session keeps
    // "session". The map runs in alphabetical order, so a value listed under two types takes the
    // first, as in "AsWave#0" rather than "Wave#0".
    for (const auto& [type, values] : kin_) {
        for (std::size_t i = 0; i < values.size(); i++) {
            if (values[i].kind() == Val::Kind::Ref && !labels_.count(values[i].ref())) {
                labels_[values[i].ref()] = type + "#" + std::to_string(i);
            }
        }
    }
}

void World::collectEngineAddresses() {
    // Field 0 of a session, a handle or a sound object is its engine
    // object's address; a box world's record begins with its storage's.
    const char* const kinds[] = {"S3d",  "H3d",  "HMat3d",       "HTx3d",    "HPart3d",
                                 "HEffect3d", "AsSnd", "DSBuffer", "DSListener3D", "AsWave",
                                 "AsMp3", "AsRecorder", "SBox"};
    for (const char* kind : kinds) {
        for (const Val& v : kin(kind)) {
            if (v.kind() != Val::Kind::Ref || !tark::IsRef(v.ref())) continue;
            const tark::BlockHandle h = tark::HandleOf(v.ref());
            if (!m_.isLive(h)) continue;
            // For a box world the first two words are taken, for the other kinds the first.
            const int words = std::string(kind) == "SBox" ? 2 : 1;
            for (int i = 0; i < words && i < m_.blockSize(h); i++) {
                const Word w = m_.fetch(h, i);
                // Small words are left out because ordinary answers would match them: the zero of
                // a released handle is one. References and nil are no addresses either.
                if (!tark::IsRef(w) && w != tark::NIL_VALUE && w >= 0x10000) addresses_.insert(w);
            }
        }
    }
}

bool World::holdsEngineAddress(const Val& answer) const {
    switch (answer.kind()) {
        case Val::Kind::Int:
            // A word read as an integer has lost its lowest bit, so shifting back restores it: the
            // word 0x402010 comes out as 0x201008, and doubled it is 0x402010 again.
            return addresses_.count(static_cast<Word>(answer.asInt()) << 1) != 0;
        case Val::Kind::Float: {
            Word bits = 0;
            const float f = answer.asFloat();
            std::memcpy(&bits, &f, sizeof bits);
            // The lowest bit is cleared so that a float whose bits differ from an address in that
            // place alone still matches.
            return addresses_.count(bits & ~1u) != 0;
        }
        case Val::Kind::Tuple:
            for (const Val& item : answer.items()) {
                if (holdsEngineAddress(item)) return true;
            }
            return false;
        default: return false;
    }
}

std::string World::label(const Val& v) const {
    if (v.kind() == Val::Kind::Ref) {
        auto it = labels_.find(v.ref());
        if (it != labels_.end()) return it->second;
    }
    std::string s = v.str();
    // Forty-five characters and three dots make 48, so the text of the 4096-letter string stays
    // readable in a message.
    if (s.size() > 48) s = s.substr(0, 45) + "...";
    return s;
}

Val World::good(const Type& t) { return goodIn(t, {}); }

// Descends through the type and builds the value from the inside out: names come from kin_, arrays
// get three equal elements, lists two, and other tuples one value per declared part.
Val World::goodIn(const Type& t, const std::vector<const Type*>& outer) {
    switch (t.k) {
        case Type::K::Name: {
            auto it = kin_.find(t.name);
            if (it != kin_.end() && !it->second.empty()) return it->second.front();
            bool seen = false;
            // An unknown name is listed once however often it occurs, and nil stands in for its
            // value.
            for (const std::string& n : unknown_) seen = seen || n == t.name;
            if (!seen) unknown_.push_back(t.name);
            return Val();
        }
        case Type::K::Rec: return Val();  // ends the recursion
        case Type::K::Array: {
            const Val e = goodIn(t.items[0], outer);
            return Val::tuple({e, e, e});
        }
        case Type::K::Function: {
            const int arity = static_cast<int>(t.items.size());
            // One function per arity is made and reused. Being in functions_ also lets
            // confusableWord tell it from a string.
            auto it = functions_.find(arity);
            if (it != functions_.end()) return it->second;
            Val f = keep(
                m_.makeFunction(arity, [](tark::Machine&, const std::vector<Word>&, Word* result) {
                    *result = tark::NIL_VALUE;
                    return 0;
                }));
            functions_[arity] = f;
            return f;
        }
        case Type::K::Tuple: {
            std::vector<const Type*> inner = outer;
            inner.push_back(&t);
            if (t.isList()) {
                // The tail is left to Val::list, so the recursive part of a list type is not
                // visited here.
                const Val e = goodIn(t.items[0], inner);
                return Val::list({e, e});
            }
            std::vector<Val> items;
            for (const Type& i : t.items) items.push_back(goodIn(i, inner));
            return Val::tuple(std::move(items));
        }
    }
    return Val();
}

// The order of the result is fixed: wrong values, the remaining kin, a raising callback for
// function types, then damaged structures. The short list keeps the count down but goes through
// the same later steps.
std::vector<Val> World::variants(const Type& t, bool everyWrongValue) {
    std::vector<Val> out;
    for (const Val& v : everyWrongValue ? wrong_ : leafWrong_) {
        // A script can only pass a function of the declared arity.
        if (t.k == Type::K::Function && v == anyFunction_) continue;
        if (confusable(v, t, 0)) continue;
        out.push_back(v);
    }
    if (t.k == Type::K::Name) {
        auto it = kin_.find(t.name);
        // Skips the good value in front, which is no variant. This needs at least one value in the
        // entry, so a name must not be entered in kin_ with an empty list.
        if (it != kin_.end()) out.insert(out.end(), it->second.begin() + 1, it->second.end());
    }
    // A new callback is made on each call and stays rooted until the world ends. It is kept out of
    // functions_, whose functions answer nil without an error.
    if (t.k == Type::K::Function) {
        // A callback that raises a script error.
        out.push_back(
            keep(m_.makeFunction(static_cast<int>(t.items.size()),
                                 [](tark::Machine&, const std::vector<Word>&, Word* result) {
                                     *result = tark::NIL_VALUE;
                                     // The nonzero return is what raises the error; the callbacks
                                     // that succeed return 0.
                                     return -1;
                                 })));
    }
    structuralVariants(t, {}, 0, &out);
    return out;
}

// Appends copies of a good structure with one thing wrong in each. Types that are neither arrays
// nor tuples add nothing, which ends the recursion at the leaves.
void World::structuralVariants(const Type& t, const std::vector<const Type*>& outer, int depth,
                               std::vector<Val>* out) {
    // Levels 0, 1 and 2 add values. Each level multiplies the count by the parts of the one above,
    // so a higher limit makes the sweep grow quickly.
    if (depth > 2) return;
    // The wrong values of one part: any wrong leaf, its kin, its own parts made wrong.
    auto partVariants = [&](const Type& part, const std::vector<const Type*>& within) {
        std::vector<Val> v;
        for (const Val& w : leafWrong_) {
            if (!confusable(w, part, 0)) v.push_back(w);
        }
        if (part.k == Type::K::Name) {
            auto it = kin_.find(part.name);
            if (it != kin_.end()) v.insert(v.end(), it->second.begin() + 1, it->second.end());
        }
        // The same treatment one level further in; the caller then wraps each of these values in
        // an otherwise good outer structure.
        structuralVariants(part, within, depth + 1, &v);
        return v;
    };
    if (t.k == Type::K::Array) {
        const Val e = goodIn(t.items[0], outer);
        // Varies the first element only, since the elements share one type. Lengths of one and
        // kLongList follow, against the usual three.
        for (const Val& v : partVariants(t.items[0], outer)) out->push_back(Val::tuple({v, e, e}));
        out->push_back(Val::tuple({e}));
        out->push_back(Val::tuple(std::vector<Val>(kLongList, e)));
        return;
    }
    if (t.k != Type::K::Tuple) return;
    std::vector<const Type*> inner = outer;
    inner.push_back(&t);
    if (t.isList()) {
        const Val e = goodIn(t.items[0], inner);
        for (const Val& v : partVariants(t.items[0], inner)) out->push_back(Val::list({v, e}));
        out->push_back(Val::tuple({e, 5}));  // a tail that is no list
        // A list cell with its tail missing altogether, unlike the wrong tail before it.
        out->push_back(Val::tuple({e}));
        out->push_back(Val::list(std::vector<Val>(kLongList, e)));
        return;
    }
    const Val whole = goodIn(t, outer);
    for (std::size_t i = 0; i < t.items.size(); i++) {
        // Recursive parts keep the nil that goodIn gave them.
        if (t.items[i].k == Type::K::Rec) continue;
        for (const Val& v : partVariants(t.items[i], inner)) {
            std::vector<Val> items = whole.items();
            items[i] = v;
            out->push_back(Val::tuple(std::move(items)));
        }
    }
    std::vector<Val> shorter = whole.items();
    shorter.pop_back();
    out->push_back(Val::tuple(shorter));
    std::vector<Val> longer = whole.items();
    longer.push_back(0);
    out->push_back(Val::tuple(longer));
}

// A listener node among the session's nodes; AsSnd sounds and their nodes
// come with the natives that make sounds.
void World::addSoundKinds(const Val& s) {
    const tark::Word listener = callWord("as3dListenerCreate", {s});
    if (listener == tark::NIL_VALUE && error_.empty()) error_ = "no listener node";
    // Appended behind the gem, so the listener is tried as a variant and never becomes the good
    // node.
    kin_["H3d"].push_back(keep(listener));
}

namespace {

void addSoundObjects(tark::Machine& m, const std::string& examples,
                     std::map<std::string, std::vector<Val>>& kin,
                     const std::function<Val(Word)>& keep) {
    const Val channel = Val::word(m.defaultChannel());
    // Sound names resolve in the package: the example sounds' folder while
    // they load.
    m.setEnvText("FirstPack", examples + "/sound");
    auto sound = [&](int flags) { return keep(m.call("asSndCreate", {channel, flags}).word()); };
    const Val still = sound(0x60);
    m.call("asSndLoad", {still, "chord.wav", 0});
    const Val streamed = sound(0);
    m.call("asSndLoad", {streamed, "arpeggio.mp3", 1});
    const Val empty = sound(0);
    const Val destroyed = sound(0);
    // The block stays rooted through keep, so the destroyed sound can still be passed.
    m.call("asSndDestroy", {destroyed});
    m.setEnvText("FirstPack", examples + "/yard");
    // The loaded sound must stay in front: it is the good AsSnd and also the one placed in
    // leafWrong_.
    kin["AsSnd"] = {still, streamed, empty, destroyed};
    // The host's WAV resource first (the sweep's package is the yard), then
    // names that resolve outside the package.
    kin["P"] = {"sweep_sound", examples + "/sound/chord.wav", "../sound/arpeggio.mp3", "yard.m3d"};
}

}  // namespace
// The objects of the deprecated sound groups and of "Wave" and "Mp3": a
// device object, DSBuffers (3D, plain, destroyed), a listener, a wave reader
// over a WAV resource of the host, an MP3 decoder, and released ones. They
// live on a channel of their own, closed when the next world is made.
void addDeprecatedSoundKinds(tark::Machine& m, const Val&, const std::function<Val(Word)>& keep,
                             std::map<std::string, std::vector<Val>>& kin) {
    // Remembers the channel between worlds. The machine is compared too, because a channel word
    // means something only in the machine that made it, and the default channel is never closed
    // here.
    static std::pair<const tark::Machine*, Word> last{nullptr, tark::NIL_VALUE};
    if (last.first == &m && last.second != m.defaultChannel()) m.closeChannel(last.second);
    last = {&m, m.newChannel()};
    const Val channel = Val::word(last.second);
    std::vector<std::uint8_t> wav = {'R', 'I', 'F',  'F',  136, 0,   0,    0,    'W', 'A', 'V',
                                     'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                                     1,   0,   0x40, 0x1F, 0,   0,   0x40, 0x1F, 0,   0,   1,
                                     0,   8,   0,    'd',  'a', 't', 'a',  100,  0,   0,   0};
    // The product wraps at a byte: for i = 52 it is 260, stored as 4.
    for (int i = 0; i < 100; i++) wav.push_back(static_cast<std::uint8_t>(i * 5));
    // Registered before asWaveCreate is called below, which opens the resource by this name.
    kern::addResource("sweep_sound", "WAVE", wav);
    auto made = [&](const char* native, const std::vector<Val>& args) {
        return keep(m.call(native, args).word());
    };
    const Val ds = made("_CreateDirectSound", {channel, 0, 0, 0, 0, Val()});
    const Val deadDs = made("_CreateDirectSound", {channel, 0, 0, 0, 0, Val()});
    const Val buffer3D = made("_CreateSoundBuffer3D", {channel, ds, 1, 8000, 8, 800, 1});
    const Val buffer = made("_CreateSoundBuffer", {channel, ds, 2, 22050, 16, 100, 1});
    const Val deadBuffer = made("_CreateSoundBuffer", {channel, ds, 1, 8000, 8, 100, 1});
    const Val listener = made("_CreateListener3D", {channel, ds});
    const Val deadListener = made("_CreateListener3D", {channel, ds});
    const Val wave = made("asWaveCreate", {channel, "sweep_sound"});
    const Val deadWave = made("asWaveCreate", {channel, "sweep_sound"});
    const Val mp3 = made("asMp3Create", {channel});
    const Val deadMp3 = made("asMp3Create", {channel});
    // Released after everything has been made. The buffers and listeners were created from ds, so
    // none of them depends on deadDs.
    m.call("_ReleaseDirectSound", {deadDs});
    m.call("_DSSoundBuffer", {deadBuffer});
    m.call("_DSListener3D", {deadListener});
    m.call("asWaveDestroy", {deadWave});
    m.call("asMp3Destroy", {deadMp3});
    kin["DS"] = {ds, deadDs};
    kin["DSBuffer"] = {buffer3D, buffer, deadBuffer};
    kin["DSListener3D"] = {listener, deadListener};
    kin["Wave"] = kin["AsWave"] = {wave, deadWave};
    kin["MP3"] = kin["AsMp3"] = {mp3, deadMp3};
}
namespace {

// On a channel of their own: the channel of the world before is closed first,
// with what is left on it, since one recorder exists at a time; singletons
// the natives made elsewhere go too.
void addRecorderKinds(tark::Machine& m, std::map<std::string, std::vector<Val>>& kin,
                      std::vector<Root>& roots) {
    const char* const kChannel = "sweep recorder channel";
    tark::HostServiceTable* host = m.services();
    // The channel word is kept in the host's environment under this key, so it outlives the world
    // that made it. A null pointer means no earlier world left one.
    if (void* previous = host->HostGetEnv(kChannel)) {
        m.closeChannel(static_cast<Word>(reinterpret_cast<std::uintptr_t>(previous)));
    }
    for (const char* type : {"SoundPlay", "SoundRec"}) {
        host->HostDeleteObjectByHandle(&m, m.typeId(type), 1);
    }
    const Word channel = m.newChannel();
    m.setEnvPointer(kChannel, reinterpret_cast<void*>(static_cast<std::uintptr_t>(channel)));
    const Val chn = Val::word(channel);
    // Roots go straight into the world's roots_, and a failed call yields nil instead of a word.
    auto made = [&](const char* native, const std::vector<Val>& args) {
        tark::CallResult r = m.call(native, args);
        roots.push_back(r.value);
        return r.ok() ? Val::word(r.word()) : Val();
    };
    // Created and destroyed before the next one is made, since two recorders cannot exist
    // together.
    const Val gone = made("asRecorderCreate", {chn, 0});
    m.call("asRecorderDestroy", {gone});
    const Val recorder = made("asRecorderCreate", {chn, 0});
    const Word chunk = m.makeFunction(3, [](tark::Machine&, const std::vector<Word>&, Word* out) {
        *out = tark::NIL_VALUE;
        return 0;
    });
    // Rooted before the recorder is given it, so the callback lives as long as the world.
    roots.emplace_back(m, chunk);
    m.call("asRecorderInit", {recorder, Val::word(chunk), Val(), 10, 1, 8000, 8, 0, 0});
    kin["AsRecorder"] = {recorder, gone};
    // Made on this function's channel, so the player and the recorder go when the next world
    // closes it.
    kin["SoundPlay"] = {made("_sndPlayStart", {chn, 22050, 1024, 8, 1})};
    kin["SoundRec"] = {made("_sndRecStart", {chn, 8000, 80, 8, 1})};
}

}  // namespace

}  // namespace sweep
