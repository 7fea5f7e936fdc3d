/* Everything that a host can call in qmtrace. */
#ifndef QMTRACE_QMTRACE_H
#define QMTRACE_QMTRACE_H

#include "qmtrace/types.h"
#include "qmtrace/C_Vect.h"
#include "qmtrace/RasterEngine.h"

#endif
