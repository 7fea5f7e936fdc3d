// The vectoriser's exports. Each runs its body and returns what the body returns.
#include "qmtrace/C_Vect.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"

using namespace qmtrace;

void qm_GetVectorDefaultPara(Vect_P* para) {
    GetVectorDefaultPara(para);
}

void qm_VectArgSize(int points, int chainPoints) {
    VectArgSize(points, chainPoints);
}

int qm_GetVectParaMode(void) {
    return GetVectParaMode();
}

const char* qm_GetVectVersion(void) {
    return GetVectVersion();
}

const char* qm_GetVectorErrorText(int code) {
    return GetVectorErrorText(code);
}
