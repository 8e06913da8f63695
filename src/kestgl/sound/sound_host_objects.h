// Host objects of the sound natives whose data block is one raw word: the
// address of the engine object behind it, which is also the object's system
// handle (wave readers, MP3 decoders, the device token, DSBuffers, listener
// markers).
#pragma once

#include "host/host.h"

// An engine object's address as a script word (a system handle).
Word addressWord(const void* p);

// The address in field 0 of the value's block, when a live object of that
// type has it as its handle and this very block as its value; else null.
void* hostObjectAddress(Machine* m, Word value, int type);

// Turns the channel in the result slot into a new object of the type over a
// one-word block holding the address: 0 with the object as the answer;
// otherwise nil is answered and the status to return comes back (-1 when a
// block cannot be had), and the caller still owns the engine object.
int newHostObject(Machine* m, int type, const void* address, int parentType, Word parentHandle);

// For the destroy callbacks: the address the block holds (null when none),
// field 0 cleared.
void* takeHostObjectAddress(Machine* m, Word value);
