// Whole runs of the interactive main routine with scripted dialogs, checked against conversions
// that a host makes itself through the exports.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "interface/frontend/FrontEndFiles.h"
#include "interface/frontend/MainPara.h"
#include "interface/frontend/MainRoutine.h"
#include "interface/frontend/ScriptedDialogs.h"
#include "platform/Text.h"
#include "qmtrace/qmtrace.h"
#include "support/FailingAllocation.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

struct Polyline {
    std::vector<std::pair<int, int>> points;
    bool operator==(const Polyline&) const = default;
};
struct Arc {
    bool isArc;
    double values[5];
    bool operator==(const Arc& o) const {
        // Compares bits, so an arc from the file has to match exactly, down to the sign of a zero.
        // Going member by member keeps the padding after isArc out of it.
        return isArc == o.isArc && std::memcmp(values, o.values, sizeof values) == 0;
    }
};
using Record = std::variant<Polyline, Arc>;

struct ResultFile {
    int status = -1;
    std::string text;  // code page 932
    std::vector<Record> records;
    // Becomes true only once the layout has been followed to the file's last byte, so a cut file
    // and one with bytes left over both stay false.
    bool wellFormed = false;
};

// Reads a result file by its layout alone.
class ResultReader {
public:
    explicit ResultReader(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

    // A first byte of 2 is the whole file, 1 is followed by a length byte, the text and a zero,
    // and 0 by records. The width of a coordinate is not stored, so the caller has to pass the one
    // the file was written with.
    ResultFile Read(int coordinateBytes) {
        ResultFile result;
        if (!Has(1)) return result;
        result.status = Byte();
        if (result.status == 2) {
            result.wellFormed = m_at == m_bytes.size();
        } else if (result.status == 1) {
            const size_t length = Has(1) ? Byte() : 0;
            // The length leaves out the closing zero, hence the + 1. A file that ends right after
            // its status gets length 0 and fails here too.
            if (!Has(length + 1)) return result;
            result.text.assign(reinterpret_cast<const char*>(&m_bytes[m_at]), length);
            m_at += length;
            result.wellFormed = Byte() == 0 && m_at == m_bytes.size();
        } else if (result.status == 0) {
            ReadRecords(result, coordinateBytes);
        }
        return result;
    }

private:
    void ReadRecords(ResultFile& result, int coordinateBytes) {
        while (Has(1)) {
            const int kind = Byte();
            if (kind == 127) {
                result.wellFormed = m_at == m_bytes.size();
                return;
            }
            if (kind == 0) {
                Polyline line;
                const int64_t count = Signed(4);
                // The count comes from the file, so the loop also stops when less than one point
                // is left: 4 bytes for 2-byte coordinates, 8 for 4-byte ones.
                for (int64_t i = 0; i < count && Has(2 * coordinateBytes); ++i) {
                    // x is read in a statement of its own because the order in which the arguments
                    // of one call are evaluated is not fixed, and x and y could change places.
                    const int x = static_cast<int>(Signed(coordinateBytes));
                    line.points.emplace_back(x, static_cast<int>(Signed(coordinateBytes)));
                }
                result.records.emplace_back(line);
            } else if (kind == 1 && Has(41)) {
                Arc arc{Byte() != 0, {}};
                for (double& value : arc.values) {
                    uint64_t bits = 0;
                    for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(Byte()) << (8 * i);
                    std::memcpy(&value, &bits, 8);
                }
                result.records.emplace_back(arc);
            } else {
                return;
            }
        }
    }

    bool Has(size_t count) const { return m_bytes.size() - m_at >= count; }
    int Byte() { return m_bytes[m_at++]; }
    int64_t Signed(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint32_t{m_bytes[m_at++]} << (8 * i);
        // Widens with the sign: the bytes FF FF give 65535 and become -1 as a 2-byte coordinate.
        return bytes == 2 ? int64_t{static_cast<int16_t>(value)}
                          : int64_t{static_cast<int32_t>(value)};
    }

    std::vector<BYTE> m_bytes;
    size_t m_at = 0;
};

ResultFile ReadResult(const std::string& path, int coordinateBytes = 4) {
    return ResultReader(ReadFileBytes(path)).Read(coordinateBytes);
}

// Writes a header of three 4-byte numbers, low byte first, then the packed rows without a gap. A
// resolution of 400 becomes the bytes 144, 1, 0, 0.
std::vector<BYTE> RasterFileBytes(const PackedPicture& image, int dpi) {
    std::vector<BYTE> bytes;
    for (int32_t word : {image.bytesPerRow, image.height, dpi})
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(word >> (8 * i)));
    bytes.insert(bytes.end(), image.bits.begin(), image.bits.end());
    return bytes;
}

