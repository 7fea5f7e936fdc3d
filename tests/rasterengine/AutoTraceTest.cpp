// The automatic trace from the host's call: what the entry itself promises, whatever the stages
// find. The same line comes back however the host holds its image.
#include <cstring>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "rasterengine/RasterEngine.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// Copies the points of the first line marked as main, so they outlive the result they came from.
// dx and dy are subtracted to bring the trace of a shifted picture back to the place of the
// unshifted one. The answer is empty if no line is marked.
std::vector<POINT> MainLine(const RASTER_AUTO_TRACE_RESULT& result, int dx = 0, int dy = 0) {
    for (int i = 0; i < result.tr_LineCount; ++i) {
        const RASTER_AUTO_TRACE_LINE& line = result.tr_Lines[i];
        if (!line.tl_Main) continue;
        std::vector<POINT> points;
        points.reserve(static_cast<size_t>(line.tl_PointCount));
        for (int k = 0; k < line.tl_PointCount; ++k) {
            points.push_back({line.tl_Points[k].x - dx, line.tl_Points[k].y - dy});
        }
        return points;
    }
    return {};
}

// Traces at (x, y) and gives the main line, or an empty one with the failure recorded.
std::vector<POINT> Trace(BITMAP& bitmap, int invert, int x, int y, int dx = 0, int dy = 0,
                         RASTER_AUTO_TRACE_CALC_PARA* para = nullptr) {
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    if (!AutoBitmapTrace(&result, &bitmap, invert, x, y, {}, {}, para)) return {};
    std::vector<POINT> line = MainLine(*result, dx, dy);
    // The result is freed only after MainLine has copied the points out of it.
    FreeAutoTraceResult(&result);
    return line;
}

// The stroke runs from (10, 30) to (90, 45) before shifting. Its middle is at (50, 37.5), which is
// why the traces start at (50, 37), well inside the ink.
Picture Stroke(int width, int height, int dx, int dy) {
    return Picture(width, height).DrawLine(10 + dx, 30 + dy, 90 + dx, 45 + dy, 3);
}

TEST(AutoTrace, TheLineDoesNotDependOnHowTheHostHoldsTheImage) {
    const Picture picture = Stroke(110, 70, 0, 0);
    PackedPicture packed = picture.Pack();
    // Kept to show that tracing leaves the host's pixels as they were.
    const std::vector<BYTE> before = packed.bits;
    BITMAP bitmap = packed.Bitmap();
    const std::vector<POINT> reference = Trace(bitmap, 0, 50, 37);
    // The stroke spans 80 columns, so more than 60 points means that most of it was followed. An
    // empty reference would let the comparisons below pass on traces that all failed.
    ASSERT_GT(reference.size(), 60u) << TakeError();
    EXPECT_EQ(packed.bits, before);

    // The shifts move the ink to other bit positions within its bytes: column 50 is bit 2 of byte
    // 6, and shifted by 7 it is bit 1 of byte 7. The start point moves along, and the points are
    // shifted back before they are compared.
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{3, 5}, std::pair{7, 2}}) {
        PackedPicture shifted = Stroke(120, 80, dx, dy).Pack(3);
        BITMAP b = shifted.Bitmap();
        EXPECT_EQ(Trace(b, 0, 50 + dx, 37 + dy, dx, dy), reference) << dx << "," << dy;
    }

    PackedPicture inverted = picture.Inverted().Pack(1);
    BITMAP b = inverted.Bitmap();
    EXPECT_EQ(Trace(b, 1, 50, 37), reference);

    // Rows are padded to a multiple of four bytes: 110 pixels take 330 bytes, so a row has 332.
    const int rowBytes = (picture.Width() * 3 + 3) / 4 * 4;
    std::vector<BYTE> colour(static_cast<size_t>(rowBytes) * picture.Height(), 0xFF);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            // The ink is a dark grey of 10, not pure black, on paper of 255.
            if (picture.At(x, y)) std::memset(&colour[y * rowBytes + 3 * x], 10, 3);
        }
    }
    const std::vector<BYTE> colourBefore = colour;
    BITMAP c = {0, picture.Width(), picture.Height(), rowBytes, 1, 24, colour.data()};
    // Colour images ignore the invert flag.
    EXPECT_EQ(Trace(c, 1, 50, 37), reference);
    EXPECT_EQ(colour, colourBefore);

    // Indexed images, with the ink as index 0 and the paper as the last index of their palette.
    std::vector<COLORREF> palette(256, 0xFFFFFF);
    // Every other entry is white, so the paper index is white at both depths, 255 for 8 bits and
    // 15 for 4.
    palette[0] = 0;
    RASTER_AUTO_TRACE_CALC_PARA para;
    InitAutoTraceCalcPara(&para);
    para.at_ColorToMonoPara.cm_Palette = palette.data();
    for (const int bits : {8, 4}) {
        para.at_ColorToMonoPara.cm_PaletteCount = 1 << bits;
        // Rounds the bits of a row up to whole 32-bit words: 110 pixels take 112 bytes at 8 bits
        // and 56 at 4.
        const int indexedRowBytes = (picture.Width() * bits + 31) / 32 * 4;
        const int paper = (1 << bits) - 1;
        std::vector<BYTE> indexed(static_cast<size_t>(indexedRowBytes) * picture.Height(), 0);
        for (int y = 0; y < picture.Height(); ++y) {
            for (int x = 0; x < picture.Width(); ++x) {
                // The buffer starts at zero, which is the ink index, so only paper has to be
                // written.
                if (picture.At(x, y)) continue;
                BYTE& byte = indexed[y * indexedRowBytes + x * bits / 8];
                // At 4 bits two pixels share a byte, the left one in the high half. Column 5 falls
                // in byte 5 * 4 / 8 = 2 and, being odd, in its low half. Or-ing keeps the
                // neighbour already stored there.
                byte |= bits == 8 ? paper : paper << (x % 2 == 0 ? 4 : 0);
            }
        }
        BITMAP b = {0,
                    picture.Width(),
                    picture.Height(),
                    indexedRowBytes,
                    1,
                    static_cast<uint16_t>(bits),
                    indexed.data()};
        EXPECT_EQ(Trace(b, 0, 50, 37, 0, 0, &para), reference) << bits << " bits: " << TakeError();
    }
}

