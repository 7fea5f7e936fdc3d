/* dialogs RASTER RESULT PARAMS.VPR: the library's own dialogs convert RASTER and leave the outcome
 * in RESULT, which is then summarised here.
 *
 * RASTER is the front end's raster file (bytes per row, rows and dots per inch as three
 * little-endian int32, then the packed 1-bit rows). A PNG is accepted too: it is first written
 * in that form to RESULT.raw. The work files go beside RESULT. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/image_io.h"
#include "qmtrace/qmtrace.h"

/* Says why and ends the program. */
static void Quit(const char* message) {
    Fail(message);
    exit(1);
}

static int EndsWith(const char* text, const char* end) {
    size_t length = strlen(text), endLength = strlen(end);
    return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

static void PutInt32(FILE* out, int32_t value) {
    for (int i = 0; i < 4; ++i) fputc((int)(((uint32_t)value >> (8 * i)) & 0xFF), out);
}

/* The PNG as a raster file; the name of that file, to be freed. */
static char* WriteRasterFromPng(const char* png, const char* result) {
    Image image;
    if (!ReadImage(png, &image, 1, 100000)) exit(1);
    char* raster = malloc(strlen(result) + 5);
    if (!raster) Quit("out of memory");
    sprintf(raster, "%s.raw", result);
    FILE* out = fopen(raster, "wb");
    if (!out) Quit("the raster file cannot be created");
    PutInt32(out, image.bytesPerLine);
    PutInt32(out, image.height);
    PutInt32(out, image.dpi);
    size_t bytes = (size_t)image.bytesPerLine * (size_t)image.height;
    if (fwrite(image.bits, 1, bytes, out) != bytes || fclose(out) != 0)
        Quit("the raster file cannot be written");
    FreeImage(&image);
    return raster;
}

/* The work prefix: the folder of RESULT with its separator, or "" for the current folder. */
static char* FolderOf(const char* path) {
    const char* slash = strrchr(path, '/');
    size_t length = slash ? (size_t)(slash - path) + 1 : 0;
    char* folder = malloc(length + 1);
    if (!folder) Quit("out of memory");
    memcpy(folder, path, length);
    folder[length] = '\0';
    return folder;
}

static void Summarise(const char* resultPath) {
    FILE* in = fopen(resultPath, "rb");
    int status = in ? fgetc(in) : EOF;
    if (status == 2 || status == EOF) {
        printf("no outcome (closed, cancelled or no windows)\n");
    } else if (status == 1) {
        int length = fgetc(in);
        char text[256] = {0};
        if (length > 0 && fread(text, 1, (size_t)length, in) != (size_t)length) text[0] = '\0';
        printf("failed: %s\n", text); /* code page 932 */
    } else {
        long polylines = 0, arcs = 0;
        int kind;
        while ((kind = fgetc(in)) == 0 || kind == 1) {
            if (kind == 0) {
                unsigned char count[4];
                if (fread(count, 1, 4, in) != 4) break;
                long n = (long)((uint32_t)count[0] | (uint32_t)count[1] << 8 |
                                (uint32_t)count[2] << 16 | (uint32_t)count[3] << 24);
                if (fseek(in, n * 8, SEEK_CUR) != 0) break;
                ++polylines;
            } else {
                if (fseek(in, 41, SEEK_CUR) != 0) break;
                ++arcs;
            }
        }
        printf("%ld polylines, %ld arcs and circles%s\n", polylines, arcs,
               kind == 127 ? "" : " (the file ends early)");
    }
    if (in) fclose(in);
}

int main(int argc, char** argv) {
    g_programName = "dialogs";
    if (argc != 4) {
        fprintf(stderr, "usage: dialogs RASTER RESULT PARAMS.VPR\n");
        return 2;
    }
    char* raster = EndsWith(argv[1], ".png") ? WriteRasterFromPng(argv[1], argv[2]) : NULL;
    char* prefix = FolderOf(argv[2]);
    qm_VectMainRoutine2(raster ? raster : argv[1], argv[2], argv[3], prefix);
    Summarise(argv[2]);
    free(prefix);
    free(raster);
    return 0;
}
