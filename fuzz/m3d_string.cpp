// The M3D reader on a script's string: M3loadString under a shell of a
// fresh session. Then the writer: M3save of the shell's sons (mode -1);
// when it answers a text, that text is read under a shell of another
// fresh session, given the first one's materials (which M3save leaves to
// M3saveMat), and saved again, which must give the same text. The sessions
// are then destroyed with whatever the texts made.
//
// Two kinds of scene do not read back as they are: objects of one kind
// sharing a name, which the text refers to by name and the reader binds to
// the newest; and values out of the text's numbers (infinities, NaN),
// written "inf" or "nan", which read as 0. Their texts are read back and
// saved until one saves as it was read, which must come within a few saves:
// the names bind alike from the second save.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "handles/handle_table.h"
#include "handles/session_args.h"
#include "particles/particle_effect.h"
#include "particles/particle_type.h"
#include "scene/material.h"
#include "scene/session.h"
#include "scene/topology.h"
#include "support/fuzz_machine.h"

namespace {

using namespace fuzz_support;

tark::Val word(const tark::Root& r) { return tark::Val::word(r.word()); }

Session* sessionOf(const tark::Root& s3d) {
    return reinterpret_cast<Session*>(TheMachine().fetch(tark::HandleOf(s3d.word()), kS3DSession));
}

// A shell of the session, and the text under it loaded.
tark::Root loadUnderShell(const tark::Root& s3d, const std::string& text) {
    tark::Root shell = Call("M3createShell", {word(s3d)}).value;
    Call("M3loadString", {word(s3d), tark::Val(text), word(shell)});
    return shell;
}

// The text of a native that answers a string; nil when it answered none.
tark::Val text(const char* native, const std::vector<tark::Val>& args) {
    return TheMachine().decode(Call(native, args).word(), "S");
}

tark::Val saveSons(const tark::Root& s3d, const tark::Root& shell) {
    return text("M3save", {word(s3d), word(shell), tark::Val(-1)});
}

template <class T>
bool namesShared(const PtrArray<T>& objects, NameIndex<T>& names) {
    for (const T* o : objects) {
        if (!o->name.empty() && names.First(o->name) != names.Newest(o->name)) return true;
    }
    return false;
}

// Whether the text writes a value that is no number.
bool writesNoNumber(const std::string& text) {
    for (std::size_t at = text.find_first_of("in"); at != std::string::npos;
         at = text.find_first_of("in", at + 1)) {
        const std::size_t start = at > 0 && text[at - 1] == '-' ? at - 1 : at;
        if ((start == 0 || std::isspace(static_cast<unsigned char>(text[start - 1]))) &&
            (text.compare(at, 3, "inf") == 0 || text.compare(at, 3, "nan") == 0) &&
            (at + 3 == text.size() || std::isspace(static_cast<unsigned char>(text[at + 3]))))
            return true;
    }
    return false;
}

// Whether the session's scene, saved as `text`, is of a kind that does not
// read back as it is (see above).
bool readsOtherwise(Session* s, const std::string& text) {
    return writesNoNumber(text) ||
           namesShared(s->materials, s->materialNames) ||
           namesShared(s->topologies, s->topologyNames) ||
           namesShared(s->particleTypes, s->particleTypeNames) ||
           namesShared(s->effects, s->effectNames);
}

// The text read under a shell of a fresh session given the materials of
// `from`, and saved again.
tark::Val savedAgain(const tark::Root& from, const std::string& saved) {
    tark::Machine& m = TheMachine();
    tark::Root again = NewSession();
    const BlockHandle materials =
        tark::HandleOf(m.fetch(tark::HandleOf(from.word()), kS3DMaterials));
    for (const Material* mat : sessionOf(from)->materials) {
        const BlockHandle h = findHandle(&m, materials, mat);
        if (h == -1) continue;
        const tark::Val block = text("M3saveMat", {word(from), tark::Val::word(tark::BlockRef(h))});
        if (block.kind() == tark::Val::Kind::Str)
            Call("M3loadString", {word(again), block, tark::Val::nil()});
    }
    tark::Val second;
    {
        const tark::Root shell = loadUnderShell(again, saved);
        second = saveSons(again, shell);
    }
    DestroySession(again);
    return second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tark::Root s3d = NewSession();
    tark::Val first;
    bool readBackOtherwise = false;
    {
        const tark::Root shell = loadUnderShell(s3d, std::string(Bytes(data, size)));
        first = saveSons(s3d, shell);
        readBackOtherwise = readsOtherwise(sessionOf(s3d), first.asStr());
    }
    if (first.kind() == tark::Val::Kind::Str) {
        // The materials come from the first session: later texts read alike.
        tark::Val saved = first;
        for (int saves = 0;; saves++) {
            const tark::Val again = savedAgain(s3d, saved.asStr());
            if (again.kind() == tark::Val::Kind::Str && again.asStr() == saved.asStr()) break;
            if (!readBackOtherwise || saves == 8 || again.kind() != tark::Val::Kind::Str) {
                std::fprintf(stderr,
                             "fuzz: M3save: the text read back saves otherwise\n%s\n--\n%s\n",
                             saved.asStr().c_str(), again.asStr().c_str());
                std::abort();
            }
            saved = again;
        }
    }
    DestroySession(s3d);
    EndInput();
    return 0;
}
