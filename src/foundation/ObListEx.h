// An ordered list that owns its objects. They keep their addresses while the list changes.
#pragma once

#include <memory>
#include <vector>

#include "foundation/ArrayEx.h"

namespace qmtrace {

template <class T>
class CObListEx {
public:
    CObListEx() = default;
    CObListEx(const CObListEx&) = delete;
    CObListEx& operator=(const CObListEx&) = delete;
    CObListEx(CObListEx&&) noexcept = default;
    CObListEx& operator=(CObListEx&&) noexcept = default;
    virtual ~CObListEx() = default;

    int GetCount() const { return static_cast<int>(m_objects.size()); }
    bool IsEmpty() const { return m_objects.empty(); }

    T& GetAt(int index) { return *m_objects[index]; }
    const T& GetAt(int index) const { return *m_objects[index]; }

    // The walk yields each object's `std::unique_ptr`.
    auto begin() const { return m_objects.begin(); }
    auto end() const { return m_objects.end(); }

    // Returns the object in its place, or null with the error recorded. A null object, as a
    // failed factory gives, is not added.
    T* AddTail(std::unique_ptr<T> object) {
        if (!object) return nullptr;
        return Guarded([&] { return m_objects.emplace_back(std::move(object)).get(); });
    }

    // Takes an object out of the list.
    std::unique_ptr<T> RemoveAt(int index) {
        std::unique_ptr<T> object = std::move(m_objects[index]);
        m_objects.erase(m_objects.begin() + index);
        return object;
    }

    void DeleteAll() { m_objects.clear(); }

    // Appends copies of the objects of `source`. After a failure those copied so far stay.
    bool CopyFrom(const CObListEx& source) {
        for (int i = 0, count = source.GetCount(); i < count; ++i) {
            std::unique_ptr<T> copy = CloneElement(source.GetAt(i));
            if (IsErrorPending() || !AddTail(std::move(copy))) return false;
        }
        return true;
    }

protected:
    // A copy of one element, or null with the error recorded.
    virtual std::unique_ptr<T> CloneElement(const T& source) const { return NewObject<T>(source); }

private:
    std::vector<std::unique_ptr<T>> m_objects;
};

}  // namespace qmtrace
