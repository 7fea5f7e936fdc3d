// The engine object: the transfer binding, the parameter block, the host's callbacks and timer,
// and the dispatch by trace kind.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/TraceProgressTask.h"
#include "rasterengine/VectorTransfer.h"
#include "rasterengine/probes/RasterSnap.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/FakeClock.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"
#include "vectorizer/TransferTable.h"

namespace qmtrace {
namespace {

// ---- Transfer binding -------------------------------------------------------------------------

uint32_t WrongAnswer() {
    // One off the expected value, so the comparison with kVectTransferAnswer fails whatever that
    // constant is.
    return kVectTransferAnswer + 1;
}

// Each test gets a fresh fixture, so it may damage its own copy of the table freely. What it binds
// is shared by the whole program, which is why the destructor has to undo it.
class TransferBinding : public ::testing::Test {
protected:
    // Whatever a test binds, the library's own table is bound again afterwards.
    ~TransferBinding() override {
        // A test may end with no table bound or with a pointer to the member `table`, which dies
        // with the fixture. Binding the library's own table again covers both, and ResetError
        // drops a message that a failed expectation left behind.
        SetVectorTransferInformation(GetVectorTransferInformationPointer(VECT_TRANSFER_VERSION));
        ResetError();
    }
    // A copy by value: a change of nVersion or of an entry must not reach the table that the
    // destructor binds again.
    VECT_TRANSFER_INFORMATION table = *GetVectorTransferInformationPointer(VECT_TRANSFER_VERSION);
};

// The test binds nothing itself. It finds the binding made at load or, after another test of this
// fixture, the one made again by the destructor.
TEST_F(TransferBinding, TheLibraryBindsItsOwnTableAtLoad) {
    EXPECT_TRUE(IsVectorTransferInformationSet());
    EXPECT_TRUE(CheckVectorTransferLink());
}

TEST_F(TransferBinding, ANullTableBindsNothingAndTheLinkCheckFails) {
    // True here means only that the call was accepted. A null table clears the binding, and the
    // error text appears later, when CheckVectorTransferLink finds nothing bound.
    EXPECT_TRUE(SetVectorTransferInformation(nullptr));
    EXPECT_FALSE(IsVectorTransferInformationSet());
    EXPECT_FALSE(CheckVectorTransferLink());
    EXPECT_EQ(TakeError(), "ベクトル変換のモジュール（DLL）が、正しくリンクされていません。");
}

TEST_F(TransferBinding, AnotherVersionIsRefusedWithBothNumbers) {
    // The engine's own number is 86, as the expected text shows, so 85 misses it by one. The
    // message gives the engine's number first and the table's second.
    table.nVersion = 85;
    EXPECT_FALSE(SetVectorTransferInformation(&table));
    // The library's table was bound before the call, so a refused table does not leave the former
    // one in place: afterwards nothing is bound.
    EXPECT_FALSE(IsVectorTransferInformationSet());
    EXPECT_EQ(TakeError(),
              "ベクトル変換のＤＬＬとラスタエンジンのＤＬＬとのバージョンが、一致しません。\n"
              "（ラスターエンジン ： 86 ，ベクター変換 ： 85）");
}

TEST_F(TransferBinding, AnotherCompatibilityAnswerIsRefused) {
    // nVersion stays correct, so the refusal can come only from the answer of this function, and
    // the message differs from the one for a wrong version.
    table.Compatibility = WrongAnswer;
    EXPECT_FALSE(SetVectorTransferInformation(&table));
    EXPECT_FALSE(IsVectorTransferInformationSet());
    EXPECT_EQ(TakeError(),
              "ベクトル変換のＤＬＬとラスタエンジンのＤＬＬとの内容が、一致しません。");
}

TEST_F(TransferBinding, AfterAFailedBindingATraceFailsWithTheLinkMessage) {
    table.nVersion = 85;
    EXPECT_FALSE(SetVectorTransferInformation(&table));
    // Drops the version message of the refused binding, so that the text taken below is the one
    // the trace itself sets.
    ResetError();
    PackedPicture packed = Picture(40, 30).DrawLine(5, 15, 35, 15, 3).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    EXPECT_FALSE(AutoBitmapTrace(&result, &bitmap, 0, 20, 15, {}, {}, nullptr));
    EXPECT_EQ(TakeError(), "ベクトル変換のモジュール（DLL）が、正しくリンクされていません。");
    // A refused trace leaves the host's pointer null, so there is nothing to free.
    EXPECT_EQ(result, nullptr);
}

TEST_F(TransferBinding, ANullEntryIsShownOnceAndTheRestIsBound) {
    // Every entry set, then one taken away.
    using Entry = void (*)();
    // The function pointers of the table are walked as an array that begins at
    // InitVectorizeSnapPara. The 57 below has to agree with the number of pointers that follow
    // from there; if entries are added or removed, it must change too.
    auto* entries = reinterpret_cast<Entry*>(&table.InitVectorizeSnapPara);
    for (int i = 0; i < 57; ++i) {
        // A lambda without captures converts to a plain function pointer. It only fills entries
        // that are null in the library's table, so that Vector is the single null left for the
        // binding to report.
        if (!entries[i]) entries[i] = [] {};
    }
    table.Vector = nullptr;
    // Has to exist before the binding, since it collects the text of the box that the binding
    // shows.
    MessageCapture boxes;
    // Unlike a wrong version or answer, a null entry does not refuse the table: the box is shown
    // and the call still succeeds.
    EXPECT_TRUE(SetVectorTransferInformation(&table));
    EXPECT_TRUE(IsVectorTransferInformationSet());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Vectorize の function の取得で、NULL が、ありました。");
}

// ---- Parameters -------------------------------------------------------------------------------

TEST(TraceParameters, DefaultsFillEveryPart) {
    // Left without initial values on purpose: every number expected below must have been written
    // by InitAutoTraceCalcPara.
    RASTER_AUTO_TRACE_CALC_PARA p;
    InitAutoTraceCalcPara(&p);
    EXPECT_EQ(p.at_MaxLineWidth, 60);
    EXPECT_EQ(p.at_MaxWindowSize, 120);
    EXPECT_DOUBLE_EQ(p.at_WindowMarginRatio, 3.0);
    EXPECT_EQ(p.at_PointLimit, -1);
    EXPECT_EQ(p.at_ColorToMonoPara.cm_Threshold, 128);
    EXPECT_EQ(p.at_Version, 2);
    EXPECT_EQ(p.at_TracePara.at_RasterSnapPara2.rs_WindowSize, 200);
    EXPECT_EQ(p.at_TracePara.at_ExtentColumnX, INT32_MIN);
    EXPECT_EQ(p.at_PointStopPara.ps_CandidateOffset, 15);
    EXPECT_DOUBLE_EQ(p.at_PointStopPara.ps_SnapDistance, 30.0);
    EXPECT_EQ(p.at_Callback.cb_Step, -1);
    EXPECT_EQ(p.at_Callback.cb_Delay, 2000);
    EXPECT_EQ(p.at_SkipStartSearch, 0);
}

TEST(TraceParameters, WithoutTheVectoriserTheVectoriserSnapsKeepTheirWords) {
    // Zeroed first, then marked with 77 and 78, so that a snap block which was written to can be
    // told from one left alone.
    RASTER_AUTO_TRACE_CALC_PARA p = {};
    p.at_TracePara.at_VectSnapPara1.vs_nDpi = 77;
    p.at_TracePara.at_VectSnapPara2.vs_nDpi = 78;
    ASSERT_TRUE(SetVectorTransferInformation(nullptr));
    InitAutoTraceCalcPara(&p);
    // This test has no fixture to restore the binding, so it does so itself, and before the
    // expectations. Without this line later tests would run with no vectoriser bound.
    SetVectorTransferInformation(GetVectorTransferInformationPointer(VECT_TRANSFER_VERSION));
    EXPECT_EQ(p.at_TracePara.at_VectSnapPara1.vs_nDpi, 77);
    EXPECT_EQ(p.at_TracePara.at_VectSnapPara2.vs_nDpi, 78);
    // The rest of the block still gets its defaults; only the two vectoriser snap blocks are
    // passed over.
    EXPECT_EQ(p.at_TracePara.at_CrossPrecision, 3);
}

TEST(TraceParameters, AnotherVersionIsRefusedBeforeAnythingIsCopied) {
    CRasterEngine engine;
    RASTER_AUTO_TRACE_CALC_PARA p;
    InitAutoTraceCalcPara(&p);
    // A marker that differs from the default of 60. If LoadCalcPara copied first and checked the
    // version afterwards, the engine would hold 9 at the end.
    p.at_MaxLineWidth = 9;
    p.at_Version = 1;
    EXPECT_FALSE(engine.LoadCalcPara(&p));
    EXPECT_EQ(TakeError(), "自動トレースのパラメータのバージョンが、違います。");
    EXPECT_EQ(engine.Para().at_MaxLineWidth, 60);
}

// Values that no trace can use are refused at the door with the parameter text, before anything
// is copied: a factor or distance that is not a finite number, a largest line width below 1.
TEST(TraceParameters, UnusableValuesAreRefusedBeforeAnythingIsCopied) {
    // Being constexpr, these can be read in the lambdas below without a capture. A lambda with a
    // capture would not convert to the function pointer in Setting.
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    struct Setting {
        const char* name;
        void (*apply)(RASTER_AUTO_TRACE_CALC_PARA&);
    };
    const Setting settings[] = {
        {"grow factor NaN", [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_WidthGrowFactor = kNaN; }},
        {"window ratio infinite",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_WindowWidthRatio = kInfinity; }},
        {"trim fraction NaN", [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_WidthTrimHigh = kNaN; }},
        {"erase factor -infinite",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_EraseFrameFactor = -kInfinity; }},
        {"landing NaN",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_TracePara.at_LandingPosition = kNaN; }},
        {"connect distance infinite",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_TracePara.at_ConnectLineDistance = kInfinity; }},
        {"stop radius NaN",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_PointStopPara.ps_StopRadius = kNaN; }},
        {"largest width 0", [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_MaxLineWidth = 0; }},
        {"largest width -1", [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_MaxLineWidth = -1; }},
    };
    for (const Setting& setting : settings) {
        CRasterEngine engine;
        RASTER_AUTO_TRACE_CALC_PARA p;
        InitAutoTraceCalcPara(&p);
        // The marker sits in a field that no setting touches. The engine's default is 10, so a 9
        // found after the refusal would mean that the block had been copied.
        p.at_AreaFrameWidth = 9;
        setting.apply(p);
        EXPECT_FALSE(engine.LoadCalcPara(&p)) << setting.name;
        // The text is the same as for a wrong at_Version, although the version in this block is
        // right. A host cannot tell the two cases apart by the message.
        EXPECT_EQ(TakeError(), "自動トレースのパラメータのバージョンが、違います。")
            << setting.name;
        EXPECT_EQ(engine.Para().at_AreaFrameWidth, 10) << setting.name;

        // The entry refuses them so for every kind.
        const Picture picture = Picture(40, 30).DrawLine(5, 15, 35, 15, 3);
        PackedPicture packed = picture.Pack();
        BITMAP bitmap = packed.Bitmap();
        // The bad value is refused whatever the kind, including kinds that might make no use of
        // the field in question.
        for (const int kind : {0, 1, 2, 3}) {
            p.at_TraceKind = kind;
            RASTER_AUTO_TRACE_RESULT* result = nullptr;
            EXPECT_FALSE(AutoBitmapTrace(&result, &bitmap, 0, 20, 15, {}, {}, &p)) << kind;
            EXPECT_EQ(TakeError(), "自動トレースのパラメータのバージョンが、違います。")
                << setting.name << ", kind " << kind;
            EXPECT_EQ(result, nullptr);
        }
    }
}

