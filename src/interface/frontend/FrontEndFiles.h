// The front end's input raster file and its result file. The host writes the one and reads the
// other after the call; both are little-endian.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace qmtrace {

// The image of one conversion: packed 1-bit rows, 8 pixels a byte.
struct FrontEndImage {
    std::vector<BYTE> pixels;
    int32_t bytesPerRow = 0;
    int32_t rows = 0;
    int32_t dpi = 0;
};

enum class ResultStatus : uint8_t { Vectors = 0, Message = 1, NoOutcome = 2 };

inline constexpr uint8_t kResultEnd = 127;
inline constexpr uint8_t kRecordPolyline = 0;
inline constexpr uint8_t kRecordArc = 1;
inline constexpr size_t kLongestResultText = 255;

// The text that a status-1 result carries (UTF-8 here; code page 932 in the file).
std::string& FrontEndMessageText();

// Fills the image, or puts why not into the message text, shows it and returns false.
bool ReadImageFile(FrontEndImage* image, const char* path);

// Status 1 writes the message text; any other value the single byte 2. False when the file could
// not be written whole.
bool WriteResultStatus(const char* path, ResultStatus status);

struct VectorsWritten {
    bool written = false;  // the file was created, written and closed whole
    int vectorCode = 0;    // nonzero when the vectoriser stopped with an error instead of the end
};

// Status 0 and the vectoriser's result, element by element, then the end byte. A polyline's
// coordinates are 2 bytes (their low 16 bits) with coordinate flag 0, else 4 bytes.
VectorsWritten WriteResultVectors(const char* path, int coordinateFlag);

}  // namespace qmtrace
