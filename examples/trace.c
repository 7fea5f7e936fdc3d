/* trace IN.png X Y OUT.svg [KIND]: traces the line under the point (X, Y) of a scanned drawing
 * and writes the traced lines as an SVG: the traced line in black, the branches that leave its
 * junctions in grey. KIND is the trace kind: 0 the line segment (the default), 1 the line through
 * its crossings, 2 the closed figure round the point, 3 the outer contour. */
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/image_io.h"
#include "qmtrace/qmtrace.h"

/* The library's message, which is in code page 932, for the terminal. */
static void FailWithLibraryMessage(void) {
    const char* text = qm_GetErrorString();
    char converted[1024];
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd != (iconv_t)-1) {
        char* in = (char*)text;
        size_t inLeft = strlen(text);
        char* out = converted;
        size_t outLeft = sizeof converted - 1;
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != (size_t)-1) {
            *out = '\0';
            text = converted;
        }
        iconv_close(cd);
    }
    Fail(text);
}

static int ParseInt(const char* text, int* value) {
    char* end = NULL;
    const long number = strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < -1000000 || number > 1000000) return 0;
    *value = (int)number;
    return 1;
}

static void WriteLine(FILE* out, const RASTER_AUTO_TRACE_LINE* line) {
    if (line->tl_PointCount == 0) return;
    fprintf(out, "<polyline stroke=\"%s\" points=\"", line->tl_Main ? "black" : "grey");
    for (int i = 0; i < line->tl_PointCount; ++i) {
        fprintf(out, "%s%d,%d", i ? " " : "", line->tl_Points[i].x, line->tl_Points[i].y);
    }
    fputs("\"/>\n", out);
}

int main(int argc, char** argv) {
    g_programName = "trace";
    int x = 0, y = 0, kind = 0;
    if ((argc != 5 && argc != 6) || !ParseInt(argv[2], &x) || !ParseInt(argv[3], &y) ||
        (argc == 6 && (!ParseInt(argv[5], &kind) || kind < 0 || kind > 3))) {
        fprintf(stderr, "usage: trace IN.png X Y OUT.svg [KIND 0-3]\n");
        return 2;
    }
    Image image;
    if (!ReadImage(argv[1], &image, 1, 1 << 20)) return 1;

    /* The vectoriser's snap of trace points needs a work file: one beside the SVG, removed at
     * the end. */
    char* work = malloc(strlen(argv[4]) + 6);
    if (!work) {
        Fail("out of memory");
        FreeImage(&image);
        return 1;
    }
    sprintf(work, "%s.snap", argv[4]);

    RASTER_AUTO_TRACE_CALC_PARA para;
    qm_GetAutoTraceDefaultPara(&para);
    para.at_TraceKind = kind;
    para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = work;
    BITMAP bitmap = {0, image.width, image.height, image.bytesPerLine, 1, 1, image.bits};
    RASTER_AUTO_TRACE_RESULT* result = NULL;
    int ok = qm_AutoBitmapTrace(&result, &bitmap, 0, x, y, 0, 0, 0, 0, 0, 0, &para);
    if (!ok) {
        FailWithLibraryMessage();
    } else {
        FILE* out = BeginSvg(argv[4], image.width, image.height);
        ok = out != NULL;
        if (ok) {
            for (int i = 0; i < result->tr_LineCount; ++i) WriteLine(out, &result->tr_Lines[i]);
            ok = EndSvg(out, argv[4], 1);
        }
        qm_FreeAutoTraceResult(&result);
    }
    remove(work);
    free(work);
    FreeImage(&image);
    return ok ? 0 : 1;
}