// A monochrome raster is traced through the rows of an edit: its own, or the one its caller has
// running, which it keeps.
TEST(AutoTrace, AMonochromeRasterGivesTheSameLine) {
    const Picture picture = Stroke(110, 70, 0, 0);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    const std::vector<POINT> reference = Trace(bitmap, 0, 50, 37);
    ASSERT_GT(reference.size(), 60u) << TakeError();

    // The first round leaves the trace to open and close an edit of its own; the second runs it
    // inside an edit opened here.
    for (const bool inEdit : {false, true}) {
        CCompressRasterMono raster;
        ASSERT_TRUE(raster.CompressFromBits(packed.width, packed.height, packed.bytesPerRow,
                                            packed.bits.data(), false, false, -1, -1, -1, -1));
        bool created = false;
        if (inEdit) {
            ASSERT_TRUE(raster.BeginEdit(&created));
        }
        RASTER_AUTO_TRACE_CALC_PARA para;
        InitAutoTraceCalcPara(&para);
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        ASSERT_TRUE(AutoTraceColorRaster(&raster, &result, 50, 37, {}, {}, &para)) << TakeError();
        EXPECT_EQ(MainLine(*result), reference) << inEdit;
        FreeAutoTraceResult(&result);
        if (inEdit) {
            EXPECT_TRUE(raster.GetRowPointer(0, nullptr)) << "the caller's edit goes on";
            // created comes from BeginEdit and goes back to EndEdit, so the two calls must stay a
            // pair on the same variable.
            EXPECT_TRUE(raster.EndEdit(created, true));
        }
        // Holds in both rounds: no edit may be left open, whether the trace or the caller began
        // it.
        EXPECT_FALSE(raster.IsOpen());
    }
}