Picture Drawing() {
    Picture picture(360, 240);
    picture.DrawRect(20, 20, 150, 120, 3);
    picture.DrawLine(40, 200, 330, 160, 3);
    picture.DrawCircle(260, 80, 50, 3);
    picture.DrawArc(90, 180, 30, 200, 340, 3);
    return picture;
}

// The conversion a host makes by hand with the settings that the default parameters stand for.
std::vector<Record> ConvertByHand(const TempFolder& folder, PackedPicture image, int dpi,
                                  int coordinateBytes) {
    // The block holds bare pointers to this name and to the pixels of image, so both must live
    // until the conversion is over.
    const std::string paintFile = folder.File("VC.TMP");
    FILE* work1 = std::tmpfile();
    FILE* work2 = std::tmpfile();
    Vect_P v;
    qm_GetVectorDefaultPara(&v);
    qm_Vectparaset_work_filename(nullptr, nullptr);
    v.pImage = image.bits.data();
    v.nBytesPerLine = image.bytesPerRow;
    v.nLines = image.height;
    v.nDpi = dpi;
    v.fpWork1 = work1;
    v.fpWork2 = work2;
    // The settings are written out as numbers instead of taken from the front end's mapping. Taken
    // from there, a wrong mapping would be wrong on both sides and the comparison would still
    // pass.
    v.nScanOptions = 0;
    v.nCloseCount = 0;
    v.nTraceMethod = 2;
    v.dOpenWidth = 0.8;
    v.dMinFreeChain = 0.1;
    v.dMinEndChain = 0.1;
    v.nArcPieceMode = 0;
    v.nChordSpanClass = 5;
    v.nSharpLevel = 3;
    v.nReserved19 = 0;
    v.dChordTolerance = 0.05;
    v.dMaxDeviation = 0.01;
    v.dStraightenAngle = 0.0;
    v.dSpurRatio = 0.1;
    v.dSpurLength = 0.0;
    v.nDotMode = 0;
    v.nStepParam.nMinSize = 2;
    v.nStepParam.nMaxSize = 12;
    v.nStepParam.nPreset = 3;
    v.pDeleteNotchPara = nullptr;
    VECT_ERASE_INNER_LINE_PARA& e = v.EraseInnerLinePara;
    e.bEraseInnerLine = 0;
    e.nEraseValue1 = 0;
    e.nEraseValue2 = 10;
    e.nEraseValue3 = 0;
    e.nEraseValue4 = 1;
    e.nEraseValue6 = 1;
    e.nEraseValue8 = 1;
    e.nEraseValue11 = 0;
    e.nEraseValue12 = 1;
    e.lpszPaintOuterWorkFileName = paintFile.c_str();
    e.nEraseValue16 = e.nEraseValue17 = e.nEraseValue20 = e.nEraseValue21 = 10;
    // The second size is 15 m in pixels, with 39.37 inches to the metre: 15 * 400 * 39.37007874 =
    // 236220.47, cut to 236220. The front end may arrive at a smaller one for a small image.
    qm_VectArgSize(100000, static_cast<int>(15 * dpi * 39.37007874015748));
    // These options are not part of v; the library keeps them between calls, so they must be set
    // before qm_Vector, or values left by an earlier run in the process would count.
    qm_Vectparaset_raster_type(0);
    qm_Vectparaset_circle_mode(1);
    qm_Vectparaset_circle_accuracy(3);
    qm_Vectparaset_limitwidth(5.0);
    qm_Vectparaset_grouping_type(2);
    qm_Vectparaset_black_noise_n(4);
    qm_Vectparaset_white_noise_n(4);
    qm_Vectparaset_memory_model(2);
    qm_Vectparaset_divided_layer(0);
    qm_Vectparaset_smooth_mode(3, 0.0, 0.0);
    qm_Vectparaset_contour_type(0);
    qm_Vectparaset_roughpoint(0);
    qm_Vectparaset_sharp_mag(1.0);
    EXPECT_EQ(qm_Vector(&v), 0);

    std::vector<Record> records;
    // Starts the read-out, which then hands out one element a call until the result is not 0. The
    // pointers come from the library, so what they point at is copied before qm_VectFree.
    qm_StartGetVectorData();
    int count;
    VECT_DATA* element;
    int* xs;
    int* ys;
    while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
        if (element->nType == 0 || element->nType == 1) {
            Polyline line;
            for (int i = 0; i < count; ++i) {
                // A 2-byte file keeps just the low half of a coordinate, so the same cut is made
                // here: 40000 would become -25536.
                if (coordinateBytes == 2)
                    line.points.emplace_back(static_cast<int16_t>(xs[i]),
                                             static_cast<int16_t>(ys[i]));
                else
                    line.points.emplace_back(xs[i], ys[i]);
            }
            records.emplace_back(line);
        } else if (element->nType == 2) {
            const VECT_ARC& a = element->Arc.Arc;
            const bool isArc = a.nKind != 0;
            // An arc across the zero angle ends below its start; one from 350 to 10 degrees is
            // recorded as 350 to 370. Whole circles get 0 to 360 whatever angles they carry.
            double end = a.dEndAngle < a.dStartAngle ? a.dEndAngle + 360.0 : a.dEndAngle;
            records.emplace_back(Arc{isArc,
                                     {a.dCenterX, a.dCenterY, a.dRadius,
                                      isArc ? a.dStartAngle : 0.0, isArc ? end : 360.0}});
        }
    }
    qm_VectFree();
    std::fclose(work1);
    std::fclose(work2);
    return records;
}

