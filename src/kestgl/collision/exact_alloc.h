// Arrays of the exact collision code come from nothrow allocation, with the
// byte count checked first (a 32-bit size_t overflows early), so that every
// shortage of memory becomes a result code rather than an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

template <class T>
T* NewExactArray(std::size_t count) {
    if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
    return new (std::nothrow) T[count];
}
