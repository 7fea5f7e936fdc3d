// The band vectorisations' exports, which the raster engine also reaches through the transfer
// table.
#include "interface/VectorCall.h"
#include "qmtrace/C_Vect.h"
#include "vectorizer/BandVectorize.h"

using namespace qmtrace;

void qm_InitVectorizeAutoTracePara(VECT_AUTO_TRACE_PARA* para) {
    InitVectorizeAutoTracePara(para);
}

int qm_VectorizeAutoTrace(void* context, VECT_AUTO_TRACE_PARA* para) {
    return VectorExportCall([&] { return VectorizeAutoTrace(context, para); });
}

void qm_InitVectorizeSnapPara(VECT_SNAP_PARA* para) {
    InitVectorizeSnapPara(para);
}

int qm_VectorizeSnap(int* x, int* y, void* context, int flags, VECT_SNAP_PARA* para) {
    return VectorExportCall([&] { return VectorizeSnap(x, y, context, flags, para); });
}
