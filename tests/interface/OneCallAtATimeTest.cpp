// Callbacks that call back into the library: each such call is refused with its own error, and
// the call that is running ends as it would have without them.
#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "qmtrace/qmtrace.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Drives the library from inside its own callbacks and from a second thread, and checks that each
// intruding call is turned away while the running call is undisturbed. The fixture prepares an
// Intruder and publishes it through g_intruder, from where the callbacks reach it. Unexpected
// answers collect in its list of wrong calls, which the tests compare with an empty one after the
// run. The run's own result is compared with a reference made first, without callbacks. The test
// with two threads uses latches instead, so that the other thread's calls surely fall inside the
// trace.
constexpr int kRefusedCode = 21;
// Compared only after FromCp932, since the library hands its error string out in code page 932.
const char* const kRefusedText =
    "ライブラリの別の処理の実行中には、この関数を呼び出すことはできません。";

// The traces below start at (80, 61), one row from the axis of the middle line at y 60, so moving
// that line moves them off it. The circle spans y 20 to 50 and touches neither the frame nor the
// line.
Picture Drawing() {
    Picture picture(160, 120);
    picture.DrawRect(10, 10, 150, 110, 3);
    picture.DrawLine(10, 60, 150, 60, 3);
    picture.DrawCircle(60, 35, 15, 3);
    return picture;
}

// Every coordinate of the held conversion result, in order.
std::vector<int> ReadVectors() {
    std::vector<int> values;
    // Empty stands for a start that was refused or failed, which is why the reference is checked
    // for being non-empty before it is compared.
    if (qm_StartGetVectorData() != 0) return values;
    int count = 0, *xs = nullptr, *ys = nullptr;
    VECT_DATA* element = nullptr;
    while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
        // The type goes in front of the coordinates, so elements with equal points but different
        // types still differ. An element of 2 points adds 1 + 2 * 2 = 5 numbers.
        values.push_back(element->nType);
        for (int i = 0; i < count; ++i) values.insert(values.end(), {xs[i], ys[i]});
    }
    return values;
}

// What the intruding callbacks work on, and what they saw.
struct Intruder {
    // Must stay declared ahead of bitmap, whose initialiser uses it: members are initialised in
    // the order of their declaration.
    PackedPicture bitmapPicture = Drawing().Pack();
    BITMAP bitmap = bitmapPicture.Bitmap();
    PackedPicture plane = Drawing().Pack();
    Vect_P other;
    // Made and released by the fixture; the intruder only attempts to free it.
    RASTER_AUTO_TRACE_RESULT* held = nullptr;
    std::string resultFile;
    std::vector<std::string> wrong;  // the calls that were not refused as they should be
    // Counts the callbacks that came in, including those that return without intruding.
    int visits = 0;

    void Expect(bool refused, const char* call) {
        if (!refused) wrong.push_back(call);
    }
    // An answer of 0 alone would also fit an ordinary failure, so the text must be the refusal's.
    // The argument is evaluated before the body runs, so the text read here is the one left by the
    // call being judged.
    bool EngineRefused(int answer) {
        return answer == 0 && FromCp932(qm_GetErrorString()) == kRefusedText;
    }

    // The table's entries are ways in as the exports are.
    void IntrudeThroughTheTransferTable(std::vector<BYTE>& work) {
        const VECT_TRANSFER_INFORMATION* table =
            qm_GetVectorTransferInformationPointer(VECT_TRANSFER_VERSION);
        Expect(table->Vector(&other) == kRefusedCode, "table Vector");
        Expect(table->StartGetVectorData() == kRefusedCode, "table StartGetVectorData");
        int count = 0, *xs = nullptr, *ys = nullptr;
        VECT_DATA* element = nullptr;
        Expect(table->GetVectorData(&count, &element, &xs, &ys) == kRefusedCode,
               "table GetVectorData");
        Expect(table->Thinning(work.data(), plane.bits.data(), plane.bytesPerRow, plane.height,
                               nullptr) == kRefusedCode,
               "table Thinning");
        // These entries give no answer to check. They pass values other than the fixture's (sizes
        // 16000 and 160000, circle mode 1), so a call that got through can show only as a changed
        // result of the running conversion.
        table->VectFree();
        table->VectorizeMemoryLastFree();
        table->VectorizeMemoryLastFree2();
        table->VectArgSize(10, 10);
        table->Vectparaset_circle_mode(0);
        table->InitThinningPara(nullptr);
    }

