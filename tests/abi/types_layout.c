/*
 * Compiles only while POINT, RECT and BITMAP keep these word positions.
 */
#include "layout.h"
#include "qmtrace/types.h"

HAS_WORDS(POINT, 2);
HAS_WORDS(RECT, 4);

HAS_WORDS(BITMAP, 6);
AT_WORD(BITMAP, bmWidthBytes, 3);
AT_WORD(BITMAP, bmPlanes, 4);
AT_WORD(BITMAP, bmBits, 5);
