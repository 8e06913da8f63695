// The binary interface between the Tark machine and its plug-in modules:
// script values (tark/values.h), the service table and the callback forms. A
// module includes this header and nothing else of the machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tark/values.h"

// TARK_STUB_TABLE: a host-width build of engine parts with a service table
// of its own (scripts/tsan), where no machine is loaded and the table's
// layout is not the machine's.
#ifndef TARK_STUB_TABLE
static_assert(sizeof(void*) == 4, "the machine stores addresses in 32-bit script words");
// This is a separate condition from the pointer check: 64-bit Windows has a 4-byte long as well,
// so it passes here and is stopped only by the pointer size.
static_assert(sizeof(long) == 4, "32-bit target expected");
#endif

namespace tark {

using NativeFn = int (*)(Machine*);
using DestroyCallback = int (*)(Machine*, Word unused, Word value);
using MessageHandler = int (*)(Machine*, Word, Word, Word wParam, Word lParam);
using TextureUpdateFn = int (*)(Machine*, const std::uint8_t* rgb, int width, int height);
using DeviceCallback = void (*)(const char*, const char*);
using ModuleLoadFn = int (*)(Machine*, struct HostServiceTable*);
using ModuleFreeFn = int (*)();
using ReservedSlot = void (*)();

// The machine's table of services: one 32-bit entry every 4 bytes. Unused
// positions hold a trap.
struct HostServiceTable {
    // A compiled module reaches a service by its byte offset, so an entry's position is the
    // contract, not its name. The offset divided by 4 is the index: HostCreateObject at 0x88 is
    // entry 34, counting from 0. Inserting or removing an entry moves every later one, and a
    // module built before the change would then call the wrong function. A new service therefore
    // has to take over a reserved slot.
    int (*HostPush)(Machine*, Word);                                   // 0x00
    ReservedSlot reserved04;                                           // 0x04
    Word (*HostPop)(Machine*);                                         // 0x08
    // Two slots are declared on one line, so the next entry starts at 0x10 + 4 = 0x14. Reserved
    // entries are function pointers so that each fills exactly one 4-byte position.
    ReservedSlot reserved0c, reserved10;                               // 0x0c 0x10
    Word (*HostGetStack)(Machine*, int depth);                         // 0x14
    void (*HostSetStack)(Machine*, int depth, Word value);             // 0x18
    Word (*HostCurrentChannel)(Machine*, int);                         // 0x1c
    ReservedSlot reserved20, reserved24, reserved28;                   // 0x20-0x28
    // Block services take a bare handle, not a script value, and both are 32-bit integers that
    // convert silently. Unwrap a reference with HandleOf first: the value 11 is the reference to
    // handle 5, and passing 11 itself would name another block.
    Word (*HostFetchField)(Machine*, BlockHandle, int i);              // 0x2c
    void (*HostStoreField)(Machine*, BlockHandle, int i, Word value);  // 0x30
    Word* (*HostBlockWords)(Machine*, BlockHandle);                    // 0x34
    int (*HostBlockSize)(Machine*, BlockHandle);                       // 0x38
    ReservedSlot reserved3c;                                           // 0x3c
    char* (*HostStringBytes)(Machine*, BlockHandle);                   // 0x40
    int (*HostStringLength)(Machine*, BlockHandle);                    // 0x44
    ReservedSlot reserved48;                                           // 0x48
    // Answers a handle, which BlockRef must wrap before it is pushed or stored as a value: handle
    // 3 becomes the word 7. Test for failure before wrapping, because BlockRef(-1) is 0xFFFFFFFF,
    // the same word as NIL_VALUE, and a failed allocation would pass for nil. An allocation can
    // also run the collector, and a handle held in a C++ variable is a plain integer that keeps
    // nothing alive, so make the block reachable before allocating again.
    BlockHandle (*HostAllocBlock)(Machine*, int words, int kind);      // 0x4c
    BlockHandle (*HostAllocBlockAlt)(Machine*, int words, int kind);   // 0x50
    int (*HostPushString)(Machine*, const char* text);                 // 0x54
    int (*HostMakeTuple)(Machine*);                                    // 0x58
    ReservedSlot reserved5c;                                           // 0x5c
    // The four arrays are parallel, with n entries each, and counts decides how the word of the
    // same index is read. A count of 2 marks a native with two arguments whose word is its
    // function address, while -1 marks a constant whose word is the stored value. Function
    // addresses travel in a 32-bit Word, which is one reason for the pointer size check above.
    int (*HostRegisterNatives)(Machine*, const char* group, int n, const char* const* names,
                               const Word* words, const int* counts,
                               const char* const* types);                            // 0x60
    ReservedSlot reserved64;                                                         // 0x64
    // No buffer size is passed. The resolver in env.cpp writes up to 1024 bytes including the
    // terminator, so out must have room for that many.
    int (*HostResolvePath)(const char* dir, const char* name, int zero, char* out);  // 0x68
    ReservedSlot reserved6c, reserved70, reserved74, reserved78;                     // 0x6c-0x78
    int (*HostLog)(int level, const char* format, ...);                              // 0x7c
    ReservedSlot reserved80, reserved84;                                             // 0x80 0x84
    int (*HostCreateObject)(Machine*, int type, Word sys, int parentType,
                            Word parentHandle);                     // 0x88
    int (*HostSetReflex)(Machine*, int type, int i);                // 0x8c
    int (*HostBeginReflex)(Machine*, int type, Word sys, int i);    // 0x90
    ReservedSlot reserved94, reserved98;                            // 0x94 0x98
    // Takes the system handle, whereas HostDeleteObject below takes a script value. Both are Word,
    // so the compiler does not notice when one is passed for the other.
    int (*HostDeleteObjectByHandle)(Machine*, int type, Word sys);  // 0x9c
    int (*HostCallReflex)(Machine*, int n);                         // 0xa0
    int (*HostRegisterType)(int reflexes, int flag, DestroyCallback, const char* name);  // 0xa4
    int (*HostFindType)(const char* name);                                               // 0xa8
    void (*HostSetMessageHandler)(Word message, MessageHandler);                         // 0xac
    Word (*HostNewMessage)();                                                            // 0xb0
    // Environment entries hold either a text or a raw pointer, and this one return type serves
    // both. The caller has to know from the name which it gets and cast accordingly.
    void* (*HostGetEnv)(const char* name);                                               // 0xb4
    ReservedSlot reservedb8;                                                             // 0xb8
    int (*HostDeleteObject)(Machine*, int type, Word value);                             // 0xbc
    BlockHandle (*HostFindObject)(Machine*, int type, Word sys);                         // 0xc0
    ReservedSlot reservedc4, reservedc8;   // 0xc4 0xc8
    int (*HostCallFunction)(Machine*);     // 0xcc
    ReservedSlot reservedd0;               // 0xd0
    int (*HostConcatStrings)(Machine*);    // 0xd4
    // This entry runs the other way: the module supplies the function. That is why ModuleLoadFn
    // receives the table through a non-const pointer.
    TextureUpdateFn TextureUpdateService;  // 0xd8, written by the module
    ReservedSlot reserveddc;               // 0xdc
    Word (*HostInitBitmap)(Word* record, const std::uint8_t* planarPalette);  // 0xe0
};

#ifndef TARK_STUB_TABLE
// Only named services are checked, but a miscounted reserved slot still shows up at the next one:
// without reserved0c, HostGetStack would fall to 0x10 and its check would fail. A changed
// signature leaves the offsets alone, so none of these checks catches it.
static_assert(offsetof(HostServiceTable, HostPush) == 0x00);
static_assert(offsetof(HostServiceTable, HostPop) == 0x08);
static_assert(offsetof(HostServiceTable, HostGetStack) == 0x14);
static_assert(offsetof(HostServiceTable, HostSetStack) == 0x18);
static_assert(offsetof(HostServiceTable, HostCurrentChannel) == 0x1c);
static_assert(offsetof(HostServiceTable, HostFetchField) == 0x2c);
static_assert(offsetof(HostServiceTable, HostStoreField) == 0x30);
static_assert(offsetof(HostServiceTable, HostBlockWords) == 0x34);
static_assert(offsetof(HostServiceTable, HostBlockSize) == 0x38);
static_assert(offsetof(HostServiceTable, HostStringBytes) == 0x40);
static_assert(offsetof(HostServiceTable, HostStringLength) == 0x44);
static_assert(offsetof(HostServiceTable, HostAllocBlock) == 0x4c);
static_assert(offsetof(HostServiceTable, HostAllocBlockAlt) == 0x50);
static_assert(offsetof(HostServiceTable, HostPushString) == 0x54);
static_assert(offsetof(HostServiceTable, HostMakeTuple) == 0x58);
static_assert(offsetof(HostServiceTable, HostRegisterNatives) == 0x60);
static_assert(offsetof(HostServiceTable, HostResolvePath) == 0x68);
static_assert(offsetof(HostServiceTable, HostLog) == 0x7c);
static_assert(offsetof(HostServiceTable, HostCreateObject) == 0x88);
static_assert(offsetof(HostServiceTable, HostSetReflex) == 0x8c);
static_assert(offsetof(HostServiceTable, HostBeginReflex) == 0x90);
static_assert(offsetof(HostServiceTable, HostDeleteObjectByHandle) == 0x9c);
static_assert(offsetof(HostServiceTable, HostCallReflex) == 0xa0);
static_assert(offsetof(HostServiceTable, HostRegisterType) == 0xa4);
static_assert(offsetof(HostServiceTable, HostFindType) == 0xa8);
static_assert(offsetof(HostServiceTable, HostSetMessageHandler) == 0xac);
static_assert(offsetof(HostServiceTable, HostNewMessage) == 0xb0);
static_assert(offsetof(HostServiceTable, HostGetEnv) == 0xb4);
static_assert(offsetof(HostServiceTable, HostDeleteObject) == 0xbc);
static_assert(offsetof(HostServiceTable, HostFindObject) == 0xc0);
static_assert(offsetof(HostServiceTable, HostCallFunction) == 0xcc);
static_assert(offsetof(HostServiceTable, HostConcatStrings) == 0xd4);
static_assert(offsetof(HostServiceTable, TextureUpdateService) == 0xd8);
static_assert(offsetof(HostServiceTable, HostInitBitmap) == 0xe0);
// Catches an entry appended after HostInitBitmap, which no offset check would see: 57 entries of 4
// bytes make 228, or 0xe4.
static_assert(sizeof(HostServiceTable) == 0xe4);
#endif

// Registration entry kinds (argument count column).
inline constexpr int ENTRY_CONSTANT = -1;
// The kinds share a column with argument counts, which are 0 or more, so they have to stay
// negative.
inline constexpr int ENTRY_TYPE_NAME = -3;

}  // namespace tark