TEST(TraceParameters, ANullBlockLoadsTheDefaultsAndKeepsTheCallbacks) {
    CRasterEngine engine;
    RASTER_AUTO_TRACE_CALC_PARA p;
    InitAutoTraceCalcPara(&p);
    p.at_MaxLineWidth = 9;
    p.at_Callback.cb_Period = 55;
    ASSERT_TRUE(engine.LoadCalcPara(&p));
    // With a block given, CalcPara returns the host's own pointer and not a copy, so that block
    // has to live as long as the engine reads through it.
    EXPECT_EQ(engine.CalcPara(), &p);
    ASSERT_TRUE(engine.LoadCalcPara(nullptr));
    EXPECT_EQ(engine.Para().at_MaxLineWidth, 60);
    // Loading null puts at_MaxLineWidth back from 9 to 60 but leaves the callback block alone, so
    // the period of 55 from the earlier load is still there.
    EXPECT_EQ(engine.Callback().cb_Period, 55);
    // The block the engine reads through is its own, and outlives the call.
    ASSERT_NE(engine.CalcPara(), nullptr);
    EXPECT_EQ(engine.CalcPara()->at_Callback.cb_Period, 55);
}

TEST(TraceParameters, LineErasingIsAskedForOnlyInKindsZeroAndOne) {
    CRasterEngine engine;
    RASTER_AUTO_TRACE_CALC_PARA p;
    InitAutoTraceCalcPara(&p);
    // The flag stays set for all four kinds; the engine masks it by kind. Kinds 0 and 1 answer
    // true, kinds 2 and 3 answer false.
    p.at_EraseLines = 1;
    for (int kind : {0, 1, 2, 3}) {
        p.at_TraceKind = kind;
        ASSERT_TRUE(engine.LoadCalcPara(&p));
        EXPECT_EQ(engine.IsEraseLinesRequested(), kind < 2) << kind;
    }
}

