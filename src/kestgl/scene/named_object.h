// Base of every engine object: name, type code, reference count and serial id.
#pragma once

#include <cstdint>
#include <string>

class NameWatcher;

class NamedObject {
public:
    NamedObject();
    virtual ~NamedObject();
    NamedObject(const NamedObject&) = delete;
    NamedObject& operator=(const NamedObject&) = delete;

    // Counted links never delete: the owner does, once nothing refers to it.
    void AddRef();
    void Release();
    // Names change through these two, so that the session's name index
    // sees every change.
    void SetName(const char* text);
    void SetNameStr(std::string text);  // up to the first NUL

    std::string name;
    int type = 0;  // ObjectType, set by the most-derived constructor
    int referenceCount = 0;
    std::uint8_t everReferenced = 0;  // set by AddRef, never cleared
    int serialId = 0;
    // The name index this object is filed in, told of renames and deletion.
    NameWatcher* nameWatcher = nullptr;

    static int nextSerialId();  // the id the next object will take
    // Whether an address read from a script value is a live engine object.
    static bool IsLive(const void* address);
};
