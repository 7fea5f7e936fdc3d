// Every export with a pointer argument, called with each such argument null: each answers with
// its error (a code, 0 with a message, or nothing) and writes through no null pointer, before a
// conversion and while a result is held.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/frontend/ScriptedDialogs.h"
#include "platform/Text.h"
#include "qmtrace/qmtrace.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// The exact code expected from GetVectorData, Thinning and VectorizeSnap for a null pointer;
// qm_Vector has its own, 20.
constexpr int kGeneralCode = 21;

// What the exports are called on: a drawing as a 1-bit bitmap and as a plane, and the records a
// host would pass.
struct Fixture {
    // Prepares arguments that are valid apart from the null a call puts in, but makes no result
    // yet: trace and window stay null until Convert().
    Fixture() {
        Picture picture(120, 90);
        picture.DrawRect(10, 10, 110, 80, 3).DrawLine(10, 45, 110, 45, 3);
        packed = picture.Pack();
        bitmap = packed.Bitmap();
        plane = picture.Pack();
        // The work plane is as large as the image plane it goes with in the thinning calls.
        work.assign(plane.bits.size(), 0);
        qm_GetVectorDefaultPara(&para);
        qm_InitVectorizeAutoTracePara(&bandPara);
        // Both parameter records point into bandFile, so the fixture must not be copied or moved
        // while they are in use.
        bandPara.va_lpszWorkFileName = bandFile.c_str();
        qm_InitVectorizeSnapPara(&snapPara);
        snapPara.vs_lpszWorkFileName = bandFile.c_str();
    }
    // The trace and the window exist only if Convert() made them, hence the checks; qm_VectFree is
    // called either way.
    ~Fixture() {
        if (trace) qm_FreeAutoTraceResult(&trace);
        if (window) qm_FreeRasterSnapResult(&window);
        qm_VectFree();
    }

    // A trace and a snap window held, and the result of a conversion after them (a trace may run
    // the vectoriser, which releases a result before it).
    void Convert() {
        // Success is 1 for the bitmap calls and 0 for the vectoriser calls further down. The last
        // argument is null here and the call must still succeed, so a null there is not among the
        // refusals tested below.
        ASSERT_EQ(qm_AutoBitmapTrace(&trace, &bitmap, 0, 60, 11, 0, 0, 0, 0, 0, 0, nullptr), 1);
        ASSERT_EQ(qm_BitmapSnap(&window, &bitmap, 0, 12, 12, nullptr), 1);
        Picture picture(120, 90);
        // Kept in a member because para points at its bits.
        converted = picture.DrawRect(10, 10, 110, 80, 3).Pack();
        para.pImage = converted.bits.data();
        para.nBytesPerLine = converted.bytesPerRow;
        para.nLines = converted.height;
        para.fpWork1 = files[0];
        para.fpWork2 = files[1];
        ASSERT_EQ(qm_Vector(&para), 0);
        // Starts the reading, so that a GetVectorData call made after all the refused ones can
        // still fetch an element.
        ASSERT_EQ(qm_StartGetVectorData(), 0);
    }

    // Declared first: members are initialised in order, and bandFile asks the folder for its path.
    TempFolder folder;
    std::string bandFile = folder.File("band");
    std::FILE* files[2] = {std::tmpfile(), std::tmpfile()};
    PackedPicture packed, plane, converted;
    std::vector<BYTE> work;
    BITMAP bitmap;
    Vect_P para;
    VECT_AUTO_TRACE_PARA bandPara;
    VECT_SNAP_PARA snapPara;
    // Null in the pass before a conversion, so the calls that hand over trace or window then carry
    // a second null pointer.
    RASTER_AUTO_TRACE_RESULT* trace = nullptr;
    RASTER_SNAP_RESULT* window = nullptr;
};

// One row of the table: a name for the failure text, the call itself, and the answer it must give.
struct Call {
    const char* name;
    std::function<int(Fixture&)> call;
    int failure;  // the answer that says the call was refused; kAnything for calls without one
};