// ---- Dispatch ---------------------------------------------------------------------------------

struct TraceImage {
    // Members are initialised in the order they are declared, and each of the first three is built
    // from the one before it, so the order must stay as it is.
    Picture picture = Picture(40, 30).DrawLine(5, 15, 35, 15, 3);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;

    // The corners are inclusive: 0 to 39 and 0 to 29 cover the whole 40 by 30 picture.
    TraceImage() { reference.SetBitmapRecord(&bitmap, 0, 0, 39, 29, false); }
};

TEST(TraceDispatch, AnUnknownKindTracesNothingAndStoringSaysSo) {
    for (const int kind : {7, 9, -1, INT32_MIN}) {
        TraceImage image;
        CRasterEngine engine;
        RASTER_AUTO_TRACE_CALC_PARA p;
        InitAutoTraceCalcPara(&p);
        p.at_TraceKind = kind;
        // An unknown kind is no error for Trace, which returns true with no lines. The error comes
        // only when StoreResult finds nothing to store.
        ASSERT_TRUE(engine.Trace(image.reference, 20, 15, {}, {}, &p)) << kind;
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        // The counters run on through the whole program, so the test compares them with a snapshot
        // and not with fixed numbers.
        const RASTER_RESULT_COUNTS before = GetResultCounts();
        EXPECT_FALSE(engine.StoreResult(&result));
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(TakeError(), "トレースされたラインが、ありません。") << kind;
        EXPECT_EQ(GetResultCounts().handedOut, before.handedOut);
        EXPECT_EQ(GetResultCounts().outstanding, before.outstanding);
    }
}

