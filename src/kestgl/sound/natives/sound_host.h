// What the sound groups ask of the machine outside their natives: at load,
// their host types, their window messages with the handlers that take
// them, and the window the sound threads post to; in those handlers, which
// run on the machine's thread but inside no native, the reflexes of the
// objects a message names.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "host/host.h"

// ---- at load

// A new host type (HostRegisterType): its id.
int registerSoundType(int reflexes, int flag, tark::DestroyCallback destroy, const char* name);
// A new window message, taken by `handler`: its number.
std::uint32_t newSoundMessage(tark::MessageHandler handler);
// The machine's main window ("htark").
std::uint32_t machineWindow();

// ---- in a message handler

// Readies reflex i of the object of `type` whose system handle is `handle`:
// 0, or the machine's status when the object is gone or has no such reflex
// (nothing is then to be called).
int beginReflex(Machine* m, int type, Word handle, int i);
// Calls the reflex readied last with `args` after its own, the machine's
// status in *status; false when an argument cannot be pushed (nothing is
// called).
bool callReflex(Machine* m, std::initializer_list<Word> args, int* status);
// The bytes and the length of the string the reflex called last answered;
// false when it answered no string. The machine leaves the answer just
// above the stack: it is read before anything allocates.
bool reflexAnswerBytes(Machine* m, const std::uint8_t** bytes, std::uint32_t* length);
