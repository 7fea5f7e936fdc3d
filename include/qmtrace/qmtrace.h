/* Everything that a host can call in qmtrace. */
#ifndef QMTRACE_QMTRACE_H
#define QMTRACE_QMTRACE_H

#include "qmtrace/C_Vect.h"
#include "qmtrace/MainRoutine.h"
#include "qmtrace/RasterEngine.h"
#include "qmtrace/types.h"

#endif
