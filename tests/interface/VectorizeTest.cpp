// Whole conversions through the exports, as a host makes them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ErrorRecord.h"
#include "platform/Text.h"
#include "qmtrace/qmtrace.h"
#include "support/FailingAllocation.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkMemory.h"

namespace qmtrace {
namespace {

// Runs whole conversions through the exported functions and checks what a host would get back.
// Most tests draw a picture, have the fixture pack it and hand the block to qm_Vector, then drain
// the result through ReadResult into Element values. Since those values are copies with exact
// equality, one run serves as the reference for another under different options, storage, failures
// or cancellation. Options set through the qm_Vectparaset calls live outside the block and carry
// over to later runs within a test, so the order of calls in a test matters. Callbacks and
// allocation hooks are plain functions and report through globals, which tests reset before use.
struct Element {
    int type = 0;
    int line = 0;
    bool first = false;
    bool last = false;
    std::vector<POINT> points;
    // Stays zero unless the type is 2, so elements of other types do not differ in their arcs.
    VECT_ARC arc = {};

    // Compares the doubles exactly, with no tolerance: two runs count as equal only if they give
    // the same bits of geometry in the same pieces. A NaN in an arc would make an element unequal
    // even to itself.
    bool operator==(const Element& other) const {
        const VECT_ARC& o = other.arc;
        return type == other.type && line == other.line && first == other.first &&
               last == other.last && points == other.points && arc.nKind == o.nKind &&
               arc.dCenterX == o.dCenterX && arc.dCenterY == o.dCenterY &&
               arc.dRadius == o.dRadius && arc.dStartAngle == o.dStartAngle &&
               arc.dEndAngle == o.dEndAngle && arc.nDirection == o.nDirection && arc.dAX == o.dAX &&
               arc.dAY == o.dAY && arc.dMX == o.dMX && arc.dMY == o.dMY && arc.dBX == o.dBX &&
               arc.dBY == o.dBY;
    }
};

// Restarts the reading each time, so a test can call it repeatedly on one result. Points and arcs
// are copied out of the returned pointers, which lets the elements be compared after the result
// has been freed or replaced.
std::vector<Element> ReadResult() {
    std::vector<Element> elements;
    EXPECT_EQ(qm_StartGetVectorData(), 0);
    int count = 0;
    VECT_DATA* data = nullptr;
    int* xs = nullptr;
    int* ys = nullptr;
    int result;
    // Any non-zero code ends the loop; the check after it then tells the regular end, -2, from an
    // error.
    while ((result = qm_GetVectorData(&count, &data, &xs, &ys)) == 0) {
        Element e;
        e.type = data->nType;
        e.line = data->nLine;
        e.first = data->bFirstPiece != 0;
        e.last = data->bLastPiece != 0;
        if (data->nType == 2) e.arc = data->Arc.Arc;
        for (int i = 0; i < count; ++i) e.points.push_back({xs[i], ys[i]});
        elements.push_back(std::move(e));
    }
    EXPECT_EQ(result, -2);
    // The end has to be stable: asking once more after -2 gives -2 again.
    EXPECT_EQ(qm_GetVectorData(&count, &data, &xs, &ys), -2);
    return elements;
}

// A conversion of a picture with the block's defaults and two streams as work files.
class VectorizeTest : public VectorizerOptionsTest {
protected:
    // The defaults are filled in once per test. Prepare later sets only the image and work-file
    // fields, so whatever a test changes elsewhere in the block holds for all its runs.
    VectorizeTest() { qm_GetVectorDefaultPara(&m_para); }
    // The result and the kept buffers are released first, while the streams that were handed over
    // as work files are still open.
    ~VectorizeTest() override {
        qm_VectFree();
        qm_VectorizeMemoryLastFree();
        CloseFiles();
    }

    // Must come before each run, not just the first, because a run overwrites the image bits. It
    // repacks the picture and replaces both work streams.
    void Prepare(const Picture& picture) {
        m_image = picture.Pack();
        // The block holds a bare pointer into m_image, so this block and copies made of it are
        // good only until the next Prepare.
        m_para.pImage = m_image.bits.data();
        m_para.nBytesPerLine = m_image.bytesPerRow;
        m_para.nLines = m_image.height;
        CloseFiles();
        m_para.fpWork1 = m_files[0] = std::tmpfile();
        m_para.fpWork2 = m_files[1] = std::tmpfile();
    }

    // Returns the code unchecked, for tests that expect a failure; Convert is the variant that
    // demands 0.
    int Run(const Picture& picture) {
        Prepare(picture);
        return qm_Vector(&m_para);
    }

    std::vector<Element> Convert(const Picture& picture) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns one.
        EXPECT_EQ(Run(picture), 0);
        return ReadResult();
    }

    void CloseFiles() {
        // Taken by reference so that the member itself becomes null; a second call then has
        // nothing left to close twice.
        for (FILE*& file : m_files) {
            if (file) std::fclose(file);
            file = nullptr;
        }
    }

