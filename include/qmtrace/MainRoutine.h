/* The interactive front end: the library shows its own dialogs, converts an input raster file
 * with the parameters of a .VPR file and leaves the outcome in a result file.
 *
 * Input raster file: bytes per row, rows and dots per inch (three little-endian int32), then the
 * packed 1-bit rows. Result file: a status byte: 2 no outcome; 1 a length byte L and L + 1 bytes
 * of code page 932 text with its zero; 0 vector records (0, int32 n and n points, x then y; or 1,
 * an arc flag and five doubles: centre x, y, radius, start and end angle in degrees), then 127.
 * The work files are the prefix followed by VA.TMP, VB.TMP and VC.TMP.
 *
 * Without a display or without the dialog module the call says why on standard error and the
 * result file holds status 2. Every call returns 1. */
#ifndef QMTRACE_MAIN_ROUTINE_H
#define QMTRACE_MAIN_ROUTINE_H

#include "qmtrace/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Coordinates of polylines as int16 (their low 16 bits). */
QM_API int qm_VectMainRoutine(const char* inputFile, const char* resultFile,
                              const char* parameterFile, const char* workPrefix);
/* Coordinates of polylines as int32. */
QM_API int qm_VectMainRoutine2(const char* inputFile, const char* resultFile,
                               const char* parameterFile, const char* workPrefix);
/* The same two under their names without prefix. */
QM_API int VectMainRoutine(const char* inputFile, const char* resultFile, const char* parameterFile,
                           const char* workPrefix);
QM_API int VectMainRoutine2(const char* inputFile, const char* resultFile,
                            const char* parameterFile, const char* workPrefix);

#ifdef __cplusplus
}
#endif

#endif
