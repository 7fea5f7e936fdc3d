// The line-erasing step on small planes: widths beyond the image give what the image's own
// extent gives, at any value, and the passes they ask for report and can be cancelled.
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qmtrace/qmtrace.h"
#include "support/Picture.h"
#include "support/TempFolder.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/frontend/EraseInnerFigures.h"

namespace qmtrace {
namespace {

constexpr int kWidth = 40;
constexpr int kRows = 24;
// 40 + 24 = 64. Two pixels of the plane are at most 39 + 23 = 62 side steps apart, so a wider
// growth can reach nothing new.
constexpr int kReach = kWidth + kRows;

// A frame, a solid block inside it and a thin slanted line that crosses the frame, so that the
// widths have both thin and solid ink to work on.
Picture Drawing() {
    Picture picture(kWidth, kRows);
    picture.DrawRect(4, 4, 30, 19, 2);
    picture.FillRect(12, 9, 20, 14);
    picture.DrawLine(2, 22, 38, 2, 1);
    return picture;
}

// Names the parameter field that Run fills with the value under test; the other width fields keep
// their defaults.
enum class Width { Erase, Widening, Frame };

struct EraseRun {
    int code = -1;
    Picture plane{1, 1};
};

class EraseInnerFiguresTest : public ::testing::Test {
protected:
    // The callbacks are global. Without this, CountingCancel would go on answering in later tests.
    ~EraseInnerFiguresTest() override { InstallDefaultCallbacks(); }

    EraseRun Run(int method, Width width, int value) {
        Vect_P defaults;
        qm_GetVectorDefaultPara(&defaults);
        VECT_ERASE_INNER_LINE_PARA para = defaults.EraseInnerLinePara;
        para.bEraseInnerLine = 1;
        para.nEraseValue1 = 1;
        para.nEraseValue8 = method;
        para.lpszPaintOuterWorkFileName = m_paintFile.c_str();
        if (width == Width::Erase) para.nEraseValue2 = value;
        if (width == Width::Widening) para.nEraseValue3 = value;
        // The frame needs two fields: one to switch it on and one for its width.
        if (width == Width::Frame) {
            para.nEraseValue11 = 1;
            para.nEraseValue12 = value;
        }
        // Drawn and packed anew for each run, because the erasing changes the plane in place.
        PackedPicture plane = Drawing().Pack();
        int counter = 0;
        EraseRun run;
        run.code = EraseInnerFigures(plane.bits.data(), plane.width, plane.height,
                                     plane.bytesPerRow, &counter, para);
        run.plane = Picture::FromPacked(plane);
        return run;
    }

    TempFolder m_folder;
    std::string m_paintFile = m_folder.File("VC.TMP");
};

// Counts the cancel queries and answers yes from query `s_cancelAt` on (0: never).
int s_queries = 0;
int s_cancelAt = 0;
int CountingCancel() {
    ++s_queries;
    // Goes on answering yes after the first time, so a caller that asks again still counts up
    // s_queries and is noticed.
    return s_cancelAt != 0 && s_queries >= s_cancelAt;
}

struct WidthCase {
    const char* name;
    Width width;
    int value;  // its sign is kept beyond the reach
};

// Widening and narrowing share one field and differ only in sign, which is why value is 1 or -1
// and gets multiplied by the width.
const WidthCase kWidthCases[] = {
    {"erase width", Width::Erase, 1},
    {"widening", Width::Widening, 1},
    {"narrowing", Width::Widening, -1},
    {"margin frame", Width::Frame, 1},
};

TEST_F(EraseInnerFiguresTest, WidthsBeyondTheImageGiveWhatItsExtentGives) {
    for (const int method : {0, 1}) {
        for (const WidthCase& c : kWidthCases) {
            SCOPED_TRACE(testing::Message() << c.name << ", method " << method);
            // The run at exactly 64, or -64 for narrowing, is the yardstick for all larger widths.
            const EraseRun atReach = Run(method, c.width, c.value * kReach);
            ASSERT_EQ(atReach.code, 0);
            for (const int beyond : {kReach + 1, 3 * kReach, INT_MAX}) {
                const EraseRun far = Run(method, c.width, c.value * beyond);
                EXPECT_EQ(far.code, 0);
                EXPECT_EQ(far.plane, atReach.plane) << beyond;
            }
            if (c.value < 0) {
                // The loop above gets no further than -INT_MAX. INT_MIN is one lower and has no
                // positive counterpart in an int, so taking its absolute value would overflow.
                EXPECT_EQ(Run(method, c.width, INT_MIN).plane, atReach.plane);
            }
        }
    }
}

TEST_F(EraseInnerFiguresTest, EveryPassOfALongGrowthAsksWhetherToCancel) {
    InstallCallbacks(nullptr, CountingCancel);
    for (const int method : {0, 1}) {
        for (const WidthCase& c : kWidthCases) {
            if (c.width == Width::Frame) continue;  // one fill, whatever its width
            SCOPED_TRACE(testing::Message() << c.name << ", method " << method);
            s_cancelAt = 0;
            s_queries = 0;
            Run(method, c.width, 0);
            // Width 0 shows how many queries the rest of the work makes, so the difference below
            // belongs to the growth alone.
            const int without = s_queries;
            s_queries = 0;
            ASSERT_EQ(Run(method, c.width, c.value * 2 * kReach).code, 0);
            const int with = s_queries;
            // A width of 128 must add at least 32 queries to those of width 0.
            EXPECT_GE(with - without, kReach / 2) << "queries " << without << " and " << with;

            s_queries = 0;
            // Four queries past the count without growth. The run before made at least 32 more, so
            // this query is certain to come before the work is done.
            s_cancelAt = without + 4;
            EXPECT_EQ(Run(method, c.width, c.value * 2 * kReach).code, 13);
            EXPECT_EQ(s_queries, s_cancelAt) << "nothing more is asked once cancelled";
        }
    }
}

}  // namespace
}  // namespace qmtrace
