// The objects built while the library loads: the link that hands the vectoriser's transfer table
// to the raster engine, the library's application object, and the checker that warns at unload
// when trace results are still held.
// The error record and the message boxes they use are usable before them and after them.
#include "interface/EngineStartup.h"

#include "foundation/ErrorRecord.h"
#include "platform/Application.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/VectorTransfer.h"
#include "vectorizer/TransferTable.h"

namespace qmtrace {

namespace {

static_assert(kVectTransferAnswer == kVectTransferCompatibility,
              "the engine and the vectoriser must share the compatibility answer");

// Binds the transfer table. A failure is shown at once; loading goes on, and every operation
// that needs the vectoriser then fails with the link message.
class CVectEngineLink {
public:
    CVectEngineLink() {
        built = SetVectorTransferInformation(
            GetVectorTransferInformationPointer(VECT_TRANSFER_VERSION));
        if (!built) CurrentError().Show(false, true);
    }
    CVectEngineLink(const CVectEngineLink&) = delete;
    CVectEngineLink& operator=(const CVectEngineLink&) = delete;
    virtual ~CVectEngineLink() = default;

    bool built = false;
};

// The library's application object. It has nothing to set up or tear down of its own; it starts
// when the library is loaded and ends when it is unloaded.
class CTraceApp : public CWinApp {
public:
    CTraceApp() : CWinApp("trace.dll") { InitInstance(); }
    ~CTraceApp() override { ExitInstance(); }

    bool InitInstance() override { return true; }
    int ExitInstance() override { return CWinApp::ExitInstance(); }
};

// At unload, warns once when results are still held.
class CResultCountChecker {
public:
    CResultCountChecker() = default;
    CResultCountChecker(const CResultCountChecker&) = delete;
    CResultCountChecker& operator=(const CResultCountChecker&) = delete;
    virtual ~CResultCountChecker() { WarnOfHeldResults(); }
};

// Built in this order after the error record, destroyed in the reverse one.
CVectEngineLink g_VectEngineLink;
CTraceApp g_TraceApp;
CResultCountChecker g_ResultCountChecker;

}  // namespace

void WarnOfHeldResults() {
    const RASTER_RESULT_COUNTS& counts = GetResultCounts();
    if (counts.outstanding == 0) return;
    const std::string text = Format(
        "【警告】\n\n"
        "CRasterEngine::StoreResult() と CRasterEngine::FreeResult() の回数が、一致しません。\n"
        "メモリ上に、データが、残っています。\n"
        "\n"
        "StoreResult() の回数：%d （エラーの場合を除いた回数）\n"
        "FreeResult()  の回数：%d",
        counts.handedOut, counts.freed);
    ShowMessageBox({.text = text, .warning = true});
}

bool IsEngineLinkBuilt() {
    return g_VectEngineLink.built;
}

}  // namespace qmtrace