TEST(AutoTrace, KindZeroListsTheBranchesFirstAndTheSegmentLast) {
    // A T: the stem is traced up to the bar, whose two arms are traced as branches.
    PackedPicture packed =
        Picture(120, 120).DrawLine(10, 20, 110, 20, 3).DrawLine(60, 20, 60, 110, 3).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    // (60, 80) lies on the stem, which runs down column 60 from row 20 to row 110, so the segment
    // traced is the stem and not the bar.
    ASSERT_TRUE(AutoBitmapTrace(&result, &bitmap, 0, 60, 80, {}, {}, nullptr)) << TakeError();
    // One branch and the segment are the least that the checks below need; with a single line, the
    // first entry would also be the last.
    ASSERT_GE(result->tr_LineCount, 2);
    const RASTER_AUTO_TRACE_LINE& last = result->tr_Lines[result->tr_LineCount - 1];
    EXPECT_EQ(last.tl_Main, 1);
    EXPECT_GT(last.tl_Width, 1.0);
    for (int i = 0; i + 1 < result->tr_LineCount; ++i) {
        EXPECT_EQ(result->tr_Lines[i].tl_Main, 0);
        // Only the segment has a measured width; a branch holds exactly -999.0 in that field.
        EXPECT_DOUBLE_EQ(result->tr_Lines[i].tl_Width, -999.0);
    }
    const RASTER_AUTO_TRACE_LINE& first = result->tr_Lines[0];
    // The inner record describes entry 0 of the list, which is a branch here, and not the main
    // line at the end.
    EXPECT_EQ(result->tr_Inner.ir_FirstLinePointCount, first.tl_PointCount);
    EXPECT_EQ(result->tr_Inner.ir_FirstLineStart.x, first.tl_Points[0].x);
    EXPECT_GE(result->tr_AreaCount, 1);
    FreeAutoTraceResult(&result);
}

TEST(AutoTrace, TheColourOfALineIsRecordedOnRequest) {
    const Picture picture = Stroke(110, 70, 0, 0);
    const int rowBytes = (picture.Width() * 3 + 3) / 4 * 4;
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * picture.Height(), 0xFF);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (!picture.At(x, y)) continue;
            BYTE* p = &pixels[y * rowBytes + 3 * x];
            // 24-bit pixels store blue first, while a COLORREF has red in its lowest byte. The
            // same colour is therefore expected as 120 + 20 * 256 + 40 * 65536.
            p[0] = 40, p[1] = 20, p[2] = 120;  // blue, green, red
        }
    }
    BITMAP bitmap = {0, picture.Width(), picture.Height(), rowBytes, 1, 24, pixels.data()};
    RASTER_AUTO_TRACE_CALC_PARA para;
    InitAutoTraceCalcPara(&para);
    para.at_RecordLineColor = 1;
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_TRUE(AutoBitmapTrace(&result, &bitmap, 0, 50, 37, {}, {}, &para)) << TakeError();
    // The segment comes last in the list, so this is the main line.
    const RASTER_AUTO_TRACE_LINE& line = result->tr_Lines[result->tr_LineCount - 1];
    EXPECT_EQ(line.tl_HasColor, 1);
    EXPECT_EQ(line.tl_Color, 120u | (20u << 8) | (40u << 16));
    FreeAutoTraceResult(&result);

    // The means are rounded: on a level line whose red is 11 but at every eighth column, where
    // it is 10, the mean red of about 10.9 is recorded as 11.
    const Picture level = Picture(110, 70).DrawLine(10, 35, 100, 35, 3);
    // The bitmap still points at these pixels, so they are repainted in place. Paper is written to
    // every pixel first, which removes the sloping stroke.
    for (int y = 0; y < level.Height(); ++y) {
        for (int x = 0; x < level.Width(); ++x) {
            BYTE* p = &pixels[y * rowBytes + 3 * x];
            p[0] = p[1] = p[2] = 0xFF;
            if (level.At(x, y)) p[0] = 40, p[1] = 20, p[2] = x % 8 == 0 ? 10 : 11;
        }
    }
    ASSERT_TRUE(AutoBitmapTrace(&result, &bitmap, 0, 50, 35, {}, {}, &para)) << TakeError();
    // Seven columns of 11 and one of 10 average 87 / 8 = 10.875, which cutting off would record as
    // 10.
    EXPECT_EQ(result->tr_Lines[result->tr_LineCount - 1].tl_Color, 11u | (20u << 8) | (40u << 16));
    FreeAutoTraceResult(&result);

    // A 1-bit image has no colours to record.
    PackedPicture packed = picture.Pack();
    BITMAP mono = packed.Bitmap();
    // The request for a colour is still set in para, so tl_HasColor is 0 because of the image and
    // not because nothing was asked for.
    ASSERT_TRUE(AutoBitmapTrace(&result, &mono, 0, 50, 37, {}, {}, &para));
    EXPECT_EQ(result->tr_Lines[result->tr_LineCount - 1].tl_HasColor, 0);
    FreeAutoTraceResult(&result);
}

