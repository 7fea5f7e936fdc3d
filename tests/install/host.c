/* A host built against the installed library alone: it converts a small drawn square and checks
   that the library gives back its outline. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <qmtrace/qmtrace.h>

/* One bit per pixel, so a row of 64 pixels takes 8 bytes. */
enum { kWidth = 64, kHeight = 64, kBytesPerRow = kWidth / 8 };

/* The leftmost pixel is the top bit: x = 18 sets 0x20 in byte 2 of its row. Coordinates must lie
   inside the bitmap. */
static void SetInk(unsigned char* bits, int x, int y) {
    bits[y * kBytesPerRow + x / 8] |= (unsigned char)(0x80 >> (x % 8));
}

int main(void) {
    unsigned char* bits = calloc(kBytesPerRow, kHeight);
    if (!bits) return 1;
    /* Each side is 3 pixels thick and lies within 16 to 48, so the corners overlap and the outline
       is closed. */
    for (int i = 16; i <= 48; ++i) {
        for (int t = 0; t < 3; ++t) {
            SetInk(bits, i, 16 + t);
            SetInk(bits, i, 46 + t);
            SetInk(bits, 16 + t, i);
            SetInk(bits, 46 + t, i);
        }
    }

    Vect_P para;
    qm_GetVectorDefaultPara(&para);
    para.pImage = bits;
    para.nBytesPerLine = kBytesPerRow;
    para.nLines = kHeight;
    para.nDpi = 400;
    para.fpWork1 = tmpfile();
    const int code = qm_Vector(&para);
    if (code != 0) {
        fprintf(stderr, "conversion failed: %s\n", qm_GetVectorErrorText(code));
        return 1;
    }

    int elements = 0, points = 0, count, *xs, *ys;
    VECT_DATA* element;
    /* Reading starts here and ends at the first nonzero return. */
    qm_StartGetVectorData();
    while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
        ++elements;
        points += count;
    }
    /* The elements are read before this call; the work file is closed after it. */
    qm_VectFree();
    fclose(para.fpWork1);
    free(bits);
    printf("%d elements, %d points\n", elements, points);
    return elements > 0 ? 0 : 1;
}