    // Every kind of call that would pull the running call's state away.
    void Intrude() {
        // The first visit sees 0 and goes on; later ones see 1 or more and return, but are still
        // counted. Setting visits back to 0 arms the intruder again.
        if (visits++ > 0) return;  // once is enough, and keeps the run quick
        qm_GetVectorDefaultPara(&other);
        // A real image goes into the block, so that the refusal cannot be put down to a null
        // pImage.
        other.pImage = plane.bits.data();
        other.nBytesPerLine = plane.bytesPerRow;
        other.nLines = plane.height;
        Expect(qm_Vector(&other) == kRefusedCode, "qm_Vector");
        Expect(qm_StartGetVectorData() == kRefusedCode, "qm_StartGetVectorData");
        int count = 0, *xs = nullptr, *ys = nullptr;
        VECT_DATA* element = nullptr;
        Expect(qm_GetVectorData(&count, &element, &xs, &ys) == kRefusedCode, "qm_GetVectorData");
        qm_VectFree();
        qm_VectorizeMemoryLastFree();
        qm_VectArgSize(10, 10);
        qm_Vectparaset_circle_mode(0);
        qm_InitThinningPara(nullptr);  // would take the running conversion's callbacks away
        std::vector<BYTE> work(plane.bits.size());
        Expect(qm_Thinning(work.data(), plane.bits.data(), plane.bytesPerRow, plane.height,
                           nullptr) == kRefusedCode,
               "qm_Thinning");
        IntrudeThroughTheTransferTable(work);
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        // The engine's exports answer 0 and leave a text where the vectoriser's answer a code. The
        // bitmap and the point are the ones the trace tests use with success, so only the refusal
        // can explain the failure.
        Expect(EngineRefused(
                   qm_AutoBitmapTrace(&result, &bitmap, 0, 80, 61, 0, 0, 0, 0, 0, 0, nullptr)),
               "qm_AutoBitmapTrace");
        Expect(result == nullptr, "qm_AutoBitmapTrace result");
        // A free that succeeds nulls the pointer it is given, so a copy is passed: held must
        // survive for the fixture's destructor, and an unchanged copy shows that nothing was
        // freed.
        RASTER_AUTO_TRACE_RESULT* copy = held;
        qm_FreeAutoTraceResult(&copy);
        Expect(copy == held && FromCp932(qm_GetErrorString()) == kRefusedText,
               "qm_FreeAutoTraceResult");
        // The answer is read from the result file, whose first byte must be 2. A file that was not
        // written at all counts as wrong too.
        qm_VectMainRoutine2("/nonexistent/in", resultFile.c_str(), "/nonexistent/p.VPR", "");
        std::FILE* file = std::fopen(resultFile.c_str(), "rb");
        Expect(file && std::fgetc(file) == 2, "qm_VectMainRoutine2");
        if (file) std::fclose(file);
    }
};

// The vectoriser's progress and cancel callbacks receive no pointer of the host's, so the intruder
// has to be found through a global. It is set for the lifetime of one fixture.
Intruder* g_intruder = nullptr;

int IntrudeOnProgress(int, int, int) {
    g_intruder->Intrude();
    return 0;
}

// Answering 0 lets the conversion go on.
int IntrudeOnCancel() {
    g_intruder->Intrude();
    return 0;
}

// Here 1 means carry on, the opposite of the vectoriser's callbacks, which answer 0 for it.
int IntrudeOnTrace(void*) {
    g_intruder->Intrude();
    return 1;
}

