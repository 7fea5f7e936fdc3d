// The run of the interactive main routine and its conversions.
#include "interface/frontend/MainRoutine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "foundation/ScopeExit.h"
#include "interface/VectorCall.h"
#include "interface/frontend/DialogModule.h"
#include "interface/frontend/FrontEndFiles.h"
#include "interface/frontend/ParaMapping.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "qmtrace/C_Vect.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorRun.h"

namespace qmtrace {

namespace {

constexpr const char* kProgressTitle = "ラスタ・ベクタ変換プログラム";
constexpr const char* kResultNotCreatable = "出力ファイルを作成できません。";
constexpr const char* kInputNotOpenable = "入力 ラスターイメージ ファイルを開けません";
constexpr const char* kWorkFileNotCreatable = "作業ファイルが作成できません.";
constexpr const char* kCancelled = "キャンセルされました";
constexpr int kLastCounter = 100;
// Below three rows the vectoriser's border clearing would reach outside the image.
constexpr int kLeastRows = 3;

enum ProgressPhase { kPhaseFrontEnd = 0, kPhaseThinning = 1, kPhasePasses = 2 };

// The state of the run in progress; one run at a time.
struct MainRoutineState {
    CVectMainRoutine* current = nullptr;
    const FrontEndDialogs* dialogs = nullptr;
    std::string versionText;
    std::string passText;
    int counter = 0;
    int lastPhase = 0;
};

MainRoutineState& State() {
    static MainRoutineState state;
    return state;
}

// The vectoriser keeps a pointer to the block of its last run until VectFree, so it is not
// allowed to live on a stack.
Vect_P g_vectPara;

struct CodeText {
    int code;
    const char* text;
};
constexpr CodeText kCodeTexts[] = {
    {1, "メモリが足りなくて処理できません."},
    {2, "error: no EMS memory."},
    {3, "作業ファイルが作成できません."},
    {4, "ベクトル数が多すぎます."},
    {5, "長い線があります."},
    {6, "作業ファイルが作成できません."},
    {7, "作業ファイルが作成できません."},
    {8, "作業ファイルが作成できません."},
    {9, "error: time out."},
    {10, "error: invalid DPI mode in scanner."},
    {11, "イメージデータがありません."},
    {12, "イメージデータが複雑すぎます."},
    {14, "広い幅の線があります."},
    {17, "no error message 17."},
    {18, "no error message 18."},
    {19, "no error message 19."},
    {20, "ベクトル変換するのに、パラメータが、初期化されていません。"},
};

// A work file is created afresh; a symbolic link found under its name is not followed.
FILE* OpenWorkFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w+b");
    if (!file) close(fd);
    return file;
}

void CloseAndRemove(FILE* file, const std::string& path) {
    std::fclose(file);
    std::remove(path.c_str());
}

void WriteStatusWithMessage(const char* resultFile, std::string_view text) {
    FrontEndMessageText() = text;
    WriteResultStatus(resultFile, ResultStatus::Message);
}

// The outcome of a finished vectorisation in the result file.
void WriteOutcome(int* code, const char* resultFile, int coordinateFlag) {
    if (*code == kVectOk) {
        const VectorsWritten written = WriteResultVectors(resultFile, coordinateFlag);
        if (written.vectorCode != 0) {
            *code = written.vectorCode;
        } else if (!written.written) {
            AfxMessageBox(kResultNotCreatable);
            WriteStatusWithMessage(resultFile, kResultNotCreatable);
            *code = kVectFileOpen;
            return;
        } else {
            return;
        }
    }
    if (*code == kVectCancelled) {
        WriteResultStatus(resultFile, ResultStatus::NoOutcome);
        AfxMessageBox(kCancelled);
        return;
    }
    WriteStatusWithMessage(resultFile, MainRoutineCodeText(*code));
    AfxMessageBox(FrontEndMessageText());
}

// Memory ran short outside the vectoriser's own guard. The run ends as out of memory, with its
// text in the result file and a box, as far as memory still allows; nothing leaves the run.
void EndOutOfMemory(const char* resultFile, bool keepResult) noexcept {
    try {
        FrontEndMessageText() = MainRoutineCodeText(kVectOutOfMemory);
        if (!keepResult) WriteResultStatus(resultFile, ResultStatus::Message);
        AfxMessageBox(FrontEndMessageText());
    } catch (const std::exception&) {
        std::fprintf(stderr, "qmtrace: the main routine ran out of memory\n");
    }
}

// A work file that is closed and removed on every way out of the conversion.
class CWorkFileHolder {
public:
    explicit CWorkFileHolder(std::string path) : m_path(std::move(path)) {
        m_file = OpenWorkFile(m_path);
    }
    CWorkFileHolder(const CWorkFileHolder&) = delete;
    CWorkFileHolder& operator=(const CWorkFileHolder&) = delete;
    ~CWorkFileHolder() {
        if (m_file) CloseAndRemove(m_file, m_path);
    }
    FILE* File() const { return m_file; }

private:
    std::string m_path;
    FILE* m_file = nullptr;
};

// The conversion; memory running short anywhere in it throws, and every step it took is undone
// on the way out.
int Convert(int* resultCode, const VECT_MAIN_PARA* parameters, const char* resultFile,
            const char* inputFile, const char* workPrefix, int coordinateFlag) {
    GetVectorDefaultPara(&g_vectPara);
    WriteResultStatus(resultFile, ResultStatus::NoOutcome);
    FrontEndMessageText().clear();

    FrontEndImage image;
    if (!ReadImageFile(&image, inputFile)) {
        WriteResultStatus(resultFile, ResultStatus::Message);
        return 1;
    }
    const CWorkFileHolder workA(MakeWorkFileNameVA(workPrefix));
    if (!workA.File()) {
        AfxMessageBox(kWorkFileNotCreatable);
        return 0;
    }
    const CWorkFileHolder workB(MakeWorkFileNameVB(workPrefix));
    if (!workB.File()) {
        AfxMessageBox(kWorkFileNotCreatable);
        return 0;
    }
    // The result and the notch records go before the work files do.
    const ScopeExit freeResult([] {
        VectFree();
        ResetNotchResultArray();
    });

    int code = SetVectorParaFromMainPara(&g_vectPara, parameters, workA.File(), workB.File(),
                                         &image, workPrefix);
    State().counter = 0;
    if (code == kVectOk)
        code = image.rows < kLeastRows ? kVectNoVectorData
                                       : VectorCall([] { return Vector(&g_vectPara); });
    image.pixels = {};
    WriteOutcome(&code, resultFile, coordinateFlag);
    *resultCode = code;
    return 1;
}

int ExecuteService(void* routine, void* mainDialog) {
    return static_cast<CVectMainRoutine*>(routine)->Execute(mainDialog, true);
}

void EditParaService(void* routine) {
    auto* run = static_cast<CVectMainRoutine*>(routine);
    try {
        run->EditPara();
    } catch (const std::exception&) {
        // The parameters stay as they were; the dialogs must not see the exception.
        EndOutOfMemory(run->ResultFile(), true);
    }
}

constexpr FrontEndServices kServices{
    .GetMainParaDefault = GetMainParaDefault,
    .LoadParaFile = LoadParaFile,
    .SaveParaFileV2 = SaveParaFileV2,
    .Execute = ExecuteService,
    .EditPara = EditParaService,
};

}  // namespace