    Vect_P m_para;
    PackedPicture m_image;
    FILE* m_files[2] = {};
};

// The two slanted lines cross each other near (79, 63) and both run through the circle, so the
// result holds junctions as well as a plain closed rectangle.
Picture Drawing() {
    Picture picture(160, 120);
    picture.DrawRect(10, 10, 150, 110, 3);
    picture.DrawLine(30, 30, 120, 90, 3);
    picture.DrawLine(40, 95, 130, 20, 4);
    picture.DrawCircle(100, 60, 20, 3);
    return picture;
}

TEST_F(VectorizeTest, AHorizontalLineBecomesOnePolylineOnItsAxis) {
    Picture picture(100, 40);
    picture.DrawLine(10, 20, 89, 20, 3);
    const std::vector<Element> elements = Convert(picture);
    ASSERT_EQ(elements.size(), 1u);
    const Element& line = elements[0];
    EXPECT_EQ(line.type, 0);
    EXPECT_TRUE(line.first);
    EXPECT_TRUE(line.last);
    ASSERT_EQ(line.points.size(), 2u);
    for (const POINT p : line.points) EXPECT_EQ(p.y, 20);
    // The direction of the line is left open, so the ends are sorted before comparing. The row
    // must be exact, while each end may be off by up to 3 pixels.
    const int left = std::min(line.points[0].x, line.points[1].x);
    const int right = std::max(line.points[0].x, line.points[1].x);
    EXPECT_LE(std::abs(left - 10), 3);
    EXPECT_LE(std::abs(right - 89), 3);
}

TEST_F(VectorizeTest, AnAxisParallelRectangleIsOneClosedLineWithExactCorners) {
    Picture picture(120, 90);
    picture.DrawRect(20, 15, 100, 75, 3);
    const std::vector<Element> elements = Convert(picture);
    ASSERT_EQ(elements.size(), 1u);
    const std::vector<POINT>& points = elements[0].points;
    // Four corners plus the first one repeated to close the line.
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points.front(), points.back());
    // Searches the corners in any position, which leaves the starting corner and the sense of
    // rotation free.
    for (const POINT corner : {POINT{20, 15}, POINT{100, 15}, POINT{100, 75}, POINT{20, 75}})
        EXPECT_NE(std::find(points.begin(), points.end(), corner), points.end()) << corner.x;
}

TEST_F(VectorizeTest, FailuresBeforeTheImageIsRead) {
    Picture picture(40, 40);
    picture.DrawLine(5, 20, 35, 20, 3);
    Prepare(picture);

    // Each case spoils its own copy, so m_para stays good for the cases after it.
    Vect_P unfilled = m_para;
    // One wrong entry in the mark is enough for the block to be refused.
    unfilled.nInitMark[2] = 0;
    {
        MessageCapture messages;
        EXPECT_EQ(qm_Vector(&unfilled), 20);
        EXPECT_EQ(messages.texts.size(), 1u);
    }
    EXPECT_EQ(qm_Vector(nullptr), 20);

    Vect_P noImage = m_para;
    noImage.pImage = nullptr;
    EXPECT_EQ(qm_Vector(&noImage), 11);
    Vect_P fewRows = m_para;
    // Six rows are refused with the same code as a missing image or rows of zero bytes.
    fewRows.nLines = 6;
    EXPECT_EQ(qm_Vector(&fewRows), 11);
    Vect_P noBytes = m_para;
    noBytes.nBytesPerLine = 0;
    EXPECT_EQ(qm_Vector(&noBytes), 11);

    Vect_P noWorkFile = m_para;
    noWorkFile.fpWork1 = nullptr;
    EXPECT_EQ(qm_Vector(&noWorkFile), 7);
    // A name that cannot be opened gives the same code as having neither a stream nor a name.
    qm_Vectparaset_work_filename("/nonexistent-folder/a", "/nonexistent-folder/b");
    EXPECT_EQ(qm_Vector(&noWorkFile), 7);
    // Clears the names again so that the cases below fail for their sizes alone.
    qm_Vectparaset_work_filename(nullptr, nullptr);

    // Work-array sizes that leave no room for any data.
    for (const int points : {10, 0, -5}) {
        qm_VectArgSize(points, 160000);
        EXPECT_EQ(qm_Vector(&m_para), 4) << points;
        // Puts the first size back to a usable 16000, so only the second one is bad. The codes 4
        // and 5 tell which of the two was too small.
        qm_VectArgSize(16000, points);
        EXPECT_EQ(qm_Vector(&m_para), 5) << points;
    }
}

// A resolution of 0 or below and a double that is no number are refused before anything is
// touched: the result of the run before is still there to be read.
TEST_F(VectorizeTest, ABadResolutionOrANonFiniteDoubleIsRefused) {
    const std::vector<Element> reference = Convert(Drawing());
    const double nan = std::nan("");
    const double infinity = HUGE_VAL;
    const struct {
        const char* name;
        std::function<void(Vect_P&)> spoil;
        int code;
    } cases[] = {
        {"dpi 0", [](Vect_P& p) { p.nDpi = 0; }, 10},
        {"dpi -400", [](Vect_P& p) { p.nDpi = -400; }, 10},
        {"open width NaN", [&](Vect_P& p) { p.dOpenWidth = nan; }, 21},
        {"deviation infinite", [&](Vect_P& p) { p.dMaxDeviation = infinity; }, 21},
        {"dot ratio -infinite", [&](Vect_P& p) { p.nStepParam.dShapeHighRatio = -infinity; }, 21},
        {"arc angle NaN", [&](Vect_P& p) { p.ParaPart.dMinArcAngle = nan; }, 21},
    };
    for (const auto& c : cases) {
        // The picture is not prepared again: the refused call is expected to stop before it uses
        // the image or the work files.
        Vect_P spoilt = m_para;
        c.spoil(spoilt);
        EXPECT_EQ(qm_Vector(&spoilt), c.code) << c.name;
        // Reading after each refusal shows that the result of the reference run has survived it.
        EXPECT_EQ(ReadResult(), reference) << c.name;
    }
}