TEST(TraceDispatch, ErasingInKindZeroNeedsTheMixedMode) {
    TraceImage image;
    CRasterEngine engine;
    RASTER_AUTO_TRACE_CALC_PARA p;
    InitAutoTraceCalcPara(&p);
    // The engine heeds this flag for kinds 0 and 1 only. The refusal comes from Trace itself and
    // concerns the mode, not the kind.
    p.at_EraseLines = 1;
    EXPECT_FALSE(engine.Trace(image.reference, 20, 15, {}, {}, &p));
    EXPECT_EQ(TakeError(),
              "線を消す場合には、ミックスモード（線と面の混在モード）になっていないと、実行できま"
              "せん。");
}

TEST(TraceDispatch, AWorkBitmapLosesItsSmallDotsAndHoles) {
    // A dot of 2 pixels, and a block of ink with a hole of 2 pixels.
    PackedPicture packed = Picture(40, 40)
                               .FillRect(5, 5, 6, 5)
                               .FillRect(20, 20, 30, 30)
                               .FillRect(24, 25, 25, 25, false)
                               .Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, 0, 0, 39, 39, false);
    // Size 0 switches the cleaning off and serves as the control. Size 2 is just enough for both
    // flaws: the dot covers (5,5) and (6,5), the hole (24,25) and (25,25).
    for (int size : {0, 2}) {
        CRasterEngine engine;
        RASTER_AUTO_TRACE_CALC_PARA p;
        InitAutoTraceCalcPara(&p);
        p.at_SmallDotSize = size;
        p.at_SmallHoleSize = size;
        // The sizes have to be loaded and the image attached before CreateWorkBitmap, which does
        // the cleaning while it builds the bitmap.
        ASSERT_TRUE(engine.LoadCalcPara(&p));
        engine.AttachImage(reference);
        ASSERT_TRUE(engine.CreateWorkBitmap(0, 40, 40, 2, 2, false)) << TakeError();
        engine.SelectWorkBitmap(0);
        // With size 0 the dot is still ink and the hole still blank. With size 2 both answers turn
        // round: the dot is gone and the hole is filled.
        EXPECT_EQ(engine.TestPixel(5, 5), size == 0) << size;
        EXPECT_EQ(engine.TestPixel(24, 25), size != 0) << size;
        // A pixel of solid ink inside the block and away from the hole; it must survive either
        // size, so the cleaning takes no more than the small parts.
        EXPECT_TRUE(engine.TestPixel(22, 22));
        EXPECT_FALSE(IsErrorPending()) << TakeError();
    }
}

// ---- Callbacks and timer ----------------------------------------------------------------------

struct CallbackLog {
    // Progress writes to `values` and not here, so a test can compare the exact series of step
    // numbers without the Begin, End and CheckCancel calls between them.
    std::vector<std::string> calls;
    std::vector<int> values;
    // What Begin returns to the engine; 0 makes ProcessMessages fail.
    int answer = 1;
    // What CheckCancel returns; a value other than 0 asks the engine to cancel.
    int cancel = 0;

