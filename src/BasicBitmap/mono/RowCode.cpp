/*
 * Translates 1-bit rows to and from two compact codes. For reading, two walkers parse the code,
 * one for run lengths and one for byte items, and hand each piece, already clipped to the row, to
 * a callback, so the expanding, ORing and run-listing functions hold only the action on pixels or
 * bytes. The measuring functions parse for themselves without touching a row, so a change of
 * format has to reach them too. The encoders write through one length helper per code and rely on
 * the caller for a large enough buffer. No state is kept between calls.
 */
#include "BasicBitmap/mono/RowCode.h"

#include <algorithm>
#include <cstring>

#include "BasicBitmap/bits/BitRow.h"

namespace qmtrace {

namespace {

// Reads the length at `pos`; false when the code ends first.
inline bool ReadLength(const BYTE* code, uint32_t length, uint32_t& pos, int64_t& value) {
    // On failure `pos` stays where it was, so MeasureRunCode ends up counting complete lengths
    // only.
    if (pos >= length) return false;
    const BYTE first = code[pos];
    if (first < 0x80) {
        value = first;
        pos += 1;
        return true;
    }
    if (first < 0xC0) {
        if (pos + 2 > length) return false;
        // The low six bits of the first byte are the high part: 0x81 0x2C gives 1 << 8 | 0x2C =
        // 300.
        value = int64_t{first & 0x3F} << 8 | code[pos + 1];
        pos += 2;
        return true;
    }
    if (pos + 3 > length) return false;
    value = int64_t{first & 0x3F} << 16 | int64_t{code[pos + 1]} << 8 | code[pos + 2];
    pos += 3;
    return true;
}

// Walks the runs of a run-length code, each clipped to the row, until the code or the row ends.
template <class OnRun>
inline void ForEachCodedRun(const BYTE* code, uint32_t length, int width, OnRun onRun) {
    uint32_t pos = 0;
    // 64 bits, because the sum of coded lengths may pass the range of int before the loop tests
    // it.
    int64_t column = 0;
    int64_t gap = 0;
    int64_t run = 0;
    // Even a length of 0 consumes at least one byte, so the loop ends on any code. A width of 0
    // reads nothing.
    while (column <= width - 1) {
        if (!ReadLength(code, length, pos, gap)) return;
        column += gap;
        if (column > width - 1) return;
        if (!ReadLength(code, length, pos, run)) return;
        // An empty run reaches no callback; it merely joins the gaps on either side of it.
        if (run > 0) {
            // With width 10, a run of 5 from column 8 would end at 12 and is cut to 8..9.
            const int64_t last = std::min<int64_t>(column + run - 1, width - 1);
            if (!onRun(static_cast<int>(column), static_cast<int>(last))) return;
        }
        column += run;
    }
}

enum class ByteItem { Literal, Ones, Zeros };

// Walks the items of a byte code, each cut to the code's length, until the code ends or the
// byte position passes `lastByte`.
template <class OnItem>
inline void ForEachByteItem(const BYTE* code, uint32_t length, int lastByte, OnItem onItem) {
    uint32_t pos = 0;
    int64_t byte = 0;
    while (byte <= lastByte && pos < length) {
        const BYTE control = code[pos];
        ByteItem item;
        int64_t count;
        if (control < 0xC0) {
            item = control < 0x40 ? ByteItem::Literal
                                  : (control < 0x80 ? ByteItem::Ones : ByteItem::Zeros);
            count = control & 0x3F;
            pos += 1;
        } else if (control < 0xF0) {
            if (pos + 2 > length) return;
            const int high = control & 0x30;
            item = high == 0x00 ? ByteItem::Literal
                                : (high == 0x10 ? ByteItem::Ones : ByteItem::Zeros);
            // Control 0xD1 followed by 0x2C is a fill of ones, since 0xD1 & 0x30 is 0x10, with a
            // count of 1 << 8 | 0x2C = 300.
            count = int64_t{control & 0x0F} << 8 | code[pos + 1];
            pos += 2;
        } else {
            // The four-byte form has just three valid control bytes; another value ends the walk
            // and leaves the rest of the row as it was.
            if (control != 0xF0 && control != 0xF4 && control != 0xF8) return;
            if (pos + 4 > length) return;
            item = control == 0xF0 ? ByteItem::Literal
                                   : (control == 0xF4 ? ByteItem::Ones : ByteItem::Zeros);
            count = int64_t{code[pos + 1]} << 16 | int64_t{code[pos + 2]} << 8 | code[pos + 3];
            pos += 4;
        }
        const BYTE* literal = nullptr;
        if (item == ByteItem::Literal) {
            // A literal that claims more bytes than the code still has is shortened to those
            // present, so the callback never reads past the code.
            count = std::min<int64_t>(count, length - pos);
            literal = code + pos;
            pos += static_cast<uint32_t>(count);
        }
        // The callback sees only the part inside the row, while `byte` moves on by the full count
        // and so ends the loop when an item overshoots.
        const int64_t usable = std::min<int64_t>(count, lastByte + 1 - byte);
        if (usable > 0) onItem(item, static_cast<int>(byte), static_cast<int>(usable), literal);
        byte += count;
    }
}

// The bits of the last byte of a row that lie inside the width.
inline BYTE LastByteMask(int width) {
    // The index is the last column's place in its byte: width 10 gives 9 & 7 = 1. The width must
    // be positive, which the callers check first.
    return kLastByteMask[(width - 1) & 7];
}

inline int WriteCount(BYTE* code, int pos, int count, BYTE shortForm, BYTE mediumForm,
                      BYTE longForm) {
    // Picks the shortest form that holds the count. A fill of 300 ones passes 0xD0 as its medium
    // form and becomes 0xD1 0x2C.
    if (count <= 63) {
        code[pos++] = static_cast<BYTE>(shortForm | count);
    } else if (count <= 4095) {
        code[pos++] = static_cast<BYTE>(mediumForm | count >> 8);
        code[pos++] = static_cast<BYTE>(count);
    } else {
        code[pos++] = longForm;
        code[pos++] = static_cast<BYTE>(count >> 16);
        code[pos++] = static_cast<BYTE>(count >> 8);
        code[pos++] = static_cast<BYTE>(count);
    }
    return pos;
}

}  // namespace

int EncodeLength(BYTE* code, int pos, int64_t length) {
    if (length < 0) length = 0;
    // The cap keeps the high part within six bits, so it can't disturb the two marker bits of the
    // first byte.
    length = std::min(length, kLargestLength);
    if (length < 0x80) {
        code[pos] = static_cast<BYTE>(length);
        return pos + 1;
    }
    if (length < 0x4000) {
        code[pos] = static_cast<BYTE>(0x80 | length >> 8);
        code[pos + 1] = static_cast<BYTE>(length);
        return pos + 2;
    }
    code[pos] = static_cast<BYTE>(0xC0 | length >> 16);
    code[pos + 1] = static_cast<BYTE>(length >> 8);
    code[pos + 2] = static_cast<BYTE>(length);
    return pos + 3;
}

uint32_t EncodeRunCode(BYTE* code, const RASTER_RUN* runs, int runCount, int offset,
                       int lastColumn) {
    int pos = 0;
    int64_t column = 0;
    for (int i = 0; i < runCount; ++i) {
        const int64_t first = int64_t{runs[i].x1} + offset;
        const int64_t last = int64_t{runs[i].x2} + offset;
        // Gaps count from the column after the previous run. Runs 2..4 and 8..8 with last column 9
        // give the lengths 2, 3, 3, 1, 1. Unsorted runs would produce negative gaps, which are
        // written as 0 and shift what follows.
        pos = EncodeLength(code, pos, first - column);
        pos = EncodeLength(code, pos, last - first + 1);
        column = last + 1;
    }
    pos = EncodeLength(code, pos, int64_t{lastColumn} - column + 1);
    return static_cast<uint32_t>(pos);
}

uint32_t EncodeByteCode(BYTE* code, const BYTE* bytes, int count) {
    int pos = 0;
    int i = 0;
    while (i < count) {
        int j = i;
        const BYTE value = bytes[i];
        // A single 0x00 or 0xFF at the start of an item already becomes a fill, at one byte.
        if (value == 0x00 || value == 0xFF) {
            while (j < count - 1 && bytes[j + 1] == value) ++j;
            const int n = j - i + 1;
            pos = value == 0x00 ? WriteCount(code, pos, n, 0x80, 0xE0, 0xF8)
                                : WriteCount(code, pos, n, 0x40, 0xD0, 0xF4);
        } else {
            // A literal stops only before a pair of equal fill bytes. A lone one stays inside,
            // because leaving and reopening the literal would cost two control bytes to save one.
            // The bytes 12 00 34 00 00 become 03 12 00 34 82.
            while (j < count - 2) {
                const BYTE next = bytes[j + 1];
                if ((next == 0x00 || next == 0xFF) && bytes[j + 2] == next) break;
                ++j;
            }
            // Too few bytes remain to look ahead for a pair, so the literal takes them all.
            if (j >= count - 2) j = count - 1;
            const int n = j - i + 1;
            pos = WriteCount(code, pos, n, 0x00, 0xC0, 0xF0);
            std::memcpy(code + pos, bytes + i, static_cast<size_t>(n));
            pos += n;
        }
        i = j + 1;
    }
    return static_cast<uint32_t>(pos);
}

void ExpandRunCode(BYTE* row, const BYTE* code, uint32_t length, int width, bool invert) {
    // Gaps are skipped, not written, so the caller must have filled the row with background first:
    // zeros, or ones with `invert`.
    if (invert) {
        ForEachCodedRun(code, length, width, [row](int first, int last) {
            ClearRowBits(row, first, last);
            return true;
        });
    } else {
        ForEachCodedRun(code, length, width, [row](int first, int last) {
            SetRowBits(row, first, last);
            return true;
        });
    }
}

void OrRunCodeSpan(BYTE* row, const BYTE* code, uint32_t length, int width, int x1, int x2) {
    // The walk has to start at column 0 because lengths are relative. Passing x2 + 1 as the width
    // clips the right side; the callback clips the left.
    ForEachCodedRun(code, length, std::min(width, x2 + 1), [row, x1](int first, int last) {
        if (last >= x1) SetRowBits(row, std::max(first, x1), last);
        return true;
    });
}

void ExpandByteCode(BYTE* row, const BYTE* code, uint32_t length, int width, bool invert) {
    if (width <= 0) return;
    const int lastByte = (width - 1) / 8;
    const BYTE lastMask = LastByteMask(width);
    ForEachByteItem(code, length, lastByte,
                    [&](ByteItem item, int byte, int count, const BYTE* literal) {
                        // Zero bytes change nothing, whether ORed in or used inverted as an AND
                        // mask.
                        if (item == ByteItem::Zeros) return;
                        for (int k = 0; k < count; ++k) {
                            BYTE bits = item == ByteItem::Ones ? BYTE{0xFF} : literal[k];
                            if (byte + k == lastByte) bits &= lastMask;
                            if (invert) {
                                row[byte + k] &= static_cast<BYTE>(~bits);
                            } else {
                                row[byte + k] |= bits;
                            }
                        }
                    });
}

void OrByteCode(BYTE* row, const BYTE* code, uint32_t length, int width, int lastByte) {
    if (width <= 0) return;
    // Limits the caller's `lastByte` to the row. Bits past the width in the last byte aren't
    // masked here and arrive as coded.
    lastByte = std::min(lastByte, (width - 1) / 8);
    ForEachByteItem(code, length, lastByte,
                    [&](ByteItem item, int byte, int count, const BYTE* literal) {
                        if (item == ByteItem::Zeros) return;
                        if (item == ByteItem::Ones) {
                            // ORing with 0xFF gives 0xFF whatever was there, so a plain fill does.
                            std::memset(row + byte, 0xFF, static_cast<size_t>(count));
                            return;
                        }
                        for (int k = 0; k < count; ++k) row[byte + k] |= literal[k];
                    });
}

int DecodeRunCode(RASTER_RUN* out, const BYTE* code, uint32_t length, int width, int x1, int x2,
                  int offset) {
    int count = 0;
    const int end = std::min(x2, width - 1);
    ForEachCodedRun(code, length, end + 1, [&](int first, int last) {
        if (last < x1) return true;
        // For x1 = 5, x2 = 7 and offset 10, a coded run 3..9 comes out as 15..17.
        out[count].x1 = std::max(first, x1) + offset;
        out[count].x2 = last + offset;
        out[count].x = 0;
        ++count;
        return true;
    });
    return count;
}

uint32_t MeasureRunCode(const BYTE* code, uint32_t length, int width) {
    uint32_t pos = 0;
    int64_t column = 0;
    int64_t value = 0;
    // Gaps and runs both advance the column, so they need no telling apart. The lengths 2, 3, 3,
    // 1, 1 measured at width 5 stop after two bytes.
    while (column <= width - 1) {
        if (!ReadLength(code, length, pos, value)) break;
        column += value;
    }
    return pos;
}

uint32_t MeasureByteCode(const BYTE* code, uint32_t length, int width) {
    if (width <= 0) return 0;
    const int lastByte = (width - 1) / 8;
    uint32_t pos = 0;
    int64_t byte = 0;
    while (byte <= lastByte && pos < length) {
        const BYTE control = code[pos];
        int64_t count = 0;
        uint32_t head = 1;
        bool literal = false;
        if (control < 0xC0) {
            count = control & 0x3F;
            literal = control < 0x40;
        } else if (control < 0xF0) {
            head = 2;
            literal = (control & 0x30) == 0;
            // A control cut off by the end of the code counts as 0, and the clamp below then puts
            // `pos` at the end.
            if (pos + head <= length) count = int64_t{control & 0x0F} << 8 | code[pos + 1];
        } else {
            head = 4;
            literal = control == 0xF0;
            if (pos + head <= length) {
                count = int64_t{code[pos + 1]} << 16 | int64_t{code[pos + 2]} << 8 | code[pos + 3];
            }
        }
        // Summed in 64 bits so that it can't wrap. A literal counts whole even where it reaches
        // past the row, since its control byte promises all of it.
        const uint64_t next = uint64_t{pos} + head + (literal ? count : 0);
        pos = static_cast<uint32_t>(std::min<uint64_t>(next, length));
        byte += count;
    }
    return pos;
}

}  // namespace qmtrace
