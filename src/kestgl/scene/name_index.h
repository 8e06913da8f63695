// The session's index of the objects of one of its owning arrays by name.
//
// It answers, for a name, the first object of that name in array order and
// the one with the largest serial id, exactly as a scan of the array would,
// at the cost of a hash lookup. The array stays the truth: entries appended
// since the last lookup are taken in by the next one; an object tells the
// index when its name changes (NamedObject::SetName, SetNameStr) and when it
// goes (its destructor), so a deletion, the sweep that moves the last entry
// into the freed slot, and Session::Reset are all seen. After an object has
// gone the positions of the others may have changed, and the next lookup
// reads the whole array again. A name changed by assigning
// NamedObject::name directly is not seen.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "scene/named_object.h"
#include "scene/ptr_array.h"

template <class T>
class NameIndex final : public NameWatcher {
public:
    explicit NameIndex(const PtrArray<T>& array) : array_(array) {}
    ~NameIndex() { Detach(); }
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // The first object of the array whose name equals `name`, or null.
    T* First(const std::string& name) { return Find(name, false); }
    // Of the objects whose name equals `name`, the one with the largest
    // serial id (the one created last), or null.
    T* Newest(const std::string& name) { return Find(name, true); }

    void Renamed(NamedObject* object, const std::string& oldName) override {
        auto it = entries_.find(object);
        if (it == entries_.end() || object->name == oldName) return;
        const Entry e = it->second;
        Unfile(oldName, e);
        File(object->name, e);
    }
    void Forget(NamedObject* object) override {
        entries_.erase(object);
        stale_ = true;
    }

private:
    // Where an indexed object is filed.
    struct Entry {
        T* object;
        int position;
        int serial;
    };
    struct Bucket {
        std::map<int, T*> byPosition;
        std::map<int, T*> bySerial;
    };

    T* Find(const std::string& name, bool newest) {
        Sync();
        for (int attempt = 0; attempt < 2; attempt++) {
            auto it = buckets_.find(name);
            if (it == buckets_.end()) return nullptr;
            const Bucket& b = it->second;
            T* found = newest ? b.bySerial.rbegin()->second : b.byPosition.begin()->second;
            auto e = entries_.find(static_cast<NamedObject*>(found));
            // What the hooks cannot see (a name assigned directly, an entry
            // taken out of the array without being deleted) is caught here.
            const int p = e == entries_.end() ? -1 : e->second.position;
            if (p >= 0 && p < array_.count && array_.items[p] == found && found->name == name) {
                return found;
            }
            Rebuild();
        }
        return nullptr;
    }

    void Sync() {
        if (stale_ || array_.count < synced_ ||
            (synced_ > 0 && array_.items[synced_ - 1] != lastSynced_)) {
            Rebuild();
            return;
        }
        for (int i = synced_; i < array_.count; i++) Add(array_.items[i], i);
        Synced();
    }

    void Rebuild() {
        Detach();
        for (int i = 0; i < array_.count; i++) Add(array_.items[i], i);
        Synced();
        stale_ = false;
    }

    void Synced() {
        synced_ = array_.count;
        lastSynced_ = synced_ > 0 ? array_.items[synced_ - 1] : nullptr;
    }

    void Add(T* object, int position) {
        NamedObject* base = object;
        const Entry e{object, position, base->serialId};
        if (!entries_.emplace(base, e).second) return;
        base->nameWatcher = this;
        File(base->name, e);
    }

    void File(const std::string& name, const Entry& e) {
        Bucket& b = buckets_[name];
        b.byPosition.emplace(e.position, e.object);
        b.bySerial.emplace(e.serial, e.object);
    }

    void Unfile(const std::string& name, const Entry& e) {
        auto it = buckets_.find(name);
        if (it == buckets_.end()) return;
        it->second.byPosition.erase(e.position);
        it->second.bySerial.erase(e.serial);
        if (it->second.byPosition.empty()) buckets_.erase(it);
    }

    // Forgets everything; the objects still indexed stop telling this index.
    void Detach() {
        for (auto& [object, entry] : entries_) {
            if (object->nameWatcher == this) object->nameWatcher = nullptr;
        }
        entries_.clear();
        buckets_.clear();
        synced_ = 0;
        lastSynced_ = nullptr;
    }

    const PtrArray<T>& array_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::unordered_map<NamedObject*, Entry> entries_;
    int synced_ = 0;  // entries [0, synced_) of the array are indexed
    const T* lastSynced_ = nullptr;
    bool stale_ = false;  // an object went: positions must be read again
};
