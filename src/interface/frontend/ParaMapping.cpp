// The vectoriser's settings for a conversion of the front end.
#include "interface/frontend/ParaMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "interface/frontend/MainRoutine.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/postprocess/EraseNotch.h"

namespace qmtrace {

namespace {

// The level tables of circle recognition and smoothing have seven rows.
constexpr int kLastTableRow = 6;
constexpr int kLeastSize = 1;
constexpr int kLargestSize = 100;
// The crossings setting counts in tens of thousands: a setting of 5 asks for 50,000 points, and
// the upper bound of 100 for 1,000,000.
constexpr int kPointsPerCrossingUnit = 10000;
// Inches in a metre: metres times dots per inch times this gives dots, so 2 m at 400 dpi is about
// 31,496 dots.
constexpr double kDotsPerMetrePerDpi = 39.37007874015748;
constexpr int kChordSpanClass = 5;
constexpr double kSpurRatio = 0.1;
constexpr int kMemoryModelWorkFile = 2;
constexpr int kGroupingThroughCrossings = 2;
constexpr int kGroupingPlain = 1;
constexpr int kRoughPointSharp = 2;
constexpr double kDoubledSharpening = 2.0;
constexpr int kSmoothByValuesMode = -1;
constexpr int64_t kChainVisitsPerPixel = 8;
constexpr int64_t kChainPointReserve = 1024;

// What the vectoriser keeps pointers to between runs lives here, not on a stack.
struct MappingState {
    std::string paintWorkFileName;
    RASTER_DELETE_NOTCH_PARA notch{};
    RASTER_DELETE_NOTCH_EACH_PARA notchEach{};
};

// One state serves each caller in the process, so filling a second block rewrites the notch
// request and file name that the first still points to.
MappingState& State() {
    static MappingState state;
    return state;
}

// Callers pass the level plus one: level 4 gives row 5, a stored 9 gives 10 and ends at row 6, and
// a stored -3 ends at row 0.
int ClampRow(int row) {
    return std::clamp(row, 0, kLastTableRow);
}

int ClampSize(int size) {
    return std::clamp(size, kLeastSize, kLargestSize);
}

double Finite(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The block with every non-finite double replaced by its default.
VECT_MAIN_PARA WithFiniteDoubles(const VECT_MAIN_PARA& m) {
    VECT_MAIN_PARA d;
    GetMainParaDefault(&d);
    VECT_MAIN_PARA f = m;
    // The list names members one by one, so a double member left out of it passes on as it is, NaN
    // included.
    for (double VECT_MAIN_PARA::*member :
         {&VECT_MAIN_PARA::dCriticalWidth, &VECT_MAIN_PARA::dLineDeviation,
          &VECT_MAIN_PARA::dMeander, &VECT_MAIN_PARA::dNoiseRemoval, &VECT_MAIN_PARA::dSpikeRemoval,
          &VECT_MAIN_PARA::dDistortionRate, &VECT_MAIN_PARA::dAccuracy,
          &VECT_MAIN_PARA::dLimitWidth, &VECT_MAIN_PARA::dNotchMinAspect,
          &VECT_MAIN_PARA::dNotchMaxAspect, &VECT_MAIN_PARA::dNotchCornerAngle,
          &VECT_MAIN_PARA::dNotchMinRiseAngle, &VECT_MAIN_PARA::dNotchMinRiseSum})
        f.*member = Finite(m.*member, d.*member);
    return f;
}

void SetImageAndFiles(Vect_P* v, FILE* workFileA, FILE* workFileB, const FrontEndImage& image) {
    // The block borrows the pixels and both work files: nothing is copied or opened here, so they
    // must outlive the block's use. The cast only fits the pointer to the non-const field.
    v->pImage = const_cast<BYTE*>(image.pixels.data());
    v->nBytesPerLine = image.bytesPerRow;
    v->nLines = image.rows;
    v->nDpi = image.dpi;
    Vectparaset_work_filename(nullptr, nullptr);
    v->fpWork1 = workFileA;
    v->fpWork2 = workFileB;
    v->nScanOptions = 0;
}

void SetTracing(Vect_P* v, const VECT_MAIN_PARA& m) {
    v->nCloseCount = m.nBlurCorrection;
    v->nTraceMethod = m.nTraceMethod;
    v->dOpenWidth = m.dCriticalWidth;
    v->dMinFreeChain = m.dNoiseRemoval;
    v->dMinEndChain = m.dSpikeRemoval;
    v->nArcPieceMode = 0;
    v->nChordSpanClass = kChordSpanClass;
    // 0 switches sharpening off, so levels 0 to 4 are moved up to 1 to 5; without the shift the
    // weakest level would read as off.
    v->nSharpLevel = m.nSharpenOff == kSharpenOff ? 0 : m.nSharpenLevel + 1;
    v->nReserved19 = 0;
    v->dChordTolerance = m.dDistortionRate;
    v->dMaxDeviation = m.dAccuracy;
    v->dStraightenAngle = 0.0;
    v->dSpurRatio = kSpurRatio;
    v->dSpurLength = 0.0;
    v->nDotMode = 0;
    v->nStepParam.nMinSize = m.nDotMinSize;
    v->nStepParam.nMaxSize = m.nDotMaxSize;
    v->nStepParam.nPreset = m.nDotLevel;
}

void SetEraseInner(Vect_P* v, const VECT_MAIN_PARA& m, const char* workPrefix) {
    VECT_ERASE_INNER_LINE_PARA& e = v->EraseInnerLinePara;
    e.bEraseInnerLine = m.nEraseLines;
    e.nEraseValue1 = m.nInvertFirst;
    e.nEraseValue2 = m.nEraseWidth;
    e.nEraseValue3 = m.nOutputWidening;
    e.nEraseValue4 = m.nDeleteInnerFigures;
    e.nEraseValue6 = m.nNoBorderOutput;
    e.nEraseValue8 = m.nEraseMethod;
    e.nEraseValue11 = m.nFillMargins;
    e.nEraseValue12 = m.nMarginFillWidth;
    // The name is stored in the static state before its pointer is taken, since a pointer into the
    // temporary string would dangle after this statement.
    State().paintWorkFileName = MakeWorkFileNameVC(workPrefix);
    e.lpszPaintOuterWorkFileName = State().paintWorkFileName.c_str();
    e.nEraseValue14 = m.nNoiseBefore[0];
    e.nEraseValue15 = m.nNoiseBefore[1];
    e.nEraseValue16 = m.nNoiseBefore[2];
    e.nEraseValue17 = m.nNoiseBefore[3];
    e.nEraseValue18 = m.nNoiseAfter[0];
    e.nEraseValue19 = m.nNoiseAfter[1];
    e.nEraseValue20 = m.nNoiseAfter[2];
    e.nEraseValue21 = m.nNoiseAfter[3];
}

// The most points one traced line of the image can take: an outline passes each pixel at most
// a few times, and the reserve covers the entries the vectoriser keeps aside and the overlap of
// the pieces of a long outline. A larger chain array would only ask for memory that no line uses.
int64_t MostChainPoints(const FrontEndImage& image) {
    // Eight pixels to a byte, with two extra columns and rows; 64-bit arithmetic keeps large
    // images from overflowing. For 100 bytes by 600 rows: 802 * 602 * 8 + 1024 = 3,863,456 points.
    const int64_t columns = int64_t{image.bytesPerRow} * 8 + 2;
    const int64_t rows = int64_t{image.rows} + 2;
    return kChainVisitsPerPixel * columns * rows + kChainPointReserve;
}

// These settings go through calls that do not take the block. Each on/off choice therefore makes a
// call in both cases, so that an off setting is stated and not just left out. On false, none of
// the calls has been made.
bool SetOptions(const VECT_MAIN_PARA& m, const FrontEndImage& image) {
    // A resolution of zero or below gives no length; the vectoriser refuses the resolution itself.
    const double lineLength = std::clamp(
        static_cast<double>(ClampSize(m.nMaxLineLength)) * image.dpi * kDotsPerMetrePerDpi, 0.0,
        static_cast<double>(MostChainPoints(image)));
    // Checked while the length is still a double, because converting a value beyond the int range
    // is undefined. The clamp above has already cut the length to what the image can need, so a
    // high resolution alone does not fail a small image.
    if (lineLength > std::numeric_limits<int32_t>::max()) return false;
    VectArgSize(ClampSize(m.nMaxCrossings) * kPointsPerCrossingUnit, static_cast<int>(lineLength));
    Vectparaset_raster_type(0);
    if (m.nCircleOff == 0) {
        Vectparaset_circle_mode(1);
        Vectparaset_circle_accuracy(ClampRow(m.nCircleLevel + 1));
    } else {
        Vectparaset_circle_mode(0);
    }
    Vectparaset_limitwidth(m.dLimitWidth);
    Vectparaset_grouping_type(m.nSegmentTraceOff != 0 ? kGroupingPlain : kGroupingThroughCrossings);
    Vectparaset_black_noise_n(m.nIsolatedDots);
    Vectparaset_white_noise_n(m.nHoleFilling);
    Vectparaset_memory_model(kMemoryModelWorkFile);
    Vectparaset_divided_layer(0);
    // Levels 0 to 4 select rows 1 to 5, and row 0 is left for no smoothing; -1 lies outside the
    // rows, so it can mark the mode that carries the two values instead.
    if (m.nDistortionMode == kDistortionByLevel)
        Vectparaset_smooth_mode(ClampRow(m.nDistortionLevel + 1), 0.0, 0.0);
    else if (m.nDistortionMode == kDistortionByValues)
        Vectparaset_smooth_mode(kSmoothByValuesMode, m.dLineDeviation, m.dMeander);
    else
        Vectparaset_smooth_mode(0, 0.0, 0.0);
    Vectparaset_contour_type(0);
    Vectparaset_roughpoint(m.nShape != 0 ? 0 : kRoughPointSharp);
    Vectparaset_sharp_mag(m.nDoubleSharpen != 0 ? kDoubledSharpening : 1.0);
    return true;
}

}  // namespace

// The prefix is joined without a separator, so a directory must end in its slash: "/tmp/" gives
// "/tmp/VA.TMP". It must not be null, as std::string cannot be built from a null pointer.
std::string MakeWorkFileNameVA(const char* workPrefix) {
    return std::string(workPrefix) + "VA.TMP";
}

std::string MakeWorkFileNameVB(const char* workPrefix) {
    return std::string(workPrefix) + "VB.TMP";
}

std::string MakeWorkFileNameVC(const char* workPrefix) {
    return std::string(workPrefix) + "VC.TMP";
}

void SetDeleteNotchParaFromMainPara(Vect_P* v, const VECT_MAIN_PARA* m) {
    if (m->nDeleteNotches == 0) {
        v->pDeleteNotchPara = nullptr;
        return;
    }
    MappingState& state = State();
    // Defaults are written first on each call, which clears the values of an earlier conversion
    // and fills the members not set below.
    GetDeleteNotchDefaultPara(&state.notch);
    GetDeleteNotchEachDefaultPara(&state.notchEach);
    state.notch.dn_nEachCount = 1;
    state.notch.dn_pEach = &state.notchEach;
    RASTER_DELETE_NOTCH_EACH_PARA& each = state.notchEach;
    each.de_dMinWidth = m->nNotchMinWidth;
    each.de_dMaxWidth = m->nNotchMaxWidth;
    each.de_dMinHeight = m->nNotchMinHeight;
    each.de_dMaxHeight = m->nNotchMaxHeight;
    each.de_dMinAspect = m->dNotchMinAspect;
    each.de_dMaxAspect = m->dNotchMaxAspect;
    each.de_dMinRiseAngle = m->dNotchMinRiseAngle;
    each.de_dCornerAngle = m->dNotchCornerAngle;
    each.de_dRiseStep = m->nNotchRiseStep;
    each.de_bRestore = m->nNotchRestore;
    each.de_dMaxOverhang = m->nNotchMaxOverhang;
    each.de_bAutoRiseAngle = m->nNotchAutoAngle;
    each.de_dMinRiseAngleSum = m->dNotchMinRiseSum;
    v->pDeleteNotchPara = &state.notch;
}

int SetVectorParaFromMainPara(Vect_P* v, const VECT_MAIN_PARA* m, FILE* workFileA, FILE* workFileB,
                              const FrontEndImage* image, const char* workPrefix) {
    // This repaired copy lives only until the return, so the steps below must copy values out of
    // it and keep no pointer to it.
    const VECT_MAIN_PARA finite = WithFiniteDoubles(*m);
    SetImageAndFiles(v, workFileA, workFileB, *image);
    SetTracing(v, finite);
    SetEraseInner(v, finite, workPrefix);
    v->lpfnProgress = ReportMainRoutineProgress;
    v->lpfnCancel = PollMainRoutineCancel;
    SetDeleteNotchParaFromMainPara(v, &finite);
    return SetOptions(finite, *image) ? kVectOk : kVectOutOfMemory;
}

}  // namespace qmtrace
