// What a host relies on when something goes wrong inside its process: a failed allocation, a
// cancel or a full disk gives its code and leaves the next run whole, and long use neither grows
// the process nor leaves files behind.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "qmtrace/qmtrace.h"
#include "support/FailingAllocation.h"
#include "support/FakeClock.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

#if defined(__SANITIZE_ADDRESS__)
// Puts conversions and traces through failed allocations, cancels, a full disk, long repetition
// and, where QMTRACE_LIBRARY_FILE is defined, unloading. The failure tests take a reference run,
// provoke one failure, then run undisturbed and compare, so state left behind by the failure shows
// as a difference. Conversions pass through PreparedConversion, qm_Vector and Finish, traces
// through TraceDefaults, StartTrace and Collect; Finish and Collect copy the outcome out before
// they release what the library holds. The macro set here marks a build with the address
// sanitizer, in which heap figures are not compared.
#define QMTRACE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test stands in an #if of its own because a preprocessor without __has_feature could
// not parse it as part of the condition above.
#define QMTRACE_UNDER_ASAN 1
#endif
#endif

namespace qmtrace {
namespace {

// The two lines cut the frame into four rooms, and the circle sits in the upper left one, x 37 to
// 73 and y 24 to 60. The start points in kTraceStarts depend on this layout.
Picture Drawing() {
    Picture picture(200, 150);
    picture.DrawRect(10, 10, 190, 140, 3);
    picture.DrawLine(10, 75, 190, 75, 3);
    picture.DrawLine(100, 10, 100, 140, 3);
    picture.DrawCircle(55, 42, 18, 3);
    return picture;
}

// Every coordinate of a conversion's result, in order.
std::vector<int> ReadVectors() {
    std::vector<int> coordinates;
    if (qm_StartGetVectorData() != 0) return coordinates;
    int count = 0, *xs = nullptr, *ys = nullptr;
    VECT_DATA* element = nullptr;
    while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
        coordinates.push_back(element->nType);
        for (int i = 0; i < count; ++i) {
            coordinates.push_back(xs[i]);
            coordinates.push_back(ys[i]);
        }
    }
    return coordinates;
}

struct Conversion {
    // Stays -1 until Finish puts the real code in.
    int code = -1;
    std::vector<int> vectors;
};

// The drawing and a block that converts it with the given work file.
struct PreparedConversion {
    // para.pImage points into this member, so the object must stay where it was made: in a copy
    // the block would still refer to the image of the original.
    PackedPicture image = Drawing().Pack();
    Vect_P para;

