#include "BasicBitmap/codec/FullColorPredictor.h"

#include <utility>

namespace qmtrace {

namespace {

constexpr int kModeSlots = 3 * kVariantCount;

// A decoder rebuilds a channel only after the channel it refers to.
constexpr bool IsVariantOrderSound(const ColorVariant& variant) {
    bool done[3] = {false, false, false};
    for (const int channel : variant.order) {
        const int reference = variant.reference[channel];
        if (reference >= 0 && !done[reference]) return false;
        done[channel] = true;
    }
    return done[0] && done[1] && done[2];
}

constexpr bool AreVariantsSound() {
    for (const ColorVariant& variant : kColorVariants) {
        if (!IsVariantOrderSound(variant)) return false;
    }
    return true;
}
static_assert(AreVariantsSound());

// The prediction of channel `k` of the pixel at `pixel` whose pixel above is at `above`.
template <int Family, int Bpp>
inline BYTE Predict(const BYTE* pixel, const BYTE* above, int k) {
    if constexpr (Family == kFamilyLeft) {
        return pixel[k - Bpp];
    } else if constexpr (Family == kFamilyGradient) {
        return static_cast<BYTE>(pixel[k - Bpp] + above[k] - above[k - Bpp]);
    } else {
        return above[k];
    }
}

template <int Family, int Variant, int Bpp>
struct ModeKernel {
    static constexpr ColorVariant kVariant = kColorVariants[Variant];

    static void Forward(BYTE* out, const BYTE* prevRow, const BYTE* row, int count) {
        for (int i = 0; i < count; ++i) {
            const BYTE* pixel = row + i * Bpp;
            const BYTE* above = Family == kFamilyLeft ? nullptr : prevRow + i * Bpp;
            BYTE plain[3];
            for (int k = 0; k < 3; ++k) {
                plain[k] = static_cast<BYTE>(pixel[k] - Predict<Family, Bpp>(pixel, above, k));
            }
            for (int k = 0; k < 3; ++k) {
                const int reference = kVariant.reference[k];
                out[k] = reference < 0 ? plain[k] : static_cast<BYTE>(plain[k] - plain[reference]);
            }
            out += kResidualCellBytes;
        }
    }

    static void Inverse(const BYTE* prevRow, BYTE* row, int count) {
        for (int i = 1; i < count; ++i) {
            BYTE* pixel = row + i * Bpp;
            const BYTE* above = Family == kFamilyLeft ? nullptr : prevRow + i * Bpp;
            BYTE plain[3];
            for (const int k : kVariant.order) {
                const int reference = kVariant.reference[k];
                plain[k] =
                    reference < 0 ? pixel[k] : static_cast<BYTE>(pixel[k] + plain[reference]);
            }
            for (int k = 0; k < 3; ++k) {
                pixel[k] = static_cast<BYTE>(plain[k] + Predict<Family, Bpp>(pixel, above, k));
            }
        }
    }
};

using ForwardRow = void (*)(BYTE*, const BYTE*, const BYTE*, int);
using InverseRow = void (*)(const BYTE*, BYTE*, int);

template <int Bpp, size_t... Slot>
constexpr std::array<ForwardRow, kModeSlots> MakeForwardTable(std::index_sequence<Slot...>) {
    return {&ModeKernel<Slot / kVariantCount + 1, Slot % kVariantCount, Bpp>::Forward...};
}

template <int Bpp, size_t... Slot>
constexpr std::array<InverseRow, kModeSlots> MakeInverseTable(std::index_sequence<Slot...>) {
    return {&ModeKernel<Slot / kVariantCount + 1, Slot % kVariantCount, Bpp>::Inverse...};
}

constexpr auto kSlots = std::make_index_sequence<kModeSlots>();
constexpr std::array<std::array<ForwardRow, kModeSlots>, 2> kForwardRows = {
    MakeForwardTable<3>(kSlots), MakeForwardTable<4>(kSlots)};
constexpr std::array<std::array<InverseRow, kModeSlots>, 2> kInverseRows = {
    MakeInverseTable<3>(kSlots), MakeInverseTable<4>(kSlots)};

constexpr int ModeSlot(int mode) {
    return (ModeFamily(mode) - 1) * kVariantCount + ModeVariant(mode);
}

}  // namespace

bool ApplyForwardColorTransform(int mode, BYTE* out, const BYTE* prevRow, const BYTE* row,
                                int bytesPerPixel, int count) {
    if (!IsPredictorMode(mode) || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
    kForwardRows[bytesPerPixel - 3][ModeSlot(mode)](out, prevRow, row, count);
    return true;
}

void ApplyInverseColorTransform(int mode, const BYTE* prevRow, BYTE* row, int bytesPerPixel,
                                int count) {
    if (!IsPredictorMode(mode) || mode == 100 || mode == 200 || count < 2) return;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    kInverseRows[bytesPerPixel - 3][ModeSlot(mode)](prevRow, row, count);
}

void InverseFirstPixelFromAbove(int mode, const BYTE* prevRow, BYTE* row) {
    if (!IsPredictorMode(mode)) return;
    const ColorVariant& variant = kColorVariants[ModeVariant(mode)];
    BYTE plain[3];
    for (const int k : variant.order) {
        const int reference = variant.reference[k];
        plain[k] = reference < 0 ? row[k] : static_cast<BYTE>(row[k] + plain[reference]);
    }
    for (int k = 0; k < 3; ++k) row[k] = static_cast<BYTE>(plain[k] + prevRow[k]);
}

}  // namespace qmtrace
