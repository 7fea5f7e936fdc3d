// The raster engine as a host calls it.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ErrorRecord.h"
#include "interface/EngineStartup.h"
#include "platform/Text.h"
#include "qmtrace/qmtrace.h"
#include "rasterengine/RasterEngine.h"
#include "rasterops/fill/RasterPaintData.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Calls the raster engine's exports on small packed pictures and checks their answers, out
// pointers and error texts. Tracing, snapping and painting answer 1 for success and 0 for failure,
// and a failure leaves its reason in the error string, which is converted here from code page 932
// for comparing. A result handed out stays the test's until the matching free call takes it back
// and nulls the pointer. The counts of results cover more than one test, so they are compared with
// figures read in the same test.
std::string ErrorText() {
    return FromCp932(qm_GetErrorString());
}

TEST(RasterEngineExports, TheEngineLinkWasBuiltAtLoad) {
    EXPECT_TRUE(IsEngineLinkBuilt());
}

TEST(RasterEngineExports, AResultStillHeldIsReportedWithTheCounts) {
    PackedPicture packed = Picture(20, 20).FillRect(5, 5, 9, 8).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_EQ(qm_TraceBitmapEdge(&result, &bitmap, 0, 2, 6, nullptr), 1);
    // Read while the result is still held and just before the warning, so that the numbers in the
    // message can be compared exactly.
    const RASTER_RESULT_COUNTS counts = GetResultCounts();
    MessageCapture boxes;
    WarnOfHeldResults();
    // Freed ahead of the assertion, which would leave the test on failure with the result still
    // held.
    qm_FreeAutoTraceResult(&result);
    ASSERT_EQ(boxes.texts.size(), 1u);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the warning mark.
    EXPECT_EQ(boxes.texts[0].rfind("【警告】", 0), 0u);
    EXPECT_NE(boxes.texts[0].find("StoreResult() の回数：" + std::to_string(counts.handedOut)),
              std::string::npos);
    EXPECT_NE(boxes.texts[0].find("FreeResult()  の回数：" + std::to_string(counts.freed)),
              std::string::npos);
    boxes.texts.clear();
    // A result held elsewhere in the process would rightly bring the warning up again, so silence
    // is expected only when nothing is outstanding.
    if (GetResultCounts().outstanding == 0) {
        WarnOfHeldResults();
        EXPECT_TRUE(boxes.texts.empty());
    }
}

TEST(RasterEngineExports, AFollowTraceErasesItsLineAndTheFilePaintsItBack) {
    TempFolder folder;
    const std::string file = folder.File("erased.pnt");
    Picture picture(200, 100);
    // The bar covers rows 48 to 52, so the trace's start at (100, 50) lies on its middle row.
    picture.FillRect(20, 48, 179, 52);
    PackedPicture packed = picture.Pack();
    const std::vector<BYTE> before = packed.bits;
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_CALC_PARA para;
    qm_GetAutoTraceDefaultPara(&para);
    para.at_TraceKind = 1;
    para.at_EraseLines = 1;
    para.at_MixedImageMode = 1;
    para.at_EraseRasterResultFileName = file.c_str();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_EQ(qm_AutoBitmapTrace(&result, &bitmap, 0, 100, 50, 0, 0, 0, 0, 0, 0, &para), 1)
        << ErrorText();
    qm_FreeAutoTraceResult(&result);
    // The bar is the only thing drawn, so a complete erasure leaves nothing but zero bytes; a
    // single leftover pixel fails the comparison.
    EXPECT_EQ(packed.bits, std::vector<BYTE>(before.size(), 0));
    // The erased pixels come back from the file alone, and the comparison with the saved bytes
    // demands that not one is missing or added.
    ASSERT_EQ(qm_SetPaintDataToBitmap(&bitmap, file.c_str(), 0, 0, 1), 1) << ErrorText();
    EXPECT_EQ(packed.bits, before);
}

