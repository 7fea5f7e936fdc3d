// How many source rows a reduction may skip: slots of reduction thresholds with skip counts,
// between which the step is interpolated. A raster selects a slot with its y-step selection.
#pragma once

#include <array>

namespace qmtrace {

class CSkipLineSlot {
public:
    static constexpr int kMaxEntries = 20;

    virtual ~CSkipLineSlot() = default;

    // `count` pairs, the thresholds ascending and the last one -1.
    bool Set(int count, const double* thresholds, const int* skips);

    int GetCount() const { return m_count; }
    double GetThreshold(int i) const { return m_thresholds[i]; }
    int GetSkip(int i) const { return m_skips[i]; }

private:
    int m_count = 0;
    std::array<double, kMaxEntries> m_thresholds = {};
    std::array<int, kMaxEntries> m_skips = {};
};

inline constexpr int kSkipLineSlotCount = 10;

// Slot `index`, 0..9; null outside.
const CSkipLineSlot* GetSkipLineSlot(int index);
bool SetSkipLineSlot(int index, int count, const double* thresholds, const int* skips);

// The step between the source rows read when source columns sx1..sx2 are drawn into destination
// columns x1..x2; an argument of 0 reads every row. The heights do not matter.
int GetSkipLineStep(const CSkipLineSlot* slot, int argument, int x1, int y1, int x2, int y2,
                    int sx1, int sy1, int sx2, int sy2);

// The middle row of a range.
inline int GetMidRow(int a, int b) {
    return (a + b) >> 1;
}

}  // namespace qmtrace
