// Native groups are declared as tables that show, side by side, each entry's
// name, function (or constant word), argument count and type text.
#pragma once

#include "frame/host.h"

struct NativeRow {
    const char* name;
    tark::NativeFn fn;  // null for constants and type names
    Word word;          // a constant's stored script value
    int argc;           // >= 0 native, -1 constant, -3 type name
    const char* type;   // null for a type name
};

constexpr NativeRow native(const char* name, tark::NativeFn fn, int argc, const char* type) {
    return {name, fn, 0, argc, type};
}
constexpr NativeRow constant(const char* name, Word word, const char* type) {
    return {name, nullptr, word, tark::ENTRY_CONSTANT, type};
}
constexpr NativeRow typeName(const char* name) {
    return {name, nullptr, 0, tark::ENTRY_TYPE_NAME, nullptr};
}

// Registers one group with HostRegisterNatives. The four parallel tables it
// hands over stay valid until the module is unloaded.
int registerNativeGroup(Machine* m, const char* group, const NativeRow* rows, int count);
// Frees the tables of every group registered since load.
void releaseNativeGroups();
