// Native groups are declared as tables that show, side by side, each entry's
// name, function (or constant word), argument count and type text. Each
// family of natives exports its own rows; a group is composed from the
// families' rows.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

#include "host/host.h"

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

// The rows one family exports.
using NativeRows = std::span<const NativeRow>;

// The families' rows in the order `order` names them. A name no family has
// yet is left out; rows the order does not name follow at the end.
std::vector<NativeRow> composeRows(std::span<const char* const> order,
                                   std::initializer_list<NativeRows> families);
// The families' rows one family after the other.
std::vector<NativeRow> composeRows(std::initializer_list<NativeRows> families);

// Registers one group with HostRegisterNatives. The four parallel tables it
// hands over stay valid until the module is unloaded.
int registerNativeGroup(Machine* m, const char* group, std::span<const NativeRow> rows);
// Frees the tables of every group registered since load.
void releaseNativeGroups();
