// The labelled feature points of a skeleton: clusters of junction pixels, end points and the
// start points of loops, each with its centroid, and every registered pixel with its label in
// per-row lists. The passes read them back from the work file; the tracer asks which feature a
// chain starts and ends at.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

struct FeatureRecord {
    int32_t meanX;
    int32_t pixelCount;
};

struct FeaturePixel {
    int32_t x;
    int32_t y;
};

struct RowBucket {
    int32_t first;  // -1 when the row has no registered pixel
    int32_t last;
};

static_assert(sizeof(FeatureRecord) == 8 && sizeof(FeaturePixel) == 8 && sizeof(RowBucket) == 8);

// The links a registration changed, so that it can be taken back.
struct BucketLinks {
    int32_t row = -1;
    RowBucket bucket{-1, -1};
    int32_t previousTail = -1;
    int32_t previousTailNext = -1;
};

// Views of the front end's buffers; features and pixels count from 1.
class FeatureTable {
public:
    struct Buffers {
        FeatureRecord* records;  // mean x and pixel count, a entries
        double* meanY;           // a entries
        FeaturePixel* pixels;    // 3a entries
        int32_t* labels;         // 3a entries
        int32_t* next;           // 3a entries: next pixel of the same row, -1 at the end
        RowBucket* buckets;      // one a row
    };

    FeatureTable() = default;
    FeatureTable(const Buffers& buffers, int pointCapacity, int rows)
        : m_buffers(buffers), m_pointCapacity(pointCapacity), m_rows(rows) {}

    void Reset();

    int FeatureCount() const { return m_featureCount; }
    int PixelCount() const { return m_pixelCount; }
    const FeatureRecord& Record(int label) const { return m_buffers.records[label]; }
    int32_t MeanY(int label) const { return static_cast<int32_t>(m_buffers.meanY[label]); }
    const FeaturePixel& Pixel(int index) const { return m_buffers.pixels[index]; }
    int32_t Label(int index) const { return m_buffers.labels[index]; }

    // Whether another feature, or another pixel, fits; the front end stops with "many data".
    bool CanAddFeature() const { return m_featureCount + 1 < m_pointCapacity - 10; }
    bool CanAddPixel() const { return m_pixelCount + 1 < 3 * m_pointCapacity - 10; }

    // Adds a feature with its centroid and size; returns its label.
    int AddFeature(int meanX, int pixelCount, int meanY);
    void MoveFeature(int label, int x, int y);

    // Appends a pixel to the list and to its row; returns the links it changed.
    BucketLinks AddPixel(int x, int y, int label);
    // Puts pixel `index` at (x, y) at the end of its row.
    BucketLinks RegisterPixel(int index, int x, int y, int label);
    // Undoes a registration, which must be the last one in its row.
    void RestoreLinks(const BucketLinks& links);

    // The label of the registered pixel at (x, y), or -1.
    int LookupLabel(int x, int y) const;

private:
    Buffers m_buffers{};
    int m_pointCapacity = 0;
    int m_rows = 0;
    int m_featureCount = 0;
    int m_pixelCount = 0;
};

}  // namespace qmtrace
