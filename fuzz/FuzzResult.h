// Reading a conversion's result the way a host does, so that every element and point handed out
// is touched.
#pragma once

#include <cstdio>

#include <qmtrace/qmtrace.h>

namespace qmtrace::fuzz {

inline void ReadVectorResult() {
    int count = 0, *xs = nullptr, *ys = nullptr;
    VECT_DATA* element = nullptr;
    if (qm_StartGetVectorData() != 0) return;
    long sum = 0;
    while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
        for (int i = 0; i < count; ++i) sum += xs[i] + ys[i];  // every point must be readable
    }
    if (sum == 42) std::fputc(' ', stderr);
}

}  // namespace qmtrace::fuzz