// The option setters take no NaN or infinity either: the conversion gives what it gave before.
TEST_F(VectorizeTest, ANonFiniteOptionValueChangesNoConversion) {
    const std::vector<Element> reference = Convert(Drawing());
    // Guards against comparing results too small to show a difference.
    ASSERT_GT(reference.size(), 3u);
    const struct {
        const char* name;
        void (*set)();
    } cases[] = {
        {"short lines NaN, mode 2", [] { qm_Vectparaset_short_line_delete_mode(2, std::nan("")); }},
        {"short lines infinite, mode 1",
         [] { qm_Vectparaset_short_line_delete_mode(1, HUGE_VAL); }},
        {"limit width NaN", [] { qm_Vectparaset_limitwidth(std::nan("")); }},
        {"sharpening -infinite", [] { qm_Vectparaset_sharp_mag(-HUGE_VAL); }},
        {"smoothing NaN", [] { qm_Vectparaset_smooth_mode(-1, std::nan(""), 0.4); }},
    };
    for (const auto& c : cases) {
        // The settings are not undone between cases, so each conversion also runs on top of the
        // calls before it.
        c.set();
        EXPECT_EQ(Convert(Drawing()), reference) << c.name;
    }
}

TEST_F(VectorizeTest, AnImageWithoutInkHasNoVectorData) {
    EXPECT_EQ(Run(Picture(50, 50)), 11);
    int count = 0;
    VECT_DATA* data = nullptr;
    int* xs = nullptr;
    int* ys = nullptr;
    // The failed run still leaves something that can be opened for reading. A host that ignores
    // the code simply meets the end at the first read.
    EXPECT_EQ(qm_StartGetVectorData(), 0);
    EXPECT_EQ(qm_GetVectorData(&count, &data, &xs, &ys), -2);
}

TEST_F(VectorizeTest, StorageAndFilesDoNotChangeTheResult) {
    const std::vector<Element> reference = Convert(Drawing());
    ASSERT_GE(reference.size(), 3u);
    EXPECT_EQ(ReadResult(), reference);  // a second read

    qm_Vectparaset_compression(0);
    EXPECT_EQ(Convert(Drawing()), reference);
    qm_Vectparaset_compression(1);
    // The model stays set until the next call, and compression is back at 1 here, so these runs
    // differ from the reference in the model alone.
    for (const int model : {2, 1, 7}) {
        qm_Vectparaset_memory_model(model);
        EXPECT_EQ(Convert(Drawing()), reference) << model;
    }
    qm_Vectparaset_memory_model(0);

    const TempFolder folder;
    const std::string name1 = folder.File("work1"), name2 = folder.File("work2");
    qm_Vectparaset_work_filename(name1.c_str(), name2.c_str());
    Prepare(Drawing());
    // Prepare has just installed two streams; clearing the fields makes the run open the named
    // files. The fixture still closes its own two through m_files.
    m_para.fpWork1 = m_para.fpWork2 = nullptr;
    ASSERT_EQ(qm_Vector(&m_para), 0);
    // The run stores the stream it opened in the caller's block. The next Prepare overwrites the
    // field with a fresh one.
    EXPECT_NE(m_para.fpWork1, nullptr);
    EXPECT_EQ(ReadResult(), reference);
    // Frees the result while the folder exists. The fixture's own free comes only after the test
    // body, when the folder object has already been destroyed.
    qm_VectFree();
    qm_Vectparaset_work_filename(nullptr, nullptr);

    m_para.nRetainMemory = 1;
    EXPECT_EQ(Convert(Drawing()), reference);
    EXPECT_EQ(Convert(Drawing()), reference);  // on the kept buffers
    // Goes back from kept buffers to ordinary ones; the change of mode must not show in the result
    // either.
    m_para.nRetainMemory = 0;
    EXPECT_EQ(Convert(Drawing()), reference);
}

TEST_F(VectorizeTest, ShiftingTheImageShiftsTheResult) {
    const std::vector<Element> reference = Convert(Drawing());
    // The same drawing moved by 7 to the right and 4 down, so the rectangle's corner (10, 10)
    // becomes (17, 14).
    Picture shifted(170, 130);
    shifted.DrawRect(17, 14, 157, 114, 3);
    shifted.DrawLine(37, 34, 127, 94, 3);
    shifted.DrawLine(47, 99, 137, 24, 4);
    shifted.DrawCircle(107, 64, 20, 3);
    const std::vector<Element> moved = Convert(shifted);
    ASSERT_EQ(moved.size(), reference.size());
    for (size_t e = 0; e < moved.size(); ++e) {
        ASSERT_EQ(moved[e].points.size(), reference[e].points.size());
        for (size_t i = 0; i < moved[e].points.size(); ++i) {
            // Elements and points must match in number and order; only the coordinates may differ,
            // by one pixel after the shift is taken off.
            EXPECT_LE(std::abs(moved[e].points[i].x - reference[e].points[i].x - 7), 1);
            EXPECT_LE(std::abs(moved[e].points[i].y - reference[e].points[i].y - 4), 1);
        }
    }
}

struct Report {
    int phase, step, percent;
};
// Global because the progress callback receives no pointer of the host's through which it could
// find a test's own list.
std::vector<Report> g_reports;
// Number of polls to let pass before cancelling; a negative value switches cancelling off.
int g_pollsLeft = -1;

