// What the families of "TDSound deprecated" share: the device buffer behind
// a DSBuffer, their float arguments, the current channel the twins without
// a channel argument make their objects on, and the rows of the natives of
// other groups they register under other names.
#pragma once

#include "host/native_args.h"
#include "host/native_table.h"

class SoundBuffer;

// The sound buffer of a live DSBuffer (or AsSnd) value that has a device
// buffer, or null: a kind of NativeArgs::object.
struct DeviceSoundBufferKind {
    SoundBuffer* Of(Machine* m, Word value) const;
};
inline constexpr DeviceSoundBufferKind kDeviceSoundBuffers{};

// A float argument, read as it is; false for nil and for one that is not
// finite.
bool finiteFloatArg(const NativeArgs& a, int i, float* out);

// The row of `family` named `name`, registered as `alias` of type `type`;
// its summary is the row's own unless `summary` is given.
NativeRow aliasRow(NativeRows family, const char* name, const char* alias, const char* type,
                   const char* summary = nullptr);