    // The engine passes cb_Data back as an untyped pointer. The cast holds only while cb_Data is
    // the address of a CallbackLog, as TimedEngine and the tests set it.
    static CallbackLog& Of(void* data) { return *static_cast<CallbackLog*>(data); }
    static int Begin(void* data) {
        Of(data).calls.push_back("Begin");
        return Of(data).answer;
    }
    static int End(void* data) {
        Of(data).calls.push_back("End");
        return 1;
    }
    static int Progress(int value, void* data) {
        Of(data).values.push_back(value);
        return 1;
    }
    static int CheckCancel(void* data) {
        Of(data).calls.push_back("CheckCancel");
        return Of(data).cancel;
    }
};

// An engine whose timer a test can drive.
class TimedEngine : public CRasterEngine {
public:
    // Writes straight into m_Callback, past LoadCalcPara and its checks. The engine keeps only the
    // address of the log, so each test declares the log before the engine and it is destroyed
    // after it.
    explicit TimedEngine(CallbackLog& log, int step) {
        m_Callback.cb_Data = &log;
        m_Callback.cb_Begin = CallbackLog::Begin;
        m_Callback.cb_End = CallbackLog::End;
        m_Callback.cb_Progress = CallbackLog::Progress;
        m_Callback.cb_CheckCancel = CallbackLog::CheckCancel;
        m_Callback.cb_Step = step;
        // With these two numbers a test needs an advance of 2000 to pass the delay, and then 200
        // for each further tick.
        m_Callback.cb_Period = 200;
        m_Callback.cb_Delay = 2000;
    }
};

TEST(TraceCallbacks, ATraceShorterThanTheDelayCallsNothing) {
    FakeClock clock;
    CallbackLog log;
    TimedEngine engine(log, 3);
    ASSERT_TRUE(engine.StartTimer());
    // One short of the delay of 2000, the last moment at which nothing may be called yet.
    clock.Advance(1999);
    ASSERT_TRUE(engine.ProcessMessages());
    EXPECT_TRUE(engine.StepProgress());
    // As Begin was never called, End is not called either: the two come as a pair.
    EXPECT_TRUE(engine.StopTimer());
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(log.values.empty());
}

TEST(TraceCallbacks, TheStepCounterWrapsAndEndsOnTheStep) {
    FakeClock clock;
    CallbackLog log;
    TimedEngine engine(log, 3);
    ASSERT_TRUE(engine.StartTimer());
    // The first advance uses up the delay, the second one a period. ProcessMessages has to run
    // after each, since the engine acts on the timer there.
    clock.Advance(2000);
    ASSERT_TRUE(engine.ProcessMessages());
    clock.Advance(200);
    ASSERT_TRUE(engine.ProcessMessages());
    // Five steps with a cb_Step of 3 report 1, 2, 3, 1, 2. The sixth value, a closing 3, comes
    // from the end of the trace, so that the host's progress display finishes full.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(engine.StepProgress());
    EXPECT_TRUE(engine.StopTimer());
    EXPECT_EQ(log.values, (std::vector<int>{1, 2, 3, 1, 2, 3}));
    // Stops the test before front() and back() would be called on an empty vector. Only the two
    // ends are compared, because CheckCancel calls may lie between them.
    ASSERT_GE(log.calls.size(), 2u);
    EXPECT_EQ(log.calls.front(), "Begin");
    EXPECT_EQ(log.calls.back(), "End");
}

TEST(TraceCallbacks, CancelAtATickIsRemembered) {
    FakeClock clock;
    CallbackLog log;
    log.cancel = 1;
    TimedEngine engine(log, -1);
    ASSERT_TRUE(engine.StartTimer());
    clock.Advance(2000);
    ASSERT_TRUE(engine.ProcessMessages());
    clock.Advance(200);
    // A cancel is no failure: ProcessMessages still returns true, and the wish is kept in
    // m_bCancelRequested for the trace to look at.
    ASSERT_TRUE(engine.ProcessMessages());
    EXPECT_TRUE(engine.m_bCancelRequested);
    EXPECT_TRUE(engine.StopTimer());
}

TEST(TraceCallbacks, ABeginThatAnswersZeroFailsWithAMessage) {
    FakeClock clock;
    CallbackLog log;
    log.answer = 0;
    TimedEngine engine(log, -1);
    ASSERT_TRUE(engine.StartTimer());
    // Both advances pass before the engine looks at the timer, so a single ProcessMessages meets
    // the overdue Begin and reports its refusal.
    clock.Advance(2000);
    clock.Advance(200);
    EXPECT_FALSE(engine.ProcessMessages());
    EXPECT_FALSE(TakeError().empty());
    engine.StopTimer();
}

