// Puts the vectoriser's process-wide options back, since runs and presets change them for good.
#pragma once

#include <gtest/gtest.h>

#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

inline void ResetVectorizerOptions() {
    g_VectOptions = VectOptions{};
    VectArgSize(16000, 160000);
}

// For tests whose cases change options: each starts and ends with the initial values.
class VectorizerOptionsTest : public testing::Test {
protected:
    VectorizerOptionsTest() { ResetVectorizerOptions(); }
    ~VectorizerOptionsTest() override { ResetVectorizerOptions(); }
};

}  // namespace qmtrace