int RecordProgress(int phase, int step, int percent) {
    g_reports.push_back({phase, step, percent});
    return 0;
}

// Fires once. From 2, the first two polls return 0 and count down to 0, the third returns 1 and
// leaves -1. From then on the first condition fails and nothing is decremented.
int CancelAtPoll() {
    return g_pollsLeft >= 0 && g_pollsLeft-- == 0;
}

TEST_F(VectorizeTest, ProgressReportsPercentagesAndFewerInBriefMode) {
    m_para.lpfnProgress = RecordProgress;
    g_reports.clear();
    Convert(Drawing());
    const size_t detailed = g_reports.size();
    ASSERT_GT(detailed, 0u);
    for (const Report& r : g_reports) {
        EXPECT_GE(r.phase, 0);
        EXPECT_LE(r.phase, 2);
        // A value of -1 stands for a report without a percentage, as brief mode sends when it
        // announces a step.
        EXPECT_GE(r.percent, -1);
        EXPECT_LE(r.percent, 100);
    }
    // Brief mode announces steps; a few stages still report percentages of their own.
    qm_Vectparaset_brief_disp(1);
    g_reports.clear();
    Convert(Drawing());
    EXPECT_LT(g_reports.size(), detailed);
    EXPECT_TRUE(std::any_of(g_reports.begin(), g_reports.end(),
                            [](const Report& r) { return r.percent == -1; }));
}

// The line approximation, the first step of the passes, counts its lines in percentages that
// rise to 100 once; in brief mode it only announces itself.
TEST_F(VectorizeTest, TheLineApproximationReportsEachPercentageOnceAndOnlyItsStartInBriefMode) {
    m_para.lpfnProgress = RecordProgress;
    // Picks the reports of phase 2, step 1 out of the global list, in the order of their arrival.
    const auto lineApproximation = [] {
        std::vector<int> percents;
        for (const Report& r : g_reports) {
            if (r.phase == 2 && r.step == 1) percents.push_back(r.percent);
        }
        return percents;
    };
    g_reports.clear();
    Convert(Drawing());
    const std::vector<int> detailed = lineApproximation();
    // At least one value between the 0 and the 100 checked next, so that the rise really is
    // tested.
    ASSERT_GE(detailed.size(), 3u);
    EXPECT_EQ(detailed.front(), 0);
    EXPECT_EQ(detailed.back(), 100);
    for (size_t i = 1; i < detailed.size(); ++i) EXPECT_GT(detailed[i], detailed[i - 1]);

    qm_Vectparaset_brief_disp(1);
    g_reports.clear();
    Convert(Drawing());
    // Exactly one report, and that one without a percentage.
    EXPECT_EQ(lineApproximation(), std::vector<int>{-1});
}

// Within a step no percentage comes twice in a row, also where the last line makes 100 before the
// step reports its end; the width stages take part when widths are measured.
TEST_F(VectorizeTest, NoProgressReportRepeatsTheOneBeforeIt) {
    m_para.lpfnProgress = RecordProgress;
    qm_Vectparaset_getwidth_flag(1);
    g_reports.clear();
    Convert(Drawing());
    ASSERT_GT(g_reports.size(), 10u);
    // Only neighbours are compared, so the same percentage may return once another step or phase
    // has come between.
    for (size_t i = 1; i < g_reports.size(); ++i) {
        const Report& r = g_reports[i];
        const Report& before = g_reports[i - 1];
        EXPECT_FALSE(r.phase == before.phase && r.step == before.step &&
                     r.percent == before.percent)
            << "(" << r.phase << ", " << r.step << ", " << r.percent << ") at " << i;
    }
}

TEST_F(VectorizeTest, CancellingAtAnyPollGivesThirteenAndTheNextRunIsWhole) {
    const std::vector<Element> reference = Convert(Drawing());
    m_para.lpfnCancel = CancelAtPoll;
    int cancelled = 0;
    // Moves the cancellation seven polls later each time: 0, 7, 14 and so on. The loop ends at the
    // first run that finishes before its countdown does, and that run returns 0.
    for (int poll = 0;; poll += 7) {
        g_pollsLeft = poll;
        const int code = Run(Drawing());
        if (code == 0) break;
        ASSERT_EQ(code, 13) << poll;
        ++cancelled;
        g_pollsLeft = -1;
        // Converts again right after the cancelled run with no free in between, so nothing left
        // behind by it may disturb the next one.
        ASSERT_EQ(Convert(Drawing()), reference);
    }
    // More than three means that polls 0, 7, 14 and 21 all cancelled, so the run asks at least 22
    // times.
    EXPECT_GT(cancelled, 3);
    // The last run ended with its countdown still pending; as a global it would otherwise last
    // beyond this test.
    g_pollsLeft = -1;
}

TEST_F(VectorizeTest, AFailedAllocationGivesOutOfMemoryAndTheNextRunIsWhole) {
    const std::vector<Element> reference = Convert(Drawing());
    int failures = 0;
    // Moves the failure on by three each time. A run in which it no longer happened ends the loop;
    // 2000 is only an upper bound.
    for (int64_t number = 0; number < 2000; number += 3) {
        int code = 0;
        bool happened = false;
        Prepare(Drawing());
        {
            // The inner scope confines the failure to qm_Vector. Packing the picture, and the
            // recovery run further down, allocate normally.
            const FailingAllocation failure(number);
            code = qm_Vector(&m_para);
            happened = failure.Happened();
        }
        if (!happened) break;
        ++failures;
        // A run may get by without the memory it was refused and return 0; if it does fail, the
        // code has to be 1.
        if (code != 0) {
            EXPECT_EQ(code, 1) << number;
        }
        qm_VectFree();
        ASSERT_EQ(Convert(Drawing()), reference) << number;
    }
    EXPECT_GT(failures, 5);
}