    // The file is borrowed, not owned, and must stay open until the conversion is over. Only
    // fpWork1 is set; fpWork2 keeps its default.
    explicit PreparedConversion(FILE* workFile) {
        qm_GetVectorDefaultPara(&para);
        para.pImage = image.bits.data();
        para.nBytesPerLine = image.bytesPerRow;
        para.nLines = image.height;
        para.fpWork1 = workFile;
    }
};

// Releases the library's result after a failure as well as after a success. The vectors stay empty
// for a failed run, so comparing them with a good reference also catches a bad code.
Conversion Finish(int code) {
    Conversion result;
    result.code = code;
    if (code == 0) result.vectors = ReadVectors();
    qm_VectFree();
    return result;
}

// One conversion of the drawing; the work file stays the caller's.
Conversion Convert(FILE* workFile) {
    PreparedConversion prepared(workFile);
    return Finish(qm_Vector(&prepared.para));
}

Conversion Convert() {
    FILE* file = std::tmpfile();
    Conversion result = Convert(file);
    std::fclose(file);
    return result;
}

// A trace of the given kind from a point on the middle line, with the snap's work file in
// `folder` (kinds 2 and 3 need it).
struct Trace {
    int ok = 0;
    std::string error;
    std::vector<int> points;
};

// The block keeps only the pointer to the name, so snapFile must live as long as the returned
// block is in use; a temporary string would leave it dangling.
RASTER_AUTO_TRACE_CALC_PARA TraceDefaults(int kind, const std::string& snapFile) {
    RASTER_AUTO_TRACE_CALC_PARA para;
    qm_GetAutoTraceDefaultPara(&para);
    para.at_TraceKind = kind;
    para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = snapFile.c_str();
    return para;
}

// Takes the pointer by reference because the free nulls it. The error text is fetched before that
// free, a call that can set a text of its own. An answer of success without a result is treated as
// a failure here.
Trace Collect(int ok, RASTER_AUTO_TRACE_RESULT*& result) {
    Trace trace;
    trace.ok = ok;
    if (ok && result) {
        for (int l = 0; l < result->tr_LineCount; ++l) {
            const RASTER_AUTO_TRACE_LINE& line = result->tr_Lines[l];
            for (int i = 0; i < line.tl_PointCount; ++i) {
                trace.points.push_back(line.tl_Points[i].x);
                trace.points.push_back(line.tl_Points[i].y);
            }
        }
    } else {
        trace.error = FromCp932(qm_GetErrorString());
    }
    qm_FreeAutoTraceResult(&result);
    return trace;
}

int StartTrace(RASTER_AUTO_TRACE_RESULT** result, PackedPicture& image,
               RASTER_AUTO_TRACE_CALC_PARA& para, int x, int y) {
    BITMAP bitmap = image.Bitmap();
    return qm_AutoBitmapTrace(result, &bitmap, 0, x, y, 0, 0, 0, 0, 0, 0, &para);
}

// Packs a fresh image for each run, since a trace that erases its line changes the pixels and
// would spoil the next one.
Trace RunTrace(RASTER_AUTO_TRACE_CALC_PARA& para, int x, int y) {
    PackedPicture image = Drawing().Pack();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    const int ok = StartTrace(&result, image, para, x, y);
    return Collect(ok, result);
}

// Where each kind starts: on the middle line, or inside a room for the closed figure.
struct TraceStart {
    int kind, x, y;
};
// The point (140, 40) lies in the upper right room, which holds no circle. The point (11, 100) is
// one column from the axis of the frame's left side at x 10.
constexpr TraceStart kTraceStarts[] = {{0, 50, 75}, {1, 50, 75}, {2, 140, 40}, {3, 11, 100}};

TEST(Robustness, EveryFailedAllocationOfAConversionGivesCode1AndTheNextRunIsWhole) {
    const Conversion reference = Convert();
    ASSERT_EQ(reference.code, 0);
    int failed = 0;
    // Tries the numbers 0, 7, 14 and so on. There is no upper limit: the loop ends with the first
    // run in which the armed failure did not come about.
    for (int64_t number = 0;; number += 7) {
        bool happened = false;
        FILE* file = std::tmpfile();
        // Prepared before the failure is armed, so that it strikes the conversion and not the
        // test's own allocations.
        PreparedConversion prepared(file);
        int code = 0;
        {
            // The inner block disarms the failure before Finish and the assertions, which allocate
            // memory themselves. Whether it struck has to be asked while the object still exists.
            const FailingAllocation failure(number);
            code = qm_Vector(&prepared.para);
            happened = failure.Happened();
        }
        const Conversion run = Finish(code);
        std::fclose(file);
        if (!happened) break;
        ++failed;
        // A run may get by without the memory it was refused and still answer 0; when it does
        // fail, 1 is the only code accepted.
        if (run.code != 0) {
            ASSERT_EQ(run.code, 1) << number;
        }
        ASSERT_EQ(Convert().vectors, reference.vectors) << number;
    }
    // Guards against a loop that proves nothing: without a working failure the first pass would
    // end it with 0. More than 10 means that at least the numbers 0 to 70 struck.
    EXPECT_GT(failed, 10);
}

TEST(Robustness, EveryFailedAllocationOfATraceFailsWithAMessageAndTheNextTraceIsWhole) {
    TempFolder folder;
    const std::string snapFile = folder.File("snap.work");
    for (const TraceStart& start : kTraceStarts) {
        RASTER_AUTO_TRACE_CALC_PARA para = TraceDefaults(start.kind, snapFile);
        const Trace reference = RunTrace(para, start.x, start.y);
        ASSERT_TRUE(reference.ok) << start.kind << ": " << reference.error;
        int failed = 0;
        for (int64_t number = 0;; number += 5) {
            bool happened = false;
            PackedPicture image = Drawing().Pack();
            RASTER_AUTO_TRACE_CALC_PARA failing = TraceDefaults(start.kind, snapFile);
            RASTER_AUTO_TRACE_RESULT* result = nullptr;
            int ok = 0;
            {
                const FailingAllocation failure(number);
                ok = StartTrace(&result, image, failing, start.x, start.y);
                happened = failure.Happened();
            }
            // Collected ahead of the break, so the result of the last, undisturbed run is released
            // too.
            const Trace run = Collect(ok, result);
            if (!happened) break;
            ++failed;
            if (!run.ok) {
                ASSERT_FALSE(run.error.empty()) << start.kind << " at " << number;
            }
            RASTER_AUTO_TRACE_CALC_PARA again = TraceDefaults(start.kind, snapFile);
            ASSERT_EQ(RunTrace(again, start.x, start.y).points, reference.points)
                << start.kind << " at " << number;
        }
        EXPECT_GT(failed, 5) << start.kind;
    }
}

// A host whose cancel check answers yes from its k-th question on.
struct CancellingHost {
    int questions = 0;
    int cancelAt = 0;
};

// Counts first and compares afterwards: with cancelAt 2 the first two questions get 0 and the
// third gets 1. The count only grows, so the answer stays yes from there on.
int AskCancel(void* data) {
    auto* host = static_cast<CancellingHost*>(data);
    return ++host->questions > host->cancelAt ? 1 : 0;
}
int Accept(void*) {
    return 1;
}
// Time runs on only while the trace reports progress, so that the polls fall at the same steps
// in every run.
FakeClock* g_clock = nullptr;
// Each report moves the clock on by 50 against a cb_Period of 10, so more than a whole period has
// passed by the next look at it.
int AcceptProgress(int, void*) {
    g_clock->Advance(50);
    return 1;
}

TEST(Robustness, ACancelAtAnyPollEndsTheTraceAndTheNextTraceIsWhole) {
    TempFolder folder;
    const std::string snapFile = folder.File("snap.work");
    FakeClock clock;
    g_clock = &clock;
    // The segment trace of kind 0 is too short to poll.
    for (const TraceStart& start : std::span(kTraceStarts).subspan(1)) {
        RASTER_AUTO_TRACE_CALC_PARA plain = TraceDefaults(start.kind, snapFile);
        // Runs without callbacks, so the reference is the trace as nobody interrupts it.
        const Trace reference = RunTrace(plain, start.x, start.y);
        ASSERT_TRUE(reference.ok) << start.kind;
        int cancelled = 0;
        for (int poll = 0; poll < 400; ++poll) {
            CancellingHost host;
            host.cancelAt = poll;
            RASTER_AUTO_TRACE_CALC_PARA para = TraceDefaults(start.kind, snapFile);
            RASTER_AUTO_TRACE_CALLBACK& callback = para.at_Callback;
            callback.cb_Data = &host;
            callback.cb_CheckCancel = AskCancel;
            callback.cb_Progress = AcceptProgress;
            callback.cb_Begin = Accept;
            callback.cb_End = Accept;
            callback.cb_Period = 10;
            callback.cb_Delay = 0;
            const Trace run = RunTrace(para, start.x, start.y);
            // No yes was given if the questions did not exceed poll: with poll 3 and only 3
            // questions asked, all three got 0. Higher values of poll could not cancel either, so
            // the loop ends.
            if (host.questions <= poll) break;  // the trace ended before this poll
            ++cancelled;
            // A trace may still succeed although it was told to cancel, but then it must deliver
            // the complete points; a shortened result must not pass for a success.
            if (run.ok) {
                EXPECT_EQ(run.points, reference.points) << start.kind << " at " << poll;
            }
            RASTER_AUTO_TRACE_CALC_PARA again = TraceDefaults(start.kind, snapFile);
            ASSERT_EQ(RunTrace(again, start.x, start.y).points, reference.points)
                << start.kind << " at " << poll;
        }
        EXPECT_GT(cancelled, 0) << start.kind;
    }
    g_clock = nullptr;
}

TEST(Robustness, AFullDiskUnderTheWorkFilesGivesItsCodeAndTheNextRunIsWhole) {
    // Linux offers this device for the purpose: it can be opened, but writing to it fails as on a
    // disk without space.
    FILE* full = std::fopen("/dev/full", "w+b");
    if (!full) GTEST_SKIP() << "no /dev/full here";
    const Conversion reference = Convert();
    const Conversion run = Convert(full);
    std::fclose(full);
    // A failed work file has a code of its own, distinct from the 1 of a failed allocation.
    EXPECT_EQ(run.code, 7);
    EXPECT_EQ(Convert().vectors, reference.vectors);

    // The paint-data file of erased lines.
    TempFolder folder;
    const std::string snapFile = folder.File("snap.work");
    const std::string paintFile = folder.File("erased.pnt");
    // The returned block holds bare pointers to the text of file and of snapFile, so both must
    // outlive it.
    const auto erasing = [&](const char* file) {
        RASTER_AUTO_TRACE_CALC_PARA para = TraceDefaults(1, snapFile);
        para.at_EraseLines = 1;
        para.at_MixedImageMode = 1;
        para.at_EraseRasterResultFileName = file;
        return para;
    };
    RASTER_AUTO_TRACE_CALC_PARA good = erasing(paintFile.c_str());
    const Trace traced = RunTrace(good, 50, 75);
    ASSERT_TRUE(traced.ok) << traced.error;
    RASTER_AUTO_TRACE_CALC_PARA onFullDisk = erasing("/dev/full");
    const Trace failed = RunTrace(onFullDisk, 50, 75);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.empty());
    // Uses the same paint file as the first trace, so this also covers writing over a file that
    // already exists.
    RASTER_AUTO_TRACE_CALC_PARA again = erasing(paintFile.c_str());
    EXPECT_EQ(RunTrace(again, 50, 75).points, traced.points);
}

