/*
 * Gives each object its serial id and its entry in the live set, and passes renames and deletion
 * on to the name index watching it, if there is one.
 */
#include "scene/named_object.h"

#include "scene/scene_state.h"

NamedObject::NamedObject() : serialId(gSerialCounter++) { gLiveObjects.insert(this); }

NamedObject::~NamedObject() {
    // The watcher is told first, while this object is still in the live set.
    if (nameWatcher) nameWatcher->Forget(this);
    gLiveObjects.erase(this);
}

bool NamedObject::IsLive(const void* address) {
    return address && gLiveObjects.count(address) != 0;
}

void NamedObject::AddRef() {
    referenceCount++;
    everReferenced = 1;
}

void NamedObject::Release() {
    if (referenceCount > 0) referenceCount--;
}

void NamedObject::SetName(const char* text) { SetNameStr(text ? text : ""); }

void NamedObject::SetNameStr(std::string text) {
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    if (!nameWatcher) {
        name = std::move(text);
        return;
    }
    // The new name must be in place before Renamed runs, because the index files the object under
    // its current name and uses the old one only to unfile it.
    std::string old = std::move(name);
    name = std::move(text);
    nameWatcher->Renamed(this, old);
}

int NamedObject::NextSerialId() { return gSerialCounter; }
