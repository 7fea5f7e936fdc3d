/* The basic types that the host and qmtrace share. */
#ifndef QMTRACE_TYPES_H
#define QMTRACE_TYPES_H

#include <stdint.h>

/* Marks a function that the library exports. */
#ifdef __cplusplus
#define QM_API extern "C" __attribute__((visibility("default")))
#else
#define QM_API __attribute__((visibility("default")))
#endif

typedef int32_t BOOL; /* 0 is no, anything else yes */
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t UINT;
typedef uint32_t COLORREF; /* red in bits 0-7, green in bits 8-15, blue in bits 16-23 */

/* A pixel position: x counts columns to the right, y rows downwards. */
typedef struct POINT {
    int32_t x;
    int32_t y;
} POINT;

/* A rectangle in pixels. Each use says whether right and bottom belong to it. */
typedef struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} RECT;

/* An image in the host's memory. Pixel x of a row lies in a 1-bit image in bit 7 - x % 8 of
 * byte x / 8 (the leftmost pixel is a byte's highest bit); in a 4-bit image in the high nibble of
 * byte x / 2 for even x and the low one for odd x; in an 8-bit image in byte x; in a 24-bit image
 * in bytes 3x to 3x + 2, blue, green, red; in a 32-bit image in bytes 4x to 4x + 3, blue, green,
 * red and a byte that is not read. */
typedef struct BITMAP {
    int32_t bmType;       /* not used; 0 */
    int32_t bmWidth;      /* pixels in a row */
    int32_t bmHeight;     /* rows */
    int32_t bmWidthBytes; /* bytes from the start of one row to the start of the next */
    uint16_t bmPlanes;    /* colour planes; 1 */
    uint16_t bmBitsPixel; /* bits in a pixel: the raster engine takes 1, 4, 8, 24 and 32 */
    void* bmBits;         /* the first byte of row 0 */
} BITMAP;

#endif
