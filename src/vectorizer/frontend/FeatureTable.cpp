/*
 * Registered pixels are kept in singly linked lists, one for each row, threaded through `next` by
 * pixel index. A lookup therefore walks a single row, and -1 ends a list or marks an empty one.
 * Reset has to run before the first registration, because appending trusts the bucket's tail.
 */
#include "vectorizer/frontend/FeatureTable.h"

namespace qmtrace {

void FeatureTable::Reset() {
    for (int y = 0; y < m_rows; ++y) m_buffers.buckets[y] = {-1, -1};
    m_featureCount = 0;
    m_pixelCount = 0;
}

int FeatureTable::AddFeature(int meanX, int pixelCount, int meanY) {
    const int label = ++m_featureCount;
    m_buffers.records[label] = {meanX, pixelCount};
    m_buffers.meanY[label] = meanY;
    return label;
}

void FeatureTable::MoveFeature(int label, int x, int y) {
    m_buffers.records[label].meanX = x;
    m_buffers.meanY[label] = y;
}

BucketLinks FeatureTable::AddPixel(int x, int y, int label) {
    return RegisterPixel(++m_pixelCount, x, y, label);
}

BucketLinks FeatureTable::RegisterPixel(int index, int x, int y, int label) {
    RowBucket& bucket = m_buffers.buckets[y];
    // The old state is copied before anything changes. With row list 4, 7, adding 9 saves bucket
    // {4, 7} and tail 7, then sets next[7] and last to 9.
    BucketLinks links{y, bucket, bucket.last, bucket.last >= 0 ? m_buffers.next[bucket.last] : -1};
    m_buffers.pixels[index] = {x, y};
    m_buffers.labels[index] = label;
    m_buffers.next[index] = -1;
    if (bucket.last >= 0) {
        m_buffers.next[bucket.last] = index;
    } else {
        bucket.first = index;
    }
    bucket.last = index;
    return links;
}

void FeatureTable::RestoreLinks(const BucketLinks& links) {
    // Default-constructed links have row -1 and restore nothing.
    if (links.row < 0) return;
    m_buffers.buckets[links.row] = links.bucket;
    if (links.previousTail >= 0) m_buffers.next[links.previousTail] = links.previousTailNext;
}

int FeatureTable::LookupLabel(int x, int y) const {
    if (y < 0 || y >= m_rows) return -1;
    for (int32_t index = m_buffers.buckets[y].first; index >= 0; index = m_buffers.next[index]) {
        if (m_buffers.pixels[index].x == x) return m_buffers.labels[index];
    }
    return -1;
}

}  // namespace qmtrace
