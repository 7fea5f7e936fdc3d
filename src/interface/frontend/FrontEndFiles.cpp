// Reading the input raster file and writing the result file of the front end.
#include "interface/frontend/FrontEndFiles.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/ScopeExit.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "qmtrace/C_Vect.h"
#include "vectorizer/VectorResults.h"

namespace qmtrace {

namespace {

// Reads a raster into a FrontEndImage and writes the front end's outcome as a result file. The
// input is three little-endian 32-bit numbers (bytes per row, rows, dpi) followed by the pixel
// bytes. A failed read leaves its text in FrontEndMessageText, from where WriteResultStatus can
// put it into the result file. Results are first collected in ResultBytes and the file is opened
// only when they are complete, so an error while collecting vectors leaves an existing file
// untouched. WriteResultVectors takes its records from the vectoriser's read-out, so the
// conversion has to be finished before it.
constexpr int kEndOfVectorData = -2;
constexpr int kElementArc = 2;
constexpr double kFullTurn = 360.0;

// Stores the text before showing it, so it is there for the result file afterwards. The constant
// false lets a reader fail in one return statement.
bool FailRead(const std::string& text) {
    FrontEndMessageText() = text;
    AfxMessageBox(text);
    return false;
}

// Little-endian bytes of a result file, collected and then written in one go.
class ResultBytes {
public:
    void Byte(uint8_t value) { m_bytes.push_back(value); }
    // Keeps the low 16 bits: -2 becomes FE FF, while 70000 would be read back as 4464. Larger
    // coordinates need the 32-bit form.
    void Int16(int32_t value) { Little(static_cast<uint32_t>(value), 2); }
    void Int32(int32_t value) { Little(static_cast<uint32_t>(value), 4); }
    void Double(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        Little(bits, 8);
    }
    void Text(std::string_view bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    bool WriteTo(const char* path) const {
        FILE* file = std::fopen(path, "wb");
        if (!file) return false;
        bool written = std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
        // The file is closed first, even after a short write, and a failed close counts as a
        // failed write, since buffered bytes may reach the disk only then.
        return (std::fclose(file) == 0) && written;
    }

private:
    // Shifting puts the lowest byte first whatever the machine's byte order: 0x1234 in two bytes
    // becomes 34 12.
    void Little(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    std::vector<uint8_t> m_bytes;
};

bool ReadInt32(FILE* file, int32_t* value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, 4, file) != 4) return false;
    *value = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                  static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

// Bytes after the current position, or -1 when the file cannot say.
int64_t RemainingBytes(FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    // Going back to the old position matters: the pixels are read from there next.
    if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) return -1;
    return end - here;
}

// The header is the host's word: nothing is allocated before it fits the file and an int. The
// resolution is the vectoriser's to judge, and its own answer reaches the user.
bool HeaderFitsFile(const FrontEndImage& image, FILE* file) {
    // In 64 bits the products below cannot overflow, whatever two 32-bit numbers the header holds.
    const int64_t bytesPerRow = image.bytesPerRow;
    if (bytesPerRow < 1 || image.rows < 0) return false;
    // Eight times the row's bytes must fit an int, so the widest row accepted has 268435455 bytes.
    if (8 * bytesPerRow > std::numeric_limits<int32_t>::max()) return false;
    // Extra bytes at the end are accepted. 100 bytes by 50 rows needs 5000 bytes after the header.
    // An unknown size of -1 fails even an image of no rows.
    return bytesPerRow * image.rows <= RemainingBytes(file);
}

// Flag 0 writes 16-bit coordinates, any other value 32-bit ones; the count is 32-bit in both.
// Three points take 17 or 29 bytes.
void AddPolyline(ResultBytes& out, int count, const int* xs, const int* ys, int coordinateFlag) {
    out.Byte(kRecordPolyline);
    out.Int32(count);
    for (int i = 0; i < count; ++i) {
        if (coordinateFlag == 0) {
            out.Int16(xs[i]);
            out.Int16(ys[i]);
        } else {
            out.Int32(xs[i]);
            out.Int32(ys[i]);
        }
    }
}

void AddArc(ResultBytes& out, const VECT_ARC& arc) {
    const bool isArc = arc.nKind != 0;
    out.Byte(kRecordArc);
    out.Byte(isArc ? 1 : 0);
    out.Double(arc.dCenterX);
    out.Double(arc.dCenterY);
    out.Double(arc.dRadius);
    double start = 0.0;
    double end = kFullTurn;
    if (isArc) {
        start = arc.dStartAngle;
        // Keeps the end from falling below the start when an arc crosses zero: 350 to 10 is
        // written as 350 to 370.
        end = arc.dEndAngle < start ? arc.dEndAngle + kFullTurn : arc.dEndAngle;
    }
    out.Double(start);
    out.Double(end);
}

}  // namespace

std::string& FrontEndMessageText() {
    static std::string text;
    return text;
}

bool ReadImageFile(FrontEndImage* image, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return FailRead(Format("イメージファイル オープンエラー '%s'", path));
    const ScopeExit closeFile([file] { std::fclose(file); });
    const std::string readError = Format("イメージファイル リードエラー '%s'", path);
    if (!ReadInt32(file, &image->bytesPerRow) || !ReadInt32(file, &image->rows) ||
        !ReadInt32(file, &image->dpi) || !HeaderFitsFile(*image, file))
        return FailRead(readError);
    const size_t size = static_cast<size_t>(image->bytesPerRow) * static_cast<size_t>(image->rows);
    try {
        image->pixels.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return FailRead(
            Format("メモリーが足りません image w=%d y=%d", image->bytesPerRow, image->rows));
    }
    if (std::fread(image->pixels.data(), 1, size, file) != size) {
        // Drops the partly filled pixels; the header fields stay as read.
        image->pixels = {};
        return FailRead(readError);
    }
    return true;
}

bool WriteResultStatus(const char* path, ResultStatus status) {
    ResultBytes out;
    // Any status but Message, Vectors included, gives a file of the single NoOutcome byte.
    if (status != ResultStatus::Message) {
        out.Byte(static_cast<uint8_t>(ResultStatus::NoOutcome));
        return out.WriteTo(path);
    }
    // The length counts the bytes the host reads, so the text is converted before it is cut.
    std::string text = ToCp932(FrontEndMessageText());
    // The limit has to stay within 255, because the length is written as one byte.
    if (text.size() > kLongestResultText) text.resize(kLongestResultText);
    out.Byte(static_cast<uint8_t>(ResultStatus::Message));
    out.Byte(static_cast<uint8_t>(text.size()));
    out.Text(text);
    // The closing zero is not part of the length: a text of 3 bytes gives a length of 3 and a file
    // of 6 bytes.
    out.Byte(0);
    return out.WriteTo(path);
}

VectorsWritten WriteResultVectors(const char* path, int coordinateFlag) {
    ResultBytes out;
    out.Byte(static_cast<uint8_t>(ResultStatus::Vectors));
    StartGetVectorData();
    for (;;) {
        int count = 0;
        VECT_DATA* element = nullptr;
        int* xs = nullptr;
        int* ys = nullptr;
        const int code = GetVectorData(&count, &element, &xs, &ys);
        // Tested before the error check, which would otherwise take the end code for a failure.
        if (code == kEndOfVectorData) break;
        if (code != 0) return {.written = false, .vectorCode = code};
        // Types 0 and 1 give the same polyline record; a type that is neither these nor an arc is
        // passed over without a record.
        if (element->nType == 0 || element->nType == 1)
            AddPolyline(out, count, xs, ys, coordinateFlag);
        else if (element->nType == kElementArc)
            AddArc(out, element->Arc.Arc);
    }
    out.Byte(kResultEnd);
    // A vectorCode of 0 with written false means that the file failed, not the vectoriser.
    return {.written = out.WriteTo(path), .vectorCode = 0};
}

}  // namespace qmtrace
