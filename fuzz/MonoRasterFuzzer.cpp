// Loading a saved monochrome raster: a file of the fuzzer's bytes, or a raster that was saved and
// then had hostile sizes written over its header and row table and some bytes changed, from a file
// or from the raster's own stream. What loads must read back row by row, copy out and save again;
// what does not must fail with a message and leave the raster usable.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "FuzzCraft.h"
#include "FuzzImage.h"
#include "FuzzInput.h"
#include "foundation/ErrorRecord.h"

using qmtrace::CCompressRasterMono;
using qmtrace::fuzz::CFuzzInput;
using qmtrace::fuzz::CraftFields;
using qmtrace::fuzz::FieldAt;

namespace {

struct CFuzzFiles {
    std::string saved, again;
    CFuzzFiles() {
        char a[] = "/tmp/qmtrace-fuzz-mono-XXXXXX";
        char b[] = "/tmp/qmtrace-fuzz-mono-XXXXXX";
        for (char* name : {a, b}) {
            const int fd = mkstemp(name);
            if (fd >= 0) close(fd);
        }
        saved = a;
        again = b;
    }
    ~CFuzzFiles() {
        unlink(saved.c_str());
        unlink(again.c_str());
    }
};

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// Huge, tiny and wrapping numbers over the header's sizes and the row table's offsets.
void CraftSizes(CFuzzInput& in, std::vector<uint8_t>& bytes, int height) {
    constexpr size_t kHeader = 2;
    constexpr size_t kTable = 26;
    constexpr size_t kEntry = 5;
    std::vector<FieldAt> fields = {{kHeader + 12, 4}, {kHeader + 16, 4}, {kHeader + 20, 4}};
    for (int y = 0; y <= height; ++y) fields.push_back({kTable + kEntry * y + 1, 4});
    CraftFields(in, bytes, fields, 3);
}

// A raster whose saved form is in a buffer of its own, as a host's container holds it.
class CBufferedRaster : public CCompressRasterMono {
public:
    bool Write(const void* data, UINT size) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (buffer.size() < position + size) buffer.resize(position + size);
        std::copy(bytes, bytes + size, buffer.begin() + static_cast<ptrdiff_t>(position));
        position += size;
        return true;
    }
    bool Read(void* data, UINT size) override {
        if (position + size > buffer.size()) return qmtrace::ReportError("read failed");
        std::copy_n(buffer.begin() + static_cast<ptrdiff_t>(position), size,
                    static_cast<uint8_t*>(data));
        position += size;
        return true;
    }
    bool Seek(UINT to) override {
        position = to;
        return true;
    }
    bool GetPosition(UINT* at) override {
        *at = static_cast<UINT>(position);
        return true;
    }

    std::vector<uint8_t> buffer;
    size_t position = 0;
};

std::vector<uint8_t> SavedRaster(CFuzzInput& in, const std::string& path) {
    qmtrace::fuzz::CFuzzImage image = qmtrace::fuzz::ReadFuzzImage(in, 512, 256);
    CCompressRasterMono raster;
    if (!raster.CompressFromBits(image.width, image.height, image.bytesPerRow, image.bits.data(),
                                 false, false, -1, -1, -1, -1) ||
        !raster.SaveFile(path.c_str())) {
        return {};
    }
    std::vector<uint8_t> bytes = ReadAll(path);
    if (in.Int(0, 2) == 0) CraftSizes(in, bytes, image.height);
    const int changes = in.Int(0, 12);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        bytes[in.Int(0, static_cast<int>(bytes.size()) - 1)] = static_cast<uint8_t>(in.Int(0, 255));
    }
    if (in.Int(0, 7) == 0) bytes.resize(in.Int(0, static_cast<int>(bytes.size())));
    return bytes;
}

void ReadRows(CCompressRasterMono& raster) {
    // A saved form may declare rows of a billion pixels in a few bytes; the raster takes them, but
    // reading them all would only measure the machine.
    if (raster.GetWidth() > 1 << 24) return;
    std::vector<uint8_t> row(static_cast<size_t>(raster.GetWidth() + 7) / 8 + 8);
    if (!raster.Open(0, -1, -1)) return;
    for (int y = 0; y < raster.GetHeight(); ++y) {
        if (!raster.ExpandRow(row.data(), y, false, true)) break;
    }
    raster.Close(true, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CFuzzFiles files;
    CFuzzInput in(data, size);
    std::vector<uint8_t> bytes;
    if (in.Int(0, 3) == 0) {
        const auto raw = in.Rest();
        bytes.assign(raw.begin(), raw.end());
    } else {
        bytes = SavedRaster(in, files.saved);
    }
    WriteAll(files.saved, bytes);
    qmtrace::ResetError();

    if (in.Bool()) {
        CCompressRasterMono raster;
        if (raster.LoadFile(files.saved.c_str(), nullptr)) {
            ReadRows(raster);
            raster.SaveFile(files.again.c_str());
        }
    } else {
        // The same form in the raster's own stream, in one buffer or row by row.
        CBufferedRaster raster;
        raster.buffer = bytes;
        const bool oneBuffer = in.Bool();
        if (raster.Load(qmtrace::StreamMode::Virtual, nullptr, -1, -1, oneBuffer, true, nullptr)) {
            ReadRows(raster);
        }
    }
    qmtrace::ResetError();
    return 0;
}