// Both markers lie apart from the real answers in the table, 0, 20 and 21, so they cannot be
// mistaken for one.
constexpr int kAnything = -1000;  // a call without a result
constexpr int kSomeCode = -1001;  // any vectoriser code but 0

// Builds the table of refused calls. Where an export takes several pointers, they are nulled one
// at a time, so that a check on one argument cannot hide a missing check on another. The shared
// buffers are static because the lambdas run after this function has returned, and can use static
// variables without capturing them.
std::vector<Call> Calls() {
    // Shared by the calls below, which run one after the other.
    static int ints[4][64];
    static void* lineWork[3];
    static VECT_ARC arc;
    // This pointer and the two below start as null, as statics do, and serve only as places for a
    // result that a refused call should not deliver.
    static RASTER_AUTO_TRACE_INNER_RESULT* inner;
    static RASTER_AUTO_TRACE_RESULT* result;
    static RASTER_SNAP_RESULT* snap;
    // Gives a function without a result the signature the table needs: the comma runs it and then
    // yields kAnything. For such a call the test is simply that it returns.
    auto voidCall = [](auto f) { return [f](Fixture& s) { return f(s), kAnything; }; };
    return {
        {"GetVectorDefaultPara", voidCall([](Fixture&) { qm_GetVectorDefaultPara(nullptr); }),
         kAnything},
        {"Vector", [](Fixture&) { return qm_Vector(nullptr); }, 20},
        {"GetVectMemorySize", voidCall([](Fixture&) { qm_GetVectMemorySize(nullptr); }), kAnything},
        {"GetVectorData count",
         [](Fixture&) {
             // The variables stay uninitialised because they are only outputs: the call must be
             // refused, and nobody reads them afterwards. The same holds for the calls below that
             // declare bare variables.
             VECT_DATA* e;
             int *a, *b;
             return qm_GetVectorData(nullptr, &e, &a, &b);
         },
         kGeneralCode},
        {"GetVectorData element",
         [](Fixture&) {
             int c, *a, *b;
             return qm_GetVectorData(&c, nullptr, &a, &b);
         },
         kGeneralCode},
        {"GetVectorData xs",
         [](Fixture&) {
             int c, *b;
             VECT_DATA* e;
             return qm_GetVectorData(&c, &e, nullptr, &b);
         },
         kGeneralCode},
        {"GetVectorData ys",
         [](Fixture&) {
             int c, *a;
             VECT_DATA* e;
             return qm_GetVectorData(&c, &e, &a, nullptr);
         },
         kGeneralCode},
        {"GetVectorData all",
         [](Fixture&) { return qm_GetVectorData(nullptr, nullptr, nullptr, nullptr); },
         kGeneralCode},
        {"Vect_y_mirror_circle out",
         voidCall([](Fixture&) { qm_Vect_y_mirror_circle(nullptr, &arc, 10.0); }), kAnything},
        {"Vect_y_mirror_circle in",
         voidCall([](Fixture&) { qm_Vect_y_mirror_circle(&arc, nullptr, 10.0); }), kAnything},
        {"InitThinningPara", voidCall([](Fixture&) { qm_InitThinningPara(nullptr); }), kAnything},
        {"Thinning work",
         [](Fixture& s) {
             // The sizes are the plane's real ones, so the null work plane is the only reason to
             // refuse.
             return qm_Thinning(nullptr, s.plane.bits.data(), s.plane.bytesPerRow, s.plane.height,
                                nullptr);
         },
         kGeneralCode},
        {"Thinning image",
         [](Fixture& s) {
             return qm_Thinning(s.work.data(), nullptr, s.plane.bytesPerRow, s.plane.height,
                                nullptr);
         },
         kGeneralCode},
        {"VectOnlyLine count",
         [](Fixture& s) {
             // The first two rows of ints take the output and the last two are the source, three
             // points long. Any code but 0 is accepted for this export, so its exact value is left
             // open.
             return qm_VectOnlyLine(nullptr, ints[0], ints[1], 3, ints[2], ints[3], &s.para,
                                    lineWork);
         },
         kSomeCode},
        {"VectOnlyLine xs",
         [](Fixture& s) {
             int c;
             return qm_VectOnlyLine(&c, nullptr, ints[1], 3, ints[2], ints[3], &s.para, lineWork);
         },
         kSomeCode},
        {"VectOnlyLine ys",
         [](Fixture& s) {
             int c;
             return qm_VectOnlyLine(&c, ints[0], nullptr, 3, ints[2], ints[3], &s.para, lineWork);
         },
         kSomeCode},
        {"VectOnlyLine source xs",
         [](Fixture& s) {
             int c;
             return qm_VectOnlyLine(&c, ints[0], ints[1], 3, nullptr, ints[3], &s.para, lineWork);
         },
         kSomeCode},
        {"VectOnlyLine source ys",
         [](Fixture& s) {
             int c;
             return qm_VectOnlyLine(&c, ints[0], ints[1], 3, ints[2], nullptr, &s.para, lineWork);
         },
         kSomeCode},
        {"VectOnlyLine para",
         [](Fixture&) {
             int c;
             return qm_VectOnlyLine(&c, ints[0], ints[1], 3, ints[2], ints[3], nullptr, lineWork);
         },
         kSomeCode},
        {"VectOnlyLine work",
         [](Fixture& s) {
             int c;
             return qm_VectOnlyLine(&c, ints[0], ints[1], 3, ints[2], ints[3], &s.para, nullptr);
         },
         kSomeCode},
        {"InitVectorizeAutoTracePara",
         voidCall([](Fixture&) { qm_InitVectorizeAutoTracePara(nullptr); }), kAnything},
        {"VectorizeAutoTrace context",
         [](Fixture& s) { return qm_VectorizeAutoTrace(nullptr, &s.bandPara); }, kSomeCode},
        {"VectorizeAutoTrace para",
         [](Fixture& s) { return qm_VectorizeAutoTrace(s.trace, nullptr); }, kSomeCode},
        {"InitVectorizeSnapPara", voidCall([](Fixture&) { qm_InitVectorizeSnapPara(nullptr); }),
         kAnything},
        {"VectorizeSnap x",
         [](Fixture& s) {
             // The point is both handed in and handed back, so the coordinate that is not null
             // gets a value: 12, where Convert() takes its snap window.
             int b = 12;
             return qm_VectorizeSnap(nullptr, &b, s.window, 2, &s.snapPara);
         },
         kGeneralCode},
        {"VectorizeSnap y",
         [](Fixture& s) {
             int a = 12;
             return qm_VectorizeSnap(&a, nullptr, s.window, 2, &s.snapPara);
         },
         kGeneralCode},
        {"VectorizeSnap context",
         [](Fixture& s) {
             // The window is null in both passes here, while in the calls on either side it is
             // null only before a conversion.
             int a = 12, b = 12;
             return qm_VectorizeSnap(&a, &b, nullptr, 2, &s.snapPara);
         },
         kGeneralCode},
        {"VectorizeSnap para",
         [](Fixture& s) {
             int a = 12, b = 12;
             return qm_VectorizeSnap(&a, &b, s.window, 2, nullptr);
         },
         kGeneralCode},
        {"GetDeleteNotchDefaultPara",
         voidCall([](Fixture&) { qm_GetDeleteNotchDefaultPara(nullptr); }), kAnything},
        {"GetDeleteNotchEachDefaultPara",
         voidCall([](Fixture&) { qm_GetDeleteNotchEachDefaultPara(nullptr); }), kAnything},
        {"GetVectorResultInfo", voidCall([](Fixture&) { qm_GetVectorResultInfo(nullptr); }),
         kAnything},
        {"Vectparaset_work_filename",
         voidCall([](Fixture&) { qm_Vectparaset_work_filename(nullptr, nullptr); }), kAnything},

        {"GetAutoTraceDefaultPara", voidCall([](Fixture&) { qm_GetAutoTraceDefaultPara(nullptr); }),
         kAnything},
        {"AutoBitmapTrace result",
         [](Fixture& s) {
             // The same arguments as in Convert(), where the call succeeds, except for the null
             // result pointer. From here on a refusal is 0, since 1 means success for these
             // exports.
             return qm_AutoBitmapTrace(nullptr, &s.bitmap, 0, 60, 11, 0, 0, 0, 0, 0, 0, nullptr);
         },
         0},
        {"AutoBitmapTrace bitmap",
         [](Fixture&) {
             return qm_AutoBitmapTrace(&result, nullptr, 0, 60, 11, 0, 0, 0, 0, 0, 0, nullptr);
         },
         0},
        {"GetAutoTraceInnerResult inner",
         [](Fixture& s) { return qm_GetAutoTraceInnerResult(nullptr, s.trace); }, 0},
        {"GetAutoTraceInnerResult result",
         [](Fixture&) { return qm_GetAutoTraceInnerResult(&inner, nullptr); }, 0},
        {"FreeAutoTraceResult", voidCall([](Fixture&) { qm_FreeAutoTraceResult(nullptr); }),
         kAnything},
        {"GetRasterSnapDefaultPara",
         voidCall([](Fixture&) { qm_GetRasterSnapDefaultPara(nullptr); }), kAnything},
        {"BitmapSnap result",
         [](Fixture& s) { return qm_BitmapSnap(nullptr, &s.bitmap, 0, 12, 12, nullptr); }, 0},
        {"BitmapSnap bitmap",
         [](Fixture&) { return qm_BitmapSnap(&snap, nullptr, 0, 12, 12, nullptr); }, 0},
        {"FreeRasterSnapResult", voidCall([](Fixture&) { qm_FreeRasterSnapResult(nullptr); }),
         kAnything},
        {"GetSearchNearCenterPointDefaultPara",
         voidCall([](Fixture&) { qm_GetSearchNearCenterPointDefaultPara(nullptr); }), kAnything},
        {"SearchNearBitmapCenterPoint x",
         [](Fixture& s) {
             // Only one of the two output coordinates exists in this call and the next, so each
             // pointer has to be checked by itself.
             int b;
             return qm_SearchNearBitmapCenterPoint(nullptr, &b, &s.bitmap, 0, 12, 12, nullptr);
         },
         0},
        {"SearchNearBitmapCenterPoint y",
         [](Fixture& s) {
             int a;
             return qm_SearchNearBitmapCenterPoint(&a, nullptr, &s.bitmap, 0, 12, 12, nullptr);
         },
         0},
        {"SearchNearBitmapCenterPoint bitmap",
         [](Fixture&) {
             // Both outputs are present, which leaves the bitmap as the one argument to refuse.
             int a, b;
             return qm_SearchNearBitmapCenterPoint(&a, &b, nullptr, 0, 12, 12, nullptr);
         },
         0},
        {"GetTraceEdgeDefaultPara", voidCall([](Fixture&) { qm_GetTraceEdgeDefaultPara(nullptr); }),
         kAnything},
        {"TraceBitmapEdge result",
         [](Fixture& s) { return qm_TraceBitmapEdge(nullptr, &s.bitmap, 0, 5, 45, nullptr); }, 0},
        {"TraceBitmapEdge bitmap",
         [](Fixture&) { return qm_TraceBitmapEdge(&result, nullptr, 0, 5, 45, nullptr); }, 0},
        {"SetPaintDataToBitmap bitmap",
         [](Fixture& s) { return qm_SetPaintDataToBitmap(nullptr, s.bandFile.c_str(), 0, 0, 1); },
         0},
        {"SetPaintDataToBitmap file",
         [](Fixture& s) { return qm_SetPaintDataToBitmap(&s.bitmap, nullptr, 0, 0, 1); }, 0},
        {"GetDefaultPointStopPtInfo",
         voidCall([](Fixture&) { qm_GetDefaultPointStopPtInfo(nullptr); }), kAnything},
    };
}

