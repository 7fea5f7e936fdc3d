// The small containers of the colour transform: an owning holder of one temporary object, and
// the helpers that release an object or a buffer held through a plain pointer.
#pragma once

#include "platform/Types.h"

namespace qmtrace {

// Deletes the object that the caller's pointer variable holds when the holder is released or
// destroyed, so that a temporary made half-way through an operation goes on every way out.
template <class T>
class CObjectHolder {
public:
    // `armed` is false until the object exists; `resetPointer` nulls the variable on release.
    explicit CObjectHolder(T** pointer, bool armed = true, bool resetPointer = true)
        : m_bArmed(armed), m_ppObject(pointer), m_bResetPointer(resetPointer) {}
    CObjectHolder(const CObjectHolder&) = delete;
    CObjectHolder& operator=(const CObjectHolder&) = delete;
    virtual ~CObjectHolder() {
        Release();
        m_bArmed = false;
    }

    void Arm() { m_bArmed = true; }
    bool IsArmed() const { return m_bArmed; }
    // A holder that leaves the variable set disarms itself, or its destructor would delete the
    // same object again.
    virtual void Release() {
        if (!m_bArmed || !*m_ppObject) return;
        delete *m_ppObject;
        if (m_bResetPointer) {
            *m_ppObject = nullptr;
        } else {
            m_bArmed = false;
        }
    }

private:
    bool m_bArmed;
    T** m_ppObject;
    bool m_bResetPointer;
};

// Deletes the object the variable holds, if any, and nulls the variable.
template <class T>
void DeleteObjectPointer(T** pointer) {
    if (*pointer) {
        delete *pointer;
        *pointer = nullptr;
    }
}

// Frees a buffer from operator new, if any, and nulls the pointer.
void FreeBufferPointer(BYTE** buffer);

}  // namespace qmtrace
