/*
 * The picture goes to the work file as row differences and comes back by accumulating them. Saving
 * transforms the caller's plane in place, writes it and reverses the transformation, so no second
 * plane is needed. Both directions take the size from g_RasterFront.geometry and the coding from
 * g_nCompression, which must not change between save and load.
 */
#include "vectorizer/frontend/FrontEndImage.h"

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkFileCodec.h"
#include "vectorizer/frontend/FrontEndState.h"

namespace qmtrace {
namespace {

void XorRow(BYTE* row, const BYTE* above, int64_t bytes) {
    for (int64_t i = 0; i < bytes; ++i) row[i] ^= above[i];
}

// Each row from the last up to the second becomes its difference from the row above.
void DifferenceRows(BYTE* plane, const PlaneGeometry& geometry) {
    const int64_t bpr = geometry.bytesPerRow;
    // Bottom up, since each row needs the one above still unchanged. Rows with the bytes 5, 7, 7
    // become 5, 2, 0.
    for (int64_t y = geometry.rows - 1; y >= 1; --y)
        XorRow(plane + y * bpr, plane + (y - 1) * bpr, bpr);
}

// The inverse, from the second row down.
void AccumulateRows(BYTE* plane, const PlaneGeometry& geometry) {
    const int64_t bpr = geometry.bytesPerRow;
    // Top down, since the row above must already be restored: 5, 2, 0 gives 2^5 = 7, then 0^7 = 7.
    for (int64_t y = 1; y < geometry.rows; ++y) XorRow(plane + y * bpr, plane + (y - 1) * bpr, bpr);
}

// Keeps the first error; later ones do not replace it.
bool Fail(int code) {
    RasterFrontState& front = g_RasterFront;
    if (front.error == 0) front.error = code;
    return false;
}

}  // namespace

void SaveImageToWorkFile(FILE* file, BYTE* plane) {
    RasterFrontState& front = g_RasterFront;
    if (!BeginFrontStep()) return;
    const PlaneGeometry& geometry = front.geometry;
    if (!SeekWorkFile(file, g_WorkFilePositions.nextFree)) {
        Fail(kVectFileRead);
        return;
    }
    g_WorkFilePositions.imageCopyStart = g_WorkFilePositions.nextFree;
    DifferenceRows(plane, geometry);
    bool written;
    if (g_nCompression == 1) {
        written = EncodeImageToWorkFile(file, plane, geometry.bytesPerRow, geometry.rows) == 0;
    } else {
        written = WriteWorkBytes(plane, 1, static_cast<size_t>(geometry.Size()), file) ==
                  static_cast<size_t>(geometry.Size());
    }
    // Undone before the result is tested, so that the caller's picture is also restored when
    // writing failed.
    AccumulateRows(plane, geometry);
    if (!written) {
        Fail(kVectFileOpen);
        return;
    }
    const int64_t end = GetWorkFilePosition(file);
    if (end < 0) {
        Fail(kVectFileOpen);
        return;
    }
    // Moved on only after a complete write; after a failure the next save starts at the same
    // position.
    g_WorkFilePositions.nextFree = end;
    front.imageSaved = true;
}

// Needs an earlier successful save, because imageCopyStart is taken as it stands.
void LoadImageFromWorkFile(FILE* file, BYTE* plane) {
    RasterFrontState& front = g_RasterFront;
    const PlaneGeometry& geometry = front.geometry;
    if (!SeekWorkFile(file, g_WorkFilePositions.imageCopyStart)) {
        Fail(kVectFileRead);
        return;
    }
    bool read;
    if (g_nCompression == 1) {
        read = DecodeImageFromWorkFile(file, plane, geometry.Size()) == 0;
    } else {
        read = ReadWorkBytes(plane, 1, static_cast<size_t>(geometry.Size()), file) ==
               static_cast<size_t>(geometry.Size());
    }
    if (!read) {
        Fail(kVectFileRead);
        return;
    }
    AccumulateRows(plane, geometry);
}

}  // namespace qmtrace