// Runs the whole table twice: on a fresh fixture, and on one that holds a trace, a snap window and
// a conversion result. The second pass also shows that the refusals leave those results usable.
TEST(NullArguments, EveryExportAnswersWithItsErrorBeforeAndAfterAConversion) {
    for (const bool converted : {false, true}) {
        // Made anew for each pass, so that nothing held in one pass reaches the other.
        Fixture fixture;
        if (converted) fixture.Convert();
        for (const Call& call : Calls()) {
            // One for each call, so messages do not pile up from row to row.
            MessageCapture boxes;
            const int answer = call.call(fixture);

            const char* when = converted ? " after" : " before";
            // Three kinds of expectation: any code but 0, one exact answer, or, for kAnything, no
            // check of the answer at all.
            if (call.failure == kSomeCode) {
                EXPECT_NE(answer, 0) << call.name << when;
            } else if (call.failure != kAnything) {
                EXPECT_EQ(answer, call.failure) << call.name << when;
            }
            // An answer of 0 carries no reason, so the error string has to give one.
            if (call.failure == 0) {
                EXPECT_STRNE(qm_GetErrorString(), "") << call.name;
            }
        }
        // What was held is still whole.
        if (converted) {
            // An element can still be fetched and the trace still has lines, although the refused
            // calls included GetVectorData, the trace functions and both free functions.
            int count = 0, *xs = nullptr, *ys = nullptr;
            VECT_DATA* element = nullptr;
            EXPECT_EQ(qm_GetVectorData(&count, &element, &xs, &ys), 0);
            EXPECT_GT(fixture.trace->tr_LineCount, 0);
        }
    }
}