TEST(TraceCallbacks, TheColourPathInstallsItsTaskOnlyForAnEmptyBlock) {
    RASTER_TASK_PROGRESS task;
    RASTER_AUTO_TRACE_CALLBACK empty;
    InitAutoTraceCallback(&empty);
    // An empty block is filled in place with the library's own functions, with `task` as their
    // data and a step of 100. The block then points at `task`, which has to outlive its use.
    ASSERT_TRUE(CheckAutoTraceCallback(&empty, &task));
    EXPECT_EQ(empty.cb_Begin, RasterTaskBegin);
    EXPECT_EQ(empty.cb_CheckCancel, RasterTaskCheckCancel);
    EXPECT_EQ(empty.cb_Data, &task);
    EXPECT_EQ(empty.cb_Step, 100);

    // With the host's Begin, the host's data word never reaches the task's functions.
    CallbackLog log;
    RASTER_AUTO_TRACE_CALLBACK own;
    InitAutoTraceCallback(&own);
    own.cb_Begin = CallbackLog::Begin;
    own.cb_Data = &log;
    // A Begin of the host's is enough for the set to be accepted. The callbacks it left out stay
    // null and are not filled from the task.
    ASSERT_TRUE(CheckAutoTraceCallback(&own, &task));
    EXPECT_EQ(own.cb_End, nullptr);
    EXPECT_EQ(own.cb_Progress, nullptr);
    EXPECT_EQ(own.cb_Data, &log);

    RASTER_AUTO_TRACE_CALLBACK wrong;
    InitAutoTraceCallback(&wrong);
    // A data word without Begin is neither an empty block nor a complete one, so it is refused and
    // not overwritten.
    wrong.cb_Data = &log;
    EXPECT_FALSE(CheckAutoTraceCallback(&wrong, &task));
    EXPECT_EQ(TakeError(),
              "AutoTrace() の CALLBACK 関数の指定が、間違っています。\n\n"
              "CALLBACK 関数を使用しない場合は、全てが、NULL でないといけません。");
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// ---- The colour path ------------------------------------------------------------------------

struct ColourImage {
    // Rows are padded to a multiple of 4 bytes: 60 pixels need 180 bytes and stay at 180, while 61
    // would need 183 and get 184. All bytes start at 0xFF, which makes the image white.
    explicit ColourImage(const Picture& picture)
        : width(picture.Width()),
          height(picture.Height()),
          rowBytes((width * 3 + 3) / 4 * 4),
          pixels(static_cast<size_t>(rowBytes) * height, 0xFF) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // All three channels get the same 30, so the order of the channels does not
                // matter, and the grey is well below the default threshold of 128.
                if (picture.At(x, y)) std::memset(&pixels[y * rowBytes + 3 * x], 30, 3);
            }
        }
    }
    // The record points into `pixels` and owns nothing, so the ColourImage has to outlive every
    // BITMAP taken from it.
    BITMAP Bitmap() { return {0, width, height, rowBytes, 1, 24, pixels.data()}; }

    // The order counts here too: the constructor computes rowBytes from width, and the vector
    // after it is sized from rowBytes and height.
    int width, height, rowBytes;
    std::vector<BYTE> pixels;
};

TEST(ColourTrace, TheHostsCallbacksAndPixelsLeaveAsTheyCame) {
    ColourImage image(Picture(60, 40).DrawLine(5, 20, 55, 20, 3));
    const std::vector<BYTE> before = image.pixels;
    BITMAP bitmap = image.Bitmap();
    RASTER_AUTO_TRACE_CALC_PARA para;
    InitAutoTraceCalcPara(&para);
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    // The answer is ignored, and an error or a result is cleared away below. The test asks only
    // what the call leaves behind in the host's block and pixels.
    AutoBitmapTrace(&result, &bitmap, 0, 30, 20, {}, {}, &para);
    ResetError();
    FreeAutoTraceResult(&result);
    EXPECT_EQ(para.at_Callback.cb_Begin, nullptr);
    EXPECT_EQ(para.at_Callback.cb_Data, nullptr);
    // The library's own task brings a step of 100, so -1 shows that the whole block came back and
    // not just its pointers.
    EXPECT_EQ(para.at_Callback.cb_Step, -1);
    EXPECT_EQ(image.pixels, before);

    CallbackLog log;
    para.at_Callback.cb_Data = &log;
    EXPECT_FALSE(AutoBitmapTrace(&result, &bitmap, 0, 30, 20, {}, {}, &para));
    EXPECT_EQ(TakeError(),
              "AutoTrace() の CALLBACK 関数の指定が、間違っています。\n\n"
              "CALLBACK 関数を使用しない場合は、全てが、NULL でないといけません。");
    EXPECT_EQ(para.at_Callback.cb_Data, &log);
    EXPECT_EQ(result, nullptr);
    // The refusal comes before the trace starts, so not one callback has run.
    EXPECT_TRUE(log.calls.empty());
}