TEST_F(VectorizeTest, ParaModeOverwritesTheBlockAndTheOptionsForGood) {
    qm_Vectparaset_para_mode(1);
    m_para.nTraceMethod = 0;
    m_para.dOpenWidth = 2.0;
    Convert(Drawing());
    // Read from the caller's own block: the preset is written through the pointer and replaces the
    // 0 and the 2.0 set above.
    EXPECT_EQ(m_para.nTraceMethod, 2);
    EXPECT_EQ(m_para.dOpenWidth, 0.8);
    EXPECT_EQ(qm_GetVectParaMode(), 1);
    EXPECT_EQ(g_VectOptions.groupingType, 2);
    EXPECT_EQ(g_nArgPoints, 50000);
}

TEST_F(VectorizeTest, ErasingInnerLinesRunsContoursAndLeavesTheBlockAsItWas) {
    m_para.nTraceMethod = 0;
    m_para.EraseInnerLinePara.bEraseInnerLine = 1;
    m_para.EraseInnerLinePara.bContourAfterErase = 1;
    Run(Drawing());
    // The return code of the run is not examined here; what counts is that the host finds its own
    // value in the block.
    EXPECT_EQ(m_para.nTraceMethod, 0);
}

TEST_F(VectorizeTest, MemoryFiguresOfTheLastRun) {
    Convert(Drawing());
    VECT_MEMORY_SIZE size;
    // All bits set read as -1 in a signed field, so a figure that the call does not fill in fails
    // the checks below.
    std::memset(&size, 0xFF, sizeof size);
    qm_GetVectMemorySize(&size);
    EXPECT_GT(size.nFrontPeakMemory, 0);
    EXPECT_GT(size.nPassPeakMemory, 0);
}

TEST(VectorizeExportsTest, MirrorAndTexts) {
    VECT_ARC arc = {};
    arc.nKind = 1;
    arc.dCenterX = 5;
    arc.dCenterY = 30;
    arc.dRadius = 7;
    arc.dStartAngle = 10;
    arc.dEndAngle = 80;
    arc.nDirection = 1;
    arc.dMX = 3;
    // Left uninitialised on purpose of the checks: fields that the mirroring does not change must
    // still have been copied over.
    VECT_ARC mirrored;
    qm_Vect_y_mirror_circle(&mirrored, &arc, 100);
    EXPECT_EQ(mirrored.dCenterY, 70);
    // Mirroring negates the angles and swaps them, so 10 to 80 becomes -80 to -10 and the start
    // stays below the end. The centre goes from 30 to 100 - 30 = 70.
    EXPECT_EQ(mirrored.dStartAngle, -80);
    EXPECT_EQ(mirrored.dEndAngle, -10);
    EXPECT_EQ(mirrored.dCenterX, 5);
    EXPECT_EQ(mirrored.nDirection, 1);
    EXPECT_EQ(mirrored.dMX, 3);

    EXPECT_STREQ(qm_GetVectVersion(), "3.50A06");
    // The exported text is in code page 932 and has to be converted before it can be compared with
    // the literal.
    EXPECT_EQ(FromCp932(qm_GetVectorErrorText(0)), "ベクトル変換　正常終了です");
}

