/* Everything that a host can call in qmtrace.
 *
 * One call runs at a time in a process, on the caller's thread. A callback that calls into the
 * library while a call runs is refused (a vectoriser call gives 21, a raster-engine call 0 with
 * its message, a call without a result does nothing); only the calls that fill the caller's own
 * block or read a text are served meanwhile. The running call goes on unharmed. */
#ifndef QMTRACE_QMTRACE_H
#define QMTRACE_QMTRACE_H

#include "qmtrace/C_Vect.h"
#include "qmtrace/MainRoutine.h"
#include "qmtrace/RasterEngine.h"
#include "qmtrace/types.h"

#endif
