/* Everything that a host can call in qmtrace. */
#ifndef QMTRACE_QMTRACE_H
#define QMTRACE_QMTRACE_H

#include "qmtrace/C_Vect.h"
#include "qmtrace/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The message of the last failure that an operation recorded, in code page 932. A success leaves
 * the old text; the pointer stays valid until an operation records another failure. */
QM_API const char* qm_GetErrorString(void);

#ifdef __cplusplus
}
#endif

#endif