// The figure also includes the entries "." and ".." and the descriptor opendir itself uses: 5 open
// files give 8. That surplus is the same each time, so two counts can be compared, but one alone
// is not the number of open files.
int OpenFileCount() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder)) ++count;
        closedir(folder);
    }
    return count;
}

TEST(Robustness, AThousandConversionsAndTracesDoNotGrowTheProcess) {
    TempFolder folder;
    const std::string snapFile = folder.File("snap.work");
    // A failed ASSERT returns only from this lambda, not from the test, so the rounds after it
    // still run.
    const auto round = [&] {
        ASSERT_EQ(Convert().code, 0);
        for (const TraceStart& start : kTraceStarts) {
            RASTER_AUTO_TRACE_CALC_PARA para = TraceDefaults(start.kind, snapFile);
            ASSERT_TRUE(RunTrace(para, start.x, start.y).ok);
        }
    };
    // These rounds let anything that is allocated once and then kept settle before the figures are
    // taken, so that it does not count as growth.
    for (int i = 0; i < 20; ++i) round();
    const int files = OpenFileCount();
    // The sanitizer's allocator does not keep the heap figures.
    [[maybe_unused]] const size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 1000; ++i) round();
    EXPECT_EQ(OpenFileCount(), files);
#ifndef QMTRACE_UNDER_ASAN
    // The allowance of 65536 bytes is spread over 1000 rounds, about 65 bytes for each: a steady
    // loss of 66 bytes a round makes 66000 and fails.
    EXPECT_LT(mallinfo2().uordblks, heap + 64 * 1024);