class OneCallAtATime : public testing::Test {
protected:
    OneCallAtATime() {
        m_intruder.resultFile = m_folder.File("result.bin");
        g_intruder = &m_intruder;
        qm_Vectparaset_circle_mode(1);
        qm_VectArgSize(16000, 160000);
        // A result for the intruder to try to free.
        PackedPicture square = Picture(40, 40).FillRect(10, 10, 29, 29).Pack();
        BITMAP bitmap = square.Bitmap();
        // A constructor cannot use ASSERT_EQ, which returns from the function on failure, hence
        // the EXPECT.
        EXPECT_EQ(qm_TraceBitmapEdge(&m_intruder.held, &bitmap, 0, 5, 20, nullptr), 1);
    }
    ~OneCallAtATime() override {
        qm_FreeAutoTraceResult(&m_intruder.held);
        qm_VectFree();
        qm_Vectparaset_circle_mode(0);
        g_intruder = nullptr;
        for (std::FILE* file : m_files) std::fclose(file);
    }

    // A conversion of the drawing with these callbacks; its result.
    std::vector<int> Convert(VECT_PROGRESS_FUNC progress, VECT_CANCEL_FUNC cancel) {
        // Kept in a member, because para.pImage points into these bits and they must not go away
        // during the call.
        m_image = Drawing().Pack();
        Vect_P para;
        qm_GetVectorDefaultPara(&para);
        para.pImage = m_image.bits.data();
        para.nBytesPerLine = m_image.bytesPerRow;
        para.nLines = m_image.height;
        para.fpWork1 = m_files[0];
        para.fpWork2 = m_files[1];
        para.lpfnProgress = progress;
        para.lpfnCancel = cancel;
        EXPECT_EQ(qm_Vector(&para), 0);
        // Read before qm_VectFree, since the coordinates lie in storage the library owns.
        std::vector<int> result = ReadVectors();
        qm_VectFree();
        return result;
    }

    TempFolder m_folder;
    Intruder m_intruder;
    PackedPicture m_image;
    std::FILE* m_files[2] = {std::tmpfile(), std::tmpfile()};
    MessageCapture m_boxes;
};

TEST_F(OneCallAtATime, CallsFromTheVectorisersCallbacksAreRefused) {
    const std::vector<int> reference = Convert(nullptr, nullptr);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(Convert(IntrudeOnProgress, nullptr), reference);
    EXPECT_EQ(m_intruder.wrong, std::vector<std::string>{});
    // The first visit tries to take the callbacks away with qm_InitThinningPara(nullptr). Only a
    // second visit proves that they are still in place.
    EXPECT_GT(m_intruder.visits, 1) << "the run's callbacks were taken away";
    m_intruder.visits = 0;
    EXPECT_EQ(Convert(nullptr, IntrudeOnCancel), reference);
    EXPECT_EQ(m_intruder.wrong, std::vector<std::string>{});
    EXPECT_GT(m_intruder.visits, 0);
}