// The host's callback block leaves the colour path as it came whatever fails inside, a failed
// allocation thrown from the vectoriser's snap included: it never keeps the library's own
// progress task, which is gone when the call returns.
TEST(ColourTrace, TheHostsCallbacksLeaveAsTheyCameWhateverFails) {
    const TempFolder folder;
    // Has to stay alive through the loop: vs_lpszWorkFileName is set below to the characters of
    // this string. The stops are likewise handed over by address.
    const std::string snapFile = folder.File("snap");
    ColourImage image(Picture(300, 100).DrawLine(20, 50, 280, 50, 5));
    BITMAP bitmap = image.Bitmap();
    RASTER_POINT_STOP_PT_INFO stops[2];
    for (int i = 0; i < 2; ++i) {
        GetDefaultPointStopPtInfo(&stops[i]);
        stops[i].pi_Type = RE_TRACE_POINT_STOP_TYPE_LINE;
        // Both stops lie on the drawn line, which runs from x 20 to 280 at y 50. The trace starts
        // on the first one.
        stops[i].pi_X = i == 0 ? 60 : 200;
        stops[i].pi_Y = 50;
    }
    RASTER_AUTO_TRACE_CALC_PARA para;
    InitAutoTraceCalcPara(&para);
    para.at_TraceKind = RE_TRACE_KIND_LINE;
    para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = snapFile.c_str();
    para.at_PointStopPara.ps_OutputMode = RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC;
    para.at_PointStopPara.ps_PointCount = 2;
    para.at_PointStopPara.ps_PointInfo = stops;
    const RASTER_AUTO_TRACE_CALLBACK before = para.at_Callback;
    int failed = 0;
    // Each round lets a later allocation fail. The loop has no fixed end: it stops at the first
    // round in which the trace finished before its allocation came up.
    for (int64_t number = 0;; ++number) {
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        bool ok = false;
        bool happened = false;
        {
            // The inner block limits the failure to the trace. Freeing the result and the test's
            // own checks allocate normally, and Happened has to be read before the object is gone.
            const FailingAllocation failure(number);
            ok = qm_AutoBitmapTrace(&result, &bitmap, 0, 60, 50, 0, 0, 0, 0, 0, 0, &para) != 0;
            happened = failure.Happened();
        }
        FreeAutoTraceResult(&result);
        ResetError();
        // Comparing the bytes covers every field of the block at once. It stands before the break,
        // so the last round, in which nothing failed, is checked as well.
        ASSERT_EQ(std::memcmp(&para.at_Callback, &before, sizeof before), 0) << number;
        if (!happened) break;
        // A trace may get over a failed allocation and still succeed, so only refused ones are
        // counted. At least one is needed, or the failure path would not have been tested.
        failed += ok ? 0 : 1;
    }
    EXPECT_GT(failed, 0);
}

