/*
 * Fills and checks the parameter block of a run and stores the process-wide options.
 * GetVectorDefaultPara has to come first, as it replaces the whole block and leaves the marks that
 * CheckVectorParaMarkers looks for; the host's own values go in after it, and
 * CheckVectorParaValues can then test them. The setters write to g_VectOptions, while the
 * work-array sizes go to globals of their own. ApplyParaModePreset reaches both sides, writing
 * block members directly and options through the setters.
 */
#include "vectorizer/VectorParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/Messages.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

// Written into every block by GetVectorDefaultPara, so that a run can tell a block that was never
// filled. Any five distinct values would do; these never change.
constexpr uint32_t kInitMarks[5] = {0x56503031, 0x1B2E3D4C, 0x6A7B8C9D, 0x2F406172, 0x0C1D2E3F};

// Tells the host to call GetVectorDefaultPara, set its own values and then run Vector(). It is
// Japanese whatever the language option says.
constexpr char kTextNotInitialised[] =
    "パラメータ初期化エラー\n\nグローバル関数 GetVectorDefaultPara(struct Vect_P *Vec) "
    "の実行で、パラメータを初期化してから、\n必要なパラメータをセットし、関数 Vector() "
    "を実行して下さい。。\n\n（2001年3月から、このような仕様に、変更されました。詳細は、"
    "サンプルプログラムを見て下さい。尚、ご不明な点は、お問い合わせ下さい）";

constexpr char kVersionText[] = "3.50A06";

struct CurvePreset {
    double factor;
    double angle1;
    double angle2;
};
// Row n - 1 belongs to curve mode n: mode 2 takes 1.25, 176.5 and 145.0.
constexpr CurvePreset kCurvePresets[] = {
    {1.0, 174.0, 155.0}, {1.25, 176.5, 145.0}, {1.5, 179.2, 135.0}};

constexpr VECT_DOT_PARA kDefaultDotPara = {
    .nMinSize = 2,
    .nMaxSize = 12,
    .nPreset = 3,
    .nConnectivity = 8,
    .dFillLowRatio = 0.25,
    .dFillHighRatio = 0.8,
    .nFillMapSize = 23,
    .dShapeLowRatio = 0.25,
    .dShapeHighRatio = 0.8,
    .nShapeMapSize = 23,
};

constexpr VECT_ERASE_INNER_LINE_PARA kDefaultEraseInnerLinePara = {
    .bEraseInnerLine = 0,
    .nEraseValue2 = 10,
    .nEraseValue4 = 1,
    .bContourAfterErase = 1,
    .nEraseValue6 = 1,
    .nEraseValue7 = 3,
    .nEraseValue8 = 1,
    .nEraseMemoryA = 50000,
    .nEraseMemoryB = 25000,
    .nEraseValue12 = 1,
};

constexpr VECT_PARA_PART kDefaultParaPart = {
    .nExtraVertex = 1,
    .dResolutionFactor = 1.0,
    .nNodeWordLimit = 10000,
};

}  // namespace

// Assigns a whole new block, so members not named here are reset too and values stored earlier are
// lost. A null pointer is ignored.
void GetVectorDefaultPara(Vect_P* para) {
    if (!para) return;
    *para = Vect_P{
        .nDpi = 400,
        .nTraceMethod = 2,
        .dOpenWidth = 1.5,
        .dMinFreeChain = 0.1,
        .dMinEndChain = 0.1,
        .nChordSpanClass = 5,
        .nSharpLevel = 3,
        .dChordTolerance = 0.01,
        .dMaxDeviation = 0.05,
        .dSpurRatio = 0.1,
        .nStepParam = kDefaultDotPara,
        .EraseInnerLinePara = kDefaultEraseInnerLinePara,
        .ParaPart = kDefaultParaPart,
        .nNoiseSizeA = 50,
        .nNoiseSizeB = 50,
        .nOutExtentX = -1,
        .nOutExtentY = -1,
    };
    // Has to follow the assignment, which would otherwise wipe the marks.
    std::copy(std::begin(kInitMarks), std::end(kInitMarks), para->nInitMark);
}

