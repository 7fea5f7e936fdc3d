// The records that the library has handed to the host and that the host has not freed yet.
// Freeing goes through them, so that a stale copy of a pointer already freed, or a pointer the
// library never handed out, is refused instead of being freed a second time.
#pragma once

#include <unordered_set>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

template <class Record>
class CHeldPointers {
public:
    // False, with the out-of-memory record, when the set cannot grow.
    bool Hold(const Record* record) {
        return Guarded([&] { return m_held.insert(record).second; });
    }
    // Whether the record was held; it is not any more.
    bool Release(const Record* record) { return m_held.erase(record) != 0; }

private:
    std::unordered_set<const Record*> m_held;
};

}  // namespace qmtrace