// The host freed its result through one copy of the pointer and then through another: the second
// free is refused, and so is a pointer the library never handed out.
TEST(RasterEngineExports, FreeingAResultTwiceOrOneNeverHandedOutIsRefused) {
    PackedPicture packed = Picture(20, 20).FillRect(5, 5, 9, 8).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_EQ(qm_TraceBitmapEdge(&result, &bitmap, 0, 2, 6, nullptr), 1);
    // Keeps the address after the free has nulled result, as a host with two copies of the pointer
    // would.
    RASTER_AUTO_TRACE_RESULT* stale = result;
    const RASTER_RESULT_COUNTS before = GetResultCounts();
    qm_FreeAutoTraceResult(&result);
    EXPECT_EQ(result, nullptr);
    qm_FreeAutoTraceResult(&stale);
    EXPECT_EQ(
        ErrorText(),
        "解放しようとした結果は、このライブラリが渡したものではないか、既に解放されています。");
    // A block of the test's own on the stack. The library has to recognise that it never handed
    // this address out, since releasing stack memory would corrupt the process.
    RASTER_AUTO_TRACE_RESULT own{};
    RASTER_AUTO_TRACE_RESULT* foreign = &own;
    qm_FreeAutoTraceResult(&foreign);
    EXPECT_EQ(foreign, &own);
    // Of the three free calls just one counts: freed goes up by 1 and outstanding down by 1, and
    // the two refused calls move neither.
    EXPECT_EQ(GetResultCounts().freed, before.freed + 1);
    EXPECT_EQ(GetResultCounts().outstanding, before.outstanding - 1);
}

// The same for a snap window: its second free, through a stale copy, is refused.
TEST(RasterEngineExports, FreeingASnapWindowTwiceIsRefused) {
    PackedPicture packed = Picture(40, 40).FillRect(5, 18, 34, 20).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_SNAP_RESULT* snap = nullptr;
    ASSERT_EQ(qm_BitmapSnap(&snap, &bitmap, 0, 20, 19, nullptr), 1) << ErrorText();
    RASTER_SNAP_RESULT* stale = snap;
    qm_FreeRasterSnapResult(&snap);
    EXPECT_EQ(snap, nullptr);
    qm_FreeRasterSnapResult(&stale);
    EXPECT_EQ(
        ErrorText(),
        "解放しようとした結果は、このライブラリが渡したものではないか、既に解放されています。");
    // A refused free leaves the caller's pointer as it was. The pointer is only compared here,
    // never followed, because its window is gone.
    EXPECT_NE(stale, nullptr);
}

