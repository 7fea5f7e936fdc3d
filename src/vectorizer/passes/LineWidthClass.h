// Thick and thin lines: each traced line is probed across at sample points in the source image,
// and the decision is then smoothed over the node graph.
#pragma once

#include <cstdint>

#include "vectorizer/VectorizerState.h"

namespace qmtrace {

// The pass: sets the thick-line bits of g_ChainPixelFlag, or the run's error code.
void SearchChainPixels();

// The run width across a stroke at one sample, and its two sides from the start pixel.
struct ProbeRun {
    bool found = false;
    int width = 0;
    int larger = 0;
    int smaller = 0;
};

// Probes and tests over the image the front end published, with its probe width W.
class CLineWidthClassifier {
public:
    explicit CLineWidthClassifier(const FrontImage& image) : m_image(image) {}

    bool IsThickLine(int count, const int32_t* xs, const int32_t* ys) const;
    bool IsWideSegment(int x0, int y0, int x1, int y1) const;
    ProbeRun ProbeWidth(int x, int y, int a, int b) const;
    bool IsWideSample(int w, int larger, int smaller) const;

private:
    bool IsInk(int x, int y) const;

    const FrontImage& m_image;
};

}  // namespace qmtrace
