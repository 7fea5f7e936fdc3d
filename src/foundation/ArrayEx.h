// The growable array and the object factory that turn allocation failures into error records.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

// The members that can grow the array return false, with the array unchanged and the error
// recorded, when memory is exhausted. Copying by constructor or assignment throws instead.
template <class T>
class CArrayEx {
public:
    CArrayEx() = default;
    CArrayEx(std::initializer_list<T> elements) : m_elements(elements) {}
    CArrayEx(const CArrayEx&) = default;
    CArrayEx(CArrayEx&&) noexcept = default;
    CArrayEx& operator=(const CArrayEx&) = default;
    CArrayEx& operator=(CArrayEx&&) noexcept = default;
    virtual ~CArrayEx() = default;

    int GetSize() const { return static_cast<int>(m_elements.size()); }
    int GetUpperBound() const { return GetSize() - 1; }
    int GetCapacity() const { return static_cast<int>(m_elements.capacity()); }
    bool IsEmpty() const { return m_elements.empty(); }

    // The index of the element that the latest `Add` appended.
    int GetLastIndex() const { return m_nLastIndex; }

    // A word that the array's owner uses as it likes; 0 at first.
    int32_t GetFlags() const { return m_nFlags; }
    void SetFlags(int32_t flags) { m_nFlags = flags; }

    T& operator[](int index) { return m_elements[index]; }
    const T& operator[](int index) const { return m_elements[index]; }
    T& ElementAt(int index) { return m_elements[index]; }
    const T& GetAt(int index) const { return m_elements[index]; }
    T& First() { return m_elements.front(); }
    const T& First() const { return m_elements.front(); }
    T& Last() { return m_elements.back(); }
    const T& Last() const { return m_elements.back(); }

    // With these an array converts to a std::span.
    T* begin() { return m_elements.data(); }
    const T* begin() const { return m_elements.data(); }
    T* end() { return begin() + m_elements.size(); }
    const T* end() const { return begin() + m_elements.size(); }

    bool Add(T element) {
        if (!InsertAt(GetSize(), std::move(element))) return false;
        m_nLastIndex = GetUpperBound();
        return true;
    }

    bool InsertAt(int index, T element) {
        return Guarded([&] {
            MakeRoom(m_elements.size() + 1);
            m_elements.insert(m_elements.begin() + index, std::move(element));
            return true;
        });
    }

    // `elements` must not lie in this array.
    bool Append(std::span<const T> elements) {
        return Guarded([&] {
            MakeRoom(m_elements.size() + elements.size());
            m_elements.insert(m_elements.end(), elements.begin(), elements.end());
            return true;
        });
    }

    bool Copy(std::span<const T> elements) {
        return Guarded([&] {
            m_elements = std::vector<T>(elements.begin(), elements.end());
            return true;
        });
    }

    // New elements are value-initialised; size 0 releases the buffer. `growBy` is the number of
    // elements by which a full array grows: 0 lets the array choose, -1 keeps the setting.
    bool SetSize(int size, int growBy = -1) {
        if (growBy >= 0) m_growBy = growBy;
        if (size == 0) RemoveAll();
        return Guarded([&] {
            MakeRoom(size);
            m_elements.resize(size);
            return true;
        });
    }

    void RemoveAt(int index, int count = 1) {
        m_elements.erase(m_elements.begin() + index, m_elements.begin() + index + count);
    }

    void RemoveAll() { m_elements = std::vector<T>(); }
    void FreeExtra() { m_elements.shrink_to_fit(); }

    // Whether `a` must stand before `b`; arrays that are sorted override it.
    virtual bool Precedes(const T& /*a*/, const T& /*b*/) const { return true; }

private:
    static constexpr size_t kLeastStep = 4;
    static constexpr size_t kMostStep = 1024;

    void MakeRoom(size_t size) {
        const size_t capacity = m_elements.capacity();
        if (size <= capacity) return;
        const size_t step =
            m_growBy > 0 ? m_growBy : std::clamp(m_elements.size() / 8, kLeastStep, kMostStep);
        m_elements.reserve(capacity == 0 ? size : std::max(size, capacity + step));
    }

    std::vector<T> m_elements;
    int m_growBy = 0;
    int m_nLastIndex = 0;
    int32_t m_nFlags = 0;
};

using CPointArray = CArrayEx<CPoint>;

// The body of every `New...` factory: the object, or null with the error recorded.
template <class T, class... Arguments>
std::unique_ptr<T> NewObject(Arguments&&... arguments) {
    return Guarded([&] { return std::make_unique<T>(std::forward<Arguments>(arguments)...); });
}

}  // namespace qmtrace
