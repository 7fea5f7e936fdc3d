/*
 * Turns a PNG into packed bits with 1 for black, and writes the head and tail of an SVG file.
 * ReadImage drives libpng: SetUpRows chooses between packed and grey rows, then ReadRows fills the
 * bits. An error inside libpng jumps back to the setjmp in ReadImage, which frees everything in
 * one place. For an SVG, the caller writes its elements between BeginSvg and EndSvg. Failures are
 * reported through Fail, which puts g_programName in front.
 */
#include "common/image_io.h"

#include <stdlib.h>

#include <png.h>

const char* g_programName = "qmtrace";

void Fail(const char* message) {
    fprintf(stderr, "%s: %s\n", g_programName, message);
}

/* libpng's own messages are replaced by ours. */
static void OnPngError(png_structp png, png_const_charp message) {
    (void)message;
    /* libpng does not allow an error handler to return; this resumes at the setjmp in ReadImage. */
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
    /* Rounds to the nearest whole number: 11811 pixels per metre * 0.0254 = 299.9994, which gives
       300. Only the horizontal value counts. */
    return (int)(x * 0.0254 + 0.5);
}

/* Whether the rows arrive packed (1-bit grey), else as 8-bit grey on white. */
static int SetUpRows(png_structp png, png_infop info) {
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    if (depth == 1 && colour == PNG_COLOR_TYPE_GRAY) {
        png_set_invert_mono(png); /* in grey, 0 is black */
        return 1;
    }
    /* Palette images and grey below 8 bits become 8 bits per channel here, and 16-bit samples are
       cut to 8, so ReadRows finds one grey byte per pixel. */
    png_set_expand(png);
    png_set_strip_16(png);
    if (colour & PNG_COLOR_MASK_COLOR) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    if (colour & PNG_COLOR_MASK_ALPHA || png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_color_16 white = {0, 255, 255, 255, 255};
        png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); /* 8-bit white */
    }
    return 0;
}

/* Reads the rows into the cleared bits of `image`; `row` holds one grey row. */
static void ReadRows(png_structp png, Image* image, int packed, png_bytep row) {
    const int width = image->width;
    /* Keeps the used top bits of the last byte: for width 13, 0xFF << 3 cut to a byte is 0xF8,
       five pixels. A width divisible by 8 keeps all eight. */
    const BYTE padding = (BYTE)(width % 8 ? 0xFF << (8 - width % 8) : 0xFF);
    for (int y = 0; y < image->height; ++y) {
        BYTE* out = image->bits + (size_t)y * image->bytesPerLine;
        if (packed) {
            png_read_row(png, out, NULL);
            out[image->bytesPerLine - 1] &= padding; /* padding bits stay white */
            continue;
        }
        png_read_row(png, row, NULL);
        /* Grey 127 becomes black and 128 stays white. Bits are only ever set, so the buffer must
           start at zero. */
        for (int x = 0; x < width; ++x)
            if (row[x] < 128) out[x / 8] |= (BYTE)(0x80 >> (x % 8));
    }
}

int ReadImage(const char* path, Image* image, int minSide, int maxSide) {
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
    /* Both change after setjmp and are read after a longjmp: they must live in memory. */
    png_bytep volatile row = NULL;
    const char* volatile failure = "the PNG file is damaged or cannot be read";
    image->bits = NULL;
    /* A failed creation and a later libpng error share this cleanup. row and bits start as NULL,
       so freeing them is harmless however early the jump comes. */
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
    /* The signature check has already consumed these 8 bytes. */
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width < (png_uint_32)minSide || height < (png_uint_32)minSide ||
        width > (png_uint_32)maxSide || height > (png_uint_32)maxSide) {
        png_destroy_read_struct(&png, &info, NULL);
        fclose(file);
        char message[80];
        snprintf(message, sizeof message, "the image must be %d to %d pixels wide and high",
                 minSide, maxSide);
        Fail(message);
        return 0;
    }
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, NULL);
        fclose(file);
        Fail("interlaced PNG files are not supported");
        return 0;
    }
    const int packed = SetUpRows(png, info);
    /* Must follow SetUpRows and precede png_get_rowbytes, which then gives the row size after
       conversion. */
    png_read_update_info(png, info);

    image->width = (int)width;
    image->height = (int)height;
    image->bytesPerLine = (int)((width + 7) / 8);
    image->dpi = ResolutionOf(png, info);
    image->bits = calloc((size_t)image->bytesPerLine, height);
    row = malloc(png_get_rowbytes(png, info));
    if (!image->bits || !row) {
        failure = "not enough memory for the image";
        /* Jumps to the cleanup above with the new message; OnPngError ignores its own text. */
        png_error(png, NULL);
    }
    ReadRows(png, image, packed, row);
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    free(row);
    fclose(file);
    return 1;
}

/* Clearing the pointer makes a second call harmless. */
void FreeImage(Image* image) {
    free(image->bits);
    image->bits = NULL;
}

FILE* BeginSvg(const char* path, int width, int height) {
    FILE* out = fopen(path, "w");
    if (!out) {
        Fail("cannot create the output file");
        return NULL;
    }
    /* The view starts at -0.5 so that whole coordinates fall on pixel centres: a width of 100
       spans -0.5 to 99.5, pixels 0 to 99. */
    fprintf(out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"-0.5 -0.5 %d %d\" "
            "width=\"%d\" height=\"%d\">\n"
            "<g fill=\"none\" stroke=\"black\" stroke-width=\"1\">\n",
            width, height, width, height);
    return out;
}

int EndSvg(FILE* out, const char* path, int complete) {
    fputs("</g>\n</svg>\n", out);
    /* Buffered output may fail only on closing, so that result counts too. fclose comes first in
       the test, so the file is closed even when complete is 0. */
    if (fclose(out) != 0 || !complete) {
        remove(path);
        Fail(complete ? "cannot write the output file" : "cannot read the result");
        return 0;
    }
    return 1;
}