TEST(VectorizeExportsTest, TransferTableForEveryVersion) {
    MessageCapture messages;
    VECT_TRANSFER_INFORMATION* table = qm_GetVectorTransferInformationPointer(86);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(table->nVersion, 86);
    EXPECT_NE(table->Compatibility, nullptr);
    EXPECT_NE(table->Vector, nullptr);
    EXPECT_NE(table->GetVectorData, nullptr);
    EXPECT_NE(table->Reserved6, nullptr);
    EXPECT_NE(table->Vectparaset_getwidth_flag, nullptr);
    // Two entries of the table lead to the same function.
    EXPECT_EQ(table->VectorizeMemoryLastFree, table->VectorizeMemoryLastFree2);
    // A version other than 86 causes one message, but the caller still gets the same table.
    EXPECT_EQ(qm_GetVectorTransferInformationPointer(85), table);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0],
              "ベクトル変換 DLL と、ヘッダー（C_Vect）のバージョンが、異なります。");
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST(ThinningExportsTest, AThickLineThinsToOnePixel) {
    Picture picture(60, 30);
    picture.DrawLine(10, 15, 50, 15, 5);
    PackedPicture image = picture.Pack();
    std::vector<BYTE> work(image.bits.size());
    VECT_THINNING_PARA para;
    qm_InitThinningPara(&para);
    // The largest 32-bit signed integer, which in practice is no limit.
    EXPECT_EQ(para.nIterationLimit, 2147483647);
    // The thinned picture replaces the input in the image bits; the work buffer has the same size
    // and is not looked at afterwards.
    EXPECT_EQ(qm_Thinning(work.data(), image.bits.data(), image.bytesPerRow, image.height, &para),
              0);
    const Picture thinned = Picture::FromPacked(image);
    // Stays 5 pixels away from the ends at 10 and 50, since thinning may also change the stroke
    // there. In between, each column must keep exactly one pixel: none would be a gap, two a
    // stroke still too thick.
    for (int x = 15; x <= 45; ++x) {
        int ink = 0;
        for (int y = 0; y < thinned.Height(); ++y) ink += thinned.At(x, y);
        EXPECT_EQ(ink, 1) << x;
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST(ErrorStringTest, TheLastFailureStaysAfterASuccess) {
    ReportError("ラスターがありません。");
    EXPECT_EQ(FromCp932(qm_GetErrorString()), "ラスターがありません。");
    const char* const text = qm_GetErrorString();
    ResetError();
    // Compares the addresses, not the characters: a pointer fetched before ResetError stays the
    // current one and its text is still readable.
    EXPECT_EQ(qm_GetErrorString(), text);
    EXPECT_EQ(FromCp932(text), "ラスターがありません。");
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// A cross and a T of axis-parallel strokes meet at the exact junction pixel: as separate lines
// with grouping 1, joined through the crossing with grouping 2.
TEST_F(VectorizeTest, CrossingsShareTheirJunction) {
    Picture cross(100, 100);
    cross.DrawLine(10, 50, 89, 50, 3).DrawLine(50, 10, 50, 89, 3);
    Picture tee(100, 100);
    tee.DrawLine(10, 30, 89, 30, 3).DrawLine(50, 30, 50, 89, 3);
    struct Case {
        // A reference only; cross and tee are declared outside the loop and outlive the cases.
        const Picture& picture;
        POINT junction;
        int grouping;
        size_t lines;
    };
    for (const Case& c :
         {Case{cross, {50, 50}, 1, 4}, Case{tee, {50, 30}, 1, 3}, Case{cross, {50, 50}, 2, 2}}) {
        qm_Vectparaset_grouping_type(c.grouping);
        const std::vector<Element> elements = Convert(c.picture);
        EXPECT_EQ(elements.size(), c.lines) << c.grouping;
        for (const Element& e : elements) {
            // Searches all points, not just the ends, because a line joined through the crossing
            // has the junction in its interior.
            EXPECT_NE(std::find(e.points.begin(), e.points.end(), c.junction), e.points.end());
        }
    }
}

TEST_F(VectorizeTest, ACircleComesBackAsArcsOnTheCircle) {
    qm_Vectparaset_circle_mode(1);
    qm_Vectparaset_circle_accuracy(3);
    qm_Vectparaset_smooth_mode(3, 0.0, 0.0);
    Picture picture(160, 160);
    picture.DrawCircle(80, 80, 50, 3);
    const std::vector<Element> elements = Convert(picture);
    ASSERT_FALSE(elements.empty());
    const Element* longest = nullptr;
    double longestSpan = 0;
    for (const Element& e : elements) {
        // Points of every element, arcs or not, must lie within 2 pixels of the drawn radius.
        for (const POINT p : e.points) EXPECT_LE(std::abs(std::hypot(p.x - 80, p.y - 80) - 50), 2);
        if (e.type != 2) continue;
        // Kind 0 counts as a full turn whatever its angles say.
        double span = e.arc.nKind == 0 ? 360 : e.arc.dEndAngle - e.arc.dStartAngle;
        // An arc across the zero angle has its end below its start: from 350 to 20 the difference
        // is -330, which becomes a span of 30.
        if (span < 0) span += 360;
        if (span > longestSpan) {
            longestSpan = span;
            longest = &e;
        }
    }
    // The longest arc is the one measured, because a short arc fixes its centre and radius only
    // loosely.
    ASSERT_NE(longest, nullptr);
    EXPECT_LE(std::hypot(longest->arc.dCenterX - 80, longest->arc.dCenterY - 80), 1.5);
    EXPECT_LE(std::abs(longest->arc.dRadius - 50), 1.5);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST_F(VectorizeTest, NotchDeletionResultsLiveUntilTheResultIsFreed) {
    RASTER_DELETE_NOTCH_EACH_PARA each;
    qm_GetDeleteNotchEachDefaultPara(&each);
    RASTER_DELETE_NOTCH_PARA request;
    qm_GetDeleteNotchDefaultPara(&request);
    request.dn_nEachCount = 1;
    request.dn_pEach = &each;
    // The block points at the request and the request at its entry, so both locals have to stay
    // alive throughout the run.
    m_para.pDeleteNotchPara = &request;
    Picture picture(200, 120);
    picture.FillRect(20, 20, 180, 100);
    picture.FillRect(90, 10, 105, 19);  // a notch on the top edge
    picture.DrawLine(20, 110, 180, 110, 3);
    ASSERT_EQ(Run(picture), 0);
    RASTER_DELETE_NOTCH_RESULT* info = nullptr;
    qm_GetVectorResultInfo(&info);
    ASSERT_NE(info, nullptr);
    EXPECT_GE(info->dr_nCount, 0);
    // How many notches are reported is left open; the rule is that the pointer is set exactly when
    // the count is above 0.
    EXPECT_EQ(info->dr_nCount > 0, info->dr_pLines != nullptr);
    qm_VectFree();
    // The description can still be fetched after the free, now with no lines, so a host need not
    // remember that it has freed the result.
    qm_GetVectorResultInfo(&info);
    EXPECT_EQ(info->dr_nCount, 0);
    EXPECT_EQ(info->dr_pLines, nullptr);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// The preset of para_mode 1 raises the work-array sizes: memory kept for smaller ones is not
// enough and must be obtained afresh.
size_t g_largestBlock = 0;

void* RecordingMalloc(size_t bytes) {
    g_largestBlock = std::max(g_largestBlock, bytes);
    return std::malloc(bytes);
}

TEST_F(VectorizeTest, RetainedMemoryFollowsTheSizesOfThePreset) {
    // Both hooks are set together, so that each block goes back to the allocator it came from.
    qm_Vectparaset_malloc_func(RecordingMalloc);
    qm_Vectparaset_free_func(std::free);
    m_para.nRetainMemory = 1;
    const std::vector<Element> small = Convert(Drawing());
    qm_Vectparaset_para_mode(1);
    // Forgets the first run, so that the check sees only what the preset made the second one
    // request.
    g_largestBlock = 0;
    Convert(Drawing());
    // That is 1,200,000 bytes, while the arrays for 16000 points take 384,000; reusing the smaller
    // buffers would fail here.
    EXPECT_GE(g_largestBlock, 4u * 6 * 50000);  // the points of a = 50000
    qm_Vectparaset_para_mode(0);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// The host may give up its block once it has read the result; freeing must not look at it.
TEST_F(VectorizeTest, FreeingNeedsNotTheHostsBlock) {
    for (const int retain : {0, 1}) {
        Prepare(Drawing());  // the image is overwritten by each run
        // Lives on the heap so that it can be destroyed before the free. The image and the streams
        // stay with the fixture.
        auto block = std::make_unique<Vect_P>(m_para);
        block->nRetainMemory = retain;
        ASSERT_EQ(qm_Vector(block.get()), 0);
        block.reset();
        qm_VectFree();
    }
    // Gives back the buffers that the second, retaining pass kept beyond its qm_VectFree.
    qm_VectorizeMemoryLastFree();
}

// Some thousands of strokes of all widths, crossing each other everywhere.
Picture RandomStrokes(unsigned seed, int strokes) {
    constexpr int kSide = 1400;
    // A fixed seed gives the same picture each time within one program, but the distributions
    // differ between standard libraries, so results are compared only with each other and not with
    // stored figures.
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> at(8, kSide - 8), step(-70, 70);
    std::uniform_int_distribution<int> width(1, 4);
    Picture picture(kSide, kSide);
    for (int i = 0; i < strokes; ++i) {
        const double x = at(random), y = at(random);
        // Keeps the end at least 8 pixels inside the border, as the start already is: a start at
        // 1390 with a step of 70 ends at 1392.
        const double x2 = std::clamp(x + step(random), 8.0, kSide - 8.0);
        const double y2 = std::clamp(y + step(random), 8.0, kSide - 8.0);
        picture.DrawLine(x, y, x2, y2, width(random));
    }
    return picture;
}

// The blocks that the work memory holds from the host's hooks, by their start.
std::map<char*, size_t> g_liveBlocks;

void* TrackingMalloc(size_t bytes) {
    void* block = std::malloc(bytes);
    // A failed allocation is not recorded, so the map holds only addresses that must come back
    // through TrackingFree.
    if (block) g_liveBlocks[static_cast<char*>(block)] = bytes;
    return block;
}

void TrackingFree(void* block) {
    g_liveBlocks.erase(static_cast<char*>(block));
    std::free(block);
}

// The bytes in front of each block that the work memory keeps for itself.
size_t WorkBlockHeader() {
    g_liveBlocks.clear();
    void* block = AllocWorkMemory(0);
    const size_t header =
        static_cast<size_t>(static_cast<char*>(block) - g_liveBlocks.begin()->first);
    ReleaseWorkBuffer(block);
    return header;
}

// What a run may find in a kept buffer that the run before filled from its start: a first
// 512-byte block of zeros, and anything after it.
void SpoilKeptBuffers(size_t header) {
    uint32_t state = 12345;
    for (const auto& [block, bytes] : g_liveBlocks) {
        // Skips the header, which must stay intact for the block to be released later.
        char* const data = block + header;
        const size_t size = bytes - header;
        std::memset(data, 0, std::min<size_t>(size, 512));
        // Blocks of 512 bytes or less skip this loop and hold only zeros. The filler comes from a
        // fixed start value, with unsigned wrap-around, so a failure can be repeated.
        for (size_t i = 512; i < size; ++i) {
            state = state * 1664525u + 1013904223u;
            data[i] = static_cast<char>(state >> 24);
        }
    }
}

// A run on kept buffers gives what a run on fresh memory gives, whatever the buffers hold, with
// and without the width classification and for both kinds of grouping.
TEST_F(VectorizeTest, ARetainingRunGivesWhatAFreshRunGives) {
    const Picture drawings[] = {RandomStrokes(1, 2500), RandomStrokes(2, 1200)};
    qm_Vectparaset_malloc_func(TrackingMalloc);
    qm_Vectparaset_free_func(TrackingFree);
    const size_t header = WorkBlockHeader();
    for (const int traceMethod : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "trace method " << traceMethod);
        m_para.nTraceMethod = traceMethod;
        qm_Vectparaset_divided_layer(traceMethod == 2 ? 1 : 0);
        qm_Vectparaset_grouping_type(traceMethod == 2 ? 2 : 1);
        m_para.nRetainMemory = 0;
        std::vector<std::vector<Element>> fresh;
        // Reference results from runs that keep nothing, taken under the same options as the
        // retaining runs below.
        for (const Picture& drawing : drawings) fresh.push_back(Convert(drawing));
        ASSERT_GT(fresh[0].size(), 2000u);
        m_para.nRetainMemory = 1;
        // Alternates the dense and the sparser drawing, so kept buffers are met after both a
        // larger and a smaller job. The first run has none to reuse yet; the other three start on
        // spoilt ones.
        for (const size_t d : {0u, 1u, 0u, 1u}) {
            EXPECT_EQ(Convert(drawings[d]), fresh[d]) << d;
            // The result is given up before the buffers are overwritten, as it may still lie in
            // them.
            qm_VectFree();
            SpoilKeptBuffers(header);
        }
        qm_VectorizeMemoryLastFree();
        // Every block obtained through the hooks must have come back once the kept memory is
        // released.
        EXPECT_TRUE(g_liveBlocks.empty());
    }
}

// Nothing keeps the host's block once a run has ended: the result is read from a copy of it, and
// a later call cannot reach a block that is gone.
TEST_F(VectorizeTest, ReadingTheResultNeedsNotTheHostsBlock) {
    qm_Vectparaset_smooth_mode(4, 0.0, 0.0);  // the smoothing on the way out reads the block
    const std::vector<Element> reference = Convert(Drawing());
    EXPECT_EQ(g_pVectPara, nullptr);
    Prepare(Drawing());
    auto block = std::make_unique<Vect_P>(m_para);
    ASSERT_EQ(qm_Vector(block.get()), 0);
    // Gone before the first read, although the smoothing still needs the settings at that point.
    block.reset();
    EXPECT_EQ(ReadResult(), reference);
    qm_VectFree();
    EXPECT_EQ(g_pVectPara, nullptr);
    // After the free, reading still starts with 0 and meets the end at once.
    EXPECT_TRUE(ReadResult().empty());
}

// A run after a result that was never freed releases that result first.
TEST_F(VectorizeTest, ARunReleasesTheResultBeforeIt) {
    const std::vector<Element> reference = Convert(Drawing());
    const TempFolder folder;
    const std::string name = folder.File("work1");
    qm_Vectparaset_work_filename(name.c_str(), nullptr);
    // No qm_VectFree between the runs; each has to dispose of the result before it on its own.
    for (int run = 0; run < 3; ++run) EXPECT_EQ(Convert(Drawing()), reference);
    EXPECT_EQ(folder.CountFiles(), 1);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// Coordinates are pixel centres: an even-width stroke's centre line lies half a pixel up.
TEST_F(VectorizeTest, AnEvenWidthStrokeLiesHalfAPixelUp) {
    Picture picture(100, 40);
    // Four rows, 18 to 21, have their middle at 19.5; the integer result takes the row above it,
    // 19, and not 20.
    picture.DrawLine(10, 19.5, 89, 19.5, 4);  // rows 18 to 21
    const std::vector<Element> elements = Convert(picture);
    ASSERT_EQ(elements.size(), 1u);
    for (const POINT p : elements[0].points) EXPECT_EQ(p.y, 19);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// The gentle-arc piece finder cuts lines into polyline pieces only; the pieces of a line follow
// each other point to point.
TEST_F(VectorizeTest, GentleArcPiecesAreConsecutivePolylines) {
    m_para.nArcPieceMode = 1;
    const std::vector<Element> elements = Convert(Drawing());
    ASSERT_FALSE(elements.empty());
    for (size_t e = 0; e < elements.size(); ++e) {
        EXPECT_TRUE(elements[e].type == 0 || elements[e].type == 1) << e;
        ASSERT_GE(elements[e].points.size(), 2u);
        if (!elements[e].first) {
            // The very first element has to open a line, which also makes the access to its
            // predecessor below valid.
            ASSERT_GT(e, 0u);
            EXPECT_EQ(elements[e].line, elements[e - 1].line);
            // The end of one piece is repeated as the start of the next, so joining pieces means
            // dropping one of the two points.
            EXPECT_EQ(elements[e].points.front(), elements[e - 1].points.back());
        }
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

int g_largeBlocks = 0;

void* CountingMalloc(size_t bytes) {
    // Counts requests of 384,000 bytes and more; smaller ones pass uncounted, so the test allows
    // small allocations in a reusing run.
    if (bytes >= 4u * 6 * 16000) ++g_largeBlocks;  // the point arrays of a = 16000
    return std::malloc(bytes);
}

TEST_F(VectorizeTest, ARetainingRunOfTheSameSizesReusesTheArrays) {
    qm_Vectparaset_malloc_func(CountingMalloc);
    qm_Vectparaset_free_func(std::free);
    m_para.nRetainMemory = 1;
    g_largeBlocks = 0;
    const std::vector<Element> first = Convert(Drawing());
    EXPECT_GE(g_largeBlocks, 2);  // x and y
    g_largeBlocks = 0;
    EXPECT_EQ(Convert(Drawing()), first);
    // The second run has the same sizes and must manage without a single new large block.
    EXPECT_EQ(g_largeBlocks, 0);
    // 20000 points need 480,000 bytes per array, more than the kept ones hold, yet the result must
    // stay the same.
    qm_VectArgSize(20000, 160000);  // larger: everything is obtained afresh
    EXPECT_EQ(Convert(Drawing()), first);
    EXPECT_GE(g_largeBlocks, 2);
}

}  // namespace
}  // namespace qmtrace