class MainRoutineTest : public ::testing::Test {
protected:
    void SetUp() override { WriteRaster(Drawing().Pack(), kDpi); }

    void WriteRaster(const PackedPicture& image, int dpi) {
        WriteFileBytes(input, RasterFileBytes(image, dpi));
    }

    void Run(DialogScript& script, int coordinateBytes = 4) {
        ScriptedDialogs dialogs(script);
        const auto entry = coordinateBytes == 2 ? qm_VectMainRoutine : qm_VectMainRoutine2;
        // The entry points return 1 in every test here, whether the conversion succeeded, failed
        // or was cancelled, so the outcome has to be taken from the script and the result file.
        EXPECT_EQ(entry(input.c_str(), result.c_str(), parameters.c_str(), prefix.c_str()), 1);
    }

    static constexpr int kDpi = 400;
    // Must stay ahead of the paths, since members are initialised in the order of their
    // declaration and the paths are built from it.
    TempFolder folder;
    std::string input = folder.File("drawing.raw");
    std::string result = folder.File("result.bin");
    std::string parameters = folder.File("drawing.VPR");
    std::string prefix = folder.Path() + "/";
};

TEST_F(MainRoutineTest, ScriptedRunEqualsHandMadeConversionInBothWidths) {
    for (int coordinateBytes : {2, 4}) {
        DialogScript script{.presses = {Press::Execute}};
        Run(script, coordinateBytes);
        EXPECT_EQ(script.executeCodes, std::vector<int>{0});
        EXPECT_TRUE(script.opened && script.closed);
        EXPECT_GT(script.progressUpdates, 0);
        EXPECT_GT(script.pumps, 0);
        const ResultFile file = ReadResult(result, coordinateBytes);
        ASSERT_TRUE(file.wellFormed);
        EXPECT_EQ(file.status, 0);
        EXPECT_GE(file.records.size(), 4U);
        EXPECT_EQ(file.records, ConvertByHand(folder, Drawing().Pack(), kDpi, coordinateBytes));
        // ConvertByHand names VC.TMP in the same folder; removing it leaves the count to the run's
        // own files. No .VPR is among them because the parameters were not edited.
        std::remove(folder.File("VC.TMP").c_str());
        EXPECT_EQ(folder.CountFiles(), 2) << "only the input and the result stay";
    }
}

TEST_F(MainRoutineTest, CloseAndCancelLeaveNoOutcomeAndARerunMatchesAFreshRun) {
    DialogScript closed{.presses = {Press::Close}};
    Run(closed);
    EXPECT_EQ(ReadFileBytes(result), std::vector<BYTE>{2});

    DialogScript fresh{.presses = {Press::Execute}};
    Run(fresh);
    const std::vector<BYTE> freshBytes = ReadFileBytes(result);

    // The cancelled run reports code 13 and goes back to the main dialog, which then takes the
    // next press. The run before left a full result at this path, so the lone byte 2 shows that it
    // was replaced.
    DialogScript cancelled{.presses = {Press::ExecuteAndCancel, Press::Close}};
    Run(cancelled);
    EXPECT_EQ(cancelled.executeCodes, std::vector<int>{13});
    EXPECT_EQ(ReadFileBytes(result), std::vector<BYTE>{2});
    EXPECT_EQ(cancelled.messages, std::vector<std::string>{"キャンセルされました"});

    // The rerun happens in the same call of the routine, so anything the cancelled conversion left
    // behind could change these bytes.
    DialogScript again{.presses = {Press::ExecuteAndCancel, Press::Execute}};
    Run(again);
    EXPECT_EQ(again.executeCodes, (std::vector<int>{13, 0}));
    EXPECT_EQ(ReadFileBytes(result), freshBytes);
}