// File-wide because CountBegin ignores its data pointer; the test sets it to zero before the
// trace.
int g_beginCalls = 0;
int CountBegin(void*) {
    return ++g_beginCalls;
}

TEST(AutoTrace, KindZeroNeverStartsTheTimer) {
    PackedPicture packed = Stroke(110, 70, 0, 0).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_CALC_PARA para;
    InitAutoTraceCalcPara(&para);
    para.at_Callback.cb_Begin = CountBegin;
    // No delay and the shortest positive period: with these values a line trace does call
    // cb_Begin, as the period test below shows, so a count of zero here comes from the kind of
    // trace.
    para.at_Callback.cb_Delay = 0;
    para.at_Callback.cb_Period = 1;
    g_beginCalls = 0;
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_TRUE(AutoBitmapTrace(&result, &bitmap, 0, 50, 37, {}, {}, &para)) << TakeError();
    FreeAutoTraceResult(&result);
    EXPECT_EQ(g_beginCalls, 0);
}

// Which of a trace's callbacks were called.
struct CallbackCalls {
    int begin = 0;
    int end = 0;
    int checkCancel = 0;
    bool operator==(const CallbackCalls&) const = default;
};
// The counters arrive through cb_Data, so each trace can have its own set. The value returned is
// the new count and so is never 0 on these calls.
int CountedBegin(void* data) {
    return ++static_cast<CallbackCalls*>(data)->begin;
}
int CountedEnd(void* data) {
    return ++static_cast<CallbackCalls*>(data)->end;
}
int CountedCheckCancel(void* data) {
    ++static_cast<CallbackCalls*>(data)->checkCancel;
    // 0 lets the trace go on; the test needs it to finish and succeed.
    return 0;
}

TEST(AutoTrace, APeriodOfZeroCallsNoCallbackAndOneOfMinusOneNeverTicks) {
    PackedPicture packed = Stroke(110, 70, 0, 0).Pack();
    BITMAP bitmap = packed.Bitmap();
    // Each pair holds a period and the calls expected for it. A checkCancel of -1 stands for any
    // number of calls, since that depends on how long the trace takes.
    for (const auto& [period, expected] :
         {std::pair{0, CallbackCalls{0, 0, 0}}, std::pair{-1, CallbackCalls{1, 1, 0}},
          std::pair{1, CallbackCalls{1, 1, -1}}}) {
        RASTER_AUTO_TRACE_CALC_PARA para;
        InitAutoTraceCalcPara(&para);
        // Needed because a trace of kind zero does not start the timer, and no period would then
        // call anything.
        para.at_TraceKind = RE_TRACE_KIND_LINE;
        // Declared inside the loop so that each period starts from zero counts.
        CallbackCalls calls;
        para.at_Callback = {.cb_Data = &calls,
                            .cb_CheckCancel = CountedCheckCancel,
                            .cb_Begin = CountedBegin,
                            .cb_End = CountedEnd,
                            .cb_Step = -1,
                            .cb_Period = period,
                            .cb_Delay = 0};
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        ASSERT_TRUE(AutoBitmapTrace(&result, &bitmap, 0, 50, 37, {}, {}, &para)) << TakeError();
        FreeAutoTraceResult(&result);
        if (expected.checkCancel < 0) calls.checkCancel = -1;  // as many as the trace lasted
        EXPECT_EQ(calls, expected) << "period " << period;
    }
}

TEST(AutoTrace, BlankAndSolidImagesFailWithAMessage) {
    PackedPicture blank = Picture(50, 50).Pack();
    BITMAP b = blank.Bitmap();
    // An empty line alone could also mean a result without a main line, so each case checks for a
    // message as well.
    EXPECT_TRUE(Trace(b, 0, 25, 25).empty());
    EXPECT_FALSE(TakeError().empty());
    PackedPicture solid = Picture(50, 50).FillRect(0, 0, 49, 49).Pack();
    BITMAP s = solid.Bitmap();
    EXPECT_TRUE(Trace(s, 0, 25, 25).empty());
    EXPECT_FALSE(TakeError().empty());
    // The start point lies far to the left of the image, and this too must end in a message.
    EXPECT_TRUE(Trace(b, 0, -500, 25).empty());
    EXPECT_FALSE(TakeError().empty());
}

}  // namespace
}  // namespace qmtrace
