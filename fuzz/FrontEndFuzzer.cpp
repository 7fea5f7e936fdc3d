// The interactive front end with scripted dialogs that start one conversion: its input
// raster file and its .VPR parameter file come from the fuzzer, either as they are or as a valid
// file with hostile numbers in its words and some bytes changed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <qmtrace/MainRoutine.h>

#include "FuzzCraft.h"
#include "FuzzImage.h"
#include "FuzzInput.h"
#include "interface/frontend/MainPara.h"
#include "interface/frontend/ScriptedDialogs.h"

using qmtrace::fuzz::CFuzzInput;
using qmtrace::fuzz::CraftFields;
using qmtrace::fuzz::FieldAt;

namespace {

// Holds the working files for the life of the process. The destructor deletes the files by name
// first, because rmdir removes only an empty folder; a new file name used here must join that list
// or the folder stays behind.
struct CFuzzFolder {
    std::string path;
    CFuzzFolder() {
        char name[] = "/tmp/qmtrace-fuzz-XXXXXX";
        path = mkdtemp(name) ? name : "/tmp";
    }
    ~CFuzzFolder() {
        for (const char* file :
             {"/input.raw", "/result.bin", "/para.VPR", "/wVA.TMP", "/wVB.TMP", "/wVC.TMP"}) {
            unlink((path + file).c_str());
        }
        rmdir(path.c_str());
    }
    std::string File(const char* name) const { return path + "/" + name; }
};

// Built on the first call and shared by later runs in the same process, so a file written by one
// run is still there in the next unless it is overwritten or unlinked.
const CFuzzFolder& Folder() {
    static const CFuzzFolder folder;
    return folder;
}

// An empty vector still creates or truncates the file to zero length. If the file cannot be
// opened, nothing is reported.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    // The int keeps a 0xFF byte distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

// Up to 16 bytes of a valid file replaced at chosen places.
void ChangeSomeBytes(CFuzzInput& in, std::vector<uint8_t>& bytes) {
    const int changes = in.Int(0, 16);
    for (int i = 0; i < changes && !bytes.empty(); ++i) {
        bytes[in.Int(0, static_cast<int>(bytes.size()) - 1)] = static_cast<uint8_t>(in.Int(0, 255));
    }
    // Now and then the tail is cut off, possibly down to an empty file.
    if (in.Int(0, 7) == 0) bytes.resize(in.Int(0, static_cast<int>(bytes.size())));
}

// Appends the lowest byte first: 300 becomes 2C 01 00 00. The unsigned cast makes -1 come out as
// four FF bytes.
void PutInt32(std::vector<uint8_t>& bytes, int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// Three 32-bit words at offsets 0, 4 and 8, then the packed rows from offset 12.
std::vector<uint8_t> InputFile(CFuzzInput& in) {
    const qmtrace::fuzz::CFuzzImage image = qmtrace::fuzz::ReadFuzzImage(in, 256, 256);
    std::vector<uint8_t> bytes;
    PutInt32(bytes, image.bytesPerRow);
    PutInt32(bytes, image.height);
    PutInt32(bytes, in.Int(-1, 1200));
    bytes.insert(bytes.end(), image.bits.begin(), image.bits.end());
    return bytes;
}

// Returns either raw fuzzer bytes or default settings saved in one of two formats, read back and
// altered. The save goes through para.VPR itself, which the caller then overwrites with the
// returned bytes.
std::vector<uint8_t> ParaFile(CFuzzInput& in) {
    const std::string path = Folder().File("para.VPR");
    if (in.Int(0, 3) == 0) {
        const auto raw = in.Bytes(static_cast<size_t>(in.Int(0, 1200)));
        return {raw.begin(), raw.end()};
    }
    qmtrace::VECT_MAIN_PARA para;
    qmtrace::GetMainParaDefault(&para);
    const bool current = in.Bool();
    (current ? qmtrace::SaveParaFile : qmtrace::SaveParaFileV2)(&para, path.c_str());
    std::vector<uint8_t> bytes = ReadFile(path);
    if (in.Int(0, 2) == 0) {
        // Hostile numbers in the words: the file may say anything the dialogs would not.
        std::vector<FieldAt> words;
        // The words start after the first two bytes. A 12-byte file gives offsets 2 and 6; the
        // next would end at 14, so the last two bytes are left out.
        for (size_t word = 0; 2 + 4 * word + 4 <= bytes.size(); ++word) {
            words.push_back({2 + 4 * word, 4});
        }
        CraftFields(in, bytes, words, 6);
    }
    ChangeSomeBytes(in, bytes);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    // The main dialog presses "実行" once; the progress dialog's Cancel may be pressed at once.
    qmtrace::DialogScript script;
    script.presses = {in.Int(0, 3) == 0 ? qmtrace::Press::ExecuteAndCancel
                                        : qmtrace::Press::Execute};
    // A named object, so it lasts until the conversion has returned.
    const qmtrace::ScriptedDialogs dialogs(script);
    const bool wideCoordinates = in.Bool();
    const bool withPara = in.Int(0, 7) != 0;

    std::vector<uint8_t> input = InputFile(in);
    // Overwrites header words only, so the stated row size and height may disagree with the pixel
    // bytes that follow.
    if (in.Int(0, 5) == 0) CraftFields(in, input, {{0, 4}, {4, 4}, {8, 4}}, 2);
    if (in.Int(0, 3) == 0) ChangeSomeBytes(in, input);
    WriteFile(Folder().File("input.raw"), input);
    if (withPara) {
        WriteFile(Folder().File("para.VPR"), ParaFile(in));
    } else {
        // Removes what an earlier run may have left, so that the routine gets a path with no file
        // behind it.
        unlink(Folder().File("para.VPR").c_str());
    }

    const std::string inputPath = Folder().File("input.raw"),
                      resultPath = Folder().File("result.bin");
    const std::string paraPath = Folder().File("para.VPR"), workPrefix = Folder().File("w");
    if (wideCoordinates) {
        qm_VectMainRoutine2(inputPath.c_str(), resultPath.c_str(), paraPath.c_str(),
                            workPrefix.c_str());
    } else {
        qm_VectMainRoutine(inputPath.c_str(), resultPath.c_str(), paraPath.c_str(),
                           workPrefix.c_str());
    }
    return 0;
}
