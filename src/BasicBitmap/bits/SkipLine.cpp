#include "BasicBitmap/bits/SkipLine.h"

#include <algorithm>
#include <array>

#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

namespace {

struct SkipEntry {
    double threshold;
    int skip;
};

struct StandardSlot {
    int count;
    SkipEntry entries[CSkipLineSlot::kMaxEntries];
};

// The slots as the library is loaded with them: the higher the slot, the more rows are skipped.
constexpr StandardSlot kStandardSlots[kSkipLineSlotCount] = {
    {2, {{3, 0}, {-1, 0}}},
    {8, {{5, 0}, {20, 0}, {30, 0}, {50, 0}, {100, 1}, {200, 2}, {400, 2}, {-1, 2}}},
    {8, {{5, 0}, {20, 0}, {30, 0}, {50, 1}, {100, 2}, {200, 3}, {400, 3}, {-1, 3}}},
    {8, {{5, 0}, {20, 0}, {30, 1}, {50, 2}, {100, 3}, {200, 5}, {400, 5}, {-1, 5}}},
    {8, {{15, 0}, {20, 1}, {30, 2}, {50, 3}, {100, 5}, {200, 7}, {400, 8}, {-1, 8}}},
    {8, {{10, 0}, {15, 1}, {30, 3}, {50, 5}, {100, 8}, {200, 11}, {400, 13}, {-1, 13}}},
    {9, {{7.5, 0}, {10, 1}, {15, 1}, {30, 4}, {40, 8}, {100, 12}, {200, 15}, {400, 18}, {-1, 18}}},
    {8, {{5, 0}, {15, 2}, {30, 5}, {40, 12}, {100, 18}, {200, 24}, {400, 29}, {-1, 29}}},
    {8, {{5, 0}, {15, 3}, {30, 6}, {40, 18}, {100, 26}, {200, 31}, {400, 36}, {-1, 36}}},
    {8, {{3, 0}, {15, 4}, {30, 7}, {40, 26}, {100, 35}, {200, 42}, {400, 48}, {-1, 48}}},
};

// Fills the slots when first asked, so that no other object's start-up sees them empty. It
// allocates nothing: the first ask may come from any operation, also one that is short of memory.
class CStretchYSkipLineCountFirst {
public:
    CStretchYSkipLineCountFirst() {
        for (int index = 0; index < kSkipLineSlotCount; ++index) {
            const StandardSlot& standard = kStandardSlots[index];
            double thresholds[CSkipLineSlot::kMaxEntries];
            int skips[CSkipLineSlot::kMaxEntries];
            for (int i = 0; i < standard.count; ++i) {
                thresholds[i] = standard.entries[i].threshold;
                skips[i] = standard.entries[i].skip;
            }
            if (!m_slots[index].Set(standard.count, thresholds, skips)) {
                ShowFormattedMessage(
                    "inner error [error : "
                    "CStretchYSkipLineCountFirst::CStretchYSkipLineCountFirst()");
                return;
            }
        }
    }

    CSkipLineSlot& Get(int index) { return m_slots[index]; }

private:
    std::array<CSkipLineSlot, kSkipLineSlotCount> m_slots;
};

CStretchYSkipLineCountFirst& SkipLineSlots() {
    static CStretchYSkipLineCountFirst slots;
    return slots;
}

}  // namespace

bool CSkipLineSlot::Set(int count, const double* thresholds, const int* skips) {
    if (count > kMaxEntries) {
        return ReportError("Ｙ方向スキップラインの設定する個数が、大きすぎます。");
    }
    if (count >= 1 && thresholds[count - 1] > -0.9) {
        return ReportError("Ｙ方向スキップラインの倍率の最後の値が、－１では、ありません。");
    }
    m_count = std::max(count, 0);
    std::copy(thresholds, thresholds + m_count, m_thresholds.begin());
    std::copy(skips, skips + m_count, m_skips.begin());
    return true;
}

const CSkipLineSlot* GetSkipLineSlot(int index) {
    if (index < 0 || index >= kSkipLineSlotCount) return nullptr;
    return &SkipLineSlots().Get(index);
}

bool SetSkipLineSlot(int index, int count, const double* thresholds, const int* skips) {
    if (index < 0 || index >= kSkipLineSlotCount) {
        return ReportError("Ｙ方向スキップラインの設定する数が、大きすぎます。");
    }
    return SkipLineSlots().Get(index).Set(count, thresholds, skips);
}

int GetSkipLineStep(const CSkipLineSlot* slot, int argument, int x1, int /*y1*/, int x2, int /*y2*/,
                    int sx1, int /*sy1*/, int sx2, int /*sy2*/) {
    if (argument == 0 || !slot || slot->GetCount() == 0 || x2 < x1) return 1;
    const int n = slot->GetCount();
    const double reduction = static_cast<double>(sx2 - sx1 + 1) / (x2 - x1 + 1);
    int i = 0;
    while (i <= n - 2 && !(reduction < slot->GetThreshold(i))) ++i;
    if (i > n - 2) return slot->GetSkip(n - 1) + 1;
    if (i == 0) return slot->GetSkip(0) + 1;
    const int lo = slot->GetSkip(i - 1);
    const int hi = slot->GetSkip(i);
    if (hi - lo <= 1) return hi + 1;
    CLinearMap map;
    map.Set(slot->GetThreshold(i - 1), lo, slot->GetThreshold(i), hi);
    return static_cast<int>(map.Evaluate(reduction) + 1.01) + 1;
}

}  // namespace qmtrace