// A 4- or 8-bit image whose pixels all have an entry in the host's palette is traced through
// it; a pixel past the entries has no colour, and the entries refuse the image with their
// parameter message rather than take it for ink.
TEST(ColourTrace, PixelsPastThePaletteAreRefused) {
    const Picture picture = Picture(60, 40).DrawLine(5, 20, 55, 20, 3);
    const COLORREF palette[2] = {0xFFFFFF, 0x000000};
    for (const int bits : {4, 8}) {
        // Rows are padded to 4 bytes: at 4 bits, 60 pixels take 30 bytes and get 32; at 8 bits
        // they take 60 and stay at 60.
        const int rowBytes = (60 * bits / 8 + 3) / 4 * 4;
        std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * 40, 0);
        const auto set = [&](int x, int y, int index) {
            BYTE& byte = pixels[static_cast<size_t>(y) * rowBytes + x * bits / 8];
            if (bits == 8) {
                byte = static_cast<BYTE>(index);
            } else {
                // At 4 bits two pixels share a byte and the left one has the high half. Pixel 59
                // is in byte 59 * 4 / 8 = 29, in the low half. The old half is cleared before the
                // new index is put in.
                const int shift = x % 2 == 0 ? 4 : 0;
                byte = static_cast<BYTE>((byte & ~(0x0F << shift)) | index << shift);
            }
        };
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) set(x, y, picture.At(x, y) ? 1 : 0);
        BITMAP bitmap = {0, 60, 40, rowBytes, 1, static_cast<WORD>(bits), pixels.data()};
        RASTER_AUTO_TRACE_CALC_PARA para;
        InitAutoTraceCalcPara(&para);
        para.at_ColorToMonoPara.cm_PaletteCount = 2;
        para.at_ColorToMonoPara.cm_Palette = palette;
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        // The control: with indexes 0 and 1 only, the same image and palette trace without error,
        // so the refusal below is due to the one changed pixel.
        ASSERT_TRUE(AutoBitmapTrace(&result, &bitmap, 0, 30, 20, {}, {}, &para)) << TakeError();
        FreeAutoTraceResult(&result);

        set(59, 39, 2);
        // Index 2 is the first one past a palette of two entries. The pixel is in the far corner,
        // away from the line and the start point, so the refusal does not depend on the trace
        // reaching it.
        EXPECT_FALSE(AutoBitmapTrace(&result, &bitmap, 0, 30, 20, {}, {}, &para)) << bits;
        EXPECT_EQ(TakeError(), "自動トレースのパラメータのバージョンが、違います。") << bits;
        EXPECT_EQ(result, nullptr);
        RASTER_SNAP_PARA snap;
        InitRasterSnapPara(&snap);
        // Copied after the palette was set, so BitmapSnap sees the same two entries. It refuses
        // the image as well, but with the message of the raster snap.
        snap.rs_ColorToMonoPara = para.at_ColorToMonoPara;
        RASTER_SNAP_RESULT* window = nullptr;
        EXPECT_FALSE(BitmapSnap(&window, &bitmap, 0, 30, 20, &snap)) << bits;
        EXPECT_EQ(TakeError(), "ラスタースナップのパラメータのバージョンが、違います。") << bits;
        // A palette of every index leaves nothing past it.
        const COLORREF full[16] = {0xFFFFFF, 0x000000, 0xFFFFFF};
        // With 16 entries every 4-bit index has a colour and the trace succeeds. At 8 bits the
        // count stays 2, the pixel with index 2 is still past the end, and the trace is refused
        // again.
        para.at_ColorToMonoPara.cm_PaletteCount = bits == 4 ? 16 : 2;
        para.at_ColorToMonoPara.cm_Palette = full;
        EXPECT_EQ(AutoBitmapTrace(&result, &bitmap, 0, 30, 20, {}, {}, &para), bits == 4) << bits;
        FreeAutoTraceResult(&result);
        ResetError();
    }
}

// Either every callback and the data word are null or Begin is set, whatever the image: a
// monochrome trace refuses the other sets as the colour path does, before anything is called.
TEST(TraceCallbacks, ACallbackSetWithoutBeginIsRefused) {
    const Picture picture = Picture(60, 40).DrawLine(5, 20, 55, 20, 3);
    PackedPicture packed = picture.Pack();
    BITMAP mono = packed.Bitmap();
    ColourImage colour(picture);
    BITMAP grey = colour.Bitmap();
    CallbackLog log;
    struct Setting {
        const char* name;
        void (*apply)(RASTER_AUTO_TRACE_CALLBACK&, CallbackLog&);
    };
    // Each setting fills one member other than Begin and leaves the rest null, so every such
    // member is shown to be enough for a refusal by itself.
    const Setting settings[] = {
        {"Progress", [](auto& c, CallbackLog&) { c.cb_Progress = CallbackLog::Progress; }},
        {"End", [](auto& c, CallbackLog&) { c.cb_End = CallbackLog::End; }},
        {"CheckCancel", [](auto& c, CallbackLog&) { c.cb_CheckCancel = CallbackLog::CheckCancel; }},
        {"data", [](auto& c, CallbackLog& l) { c.cb_Data = &l; }},
    };
    for (const Setting& setting : settings) {
        for (BITMAP* bitmap : {&mono, &grey}) {
            for (const int kind : {0, 1}) {
                RASTER_AUTO_TRACE_CALC_PARA para;
                InitAutoTraceCalcPara(&para);
                para.at_TraceKind = kind;
                // Without a delay a callback would be due at once. The empty log at the end
                // therefore shows that the set was refused first, and not that the trace was too
                // short to call anything.
                para.at_Callback.cb_Delay = 0;
                setting.apply(para.at_Callback, log);
                RASTER_AUTO_TRACE_RESULT* result = nullptr;
                EXPECT_FALSE(AutoBitmapTrace(&result, bitmap, 0, 30, 20, {}, {}, &para))
                    << setting.name << ", " << bitmap->bmBitsPixel << " bits, kind " << kind;
                EXPECT_EQ(TakeError(),
                          "AutoTrace() の CALLBACK 関数の指定が、間違っています。\n\n"
                          "CALLBACK 関数を使用しない場合は、全てが、NULL でないといけません。")
                    << setting.name;
                EXPECT_EQ(result, nullptr);
            }
        }
    }
    EXPECT_TRUE(log.calls.empty());
    EXPECT_TRUE(log.values.empty());
}

}  // namespace
}  // namespace qmtrace
