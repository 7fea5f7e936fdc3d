// The front end's parameter block and its .VPR files. The block is stored raw in files of version
// 21, so its layout is a file format: 136 four-byte words, little-endian, a double on two words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace qmtrace {

struct VECT_MAIN_PARA {
    int32_t nKeep0;            // kept and saved, read by nobody; 2
    int32_t nTraceMethod;      // 0 thin line, 1 contour, 2 mixed; 2
    double dCriticalWidth;     // critical line width, mm; 0.8
    int32_t nSharpenOff;       // sharpening: 0 on, 1 off; 0
    int32_t nSharpenLevel;     // sharpening level - 1, 0-4; 2
    int32_t nDistortionMode;   // line distortion correction: 0 by level, 1 by values, 2 off; 0
    int32_t nDistortionLevel;  // distortion correction level - 1, 0-4; 2
    double dLineDeviation;     // straight-line deviation, mm; 0.75
    double dMeander;           // meander, mm; 1.5
    int32_t nCircleOff;        // circle recognition: 0 on, 1 off; 0
    int32_t nCircleLevel;      // circle recognition level - 1, 0-4; 2
    int32_t nShape;            // 0 many straight parts, 1 standard; 1
    int32_t nDoubleSharpen;    // doubles the sharpening level, 0/1; 0
    int32_t nReserved16[7];
    int32_t nSegmentTraceOff;  // segment tracing: 0 on, 1 off; 0
    int32_t nIsolatedDots;     // isolated-dot removal, dots; 4
    int32_t nHoleFilling;      // hole filling, dots; 4
    int32_t nBlurCorrection;   // blur correction, dots; 0
    int32_t nReserved27;
    double dNoiseRemoval;    // mm; 0.1
    double dSpikeRemoval;    // mm; 0.1
    double dDistortionRate;  // straight-line distortion rate; 0.05
    double dAccuracy;        // mm; 0.01
    double dLimitWidth;      // thinning limit width, mm; 5.0
    int32_t nMaxCrossings;   // maximum number of intersections, units of 10,000; 10
    int32_t nMaxLineLength;  // maximum line length, metres; 15
    int32_t nVectVersion;    // 0-1, not read by the conversion; 1
    int32_t nReserved41;
    double dCutRatio;            // sharpening cut ratio adjustment, not read; 1.0
    int32_t nCrossingCoords;     // -1 average, 1 branch point, 10000 sharpening, not read; 10000
    int32_t nSplitCrossings;     // not read; 0
    int32_t nCorrectTCrossings;  // not read; 0
    int32_t nReserved47;
    double dEntryLength;        // dots, not read; 0.0
    double dMinArcLength;       // dots, not read; 0.0
    double dMinArcAngle;        // degrees, not read; 0.0
    int32_t nDeleteShortLines;  // not read; 0
    int32_t nReserved55;
    double dShortLineLength;    // mm, not read; 5.0
    int32_t nKeepOneDot;        // not read; 0
    int32_t nDeleteCharacters;  // not read; 0
    int32_t nCharacterSizeX;    // dots, not read; 50
    int32_t nCharacterSizeY;    // dots, not read; 50
    int32_t nRecogniseDots;     // the conversion passes dot recognition as off; 0
    int32_t nDotMinSize;        // dots; 2
    int32_t nDotMaxSize;        // dots; 12
    int32_t nDotLevel;          // 1 weak - 5 strong; 3
    int32_t nEraseLines;        // erase the lines and take the outlines of the areas left; 0
    int32_t nDeleteNotches;     // 0
    int32_t nReserved68[20];
    double dSecondFirst;          // second parameter set, not read; 0.8
    int32_t nSecondSet[8];        // not read; 10, 15, 1, 1, 1, 2, 1, 0
    int32_t nMarginFillWidth;     // line erasing: least width of the margins to fill, dots; 1
    int32_t nOutputWidening;      // line erasing: dots, positive outwards; 0
    int32_t nEraseWidth;          // line erasing: width of the lines to erase, dots; 10
    int32_t nDeleteInnerFigures;  // line erasing: 0/1; 1
    int32_t nFillMargins;         // line erasing: fill the four margins; 0
    int32_t nInvertFirst;         // line erasing: invert the image first; 0
    int32_t nNoBorderOutput;      // line erasing: nothing at the border of the drawing; 1
    int32_t nEraseMethod;         // line erasing: 0 raster engine, 1 batch; 1
    int32_t nNoiseBefore[4];  // before erasing: dot width, height, hole width, height; 0 0 10 10
    int32_t nNoiseAfter[4];   // after erasing, the same; 0 0 10 10
    int32_t nNotchRestore;    // 1
    int32_t nNotchMinWidth;   // dots; 10
    int32_t nNotchMaxWidth;   // dots; 50
    int32_t nNotchMinHeight;  // dots; 10
    int32_t nNotchMaxHeight;  // dots; 50
    int32_t nReserved119;
    double dNotchMinAspect;  // 0.2
    double dNotchMaxAspect;  // 999.99
    int32_t nNotchRiseStep;  // dots; 10
    int32_t nReserved125;
    double dNotchCornerAngle;   // degrees; 80.0
    double dNotchMinRiseAngle;  // degrees; 20.0
    int32_t nNotchMaxOverhang;  // dots; 20
    int32_t nReserved131;
    double dNotchMinRiseSum;  // degrees; 60.0
    int32_t nNotchAutoAngle;  // 1
    int32_t nReserved135;
};

