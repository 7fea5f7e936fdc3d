// The interactive main routine: the host names an input raster file, a result file, a .VPR file
// and a work prefix; the user edits the parameters and converts, and the outcome stays in the
// result file.
#pragma once

#include <cstdint>

#include "interface/frontend/MainPara.h"

namespace qmtrace {

class CVectMainRoutine {
public:
    CVectMainRoutine(const char* inputFile, const char* resultFile, const char* parameterFile,
                     const char* workPrefix, int coordinateFlag);
    CVectMainRoutine(const CVectMainRoutine&) = delete;
    CVectMainRoutine& operator=(const CVectMainRoutine&) = delete;
    ~CVectMainRoutine();

    void Run();
    void EditPara();
    // One conversion; the vectoriser's code (13 also when it did not start).
    int Execute(void* mainDialog, bool showProgress);

    const VECT_MAIN_PARA& Parameters() const { return m_parameters; }
    const char* ResultFile() const { return m_resultFile; }
    void* ProgressDialog() const { return m_progressDialog; }
    bool CancelRequested() const { return m_cancelFlag != 0; }

private:
    void RunWithDialogs();

    const char* m_inputFile;
    const char* m_resultFile;
    const char* m_parameterFile;
    const char* m_workPrefix;
    VECT_MAIN_PARA m_parameters;
    int m_coordinateFlag;
    void* m_progressDialog = nullptr;
    int32_t m_cancelFlag = 0;
    bool m_converted = false;  // the last conversion left its vectors in the result file
};

// Runs the whole routine; 1.
int RunVectMainRoutine(const char* inputFile, const char* resultFile, const char* parameterFile,
                       const char* workPrefix, int coordinateFlag);

// The conversion: 1 when it ran to an outcome, 0 when a work file could not be created.
int ConvertImageFile(int* resultCode, const VECT_MAIN_PARA* parameters, const char* resultFile,
                     const char* inputFile, const char* workPrefix, int coordinateFlag);

int CheckInputFile(const char* path);

// The vectoriser's callbacks during a conversion of the main routine.
int PollMainRoutineCancel();
int ReportMainRoutineProgress(int phase, int step, int total);

// The text of a vectoriser code in the result file; empty for codes without one.
const char* MainRoutineCodeText(int code);

}  // namespace qmtrace
