// The two compact encodings of the work files. The image coder stores a whole 1-bit plane as a
// bit stream of byte runs; the chain step coder stores a traced chain as its first point and one
// 4-bit step to a neighbour per further point. Both are file formats, fixed bit by bit.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/Types.h"

namespace qmtrace {

// Results of the image coder.
enum ImageCodecResult : int {
    kImageCodecOk = 0,
    kImageCodecWriteFailed = 1,  // the caller reports error 7
    kImageCodecReadFailed = 2,  // the caller reports error 6; also a stream that overruns the plane
};

// Writes the bytes per row x rows bytes of `plane` from the file's position.
int EncodeImageToWorkFile(FILE* file, const BYTE* plane, int bytesPerLine, int rows);

// Reads a stream written by EncodeImageToWorkFile from the file's position into `plane`, which
// holds `planeBytes` bytes. The file is left just after the stream.
int DecodeImageFromWorkFile(FILE* file, BYTE* plane, int64_t planeBytes);

// Writes chains of 8-connected points. Failed writes set g_nVectError to 7, and later writes then
// do nothing.
class CChainStepWriter {
public:
    void Start() { m_first = true; }
    void Add(FILE* file, int x, int y);
    void End(FILE* file);

private:
    bool m_first = true;
    bool m_pending = false;
    int m_pendingStep = 0;
    int m_lastX = 0;
    int m_lastY = 0;
};

// The writer of the run, in the form the tracing stages use: mode -1 starts a chain, 0 adds the
// point (x, y), -2 ends the chain.
enum ChainStepMode { kChainStart = -1, kChainPoint = 0, kChainEnd = -2 };
void WriteChainStep(FILE* file, int mode, int x, int y);

// Reads the `count` points of one chain written by the step coder. False, with error 6 set, on a
// short read or a step that is not to a neighbour.
bool ReadChainSteps(FILE* file, int count, int32_t* xs, int32_t* ys);

}  // namespace qmtrace