inline constexpr size_t kMainParaBytes = 544;
static_assert(sizeof(VECT_MAIN_PARA) == kMainParaBytes);
static_assert(offsetof(VECT_MAIN_PARA, nSegmentTraceOff) == 92);
static_assert(offsetof(VECT_MAIN_PARA, nMaxCrossings) == 152);
static_assert(offsetof(VECT_MAIN_PARA, nEraseLines) == 264);
static_assert(offsetof(VECT_MAIN_PARA, dSecondFirst) == 352);
static_assert(offsetof(VECT_MAIN_PARA, nMarginFillWidth) == 392);
static_assert(offsetof(VECT_MAIN_PARA, dNotchMinAspect) == 480);
static_assert(offsetof(VECT_MAIN_PARA, nNotchAutoAngle) == 536);

// What the parameter dialogs let a user enter: a numeric field's range, or the choices of a level.
struct ParaRange {
    double least;
    double most;
};
inline constexpr ParaRange kCriticalWidthRange{0.1, 30.0};
inline constexpr ParaRange kLineDeviationRange{0.01, 5.0};
inline constexpr ParaRange kMeanderRange{0.01, 5.0};
inline constexpr ParaRange kLevelRange{0, 4};  // sharpening, distortion and circle levels - 1
inline constexpr ParaRange kIsolatedDotsRange{0, 1000};
inline constexpr ParaRange kHoleFillingRange{0, 1000};
inline constexpr ParaRange kBlurCorrectionRange{0, 5};
inline constexpr ParaRange kNoiseRemovalRange{0.01, 30.0};
inline constexpr ParaRange kSpikeRemovalRange{0.01, 30.0};
inline constexpr ParaRange kDistortionRateRange{0.001, 1.0};
inline constexpr ParaRange kAccuracyRange{0.01, 5.0};
inline constexpr ParaRange kLimitWidthRange{5.0, 30.0};
inline constexpr ParaRange kMaxCrossingsRange{1, 100};
inline constexpr ParaRange kMaxLineLengthRange{1, 100};
inline constexpr ParaRange kTraceMethodRange{0, 2};
// The choices of the sharpening and distortion groups that the conversion tells apart.
inline constexpr int32_t kSharpenOff = 1;
inline constexpr int32_t kDistortionByLevel = 0;
inline constexpr int32_t kDistortionByValues = 1;
inline constexpr int32_t kDistortionOff = 2;

inline constexpr uint16_t kParaFileVersion = 21;
inline constexpr uint16_t kOldParaFileVersion = 2;

void GetMainParaDefault(VECT_MAIN_PARA* para);

// 1 when a file of version 21 or 2 was read whole. A file that does not open, or a short one of
// version 21, gives 0 without a message; a short one of version 2 and other versions say so.
// What was read is held to the dialogs' ranges.
int LoadParaFile(VECT_MAIN_PARA* para, const char* path);

// Brings every word that a dialog bounds into the dialog's range; words within it stay as they
// are. A stored file may hold anything, and some of these words count the passes of a conversion.
void ClampToDialogRanges(VECT_MAIN_PARA* para);

// 1 when the file opened and was written and closed whole; no message.
int SaveParaFile(const VECT_MAIN_PARA* para, const char* path);
int SaveParaFileV2(const VECT_MAIN_PARA* para, const char* path);

// Reads the 256 bytes of the old layout; the words it lacks take their defaults.
int ConvertOldParaLayout(VECT_MAIN_PARA* para, FILE* file);

}  // namespace qmtrace