TEST_F(MainRoutineTest, WithoutWindowsTheResultHoldsNoOutcome) {
    DialogScript script{.presses = {Press::Execute}, .openFailure = "no display"};
    testing::internal::CaptureStderr();
    Run(script);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(result), std::vector<BYTE>{2});
    EXPECT_TRUE(script.executeCodes.empty());
}

struct BadInput {
    const char* name;
    std::vector<BYTE> bytes;  // empty: no file at all
    std::string text;         // what the result file says, %s the input path
};

TEST_F(MainRoutineTest, BadInputGivesStatusOneWithItsText) {
    auto header = [](int32_t bytesPerRow, int32_t rows, int32_t dpi, size_t pixels) {
        std::vector<BYTE> bytes = RasterFileBytes({0, 0, bytesPerRow, {}}, dpi);
        // RasterFileBytes takes the rows from the picture, so the count is patched in afterwards
        // at bytes 4 to 7. That way it can disagree with the number of pixel bytes that follow.
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<BYTE>(rows >> (8 * i));
        bytes.resize(bytes.size() + pixels, 0);
        return bytes;
    };
    // The short case promises 4 * 10 = 40 bytes and has 39. In the huge one the product of both
    // numbers is beyond 32 bits while 8 bytes follow. Two rows arrive complete but count as no
    // image, as does a picture of zero bytes.
    const std::vector<BadInput> cases = {
        {"missing", {}, "入力 ラスターイメージ ファイルを開けません"},
        {"short header", {1, 0, 0, 0, 1, 0, 0}, "イメージファイル リードエラー '%s'"},
        {"short rows", header(4, 10, 400, 39), "イメージファイル リードエラー '%s'"},
        {"huge rows", header(0x7FFFFFFF, 0x7FFFFFFF, 400, 8), "イメージファイル リードエラー '%s'"},
        {"no bytes per row", header(0, 10, 400, 0), "イメージファイル リードエラー '%s'"},
        {"negative rows", header(4, -1, 400, 0), "イメージファイル リードエラー '%s'"},
        {"no resolution", header(4, 4, 0, 16), "error: invalid DPI mode in scanner."},
        {"negative resolution", header(4, 4, -400, 16), "error: invalid DPI mode in scanner."},
        {"most negative resolution", header(4, 4, INT32_MIN, 16),
         "error: invalid DPI mode in scanner."},
        {"two rows", header(4, 2, 400, 8), "イメージデータがありません."},
        {"blank", header(8, 40, 400, 320), "イメージデータがありません."},
    };
    for (const BadInput& bad : cases) {
        SCOPED_TRACE(bad.name);
        // SetUp wrote a good drawing here, which the case without a file would otherwise convert.
        std::remove(input.c_str());
        if (!bad.bytes.empty()) WriteFileBytes(input, bad.bytes);
        DialogScript script{.presses = {Press::Execute, Press::Close}};
        Run(script);
        const ResultFile file = ReadResult(result);
        ASSERT_TRUE(file.wellFormed);
        EXPECT_EQ(file.status, 1);
        EXPECT_EQ(FromCp932(file.text), Format(bad.text.c_str(), input.c_str()));
    }
}

TEST_F(MainRoutineTest, EditedParametersAreSavedAndUsed) {
    VECT_MAIN_PARA edited;
    GetMainParaDefault(&edited);
    edited.nCircleOff = 1;
    DialogScript script{.presses = {Press::EditPara, Press::Execute}, .paraDialogEdit = edited};
    Run(script);
    const std::vector<BYTE> saved = ReadFileBytes(parameters);
    ASSERT_EQ(saved.size(), 2 + kMainParaBytes);
    EXPECT_EQ(saved[0], 21);
    EXPECT_EQ(std::memcmp(saved.data() + 2, &edited, kMainParaBytes), 0);
    for (const Record& record : ReadResult(result).records)
        EXPECT_TRUE(std::holds_alternative<Polyline>(record)) << "circle recognition is off";

    // Without paraDialogEdit the parameter dialog counts as cancelled, so the saved file has to
    // stay as it was, byte for byte.
    DialogScript cancelled{.presses = {Press::EditPara, Press::Close}};
    Run(cancelled);
    EXPECT_EQ(ReadFileBytes(parameters), saved);
}