const char* MainRoutineCodeText(int code) {
    for (const CodeText& row : kCodeTexts)
        if (row.code == code) return row.text;
    return "";
}

CVectMainRoutine::CVectMainRoutine(const char* inputFile, const char* resultFile,
                                   const char* parameterFile, const char* workPrefix,
                                   int coordinateFlag)
    : m_inputFile(inputFile),
      m_resultFile(resultFile),
      m_parameterFile(parameterFile),
      m_workPrefix(workPrefix),
      m_coordinateFlag(coordinateFlag) {
    GetMainParaDefault(&m_parameters);
    State().current = this;
}

CVectMainRoutine::~CVectMainRoutine() {
    State().current = nullptr;
}

void CVectMainRoutine::Run() {
    try {
        RunWithDialogs();
    } catch (const std::exception&) {
        // The outcome of a finished conversion stays the host's to read.
        EndOutOfMemory(m_resultFile, m_converted);
    }
}

void CVectMainRoutine::RunWithDialogs() {
    // The windows come first, so that every message of the run is a real box.
    const FrontEndDialogs* dialogs = GetFrontEndDialogs();
    const char* why = dialogs ? dialogs->Open(&kServices) : nullptr;
    if (!dialogs || why) {
        if (why) std::fprintf(stderr, "qmtrace: the dialogs cannot be shown: %s\n", why);
        WriteResultStatus(m_resultFile, ResultStatus::NoOutcome);
        return;
    }
    State().dialogs = dialogs;
    const MessageSink previousSink = SetMessageSink(dialogs->ShowMessageBox);
    const ScopeExit closeDialogs([&] {
        SetMessageSink(previousSink);
        State().dialogs = nullptr;
        dialogs->Close();
    });

    if (!WriteResultStatus(m_resultFile, ResultStatus::NoOutcome)) {
        AfxMessageBox(kResultNotCreatable);
        return;
    }
    if (!CheckInputFile(m_inputFile)) {
        AfxMessageBox("入力 ラスターイメージ ファイルを開けません。");
        WriteStatusWithMessage(m_resultFile, kInputNotOpenable);
        return;
    }
    LoadParaFile(&m_parameters, m_parameterFile);
    dialogs->RunMainDialog(this);
}

