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
#include "host/native_args.h"

struct NativeRow {
    const char* name;
    tark::NativeFn fn;  // null for constants and type names
    Word word;          // a constant's stored script value
    int argc;           // >= 0 native, -1 constant, -3 type name
    const char* type;   // null for a type name
    // What the entry is and answers, for a script writer: `tark natives
    // --list` and `--markdown` print it (docs/natives.md is that reference).
    const char* summary = nullptr;
};

// A native's body: it reads its arguments through the reader its row made,
// and answers through it (host/native_args.h).
using NativeBody = int (*)(NativeArgs& a);

// The function the machine calls for a native's row: the reader of the
// row's count, in the row's answer form, handed to the body.
template <NativeBody Body, int Count, AnswerForm Form>
int callNative(Machine* m) {
    NativeArgs a(m, Count, Form);
    return Body(a);
}

// A native's row. Its count, written here once, is both the number of
// arguments the machine hands over and the number the reader takes; the
// answer form is written only where it is AnswerForm::Pushed.
template <NativeBody Body, int Count, AnswerForm Form = AnswerForm::InSlot>
constexpr NativeRow native(const char* name, const char* type, const char* summary = nullptr) {
    static_assert(Count >= 0 && Count <= NativeArgs::kMaxArgs);
    return {name, callNative<Body, Count, Form>, 0, Count, type, summary};
}
// A row over a function another row already made, as an alias registers
// it under another name (sound/natives/tdsound_args.h).
constexpr NativeRow native(const char* name, tark::NativeFn fn, int argc, const char* type,
                           const char* summary) {
    return {name, fn, 0, argc, type, summary};
}
constexpr NativeRow constant(const char* name, Word word, const char* type,
                             const char* summary = nullptr) {
    return {name, nullptr, word, tark::ENTRY_CONSTANT, type, summary};
}
constexpr NativeRow typeName(const char* name, const char* summary = nullptr) {
    return {name, nullptr, 0, tark::ENTRY_TYPE_NAME, nullptr, summary};
}

// The rows one family exports.
using NativeRows = std::span<const NativeRow>;

// The families' rows in the order `order` names them. A name no family has
// yet is left out; rows the order does not name follow at the end.
std::vector<NativeRow> composeRows(std::span<const char* const> order,
                                   std::initializer_list<NativeRows> families);

// Registers one group with HostRegisterNatives. The four parallel tables it
// hands over stay valid until the module is unloaded.
int registerNativeGroup(Machine* m, const char* group, std::span<const NativeRow> rows);
// Frees the tables of every group registered since load.
void releaseNativeGroups();
// The summary of a registered group's entry; null when the group has no
// entry of that name or the entry has no summary.
const char* registeredSummary(const char* group, const char* name);
