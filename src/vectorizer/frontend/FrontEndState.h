// The raster front end's own state: its planes, the values it derives from the block once per
// run, its step counter and its error code. Only the front end's stages read and write it; what
// the passes need afterwards is published into the run state.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qmtrace/C_Vect.h"
#include "vectorizer/frontend/FeatureTable.h"
#include "vectorizer/frontend/FloodErase.h"
#include "vectorizer/frontend/Planes.h"
#include "vectorizer/frontend/RulePass.h"
#include "vectorizer/frontend/RuleTables.h"

namespace qmtrace {

enum class TraceMethod { CentreLine = 0, Contour = 1, Mixed = 2 };

// Bits of nThinningOptions.
namespace ThinningOption {
inline constexpr int ExtendIsolatedPoints = 1;
inline constexpr int RecordIsolatedPoints = 2;
}  // namespace ThinningOption

// Bits of nScanOptions.
namespace ScanOption {
inline constexpr int RemoveProtrusions = 1;
inline constexpr int FillNotches = 2;
}  // namespace ScanOption

// Lengths in pixels derived from the block and the options.
struct FrontEndSettings {
    int openWidth = 2;      // W: solid areas this wide are removed before thinning; even
    int minFreeChain = 1;   // Lf: chains with two free ends this short are dropped
    int minEndChain = 1;    // Ls: the same for chains with one free end
    int thinningLimit = 0;  // T: sub-passes allowed in the centre-line method
    int curvatureStep = 6;  // k: arm of the corner measure of closed chains
    int curvatureWindow = 3;
    double cornerCosine = -0.7;  // a loop without a sharper corner has none
    int minClosedLength = 50;    // Lmin: shorter loops have no corner
    TraceMethod traceMethod = TraceMethod::Mixed;
    int scanOptions = 0;
    int closeCount = 0;
    int thinningOptions = 0;
    int smallFigureMode = 0;
    bool otherConnectivity = false;  // the contour_type option is 1
};

FrontEndSettings DeriveFrontEndSettings(const Vect_P& para);

enum class PlaneId { Image = 0, Work = 1, Spare = 2 };

struct RasterFrontState {
    Vect_P* para = nullptr;
    FrontEndSettings settings;
    PlaneGeometry geometry;
    BYTE* image = nullptr;
    BYTE* work = nullptr;
    BYTE* spare = nullptr;
    PlaneId current = PlaneId::Image;  // the plane that holds the picture
    int passCounter = 0;
    int error = 0;
    FILE* work1 = nullptr;
    FILE* work2 = nullptr;
    FeatureTable features;
    FloodLists flood;
    int32_t* chainX = nullptr;  // b points, counted from 1
    int32_t* chainY = nullptr;
    int chainCapacity = 0;  // b - 10
    int chainCount = 0;
    bool imageSaved = false;  // work file 1 holds a copy of the input image

    BYTE* Plane(PlaneId id) const {
        return id == PlaneId::Image ? image : id == PlaneId::Work ? work : spare;
    }
    BYTE* Current() const { return Plane(current); }
    BYTE* Other() const { return current == PlaneId::Image ? work : image; }
    void Flip() { current = current == PlaneId::Image ? PlaneId::Work : PlaneId::Image; }
    bool Failed() const { return error != 0; }
};

extern RasterFrontState g_RasterFront;

// Starts a step of the front end: raises the step counter, announces it and asks whether to
// cancel. False, with error 13, when the host cancels.
bool BeginFrontStep();

enum class RuleDirection { ImageToWork = 0, WorkToImage = 1 };

// One rule pass between the image and the work plane; the caller flips the selector. Returns
// whether a pixel changed; a cancelled pass does nothing and counts as a change.
bool RulePass(RuleDirection direction, const RuleTable& table);

// One sub-pass of a thinning loop, which keeps `passes` from its first sub-pass to its last.
bool ThinningSubPass(RuleDirection direction, const RuleTable& table,
                     CAlternatingRulePasses& passes);

// A rule pass from the current plane into the other one, flipping the selector.
bool RulePassFromCurrent(const RuleTable& table);
// The same as one of a run of passes that `passes` keeps, and nothing else changes meanwhile.
bool RulePassFromCurrent(const RuleTable& table, CAlternatingRulePasses& passes);

}  // namespace qmtrace
