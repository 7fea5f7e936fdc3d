/* What the examples share: reading a PNG into the 1-bit image that the library takes, and the
 * frame of the SVG files they write. */
#ifndef QMTRACE_EXAMPLES_IMAGE_IO_H
#define QMTRACE_EXAMPLES_IMAGE_IO_H

#include <stdio.h>

#include "qmtrace/types.h"

/* The 1-bit image: 1 = black, the leftmost pixel in a byte's top bit. */
typedef struct Image {
    BYTE* bits;
    int width;
    int height;
    int bytesPerLine;
    int dpi; /* from the file, 400 when it has none */
} Image;

/* Where the messages of the shared code begin: the program's name. */
extern const char* g_programName;

void Fail(const char* message);

/* Reads a PNG into `image`: 1-bit rows stay packed, other rows are thresholded at half
 * brightness. Each side must lie within minSide to maxSide pixels. A message and 0 when it
 * cannot; free the bits with FreeImage. */
int ReadImage(const char* path, Image* image, int minSide, int maxSide);
void FreeImage(Image* image);

/* An SVG in the library's pixel coordinates, in which a pixel's centre has whole coordinates,
 * with a group of black strokes open; null with a message when it cannot be created. */
FILE* BeginSvg(const char* path, int width, int height);
/* Closes the group and the file; removes it and gives 0 when `complete` is 0 or writing failed. */
int EndSvg(FILE* out, const char* path, int complete);

#endif
