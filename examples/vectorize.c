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

#include <png.h>

#include "qmtrace/qmtrace.h"

/* The 1-bit image as the vectoriser takes it: 1 = black, the leftmost pixel in a byte's top bit. */
typedef struct Image {
    BYTE* bits;
    int width;
    int height;
    int bytesPerLine;
    int dpi;
} Image;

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

static void Fail(const char* message) {
    fprintf(stderr, "vectorize: %s\n", message);
}

/* libpng's own messages are replaced by ours. */
static void OnPngError(png_structp png, png_const_charp message) {
    (void)message;
    png_longjmp(png, 1);
}

static void OnPngWarning(png_structp png, png_const_charp message) {
    (void)png;
    (void)message;
}

/* The resolution from the file's physical pixel size, if it gives one in metres. */
static int ResolutionOf(png_structp png, png_infop info) {
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    if (!png_get_pHYs(png, info, &x, &y, &unit) || unit != PNG_RESOLUTION_METER || x == 0)
        return 400;
    return (int)(x * 0.0254 + 0.5);
}

/* Reads the PNG into `image`; a message and 0 when it cannot. */
static int ReadImage(const char* path, Image* image) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        Fail("cannot open the input file");
        return 0;
    }
    png_byte signature[8];
    if (fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        fclose(file);
        Fail("the input is not a PNG file");
        return 0;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : NULL;
    png_bytep row = NULL;
    const char* volatile failure = "the PNG file is damaged or cannot be read";
    image->bits = NULL;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, NULL);
        free(row);
        free(image->bits);
        image->bits = NULL;
        fclose(file);
        Fail(failure);
        return 0;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    /* The vectoriser counts in 32-bit words and keeps coordinates in 16 bits. */
    if (width < 8 || height < 8 || width > 32767 || height > 32767) {
        png_destroy_read_struct(&png, &info, NULL);
        fclose(file);
        Fail("the image must be 8 to 32767 pixels wide and high");
        return 0;
    }
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, NULL);
        fclose(file);
        Fail("interlaced PNG files are not supported");
        return 0;
    }
    const int packed = depth == 1 && colour == PNG_COLOR_TYPE_GRAY;
    if (packed) {
        png_set_invert_mono(png); /* in grey, 0 is black */
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
        if (colour & PNG_COLOR_MASK_ALPHA || png_get_valid(png, info, PNG_INFO_tRNS)) {
            png_color_16 white = {0, 255, 255, 255, 255};
            png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); /* 8-bit white */
        }
    }
    png_read_update_info(png, info);

    image->width = (int)width;
    image->height = (int)height;
    image->bytesPerLine = (int)((width + 7) / 8);
    image->dpi = ResolutionOf(png, info);
    image->bits = calloc((size_t)image->bytesPerLine, height);
    row = malloc(png_get_rowbytes(png, info));
    if (!image->bits || !row) {
        failure = "not enough memory for the image";
        png_error(png, NULL);
    }
    const BYTE padding = (BYTE)(width % 8 ? 0xFF << (8 - width % 8) : 0xFF);
    for (png_uint_32 y = 0; y < height; ++y) {
        BYTE* out = image->bits + (size_t)y * image->bytesPerLine;
        if (packed) {
            png_read_row(png, out, NULL);
            out[image->bytesPerLine - 1] &= padding; /* padding bits stay white */
            continue;
        }
        png_read_row(png, row, NULL);
        for (png_uint_32 x = 0; x < width; ++x)
            if (row[x] < 128) out[x / 8] |= (BYTE)(0x80 >> (x % 8));
    }
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    free(row);
    fclose(file);
    return 1;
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
    FILE* out = fopen(path, "w");
    if (!out) {
        Fail("cannot create the output file");
        return 0;
    }
    fprintf(out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-0.5 -0.5 %d %d\" "
            "width=\"%d\" height=\"%d\">\n"
            "<g fill=\"none\" stroke=\"black\" stroke-width=\"1\">\n",
            image->width, image->height, image->width, image->height);
    const int complete = WriteElements(out);
    fputs("</g>\n</svg>\n", out);
    if (fclose(out) != 0 || !complete) {
        remove(path);
        Fail(complete ? "cannot write the output file" : "cannot read the result");
        return 0;
    }
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: vectorize IN.png OUT.svg\n");
        return 2;
    }
    Image image;
    if (!ReadImage(argv[1], &image)) return 1;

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
    free(image.bits);
    return ok ? 0 : code == 13 ? 130 : 1;
}
