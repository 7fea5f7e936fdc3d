// Ordered lists of records kept in one growable pool: a fixed number of buckets, each a doubly
// linked chain through the pool (-1 ends a chain). The scan converter keeps its event lines, band
// edges, extra spans and the spans of a line in such lists.
//
// A record type supplies `Key()`, the 32-bit word by which sorted buckets are ordered, and `==`,
// which compares all its key words for the duplicate rule.
#pragma once

#include <cstdint>

#include "foundation/ArrayEx.h"
#include "platform/Types.h"

namespace qmtrace {

enum BucketListMode : UINT {
    kBucketSorted = 0x1,  // a new record goes after the records whose key is not greater
    kBucketUnique = 0x2,  // a record equal to one already in the bucket is dropped
};

template <class T>
class CBucketList {
public:
    static constexpr int kNone = -1;

    // `bucketCount` empty buckets; the records are kept under `mode`.
    bool Create(int bucketCount, UINT mode) {
        Reset();
        m_mode = mode;
        if (!m_buckets.SetSize(bucketCount)) return false;
        for (Bucket& bucket : m_buckets) bucket = {kNone, kNone};
        return true;
    }

    // Empties every bucket and frees the pool.
    void Reset() {
        for (Bucket& bucket : m_buckets) bucket = {kNone, kNone};
        m_pool.RemoveAll();
        m_used = 0;
        m_cursor = kNone;
        m_cursorBucket = kNone;
    }

    // Empties every bucket and keeps the pool for the next records.
    void Clear() {
        for (Bucket& bucket : m_buckets) bucket = {kNone, kNone};
        m_used = 0;
        m_cursor = kNone;
    }

    // Makes room for `count` records at once, so that the pool does not grow while it is filled.
    bool Reserve(int count) { return count <= m_pool.GetSize() || m_pool.SetSize(count); }
    // Gives back the room beyond the records held.
    void Trim() {
        if (m_pool.SetSize(m_used)) m_pool.FreeExtra();
    }

    // Inserts under the list's mode. True also when the duplicate rule drops the record.
    bool Insert(int bucket, const T& record) {
        int before = kNone;
        for (int i = m_buckets[bucket].head; i != kNone; i = m_pool[i].next) {
            const T& other = m_pool[i].record;
            if ((m_mode & kBucketUnique) && other == record) return true;
            if ((m_mode & kBucketSorted) && other.Key() > record.Key()) {
                before = i;
                break;
            }
        }
        return InsertBefore(bucket, before, record);
    }

    // Puts the record before element `before` of the bucket, or at its end for kNone.
    bool InsertBefore(int bucket, int before, const T& record) {
        if (m_used == m_pool.GetSize() && !m_pool.SetSize(m_used < 16 ? 16 : 2 * m_used))
            return false;
        const int index = m_used++;
        Node& node = m_pool[index];
        node.record = record;
        Bucket& chain = m_buckets[bucket];
        node.next = before;
        node.previous = before == kNone ? chain.tail : m_pool[before].previous;
        if (node.previous == kNone) {
            chain.head = index;
        } else {
            m_pool[node.previous].next = index;
        }
        if (before == kNone) {
            chain.tail = index;
        } else {
            m_pool[before].previous = index;
        }
        return true;
    }

    int GetBucketCount() const { return m_buckets.GetSize(); }
    int GetCount() const { return m_used; }
    bool IsEmpty(int bucket) const { return m_buckets[bucket].head == kNone; }
    int GetHead(int bucket) const { return m_buckets[bucket].head; }
    int GetNext(int index) const { return m_pool[index].next; }
    T& At(int index) { return m_pool[index].record; }
    const T& At(int index) const { return m_pool[index].record; }

    // The cursor: one bucket, or every bucket in order.
    void StartBucket(int bucket) {
        m_walkAll = false;
        m_matching = false;
        m_cursorBucket = bucket;
        m_cursor = m_buckets[bucket].head;
    }
    void StartAll() {
        m_walkAll = true;
        m_matching = false;
        m_cursorBucket = 0;
        m_cursor = m_buckets.IsEmpty() ? kNone : m_buckets[0].head;
    }
    // The records of one bucket whose key words all equal those of `key`.
    void StartMatching(int bucket, const T& key) {
        StartBucket(bucket);
        m_key = key;
        m_matching = true;
    }
    // The index of the next record, or kNone at the end.
    int Next() {
        for (;;) {
            while (m_cursor == kNone && m_walkAll && m_cursorBucket + 1 < m_buckets.GetSize())
                m_cursor = m_buckets[++m_cursorBucket].head;
            const int index = m_cursor;
            if (index == kNone) return kNone;
            m_cursor = m_pool[index].next;
            if (!m_matching || m_pool[index].record == m_key) return index;
        }
    }

private:
    struct Bucket {
        int32_t head;
        int32_t tail;
    };
    struct Node {
        T record;
        int32_t previous;
        int32_t next;
    };

    CArrayEx<Bucket> m_buckets;
    CArrayEx<Node> m_pool;
    int m_used = 0;
    UINT m_mode = 0;
    int m_cursor = kNone;
    int m_cursorBucket = kNone;
    bool m_walkAll = false;
    bool m_matching = false;
    T m_key = {};
};

}  // namespace qmtrace
