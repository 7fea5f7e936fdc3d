/*
 * Frees a raw buffer and nulls its pointer, so repeating the call does nothing.
 */
#include "rasterops/transform/TransformContainers.h"

#include <new>

namespace qmtrace {

void FreeBufferPointer(BYTE** buffer) {
    if (*buffer) {
        ::operator delete(*buffer);
        *buffer = nullptr;
    }
}

}  // namespace qmtrace
