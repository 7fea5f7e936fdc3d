/* vectorize IN.png OUT.svg: converts a scanned line drawing into polylines, arcs and circles.
 *
 * The PNG is read row by row: 1-bit rows stay packed, other rows are thresholded at half
 * brightness, and the resolution comes from the file (400 dpi when it has none). The SVG uses the
 * library's pixel coordinates, in which a pixel's centre has whole coordinates. Ctrl-C cancels. */
#include <math.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "common/image_io.h"
#include "qmtrace/qmtrace.h"

static volatile sig_atomic_t g_interrupted = 0;
static int g_showProgress = 0;

static void OnInterrupt(int signal) {
    (void)signal;
    g_interrupted = 1;
}

static int Cancel(void) {
    return g_interrupted;
}

static int Progress(int phase, int step, int percent) {
    static const char* const phases[] = {"preparing", "thinning", "fitting"};
    if (!g_showProgress || phase < 0 || phase > 2) return 0;
    if (percent < 0)
        fprintf(stderr, "\r%-9s step %3d       ", phases[phase], step);
    else
        fprintf(stderr, "\r%-9s step %3d %3d %%", phases[phase], step, percent);
    return 0;
}

/* The settings for real drawings. */
static void SetUpConversion(Vect_P* para, const Image* image) {
    qm_GetVectorDefaultPara(para);
    para->pImage = image->bits;
    para->nBytesPerLine = image->bytesPerLine;
    para->nLines = image->height;
    para->nDpi = image->dpi;
    para->dOpenWidth = 0.8;
    para->dChordTolerance = 0.05;
    para->dMaxDeviation = 0.01;
    para->lpfnProgress = Progress;
    para->lpfnCancel = Cancel;
    qm_VectArgSize(100000, 236220);
    qm_Vectparaset_circle_mode(1);
    qm_Vectparaset_circle_accuracy(3);
    qm_Vectparaset_grouping_type(2);
    qm_Vectparaset_smooth_mode(3, 0.0, 0.0);
    qm_Vectparaset_black_noise_n(4);
    qm_Vectparaset_white_noise_n(4);
    qm_Vectparaset_language(0);
}

static void WriteArc(FILE* out, const VECT_ARC* arc) {
    const double pi = 3.14159265358979323846;
    if (arc->nKind == 0) {
        fprintf(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\"/>\n", arc->dCenterX, arc->dCenterY,
                arc->dRadius);
        return;
    }
    const double start = arc->dStartAngle * pi / 180.0;
    const double end = arc->dEndAngle * pi / 180.0;
    double span = arc->dEndAngle - arc->dStartAngle;
    if (span < 0) span += 360.0; /* the arc passes 180 degrees */
    /* By rising angle, which is clockwise on the screen: SVG's sweep flag 1. */
    fprintf(out, "<path d=\"M %.2f %.2f A %.2f %.2f 0 %d 1 %.2f %.2f\"/>\n",
            arc->dCenterX + arc->dRadius * cos(start), arc->dCenterY + arc->dRadius * sin(start),
            arc->dRadius, arc->dRadius, span > 180.0 ? 1 : 0,
            arc->dCenterX + arc->dRadius * cos(end), arc->dCenterY + arc->dRadius * sin(end));
}

/* Writes every element of the result; 0 when the result cannot be read. */
static int WriteElements(FILE* out) {
    int count = 0;
    VECT_DATA* element = NULL;
    int* xs = NULL;
    int* ys = NULL;
    int result;
    qm_StartGetVectorData();
    while ((result = qm_GetVectorData(&count, &element, &xs, &ys)) == 0) {
        if (element->nType == 2) {
            WriteArc(out, &element->Arc.Arc);
        } else if (element->nType == 3) {
            const VECT_DOT_ITEM* dot = &element->Arc.Dot;
            fprintf(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\"/>\n", dot->dCenterX,
                    dot->dCenterY, dot->dRadius);
        } else if (count > 0) {
            fputs("<polyline points=\"", out);
            for (int i = 0; i < count; ++i) fprintf(out, "%s%d,%d", i ? " " : "", xs[i], ys[i]);
            fputs("\"/>\n", out);
        }
    }
    return result == -2;
}

static int WriteSvg(const char* path, const Image* image) {
    FILE* out = BeginSvg(path, image->width, image->height);
    return out && EndSvg(out, path, WriteElements(out));
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: vectorize IN.png OUT.svg\n");
        return 2;
    }
    g_programName = "vectorize";
    Image image;
    /* The vectoriser counts in 32-bit words and keeps coordinates in 16 bits. */
    if (!ReadImage(argv[1], &image, 8, 32767)) return 1;

    Vect_P para;
    SetUpConversion(&para, &image);
    para.fpWork1 = tmpfile();
    para.fpWork2 = tmpfile();
    if (!para.fpWork1 || !para.fpWork2) {
        Fail("cannot create the work files");
        return 1;
    }
    g_showProgress = isatty(STDERR_FILENO);
    signal(SIGINT, OnInterrupt);

    const int code = qm_Vector(&para);
    if (g_showProgress) fputs("\r                          \r", stderr);
    int ok = code == 0;
    if (ok)
        ok = WriteSvg(argv[2], &image);
    else
        fprintf(stderr, "vectorize: %s\n", qm_GetVectorErrorText(code));
    qm_VectFree();
    fclose(para.fpWork1);
    fclose(para.fpWork2);
    FreeImage(&image);
    return ok ? 0 : code == 13 ? 130 : 1;
}