void CVectMainRoutine::EditPara() {
    const FrontEndDialogs* dialogs = State().dialogs;
    if (!dialogs) return;
    VECT_MAIN_PARA copy = m_parameters;
    if (!dialogs->RunParaDialog(&copy)) return;
    m_parameters = copy;
    SaveParaFile(&m_parameters, m_parameterFile);
}

int CVectMainRoutine::Execute(void* mainDialog, bool showProgress) {
    int code = kVectCancelled;
    m_cancelFlag = 0;
    m_converted = false;
    MainRoutineState& state = State();
    const FrontEndDialogs* dialogs = state.dialogs;
    const bool disable = showProgress && dialogs;
    // However the conversion ends, the main dialog comes back and the progress dialog goes.
    const ScopeExit giveDialogsBack([&] {
        if (!disable) return;
        dialogs->EnableMainDialog(mainDialog, 1);
        if (m_progressDialog) dialogs->DestroyProgressDialog(m_progressDialog);
        m_progressDialog = nullptr;
    });
    try {
        if (disable) {
            dialogs->EnableMainDialog(mainDialog, 0);
            state.counter = 0;
            m_progressDialog = dialogs->CreateProgressDialog(kProgressTitle, &m_cancelFlag);
        }
        state.versionText = Format("Core Ver. %s", GetVectVersion());
        ConvertImageFile(&code, &m_parameters, m_resultFile, m_inputFile, m_workPrefix,
                         m_coordinateFlag);
    } catch (const std::exception&) {
        code = kVectOutOfMemory;
        EndOutOfMemory(m_resultFile, false);
    }
    m_converted = code == kVectOk;
    return code;
}

int RunVectMainRoutine(const char* inputFile, const char* resultFile, const char* parameterFile,
                       const char* workPrefix, int coordinateFlag) {
    if (!inputFile || !resultFile || !parameterFile || !workPrefix) {
        // A result file left from an earlier run must not pass for this one's outcome.
        std::fprintf(stderr, "qmtrace: the main routine needs four file names\n");
        if (resultFile) WriteResultStatus(resultFile, ResultStatus::NoOutcome);
        return 1;
    }
    if (State().current) {
        std::fprintf(stderr, "qmtrace: the main routine is already running\n");
        return 1;
    }
    try {
        CVectMainRoutine routine(inputFile, resultFile, parameterFile, workPrefix, coordinateFlag);
        routine.Run();
    } catch (const std::exception&) {
        EndOutOfMemory(resultFile, false);
    }
    return 1;
}

int CheckInputFile(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

int ConvertImageFile(int* resultCode, const VECT_MAIN_PARA* parameters, const char* resultFile,
                     const char* inputFile, const char* workPrefix, int coordinateFlag) {
    *resultCode = kVectCancelled;
    try {
        return Convert(resultCode, parameters, resultFile, inputFile, workPrefix, coordinateFlag);
    } catch (const std::exception&) {
        // The conversion's guards have removed its work files and released its result.
        *resultCode = kVectOutOfMemory;
        EndOutOfMemory(resultFile, false);
        return 1;
    }
}

int PollMainRoutineCancel() {
    const MainRoutineState& state = State();
    if (state.dialogs) state.dialogs->PumpMessages();
    return state.current && state.current->CancelRequested();
}

int ReportMainRoutineProgress(int phase, int step, int total) {
    MainRoutineState& state = State();
    if (!state.current || !state.current->ProgressDialog() || !state.dialogs) return 0;
    const bool stepStarts = total == 0 || total == -1;
    switch (phase) {
        case kPhaseFrontEnd:
            state.lastPhase = kPhaseFrontEnd;
            if (stepStarts) state.passText = Format("pass %d-%2d", 1, step);
            ++state.counter;
            break;
        case kPhaseThinning:
            if (state.lastPhase != kPhaseThinning) {
                state.passText = Format("pass %d", 2);
                state.counter = 0;
            }
            ++state.counter;
            state.lastPhase = kPhaseThinning;
            break;
        case kPhasePasses:
            if (state.lastPhase != kPhasePasses) state.counter = 0;
            if (stepStarts) state.passText = Format("pass %d-%2d", 3, step);
            ++state.counter;
            state.lastPhase = kPhasePasses;
            break;
        default: break;
    }
    if (state.counter > kLastCounter) state.counter = 0;
    state.dialogs->SetProgress(state.current->ProgressDialog(), state.versionText.c_str(),
                               state.passText.c_str(), state.counter);
    return 0;
}

}  // namespace qmtrace
