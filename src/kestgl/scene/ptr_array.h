// A growable array of object pointers {capacity, count, items}. Whether it
// owns the objects depends on its holder; it owns only its buffer.
#pragma once

#include <cstdlib>
#include <cstring>

template <class T>
struct PtrArray {
    int capacity = 0;
    int count = 0;
    T** items = nullptr;

    PtrArray() = default;
    PtrArray(const PtrArray&) = delete;
    PtrArray& operator=(const PtrArray&) = delete;
    ~PtrArray() { std::free(items); }

    // Doubles the capacity, starting at 2. False (array unchanged) when the
    // buffer cannot be had.
    bool Grow() {
        int newCapacity = capacity == 0 ? 2 : capacity * 2;
        void* buffer = std::malloc(sizeof(T*) * static_cast<std::size_t>(newCapacity));
        if (!buffer) return false;
        if (count > 0) std::memcpy(buffer, items, sizeof(T*) * static_cast<std::size_t>(count));
        std::free(items);
        items = static_cast<T**>(buffer);
        capacity = newCapacity;
        return true;
    }

    bool Append(T* p) {
        if (count == capacity && !Grow()) return false;
        items[count++] = p;
        return true;
    }

    // Moves the last item into slot i: order is not kept.
    void RemoveAt(int i) {
        if (i < 0 || i >= count) return;
        items[i] = items[count - 1];
        count--;
    }

    bool Remove(T* p) {
        int i = IndexOf(p);
        if (i < 0) return false;
        RemoveAt(i);
        return true;
    }

    int IndexOf(const T* p) const {
        for (int i = 0; i < count; i++) {
            if (items[i] == p) return i;
        }
        return -1;
    }

    // Frees the buffer; capacity and count 0.
    void Free() {
        std::free(items);
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    // Deletes every object and frees the buffer (for owning holders).
    void DeleteAll() {
        for (int i = 0; i < count; i++) delete items[i];
        Free();
    }

    T* operator[](int i) const { return items[i]; }
    T** begin() const { return items; }
    T** end() const { return items + count; }
};