#endif
}

#ifdef QMTRACE_LIBRARY_FILE
// Loads the shared library in a child process whose temporary folder is `folder`, converts and
// traces, leaves a trace result held when asked, unloads and reports on its standard error.
std::string LoadConvertAndUnload(const std::string& folder, bool holdAResult) {
    const std::string errors = folder + "/stderr.txt";
    const pid_t child = fork();
    if (child == 0) {
        // Set before the library is loaded, so that even files it makes while loading go to the
        // watched folder.
        setenv("TMPDIR", folder.c_str(), 1);
        const int out = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Anything written to standard error from here on, the unloading included, lands in the
        // file the parent reads.
        dup2(out, 2);
        void* library = dlopen(QMTRACE_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
        // The child leaves through _exit on every path, so the exit handlers and unflushed buffers
        // inherited from the test program do not run a second time. The codes 2 to 5 tell the
        // parent which step failed.
        if (!library) _exit(2);
        using GetDefault = void (*)(RASTER_AUTO_TRACE_CALC_PARA*);
        using AutoTrace = int (*)(RASTER_AUTO_TRACE_RESULT**, BITMAP*, int, int, int, int, int, int,
                                  int, int, int, RASTER_AUTO_TRACE_CALC_PARA*);
        using FreeResult = void (*)(RASTER_AUTO_TRACE_RESULT**);
        // The functions are looked up through the handle, so the calls go to the library loaded
        // here, the one whose unloading is being watched.
        auto getDefault =
            reinterpret_cast<GetDefault>(dlsym(library, "qm_GetAutoTraceDefaultPara"));
        auto trace = reinterpret_cast<AutoTrace>(dlsym(library, "qm_AutoBitmapTrace"));
        auto release = reinterpret_cast<FreeResult>(dlsym(library, "qm_FreeAutoTraceResult"));
        if (!getDefault || !trace || !release) _exit(3);
        PackedPicture image = Drawing().Pack();
        BITMAP bitmap = image.Bitmap();
        RASTER_AUTO_TRACE_CALC_PARA para;
        getDefault(&para);
        para.at_TraceKind = 2;
        const std::string snapFile = folder + "/snap.work";
        para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = snapFile.c_str();
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        if (!trace(&result, &bitmap, 0, 140, 40, 0, 0, 0, 0, 0, 0, &para)) _exit(4);
        if (!holdAResult) release(&result);
        // The snap file has a name the test chose, so the test removes it; what remains in the
        // folder afterwards was left by the library.
        unlink(snapFile.c_str());
        dlclose(library);
        // Still mapped means the unloading never happened.
        if (dlopen(QMTRACE_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD)) _exit(5);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    // Looked at only through an expectation, so the text the child wrote is still collected after
    // a failure.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string said;
    if (FILE* file = std::fopen(errors.c_str(), "rb")) {
        // The character is held in an int so that a byte of 0xFF is not mistaken for EOF.
        for (int c; (c = std::fgetc(file)) != EOF;) said.push_back(static_cast<char>(c));
        std::fclose(file);
    }
    // Removed before the caller lists the folder, which is expected to be empty.
    unlink(errors.c_str());
    return said;
}

// A folder that cannot be opened gives an empty list, the same as one without files.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

TEST(Robustness, UnloadingLeavesNoFileBehindAndSaysNothing) {
    TempFolder folder;
    EXPECT_EQ(LoadConvertAndUnload(folder.Path(), false), "");
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

TEST(Robustness, UnloadingWithAResultStillHeldSaysSo) {
    TempFolder folder;
    // Asks only that something was said, not for its wording. The folder must be empty even though
    // the result was never freed.
    EXPECT_NE(LoadConvertAndUnload(folder.Path(), true), "");
    EXPECT_TRUE(FilesIn(folder.Path()).empty());
}
#endif

}  // namespace
}  // namespace qmtrace