// The main routine with each of its paths null: it says why and returns 1, whatever it has, and
// a result file it is given says that there is no outcome (not what an earlier run left).
TEST(NullArguments, TheMainRoutineTakesNullPaths) {
    // Sixteen runs: four routines, each with one of its four paths null in turn. The other three
    // paths are valid, so the null one is the only thing wrong.
    TempFolder folder;
    const std::string raster = folder.File("in.raw");
    const std::string result = folder.File("result.bin");
    const std::string vpr = folder.File("p.VPR");
    const std::string prefix = folder.Path() + "/";
    {
        std::FILE* file = std::fopen(raster.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        const int32_t header[3] = {2, 16, 400};
        std::fwrite(header, sizeof header, 1, file);
        // The 32 bytes written match the product of the header's first two values, 2 * 16.
        for (int i = 0; i < 32; ++i) std::fputc(0, file);
        // Closed before the routines run, so that the whole input is on disk when they open it.
        std::fclose(file);
    }
    using Routine = int (*)(const char*, const char*, const char*, const char*);
    // The four routines share one signature, so a single pointer type lets the same checks run
    // over all of them.
    for (const Routine routine :
         {qm_VectMainRoutine, qm_VectMainRoutine2, VectMainRoutine, VectMainRoutine2}) {
        for (int missing = 0; missing < 4; ++missing) {
            const char* paths[4] = {raster.c_str(), result.c_str(), vpr.c_str(), prefix.c_str()};
            // The index follows the order of the parameters: 0 the raster, 1 the result file, 2
            // the VPR file, 3 the prefix.
            paths[missing] = nullptr;
            // Made anew for each run, so that a routine which opens a dialog finds its presses
            // unused and does not wait for a user.
            DialogScript script{.presses = {Press::Execute, Press::Close}};
            const ScriptedDialogs dialogs(script);
            MessageCapture boxes;
            {
                // Plants the result of a seemingly successful earlier run. Without it, the check
                // below could not tell a file the routine wrote from one it left alone.
                std::FILE* earlier = std::fopen(result.c_str(), "wb");
                ASSERT_NE(earlier, nullptr);
                std::fputc(0, earlier);  // status 0: vectors
                std::fclose(earlier);
            }
            EXPECT_EQ(routine(paths[0], paths[1], paths[2], paths[3]), 1) << missing;
            // With the result path null the routine cannot know of the file, which still holds the
            // planted 0, so there is nothing to check.
            if (missing == 1) continue;
            std::FILE* file = std::fopen(result.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            // The planted 0 must have become 2. An empty file fails as well, since fgetc then
            // gives EOF.
            EXPECT_EQ(std::fgetc(file), 2) << missing;
            std::fclose(file);
        }
    }
}

}  // namespace
}  // namespace qmtrace
