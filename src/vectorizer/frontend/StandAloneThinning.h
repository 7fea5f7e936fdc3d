// The front end's table thinning offered on its own, for a host's 1-bit image.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// The default iteration limit, and the progress and cancel functions reset to theirs.
void InitThinningPara(VECT_THINNING_PARA* para);

// Thins `image` in place, with `work` as the second plane. 0 when the thinning converged, 1
// when the limit or a cancel ended it, 21 (the general code) for a missing or shared plane or a
// size below 1.
int Thinning(BYTE* work, BYTE* image, int bytesPerLine, int lines, VECT_THINNING_PARA* para);

}  // namespace qmtrace