// One differing mark is enough to refuse the block. A match shows only that the defaults were once
// laid down: later changes to other members go unnoticed, and a plain copy of a filled block
// passes. The pointer must not be null.
int CheckVectorParaMarkers(const Vect_P* para) {
    if (std::equal(std::begin(kInitMarks), std::end(kInitMarks), para->nInitMark)) return kVectOk;
    ShowMessage(kTextNotInitialised);
    return kVectNotInitialised;
}

// The resolution is tested first, so a block with nDpi 0 and a NaN gives 10, not 21.
int CheckVectorParaValues(const Vect_P* para) {
    if (para->nDpi <= 0) return kVectIllegalDpi;
    const VECT_DOT_PARA& dots = para->nStepParam;
    const VECT_PARA_PART& part = para->ParaPart;
    // The list is kept by hand: a double added to the block goes untested until it is named here.
    const bool finite = AllFinite({
        para->dOpenWidth,
        para->dMinFreeChain,
        para->dMinEndChain,
        para->dChordTolerance,
        para->dMaxDeviation,
        para->dStraightenAngle,
        para->dSpurRatio,
        para->dSpurLength,
        dots.dFillLowRatio,
        dots.dFillHighRatio,
        dots.dShapeLowRatio,
        dots.dShapeHighRatio,
        part.dResolutionFactor,
        part.dEndDirectionLength,
        part.dMinArcLength,
        part.dMinArcAngle,
    });
    return finite ? kVectOk : kVectGeneral;
}

// An empty list gives true.
bool AllFinite(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(),
                       [](double value) { return std::isfinite(value); });
}

// Members not assigned here, among them nDpi, the marks and the nested blocks, keep their values.
// The options set here are process-wide and stay in force after the run until a setter changes
// them.
void ApplyParaModePreset(Vect_P* para) {
    para->nScanOptions = 0;
    para->nCloseCount = 0;
    para->nTraceMethod = 2;
    para->dOpenWidth = 0.8;
    para->dMinFreeChain = 0.0;
    para->dMinEndChain = 0.0;
    para->nArcPieceMode = 0;
    para->nChordSpanClass = 5;
    para->nSharpLevel = 3;
    para->nReserved19 = 0;
    para->dChordTolerance = 0.05;
    para->dMaxDeviation = 0.1;
    para->dStraightenAngle = 0.0;
    para->dSpurRatio = 0.1;
    para->dSpurLength = 0.0;

    Vectparaset_limitwidth(6.0);
    VectArgSize(50000, 535000);
    Vectparaset_grouping_type(2);
    Vectparaset_white_noise_n(4);
    Vectparaset_black_noise_n(4);
    Vectparaset_memory_model(2);
    // Mode 0 has no preset row, so the curve factor and angles stay as an earlier call left them.
    Vectparaset_curve(0);
    Vectparaset_contour_type(0);
    Vectparaset_raster_type(0);
    Vectparaset_raster_accuracy(0);
    Vectparaset_circle_mode(1);
    Vectparaset_circle_accuracy(3);
    Vectparaset_smooth_mode(3, 0.0, 0.0);
}

// Derives the multiples together with the point count; changing g_nArgPoints elsewhere would leave
// them out of step.
void VectArgSize(int points, int chainPoints) {
    g_nArgPoints = points;
    g_nArgChainPoints = chainPoints;
    // Widened before multiplying: 400000000 points times 6 is 2400000000, more than a 32-bit int
    // holds.
    g_nArgPoints2 = int64_t{2} * points;
    g_nArgPoints3 = int64_t{3} * points;
    g_nArgPoints6 = int64_t{6} * points;
}

int GetVectParaMode() {
    return g_VectOptions.paraMode;
}

const char* GetVectVersion() {
    return kVersionText;
}

// The mode is stored even outside 1 to 3, but the factor and angles then keep their previous
// values.
void Vectparaset_curve(int n) {
    g_VectOptions.curveMode = n;
    if (n < 1 || n > 3) return;
    const CurvePreset& preset = kCurvePresets[n - 1];
    g_VectOptions.curveFactor = preset.factor;
    g_VectOptions.curveAngle1 = preset.angle1;
    g_VectOptions.curveAngle2 = preset.angle2;
}

