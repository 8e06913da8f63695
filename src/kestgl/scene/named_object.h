// Base of every engine object: name, type code, reference count and serial id.
#pragma once

#include <cstdint>
#include <string>

class NamedObject;

// Told by an object when its name changes or it is deleted: the session's
// name index (scene/name_index.h).
class NameWatcher {
public:
    virtual void Renamed(NamedObject* object, const std::string& oldName) = 0;
    virtual void Forget(NamedObject* object) = 0;

protected:
    ~NameWatcher() = default;
};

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

    static int NextSerialId();  // the id the next object will take
    // Whether an address read from a script value is a live engine object.
    static bool IsLive(const void* address);
};

// Counted assignment: nothing when the slot already holds the object; else
// the old one is released, the new one stored and add-referenced.
template <class T>
void SetCountedRef(T** slot, T* object) {
    if (*slot == object) return;
    if (*slot) (*slot)->Release();
    *slot = object;
    if (object) object->AddRef();
}