// Memory running short anywhere in a run, the script's own allocations included: no exception
// leaves the run, the result file says how it ended, the work files are gone and the dialogs are
// given back.
TEST_F(MainRoutineTest, EveryFailedAllocationEndsTheRunCleanly) {
    const std::string workA = folder.File("VA.TMP");
    const std::string workB = folder.File("VB.TMP");
    VECT_MAIN_PARA edited;
    GetMainParaDefault(&edited);
    int64_t failures = 0;
    // Fails allocation 0, then 1, and so on, one in each run. The loop has no limit of its own: it
    // ends at the first run that finishes before its numbered allocation comes up.
    for (int64_t number = 0;; ++number) {
        DialogScript script{.presses = {Press::EditPara, Press::Execute}, .paraDialogEdit = edited};
        bool escaped = false;
        bool happened = false;
        {
            const ScriptedDialogs dialogs(script);
            // Declared last and so destroyed first, which lets the dialogs be given back under
            // normal allocation. The checks wait until after the block for the same reason, as
            // they allocate themselves.
            const FailingAllocation failure(number);
            try {
                RunVectMainRoutine(input.c_str(), result.c_str(), parameters.c_str(),
                                   prefix.c_str(), 1);
            } catch (...) {
                escaped = true;
            }
            happened = failure.Happened();
        }
        if (!happened) break;
        ++failures;
        SCOPED_TRACE(number);
        EXPECT_FALSE(escaped);
        EXPECT_FALSE(std::filesystem::exists(workA) || std::filesystem::exists(workB));
        EXPECT_EQ(script.progressDialogsOpen, 0);
        EXPECT_FALSE(script.mainDialogDisabled);
        // An allocation that fails before the main dialog opens leaves both false, which is why
        // the two are compared with each other instead of with true.
        EXPECT_EQ(script.opened, script.closed);
        const ResultFile file = ReadResult(result);
        EXPECT_TRUE(file.wellFormed);
        // Status 2 says nothing about a failure, so it is accepted only when the last message told
        // the user that the work files could not be created. Status 0 is allowed, since a run may
        // get over a failed allocation.
        const bool workFilesRefused =
            !script.messages.empty() && script.messages.back() == "作業ファイルが作成できません.";
        EXPECT_TRUE(file.status == 0 || (file.status == 1 && !file.text.empty()) ||
                    (file.status == 2 && workFilesRefused))
            << "status " << file.status;
    }
    // Guards against a loop that ends at once and tests nothing.
    EXPECT_GT(failures, 20);
}

// A stored .VPR file may hold anything in any word. Every word, at the values a damaged or hostile
// file may hold, must give a conversion that ends with an outcome: none may run without end, and
// none may reach undefined arithmetic (the sanitizer build runs this too).
constexpr int kMainParaWords = kMainParaBytes / 4;
constexpr int kSmallDrawingDpi = 400;

// Values that reach every kind of word: extremes and small counts as integers, and, as either
// half of a double, no number, huge magnitudes of both signs and tiny ones.
constexpr int32_t kHostileValues[] = {
    INT32_MIN, -2097152 /* 0xFFE00000 */, -1, 1, 1000, 1 << 20, 0x7FE00000, INT32_MAX};

// Lines to erase and an area whose outline stays, so that the line-erasing passes have work.
Picture SmallDrawing() {
    Picture picture(96, 64);
    picture.DrawRect(8, 8, 60, 50, 2);
    picture.FillRect(20, 20, 40, 36);
    picture.DrawLine(4, 60, 90, 6, 1);
    picture.DrawCircle(74, 40, 14, 2);
    return picture;
}

// The three ways a conversion goes: without line erasing, and with it in either of its methods.
// Notches are deleted in all three.
enum class Erasing { Off, OnRaster, OnPlane };

VECT_MAIN_PARA Base(Erasing erasing) {
    VECT_MAIN_PARA para;
    GetMainParaDefault(&para);
    // By default no notch request is made at all, so without this the hostile values in the notch
    // words would test nothing.
    para.nDeleteNotches = 1;
    if (erasing != Erasing::Off) {
        para.nEraseLines = 1;
        para.nEraseWidth = 2;  // narrow enough that the drawing's lines stay
        para.nEraseMethod = erasing == Erasing::OnRaster ? 0 : 1;
    }
    return para;
}

