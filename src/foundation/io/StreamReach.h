// Whether a stream holds the bytes that a file's own sizes promise, asked before those sizes are
// trusted with memory. A file of a few bytes may declare gigabytes behind them; reading the last
// promised byte first costs one seek and one byte, and no stream needs to know its length.
#pragma once

#include <cstdint>

namespace qmtrace {

// `seek` (position) and `readByte` () are the stream's own operations; each answers true on
// success. The stream stands at `here` again afterwards. An `end` at or before `here` promises
// nothing and is held.
template <class Seek, class ReadByte>
bool StreamReaches(int64_t here, int64_t end, Seek seek, ReadByte readByte) {
    if (end <= here) return true;
    const bool holds = seek(end - 1) && readByte();
    const bool back = seek(here);
    return holds && back;
}

}  // namespace qmtrace
