/*
 * Converts pixel rows to decorrelated prediction residuals and back through row functions
 * generated for each family, variant and pixel size. The public functions check the mode and pixel
 * size, then pick a generated function from a constant table. Going forward, a pixel is first
 * predicted and then decorrelated; the inverse undoes these steps in the opposite order. Pixel 0
 * must hold its final value before ApplyInverseColorTransform runs, either written raw or rebuilt
 * by InverseFirstPixelFromAbove, because pixel 1 may be predicted from it.
 */
#include "BasicBitmap/codec/FullColorPredictor.h"

#include <utility>

namespace qmtrace {

namespace {

// Three families of 16 variants give 48 slots.
constexpr int kModeSlots = 3 * kVariantCount;

// A decoder rebuilds a channel only after the channel it refers to.
constexpr bool IsVariantOrderSound(const ColorVariant& variant) {
    // Variant 02 passes with the order 1, 2, 0: channel 1 has no reference, and channels 2 and 0
    // both refer to channel 1, which is done by then.
    bool done[3] = {false, false, false};
    for (const int channel : variant.order) {
        const int reference = variant.reference[channel];
        if (reference >= 0 && !done[reference]) return false;
        done[channel] = true;
    }
    // An order that repeats a channel could pass the loop, yet it would leave another channel's
    // plain residual unset.
    return done[0] && done[1] && done[2];
}

constexpr bool AreVariantsSound() {
    for (const ColorVariant& variant : kColorVariants) {
        if (!IsVariantOrderSound(variant)) return false;
    }
    return true;
}
// Recorrelate reads plain[reference] without a check, so an unsound table row has to stop the
// build.
static_assert(AreVariantsSound());

// One mode's row functions. Every channel step is resolved at compile time, so that a row is
// straight-line byte arithmetic with no branch on the mode or the variant.
template <int Family, int Variant, int Bpp>
struct ModeKernel {
    static constexpr ColorVariant kVariant = kColorVariants[Variant];

    // For channels of the first pixel, K - Bpp is negative and reaches the pixel before it, which
    // must exist for the left and gradient families. The gradient is summed as int and cut to a
    // byte: left 200, up 100 and upper-left 20 give 280, stored as 24.
    template <int K>
    static BYTE Prediction(const BYTE* pixel, const BYTE* above) {
        if constexpr (Family == kFamilyLeft) {
            return pixel[K - Bpp];
        } else if constexpr (Family == kFamilyGradient) {
            return static_cast<BYTE>(pixel[K - Bpp] + above[K] - above[K - Bpp]);
        } else {
            return above[K];
        }
    }

    // Subtracts the reference's plain residual, not its coded one, so the channels can be coded in
    // any order. Under variant 01, plain residuals 10, 12, 9 become 10, 2, 255.
    template <int K>
    static void Decorrelate(const BYTE* plain, BYTE* out) {
        constexpr int reference = kVariant.reference[K];
        if constexpr (reference < 0) {
            out[K] = plain[K];
        } else {
            out[K] = static_cast<BYTE>(plain[K] - plain[reference]);
        }
    }

    // The `Step`-th channel of the decoder's order, from its coded residual.
    template <int Step>
    static void Recorrelate(const BYTE* coded, BYTE* plain) {
        constexpr int k = kVariant.order[Step];
        constexpr int reference = kVariant.reference[k];
        if constexpr (reference < 0) {
            plain[k] = coded[k];
        } else {
            plain[k] = static_cast<BYTE>(coded[k] + plain[reference]);
        }
    }

    static void Forward(BYTE* __restrict out, const BYTE* __restrict prevRow,
                        const BYTE* __restrict row, int count) {
        for (int i = 0; i < count; ++i) {
            const BYTE* pixel = row + static_cast<size_t>(i) * Bpp;
            // The left family gets no row above, so no offset is formed from a prevRow that is
            // null on the first row.
            const BYTE* above =
                Family == kFamilyLeft ? nullptr : prevRow + static_cast<size_t>(i) * Bpp;
            const BYTE plain[3] = {
                static_cast<BYTE>(pixel[0] - Prediction<0>(pixel, above)),
                static_cast<BYTE>(pixel[1] - Prediction<1>(pixel, above)),
                static_cast<BYTE>(pixel[2] - Prediction<2>(pixel, above)),
            };
            Decorrelate<0>(plain, out);
            Decorrelate<1>(plain, out);
            Decorrelate<2>(plain, out);
            out += kResidualCellBytes;
        }
    }

    // Works in place from left to right, so that the left neighbour read by Prediction is already
    // a pixel value. With mode 101, a left pixel of 100, 100, 100 and coded 10, 2, 255, the plain
    // residuals are 10, 12, 9 and the pixel becomes 110, 112, 109.
    static void Inverse(const BYTE* __restrict prevRow, BYTE* __restrict row, int count) {
        for (int i = 1; i < count; ++i) {
            BYTE* pixel = row + static_cast<size_t>(i) * Bpp;
            const BYTE* above =
                Family == kFamilyLeft ? nullptr : prevRow + static_cast<size_t>(i) * Bpp;
            BYTE plain[3];
            // These calls must stay in step order, since a later channel may add the plain
            // residual of an earlier one.
            Recorrelate<0>(pixel, plain);
            Recorrelate<1>(pixel, plain);
            Recorrelate<2>(pixel, plain);
            pixel[0] = static_cast<BYTE>(plain[0] + Prediction<0>(pixel, above));
            pixel[1] = static_cast<BYTE>(plain[1] + Prediction<1>(pixel, above));
            pixel[2] = static_cast<BYTE>(plain[2] + Prediction<2>(pixel, above));
        }
    }
};

using ForwardRow = void (*)(BYTE*, const BYTE*, const BYTE*, int);
using InverseRow = void (*)(const BYTE*, BYTE*, int);

// Slot 35 yields family 35 / 16 + 1 = 3 and variant 35 % 16 = 3, which is mode 303. ModeSlot must
// remain the exact reverse of this layout.
template <int Bpp, size_t... Slot>
constexpr std::array<ForwardRow, kModeSlots> MakeForwardTable(std::index_sequence<Slot...>) {
    return {&ModeKernel<Slot / kVariantCount + 1, Slot % kVariantCount, Bpp>::Forward...};
}

template <int Bpp, size_t... Slot>
constexpr std::array<InverseRow, kModeSlots> MakeInverseTable(std::index_sequence<Slot...>) {
    return {&ModeKernel<Slot / kVariantCount + 1, Slot % kVariantCount, Bpp>::Inverse...};
}

constexpr auto kSlots = std::make_index_sequence<kModeSlots>();
// The outer index is bytesPerPixel - 3, so the 3-byte table comes first.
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
    // Both checks must precede the lookup, as mode and pixel size directly index the tables.
    if (!IsPredictorMode(mode) || (bytesPerPixel != 3 && bytesPerPixel != 4)) return false;
    kForwardRows[bytesPerPixel - 3][ModeSlot(mode)](out, prevRow, row, count);
    return true;
}

void ApplyInverseColorTransform(int mode, const BYTE* prevRow, BYTE* row, int bytesPerPixel,
                                int count) {
    // With fewer than two pixels there is nothing after pixel 0. Mode 300 is not excluded and runs
    // through its table entry.
    if (!IsPredictorMode(mode) || mode == 100 || mode == 200 || count < 2) return;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    kInverseRows[bytesPerPixel - 3][ModeSlot(mode)](prevRow, row, count);
}

// Pixel 0 has no left neighbour, so the family of the mode is ignored and just its variant counts:
// mode 205 is undone here as 305 would be.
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