TEST(RasterEngineExports, TheErrorStringIsTheLastFailureInCodePage932) {
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    PackedPicture packed = Picture(16, 16).Pack();
    BITMAP bitmap = packed.Bitmap();
    // The plane count is the one thing wrong with this bitmap, so the message can be tied to it.
    bitmap.bmPlanes = 2;
    EXPECT_EQ(qm_AutoBitmapTrace(&result, &bitmap, 0, 5, 5, 0, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(result, nullptr);
    // Compares the raw bytes, as a host receives them, and not the converted text the other tests
    // look at.
    EXPECT_EQ(std::string(qm_GetErrorString()),
              ToCp932("このタイプのビットマップには、対応していません。"));
    // Filling defaults clears the failure but leaves its text.
    RASTER_AUTO_TRACE_CALC_PARA para;
    qm_GetAutoTraceDefaultPara(&para);
    // The pending mark and the text are kept apart: after a success the text may still be that of
    // an earlier failure, so a host must go by the answer first.
    EXPECT_FALSE(IsErrorPending());
    EXPECT_EQ(ErrorText(), "このタイプのビットマップには、対応していません。");
}

TEST(RasterEngineExports, BadArgumentsFailWithoutTouchingThePixels) {
    PackedPicture packed = Picture(16, 16).DrawLine(2, 8, 13, 8, 2).Pack();
    const std::vector<BYTE> before = packed.bits;
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    EXPECT_EQ(qm_AutoBitmapTrace(nullptr, &bitmap, 0, 5, 8, 0, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(qm_AutoBitmapTrace(&result, nullptr, 0, 5, 8, 0, 0, 0, 0, 0, 0, nullptr), 0);
    BITMAP zero = bitmap;
    zero.bmWidth = 0;
    EXPECT_EQ(qm_AutoBitmapTrace(&result, &zero, 0, 5, 8, 0, 0, 0, 0, 0, 0, nullptr), 0);
    BITMAP depth = bitmap;
    depth.bmBitsPixel = 3;
    // Two faults at once, a null out pointer and a depth of 3 bits; the next snap call has only
    // the depth wrong, and the message checked below belongs to that one.
    EXPECT_EQ(qm_BitmapSnap(nullptr, &depth, 0, 5, 8, nullptr), 0);
    RASTER_SNAP_RESULT* snap = nullptr;
    EXPECT_EQ(qm_BitmapSnap(&snap, &depth, 0, 5, 8, nullptr), 0);
    EXPECT_EQ(ErrorText(), "このタイプのビットマップには、対応していません。");
    EXPECT_EQ(qm_TraceBitmapEdge(&result, &zero, 0, 5, 8, nullptr), 0);
    EXPECT_EQ(packed.bits, before);
    // A null address of the pointer is a different case from a pointer that is null; there is
    // nothing to check but that both calls return.
    qm_FreeAutoTraceResult(nullptr);
    qm_FreeRasterSnapResult(nullptr);
}

TEST(RasterEngineExports, NullBlocksAndOutPointersAreRefusedNotWrittenThrough) {
    qm_GetAutoTraceDefaultPara(nullptr);
    qm_GetRasterSnapDefaultPara(nullptr);
    qm_GetSearchNearCenterPointDefaultPara(nullptr);
    qm_GetTraceEdgeDefaultPara(nullptr);
    PackedPicture packed = Picture(30, 30).DrawLine(2, 15, 27, 15, 3).Pack();
    BITMAP bitmap = packed.Bitmap();
    int cx = 0;
    int cy = 0;
    EXPECT_EQ(qm_SearchNearBitmapCenterPoint(nullptr, &cy, &bitmap, 0, 10, 15, nullptr), 0);
    EXPECT_EQ(ErrorText(), "引数に、NULL が、指定されています。");
    EXPECT_EQ(qm_SearchNearBitmapCenterPoint(&cx, nullptr, &bitmap, 0, 10, 15, nullptr), 0);
    EXPECT_EQ(ErrorText(), "引数に、NULL が、指定されています。");
    // The same call with both out pointers given succeeds, so the two failures above come from the
    // nulls and not from the picture or the point.
    EXPECT_EQ(qm_SearchNearBitmapCenterPoint(&cx, &cy, &bitmap, 0, 10, 15, nullptr), 1);
}

TEST(RasterEngineExports, PointsFarOutsideTheImageFailWithAMessage) {
    PackedPicture packed = Picture(30, 30).DrawLine(2, 15, 27, 15, 3).Pack();
    BITMAP bitmap = packed.Bitmap();
    // At these ends of the range even a step of one pixel can leave int: INT32_MIN - 1 and
    // INT32_MAX + 1 are both overflows.
    for (POINT p : {POINT{INT32_MIN, 5}, POINT{5, INT32_MAX}, POINT{INT32_MAX, INT32_MIN}}) {
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        EXPECT_EQ(qm_AutoBitmapTrace(&result, &bitmap, 0, p.x, p.y, 0, 0, 0, 0, 0, 0, nullptr), 0);
        EXPECT_FALSE(ErrorText().empty());
        EXPECT_EQ(qm_TraceBitmapEdge(&result, &bitmap, 0, p.x, p.y, nullptr), 0);
        RASTER_SNAP_RESULT* snap = nullptr;
        // Either answer is accepted from the snap, but a window that was handed out has to be
        // given back.
        if (qm_BitmapSnap(&snap, &bitmap, 0, p.x, p.y, nullptr)) qm_FreeRasterSnapResult(&snap);
        int cx = 0, cy = 0;
        EXPECT_EQ(qm_SearchNearBitmapCenterPoint(&cx, &cy, &bitmap, 0, p.x, p.y, nullptr), 0);
    }
}

TEST(RasterEngineExports, AnEdgeTraceRoundTripsThroughTheHostRecords) {
    PackedPicture packed = Picture(20, 20).FillRect(5, 5, 9, 8).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_EQ(qm_TraceBitmapEdge(&result, &bitmap, 0, 2, 6, nullptr), 1) << ErrorText();
    RASTER_AUTO_TRACE_INNER_RESULT* inner = nullptr;
    EXPECT_EQ(qm_GetAutoTraceInnerResult(&inner, result), 1);
    ASSERT_EQ(result->tr_LineCount, 1);
    EXPECT_EQ(inner->ir_FirstLinePointCount, result->tr_Lines[0].tl_PointCount);
    // The block takes columns 5 to 9 and rows 5 to 8, so its border has 2 * 5 + 2 * 4 - 4 = 14
    // pixels; the expected count is one more.
    EXPECT_EQ(result->tr_Lines[0].tl_PointCount, 15);
    qm_FreeAutoTraceResult(&result);
    EXPECT_EQ(result, nullptr);
    // The pointer was nulled by the free before, so this is a free of nothing, unlike the stale
    // copies in the tests above.
    qm_FreeAutoTraceResult(&result);
}

TEST(RasterEngineExports, PaintDataReachesTheHostsBitmap) {
    TempFolder folder;
    const std::string empty = folder.File("empty.pnt");
    ASSERT_TRUE(CreateEmptyPaintWorkFile(empty.c_str()));
    PackedPicture packed = Picture(16, 16).DrawLine(2, 8, 13, 8, 2).Pack();
    const std::vector<BYTE> before = packed.bits;
    BITMAP bitmap = packed.Bitmap();
    // A work file without paint in it is a success that changes no pixel, while a missing file is
    // a failure.
    EXPECT_EQ(qm_SetPaintDataToBitmap(&bitmap, empty.c_str(), 0, 0, 1), 1) << ErrorText();
    EXPECT_EQ(packed.bits, before);
    const std::string missing = folder.File("missing.pnt");
    EXPECT_EQ(qm_SetPaintDataToBitmap(&bitmap, missing.c_str(), 0, 0, 1), 0);
    EXPECT_FALSE(ErrorText().empty());
    EXPECT_EQ(packed.bits, before);
}

TEST(RasterEngineExports, StopTypesAndTheirRecord) {
    // The two numberings do not run in the same order: 4096 becomes 2 while 2 becomes 8, so
    // neither value can stand in for the other.
    EXPECT_EQ(qm_ConvPointStopTypeFromSnapType(4096), 2);
    EXPECT_EQ(qm_ConvPointStopTypeFromSnapType(64), 1);
    EXPECT_EQ(qm_ConvPointStopTypeFromSnapType(2), 8);
    EXPECT_EQ(qm_ConvPointStopTypeFromSnapType(8), 16);
    RASTER_POINT_STOP_PT_INFO info;
    // Fills the record with a pattern that is neither 0 nor 1, so a field the call left alone
    // cannot pass for a default by chance.
    std::memset(&info, 0x55, sizeof info);
    qm_GetDefaultPointStopPtInfo(&info);
    EXPECT_EQ(info.pi_Type, 1);
    EXPECT_EQ(info.pi_Data[2], 0);
    EXPECT_EQ(info.pi_InitMark, RE_TRACE_POINT_STOP_INIT_MARK);
}

TEST(RasterEngineExports, DefaultBlocks) {
    // Left uninitialised on purpose of the check: the values can come only from the call that
    // fills the block.
    RASTER_SNAP_PARA snap;
    qm_GetRasterSnapDefaultPara(&snap);
    EXPECT_EQ(snap.rs_WindowSize, 200);
    EXPECT_EQ(snap.rs_WorkMemorySize, 10000);
    EXPECT_EQ(snap.rs_Version, 1);
    RASTER_TRACE_EDGE_PARA edge;
    qm_GetTraceEdgeDefaultPara(&edge);
    EXPECT_EQ(edge.te_MaxPoints, 80000);
    EXPECT_EQ(edge.te_ReservePoints, 5000);
    EXPECT_EQ(edge.te_Version, 1);
}

}  // namespace
}  // namespace qmtrace