TEST_F(OneCallAtATime, CallsFromATracesCallbacksAreRefused) {
    RASTER_AUTO_TRACE_CALC_PARA para;
    qm_GetAutoTraceDefaultPara(&para);
    para.at_TraceKind = RE_TRACE_KIND_LINE;
    PackedPicture picture = Drawing().Pack();
    BITMAP bitmap = picture.Bitmap();
    RASTER_AUTO_TRACE_RESULT* reference = nullptr;
    // Runs with the same block before the callbacks are set, so the callbacks are the only
    // difference between the two traces.
    ASSERT_EQ(qm_AutoBitmapTrace(&reference, &bitmap, 0, 80, 61, 0, 0, 0, 0, 0, 0, &para), 1);

    para.at_Callback.cb_Begin = IntrudeOnTrace;
    para.at_Callback.cb_End = IntrudeOnTrace;
    para.at_Callback.cb_Delay = 0;  // the callbacks start at the first poll
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_EQ(qm_AutoBitmapTrace(&result, &bitmap, 0, 80, 61, 0, 0, 0, 0, 0, 0, &para), 1)
        << FromCp932(qm_GetErrorString());
    EXPECT_EQ(m_intruder.wrong, std::vector<std::string>{});
    EXPECT_GT(m_intruder.visits, 0);
    // The counts are asserted, not just expected, because the loops below index both results by
    // one of them.
    ASSERT_EQ(result->tr_LineCount, reference->tr_LineCount);
    for (int i = 0; i < result->tr_LineCount; ++i) {
        const RASTER_AUTO_TRACE_LINE& a = result->tr_Lines[i];
        const RASTER_AUTO_TRACE_LINE& b = reference->tr_Lines[i];
        ASSERT_EQ(a.tl_PointCount, b.tl_PointCount);
        for (int p = 0; p < a.tl_PointCount; ++p) {
            EXPECT_EQ(a.tl_Points[p].x, b.tl_Points[p].x);
            EXPECT_EQ(a.tl_Points[p].y, b.tl_Points[p].y);
        }
    }
    qm_FreeAutoTraceResult(&result);
    qm_FreeAutoTraceResult(&reference);
}

// Two threads that meet at the trace's cb_Begin: the trace waits there until the other thread
// has made its calls.
struct Meeting {
    // Passed in the order begun, done, traced, once each: the trace has started, the other thread
    // has made its calls, the trace has returned.
    std::latch begun{1};
    std::latch done{1};
    std::latch traced{1};
};

int MeetOnBegin(void* data) {
    auto* meeting = static_cast<Meeting*>(data);
    meeting->begun.count_down();
    meeting->done.wait();
    return 1;
}

TEST_F(OneCallAtATime, ACallFromAnotherThreadIsRefusedToThatThreadAlone) {
    RASTER_AUTO_TRACE_CALC_PARA para;
    qm_GetAutoTraceDefaultPara(&para);
    para.at_TraceKind = RE_TRACE_KIND_LINE;
    Meeting meeting;
    para.at_Callback.cb_Data = &meeting;
    para.at_Callback.cb_Begin = MeetOnBegin;
    para.at_Callback.cb_Delay = 0;
    PackedPicture picture = Drawing().Pack();
    BITMAP bitmap = picture.Bitmap();

    std::vector<std::string> seen;  // what the other thread saw, in order
    std::thread other([&] {
        meeting.begun.wait();
        RASTER_AUTO_TRACE_INNER_RESULT* inner = nullptr;
        // The NULL message in place of the refusal shows that this call got as far as its own
        // argument check.
        seen.push_back(std::to_string(qm_GetAutoTraceInnerResult(&inner, nullptr)));  // served
        seen.push_back(FromCp932(qm_GetErrorString()));
        RASTER_SNAP_RESULT* window = nullptr;
        seen.push_back(std::to_string(qm_BitmapSnap(&window, &bitmap, 0, 80, 61, nullptr)));
        seen.push_back(FromCp932(qm_GetErrorString()));
        meeting.done.count_down();
        meeting.traced.wait();
        seen.push_back(FromCp932(qm_GetErrorString()));  // still the answer of its own call
    });
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    const int answer = qm_AutoBitmapTrace(&result, &bitmap, 0, 80, 61, 0, 0, 0, 0, 0, 0, &para);
    const std::string message = FromCp932(qm_GetErrorString());
    // Must come before join, because the other thread waits for it. The join in turn makes it
    // sound to read seen without a lock, and the checks come after it so that none can leave the
    // thread running.
    meeting.traced.count_down();
    other.join();

    EXPECT_EQ(answer, 1) << message;
    EXPECT_NE(result, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "引数に、NULL が、指定されています。", "0",
                                              kRefusedText, kRefusedText}));
    qm_FreeAutoTraceResult(&result);
}

}  // namespace
}  // namespace qmtrace