class StoredWordsTest : public ::testing::TestWithParam<Erasing> {};

TEST_P(StoredWordsTest, EveryWordAtAnyValueEndsWithAnOutcome) {
    TempFolder folder;
    const std::string input = folder.File("small.raw");
    const std::string result = folder.File("result.bin");
    const std::string stored = folder.File("stored.VPR");
    const std::string prefix = folder.Path() + "/";
    WriteFileBytes(input, RasterFileBytes(SmallDrawing().Pack(), kSmallDrawingDpi));
    MessageCapture boxes;
    for (int word = 0; word < kMainParaWords; ++word) {
        for (const int32_t value : kHostileValues) {
            SCOPED_TRACE(testing::Message() << "word " << word << " = " << value);
            VECT_MAIN_PARA written = Base(GetParam());
            // Overwrites one word of an otherwise usable block. In the upper half of a double,
            // INT32_MAX makes a NaN, 0x7FE00000 a number near 9e307 and 1 a number next to zero.
            std::memcpy(reinterpret_cast<BYTE*>(&written) + 4 * word, &value, 4);
            ASSERT_EQ(SaveParaFile(&written, stored.c_str()), 1);
            VECT_MAIN_PARA read;
            ASSERT_EQ(LoadParaFile(&read, stored.c_str()), 1);
            int code = -1;
            ASSERT_EQ(
                ConvertImageFile(&code, &read, result.c_str(), input.c_str(), prefix.c_str(), 1),
                1);
            const std::vector<BYTE> bytes = ReadFileBytes(result);
            ASSERT_FALSE(bytes.empty());
            // Status 0 and 1 both pass, as a strange value may well make the conversion refuse
            // with a text. 2 would mean that it ended without saying how.
            EXPECT_NE(bytes[0], 2) << "code " << code;
        }
    }
}

std::string ErasingName(const testing::TestParamInfo<Erasing>& info) {
    switch (info.param) {
        case Erasing::Off: return "Off";
        case Erasing::OnRaster: return "OnRaster";
        case Erasing::OnPlane: return "OnPlane";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Erasing, StoredWordsTest,
                         ::testing::Values(Erasing::Off, Erasing::OnRaster, Erasing::OnPlane),
                         ErasingName);

// A small image takes a chain array sized by what it holds, not by the longest line that its
// resolution allows; no line it holds is cut for that.
TEST_F(MainRoutineTest, ChainArrayOfASmallImageLeavesItsResultAlone) {
    // With 12 bytes a row and 64 rows the bound that ParaMappingTest checks gives 8 * 98 * 66 +
    // 1024 = 52768 points, while ConvertByHand keeps 236220. Equal records show that the smaller
    // array cuts nothing.
    WriteRaster(SmallDrawing().Pack(), kSmallDrawingDpi);
    DialogScript script{.presses = {Press::Execute}};
    Run(script);
    const std::vector<Record> records = ReadResult(result).records;
    // Two empty lists would be equal too.
    EXPECT_GE(records.size(), 3U);
    EXPECT_EQ(records, ConvertByHand(folder, SmallDrawing().Pack(), kSmallDrawingDpi, 4));
}

TEST(ResultFileTest, MessageTextIsCutAtItsCodePageBytes) {
    TempFolder folder;
    const std::string path = folder.File("result.bin");
    // 127 characters and the x fill 255 bytes exactly. With 128 the text has 257 bytes and is cut
    // at 255, in the middle of the last two-byte character, so the limit counts bytes and not
    // characters.
    for (size_t characters : {127U, 128U, 200U}) {
        std::string text;
        for (size_t i = 0; i < characters; ++i) text += "線";  // two bytes in code page 932
        FrontEndMessageText() = text + "x";
        ASSERT_TRUE(WriteResultStatus(path.c_str(), ResultStatus::Message));
        const std::vector<BYTE> bytes = ReadFileBytes(path);
        const size_t length = std::min<size_t>(2 * characters + 1, 255);
        // The 3 bytes are the status, the length and the closing zero; 255 is the most that the
        // one length byte can hold.
        ASSERT_EQ(bytes.size(), 3 + length);
        EXPECT_EQ(bytes[1], length);
        EXPECT_EQ(bytes.back(), 0);
    }
    EXPECT_FALSE(
        WriteResultStatus(folder.File("missing/result.bin").c_str(), ResultStatus::NoOutcome));
}

}  // namespace
}  // namespace qmtrace
