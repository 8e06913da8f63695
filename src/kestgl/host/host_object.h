// Host objects: machine objects of a type the module registered, whose value
// is a block the module made. Most kinds stand for one engine object: its
// address is in field 0 of the block and is also the object's system handle
// (the word the machine finds it by, and the wParam of the messages posted
// for it). HostObjectKind binds such a kind's C++ type to its host type; it
// is a kind of NativeArgs::object (host/native_args.h), as the checks of the
// other host objects are in their folders.
//
// Lookup. A script value names an engine object of a kind only when a live
// object of the kind's type has the address in field 0 as its handle and
// this very block as its value: a forged block holding the address, a block
// of another kind, or the block of an object already destroyed is refused.
//
// Ownership. A creation that fails changes no ownership: what the caller
// handed over stays the caller's (the typed creation leaves it in the
// caller's unique_ptr, which deletes it; the untyped one leaves the caller
// to undo what its value stands for). One that succeeds hands the engine
// object to the host object, and the type's destroy callback takes it back
// (Take) and deletes it.
#pragma once

#include <cstdint>
#include <memory>

#include "host/host.h"

// An engine object's address as a script word: its system handle.
Word addressWord(const void* p);

// Makes `value`, pushed over the channel in the result slot (depth 0), an
// object of `type` with the system handle `handle`, and leaves the value there
// as the answer: 0. Otherwise the answer is nil and the failing service's
// status comes back.
int answerNewObject(Machine* m, int type, Word handle, Word value, int parentType,
                    Word parentHandle);

// Makes `value`, a block nothing has seen since it was allocated, an object
// of `type` on `channel` beside the answer, which stays in the result slot:
// the second object of a native that makes two. 0, or the failing
// service's status.
int newObjectBeside(Machine* m, Word channel, int type, Word handle, Word value, int parentType,
                    Word parentHandle);

// Destroys the object of `type` whose value (or system handle) this is,
// which runs its destroy callback; nothing when there is none.
void deleteHostObject(Machine* m, int type, Word value);
void deleteHostObjectByHandle(Machine* m, int type, Word handle);
// Whether a live object of `type` has this system handle.
bool hostObjectExists(Machine* m, int type, Word handle);
// Whether the live object of `type` whose system handle is `handle` has
// `value` itself as its value. A block's words say what object it stands for
// (the handle in a record, an address in field 0); only this tells the
// object's own block from one a script built in the same layout, and every
// kind of host object checks it before it trusts a word of the block.
bool isObjectValue(Machine* m, int type, Word handle, Word value);

// Engine addresses in the blocks the module hands to scripts. A session's
// S3d, a handle, a host object of a HostObjectKind and a box world's record
// hold their engine object's address in field 0 while they name it. Such an
// address goes into a block only through storeScriptAddress, which notes
// it, and leaves it only through clearScriptAddress, which forgets it: no
// other code keeps the notes, so no kind of block can hand a script an
// address unnoted or leave a released one noted. A script's own numbers
// never read as one of them: the readers of script structures (checkTuple,
// host/native_args.h) refuse a block whose field 0 is one, so a session or
// a handle handed in where numbers go answers what a wrong value answers,
// and never comes back as numbers.
//
// Writes the address into field `field` of `block`, noted.
void storeScriptAddress(Machine* m, BlockHandle block, int field, const void* address);
// Field `field` of `block` := 0, the address it held forgotten; answers the
// word it held (0 for none).
Word clearScriptAddress(Machine* m, BlockHandle block, int field);
bool isScriptAddress(Word w);
// At unload, every note goes: blocks the module never cleared (the S3d of a
// session M3desalloc never released, a box world MBOXend never freed, the
// handles in them) name nothing the next load made.
void releaseScriptAddresses();

// The untyped steps of HostObjectKind (`fields` is the size of the kind's
// block).
void* hostObjectAddress(Machine* m, Word value, int type, int fields);
void* takeHostObjectAddress(Machine* m, Word value, int fields);
int answerNewAddressObject(Machine* m, int type, const void* address, int fields,
                           tark::BlockKind blockKind, int parentType, Word parentHandle);

template <class T>
class HostObjectKind {
public:
    // `type` is the id the type gets at registration; the block has `fields`
    // words of `blockKind`, the address in field 0 and the integer 0 in the
    // others. (In a tuple the collector reads the address, even as every
    // address `new` gives, as an integer.)
    constexpr HostObjectKind(const int& type, int fields, tark::BlockKind blockKind)
        : type_(&type), fields_(fields), blockKind_(blockKind) {}

    int Type() const { return *type_; }
    static Word Handle(const T* object) { return addressWord(object); }

    // The engine object a script value names (see Lookup above), or null.
    T* Of(Machine* m, Word value) const {
        return static_cast<T*>(hostObjectAddress(m, value, *type_, fields_));
    }
    // The engine object of the live object with this system handle (a posted
    // wParam), or null.
    T* FromHandle(Machine* m, Word handle) const {
        if (*type_ <= 0 || Host().HostFindObject(m, *type_, handle) == -1) return nullptr;
        return reinterpret_cast<T*>(static_cast<std::uintptr_t>(handle));
    }
    // For the type's destroy callback (the machine has already forgotten the
    // object): the engine object the block holds, field 0 cleared; null when
    // it holds none.
    T* Take(Machine* m, Word value) const {
        return static_cast<T*>(takeHostObjectAddress(m, value, fields_));
    }
    // Makes the host object of `object` on the channel in the result slot and
    // leaves it there as the answer: 0, and the host object owns the engine
    // object (`object` is left empty). Otherwise nil is the answer, the
    // failing service's status comes back and `object` still holds it.
    int AnswerNew(Machine* m, std::unique_ptr<T>& object, int parentType, Word parentHandle) const {
        const int status = answerNewAddressObject(m, *type_, object.get(), fields_, blockKind_,
                                                  parentType, parentHandle);
        if (status == 0) object.release();
        return status;
    }

private:
    const int* type_;
    int fields_;
    tark::BlockKind blockKind_;
};
