// The vectoriser's result codes. A run keeps its code in g_nVectError; the first nonzero code
// ends the pass sequence and is what the host gets back.
#pragma once

namespace qmtrace {

enum VectErrorCode : int {
    kVectOk = 0,
    kVectOutOfMemory = 1,
    kVectEmsError = 2,   // nothing produces it
    kVectFileInput = 3,  // nothing produces it
    kVectManyData = 4,   // more points, chains, lines or nodes than the work arrays hold
    kVectLongLine = 5,   // a chain reaches b - 10 points
    kVectFileRead = 6,   // a work file read came short or a seek failed
    kVectFileOpen = 7,   // a work file could not be opened or a write came short
    kVectFileClose = 8,
    kVectTimeOut = 9,      // nothing produces it
    kVectIllegalDpi = 10,  // nothing produces it
    kVectNoVectorData = 11,
    kVectComplexPattern = 12,
    kVectCancelled = 13,
    kVectWideLine = 14,
    kVectNoWorkFileName = 17,
    kVectNoSnapPoint = 18,
    kVectOversize = 19,  // nothing produces it
    kVectNotInitialised = 20,
    // The general text, for what no other code names: a double of the block that is no finite
    // number, a call made while another call runs, an argument that is null.
    kVectGeneral = 21,
};

// The text of a code in the language chosen by qm_Vectparaset_language, in code page 932.
const char* GetVectorErrorText(int code);

}  // namespace qmtrace