void Vectparaset_limitwidth(double millimetres) {
    if (!std::isfinite(millimetres)) return;
    g_VectOptions.limitWidth = millimetres;
}

void Vectparaset_contour_type(int type) {
    g_VectOptions.contourType = type;
}

// Subtracts in 64 bits, since n near INT32_MIN would overflow an int, and clamps at that limit. A
// value of 10 is kept as 6, and 3 as -1.
void Vectparaset_curve_maxn(int n) {
    // The option counts the points of a curve without the four that every curve has.
    g_VectOptions.curveMaxN = static_cast<int>(std::max<int64_t>(int64_t{n} - 4, INT32_MIN));
}

void Vectparaset_grouping_type(int type) {
    g_VectOptions.groupingType = type;
}

void Vectparaset_work_image(VECT_WORK_IMAGE_FUNC routine) {
    g_VectOptions.workImage = routine;
}

void Vectparaset_black_noise_n(int n) {
    g_VectOptions.blackNoiseN = n;
}

void Vectparaset_white_noise_n(int n) {
    g_VectOptions.whiteNoiseN = n;
}

void Vectparaset_memory_model(int model) {
    g_VectOptions.memoryModel = model;
}

void Vectparaset_compression(int on) {
    g_VectOptions.compression = on;
}

void Vectparaset_divided_layer(int on) {
    g_VectOptions.dividedLayer = on;
}

void Vectparaset_brief_disp(int on) {
    g_VectOptions.briefDisp = on;
}

// Leaves the release routine as it was, so the two match only if the host sets both.
void Vectparaset_malloc_func(VECT_MALLOC_FUNC allocate) {
    g_VectOptions.mallocFunc = allocate;
}

void Vectparaset_free_func(VECT_FREE_FUNC release) {
    g_VectOptions.freeFunc = release;
}

void Vectparaset_raster_type(int type) {
    g_VectOptions.rasterType = type;
}

void Vectparaset_raster_accuracy(int row) {
    g_VectOptions.rasterAccuracy = row;
}

void Vectparaset_circle_mode(int on) {
    g_VectOptions.circleMode = on;
}

void Vectparaset_circle_accuracy(int row) {
    g_VectOptions.circleAccuracy = row;
}

// Both doubles are tested before anything is stored, so a NaN in b also leaves the mode and a
// unchanged.
void Vectparaset_smooth_mode(int mode, double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b)) return;
    g_VectOptions.smoothMode = mode;
    g_VectOptions.smoothA = a;
    g_VectOptions.smoothB = b;
}

void Vectparaset_any_smoothing_black(int n) {
    g_VectOptions.anySmoothingBlack = n;
}

void Vectparaset_any_smoothing_white(int n) {
    g_VectOptions.anySmoothingWhite = n;
}

// Only records the mode; the preset values arrive when ApplyParaModePreset runs, and they replace
// what the setters stored before for the same options.
void Vectparaset_para_mode(int mode) {
    g_VectOptions.paraMode = mode;
}

void Vectparaset_sharp_mag(double magnification) {
    if (!std::isfinite(magnification)) return;
    g_VectOptions.sharpMag = magnification;
}

void Vectparaset_overlapline_delete(int on) {
    g_VectOptions.overlapLineDelete = on;
}

void Vectparaset_roughpoint(int mode) {
    g_VectOptions.roughPoint = mode;
}

// A length that is not finite discards the new mode as well, so mode and length change together or
// not at all.
void Vectparaset_short_line_delete_mode(int mode, double millimetres) {
    if (!std::isfinite(millimetres)) return;
    g_VectOptions.shortLineDeleteMode = mode;
    g_VectOptions.shortLineLength = millimetres;
}

void Vectparaset_getwidth_flag(int on) {
    g_VectOptions.getWidthFlag = on;
}

void Vectparaset_work_filename(const char* name1, const char* name2) {
    g_VectOptions.workFileName1 = name1;
    g_VectOptions.workFileName2 = name2;
}

// GetVectorErrorText reads this at each call, so a change also affects the text of a code from an
// earlier run.
void Vectparaset_language(int japanese) {
    g_VectOptions.language = japanese;
}

}  // namespace qmtrace
