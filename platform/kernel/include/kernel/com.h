// COM start-up, reference-counted interfaces and in-process classes. The
// sound layer registers its device classes here when it loads; the module
// creates them with coCreateInstance as it would on its own platform.
#pragma once

#include <cstdint>

namespace kern {

// Results: 0 and 1 succeed, values with the top bit set fail.
using Result = std::int32_t;
inline constexpr bool succeeded(Result r) { return r >= 0; }
inline constexpr bool failed(Result r) { return r < 0; }

inline constexpr Result OK = 0;
inline constexpr Result OK_FALSE = 1;
inline constexpr Result ERR_NOT_IMPLEMENTED = static_cast<Result>(0x80004001u);
inline constexpr Result ERR_NO_INTERFACE = static_cast<Result>(0x80004002u);
inline constexpr Result ERR_POINTER = static_cast<Result>(0x80004003u);
inline constexpr Result ERR_FAIL = static_cast<Result>(0x80004005u);
inline constexpr Result ERR_NO_AGGREGATION = static_cast<Result>(0x80040110u);
inline constexpr Result ERR_CLASS_NOT_REGISTERED = static_cast<Result>(0x80040154u);
inline constexpr Result ERR_NOT_INITIALIZED = static_cast<Result>(0x800401F0u);
inline constexpr Result ERR_OUT_OF_MEMORY = static_cast<Result>(0x8007000Eu);
inline constexpr Result ERR_INVALID_ARG = static_cast<Result>(0x80070057u);

using ClassId = std::uint32_t;
using InterfaceId = std::uint32_t;

inline constexpr InterfaceId IFACE_UNKNOWN = 0;

// Class contexts.
inline constexpr std::uint32_t CONTEXT_INPROC_SERVER = 1;
inline constexpr std::uint32_t CONTEXT_INPROC_HANDLER = 2;

// The base of every interface. An object lives while references remain;
// release answers the count left. queryInterface adds a reference to what it
// answers.
class Unknown {
public:
    virtual Result queryInterface(InterfaceId iid, void** out) = 0;
    virtual std::uint32_t addRef() = 0;
    virtual std::uint32_t release() = 0;

protected:
    virtual ~Unknown() = default;
};

// queryInterface typed by the interface's own IID constant.
template <class T>
Result queryAs(Unknown* object, T** out) {
    if (!out) return ERR_POINTER;
    *out = nullptr;
    if (!object) return ERR_POINTER;
    void* p = nullptr;
    Result r = object->queryInterface(T::IID, &p);
    if (succeeded(r)) *out = static_cast<T*>(p);
    return r;
}

// Makes a new object of the class and answers its interface iid.
using ClassFactory = Result (*)(InterfaceId iid, void** out);
void registerClass(ClassId cls, ClassFactory factory);
void unregisterClass(ClassId cls);

// Per thread: OK the first time, OK_FALSE after. Never needed for anything
// but coCreateInstance, which fails with ERR_NOT_INITIALIZED on a thread
// that did not call it.
Result coInitialize(void* reserved);
void coUninitialize();
// outer must be null (ERR_NO_AGGREGATION); the context must include
// CONTEXT_INPROC_SERVER. An unknown class answers ERR_CLASS_NOT_REGISTERED.
// The fault "coCreateInstance" (kernel/faults.h) fails it with its code.
Result coCreateInstance(ClassId cls, Unknown* outer, std::uint32_t context, InterfaceId iid,
                        void** out);

}  // namespace kern
