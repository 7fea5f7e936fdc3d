/* The vectoriser as a host sees it: the parameter block of a whole-image conversion, the elements
 * of its result, the notch-deletion blocks and the table through which the raster engine reaches
 * the vectoriser.
 *
 * Coordinates are pixels of the image: the origin is the top bit of the first byte, x runs to the
 * right and y down the rows in memory. Integer points are pixel indices, so a point stands for the
 * centre of its pixel (no 0.5 is added); only contour type 1 gives pixel corners, (x, y) being the
 * top left corner of that pixel. The centre line of a stroke of even width lies half a pixel up or
 * to the left. Angles are degrees of atan2(y - cy, x - cx), from -180 to 180: an arc runs from its
 * start to its end by rising angle (clockwise on the screen), its end having 360 added when it
 * would be smaller; a full circle runs from 0 to 360.
 *
 * Compiled for 32-bit x86 every record falls on the 32-bit word positions given with its fields
 * (a double takes two words). Elsewhere the fields keep their order with natural alignment. */
#ifndef QMTRACE_C_VECT_H
#define QMTRACE_C_VECT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "qmtrace/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header that the transfer table answers to. */
#define VECT_TRANSFER_VERSION 86

/* ---- Host callbacks ------------------------------------------------------------------------ */

/* Progress of a conversion: phase 0 raster front end, 1 thinning and contour iterations, 2 the
 * passes; step counts the steps of the phase; percent is 0-100, or -1 when a step starts. The
 * result is ignored. */
typedef int (*VECT_PROGRESS_FUNC)(int phase, int step, int percent);

/* Asked between the items of every long step: nonzero stops the conversion with code 13. */
typedef int (*VECT_CANCEL_FUNC)(void);

/* The host's allocator for the work arrays: a block of `bytes` bytes, or null. */
typedef void* (*VECT_MALLOC_FUNC)(size_t bytes);

/* Releases a block from VECT_MALLOC_FUNC. */
typedef void (*VECT_FREE_FUNC)(void* block);

/* Writes the input image back into `plane` (the image's own geometry); 0, or an error code that
 * ends the conversion. */
typedef int (*VECT_WORK_IMAGE_FUNC)(BYTE* plane);

/* ---- Parameter block ----------------------------------------------------------------------- */

/* The dot recognition (Vect_P words 31-44). */
typedef struct VECT_DOT_PARA {
    int32_t nMinSize;      /* 31: smallest dot, pixels across; 2 */
    int32_t nMaxSize;      /* 32: largest dot, pixels across; 12 */
    int32_t nPreset;       /* 33: 1-5 replace both maps by a fixed row; other values keep them; 3 */
    int32_t nConnectivity; /* 34: 4 = 4-connected, anything else 8-connected; 8 */
    double dFillLowRatio;  /* 35: fill map: least fill ratio of a dot of 1 pixel; 0.25 */
    double dFillHighRatio; /* 37: fill map: least fill ratio from nFillMapSize on; 0.8 */
    int32_t nFillMapSize;  /* 39: fill map: size, pixels, at which the high ratio holds; 23 */
    double dShapeLowRatio; /* 40: shape map, as the fill map; 0.25 */
    double dShapeHighRatio; /* 42: 0.8 */
    int32_t nShapeMapSize;  /* 44: 23 */
} VECT_DOT_PARA;

/* The step that erases the insides of figures and fills the border (Vect_P words 46-67). */
typedef struct VECT_ERASE_INNER_LINE_PARA {
    int32_t bEraseInnerLine;    /* 0: nonzero runs the step; with bContourAfterErase also makes the
                                   conversion trace contours (nTraceMethod 1); 0 */
    int32_t nEraseValue1;       /* 1: colour sense; 0 */
    int32_t nEraseValue2;       /* 2: closing width, pixels, raised by 1 when odd; 10 */
    int32_t nEraseValue3;       /* 3: final growth, pixels; 0 */
    int32_t nEraseValue4;       /* 4: nonzero erases each traced figure from the plane; 1 */
    int32_t bContourAfterErase; /* 5: see bEraseInnerLine; 1 */
    int32_t nEraseValue6;       /* 6: nonzero keeps only outer outlines clear of the border; 1 */
    int32_t nEraseValue7;       /* 7: border margin, pixels; 3 */
    int32_t nEraseValue8;  /* 8: 0 works on a compressed raster, 1 with filters on the plane; 1 */
    int32_t nEraseMemoryA; /* 9: tile size of the raster commands; 50000 */
    int32_t nEraseMemoryB; /* 10: second tile size; 25000 */
    int32_t nEraseValue11; /* 11: nonzero fills the border; 0 */
    int32_t nEraseValue12; /* 12: frame width, pixels; 1 */
    const char* lpszPaintOuterWorkFileName; /* 13: the paint-data work file of the border fill;
                                               null */
    int32_t nEraseValue14;                  /* 14: first noise removal size, pixels; 0 */
    int32_t nEraseValue15;                  /* 15: second first-pass noise size; 0 */
    int32_t nEraseValue16;                  /* 16: first hole filling size; 0 */
    int32_t nEraseValue17;                  /* 17: second first-pass hole size; 0 */
    int32_t nEraseValue18;                  /* 18-21: second-pass sizes; 0 */
    int32_t nEraseValue19;
    int32_t nEraseValue20;
    int32_t nEraseValue21;
} VECT_ERASE_INNER_LINE_PARA;

/* The fitting settings that a band vectorisation also carries (Vect_P words 68-83). */
typedef struct VECT_PARA_PART {
    int32_t nSmoothPolyline;    /* 68: 1 smooths each traced line with the polyline smoother; 0 */
    int32_t nSmoothKeepEnds;    /* 69: points dropped at each end of a smoothed line; 0 */
    int32_t nFitOption;         /* 70: switch of the smoothing pass; 0 */
    int32_t nCircleTable;       /* 71: 0 the first circle-recognition table, else the second; 0 */
    int32_t nExtraVertex;       /* 72: 1 or more adds a vertex between the last split and a
                                   segment end; 1 */
    double dResolutionFactor;   /* 73: factor of the derived lengths; 1.0 */
    int32_t nNodeWordLimit;     /* 75: limit of the node attribute words in line-end joining;
                                   10000 */
    int32_t nSmallFigureMode;   /* 76: small-figure extraction of the front end; 0 */
    int32_t nThreeEndMethod;    /* 77: 1 uses the three-end method at nodes of three ends; 0 */
    double dEndDirectionLength; /* 78: pixels; above 0.2 a line end's direction is taken this far
                                   along the line; 0.0 */
    double dMinArcLength;       /* 80: pixels; shortest arc, when above 0.1; 0.0 */
    double dMinArcAngle;        /* 82: degrees; replaces the preset's least arc angle when above
                                   0.000001; 0.0 */
} VECT_PARA_PART;

/* Fill with qm_GetVectorDefaultPara, then change what is needed. Lengths are millimetres unless
 * a field says otherwise. The block must stay unchanged from qm_Vector until qm_VectFree. */
typedef struct Vect_P {
    BYTE* pImage;             /* 0: the 1-bit image, nLines rows of nBytesPerLine bytes, most
                                 significant bit leftmost, 1 = black, padding bits white. The
                                 conversion reads and overwrites all nLines x nBytesPerLine
                                 bytes, also when it fails; null */
    int32_t nReserved1;       /* 1: never read; 0 */
    int32_t nBytesPerLine;    /* 2: bytes per image row; 0 */
    int32_t nLines;           /* 3: image rows; 0 */
    FILE* fpWork1;            /* 4: work file 1, an open read/write stream, or null when named
                                 with qm_Vectparaset_work_filename; null */
    FILE* fpWork2;            /* 5: work file 2, the same way; null */
    int32_t nDpi;             /* 6: dots per inch; 400 */
    int32_t nScanOptions;     /* 7: pre-processing option bits; 0 */
    int32_t nCloseCount;      /* 8: closing repetitions of the front end; 0 */
    int32_t nTraceMethod;     /* 9: 0 centre line, 1 contour, 2 mixed; 2 */
    double dOpenWidth;        /* 10: opening width; 1.5 */
    double dMinFreeChain;     /* 12: shortest kept chain with two free ends; 0.1 */
    double dMinEndChain;      /* 14: shortest kept chain with one free end; 0.1 */
    int32_t nArcPieceMode;    /* 16: nonzero cuts lines at gentle arcs instead of recognising
                                 arcs; 0 */
    int32_t nChordSpanClass;  /* 17: 0-7, the longest chord span (500 to 32000 points); 5 */
    int32_t nSharpLevel;      /* 18: corner sharpening 0 (off) to 5; 3 */
    int32_t nReserved19;      /* 19: not used; 0 */
    double dChordTolerance;   /* 20: deviation allowed per unit of chord length; 0.01 */
    double dMaxDeviation;     /* 22: largest deviation of a chord, at least 1.1 pixels; 0.05 */
    double dStraightenAngle;  /* 24: degrees; lines this close to horizontal or vertical are
                                 straightened; 0.0 */
    double dSpurRatio;        /* 26: spur ratio of the line-end joining; 0.1 */
    double dSpurLength;       /* 28: spur length limit of the line-end joining; 0.0 */
    int32_t nDotMode;         /* 30: nonzero recognises dots; 1 returns them as circles; 0 */
    VECT_DOT_PARA nStepParam; /* 31: the dot recognition */
    struct RASTER_DELETE_NOTCH_PARA* pDeleteNotchPara; /* 45: notch deletion, or null for none */
    VECT_ERASE_INNER_LINE_PARA EraseInnerLinePara;     /* 46 */
    VECT_PARA_PART ParaPart;                           /* 68 */
    int32_t nThinningOptions; /* 84: bit 1 extends isolated skeleton points, bit 2 records them
                                 into pBandPoints; 0 */
    int32_t nNoiseRemoval;    /* 85: 1 removes raster noise first; 0 */
    int32_t nNoiseSizeA;      /* 86: first size of that removal, pixels; 50 */
    int32_t nNoiseSizeB;      /* 87: second size, pixels; 50 */
    VECT_PROGRESS_FUNC lpfnProgress; /* 88: null for none */
    VECT_CANCEL_FUNC lpfnCancel;     /* 89: null: never cancelled */
    int32_t* pLineStart;             /* 90, out: first point index of each result line */
    int32_t* pLineEnd;               /* 91, out: last point index of each result line */
    BYTE* pLineFlag;                 /* 92, out: flag byte of each result line */
    int32_t* pPointX;                /* 93, out: x of the points */
    int32_t* pPointY;                /* 94, out: y of the points */
    int32_t nOutCount;               /* 95, out: result lines; 0 */
    int32_t nOutExtentX;   /* 96, out: width of the traced area: bytes per row (pixels in the
                              contour raster mode); -1 */
    int32_t nOutExtentY;   /* 97, out: rows of the traced area; -1 */
    uint32_t nInitMark[5]; /* 98: written by qm_GetVectorDefaultPara and checked by the run */
    int32_t nPointLineA;   /* 103: first point-line word; 0 */
    int32_t nPointLineB;   /* 104: second point-line word; 0 */
    int32_t nRetainMemory; /* 105: nonzero keeps the work memory for the next run; 0 */
    void* pBandPoints;     /* 106: point collection of the thinning option bit 2; null */
} Vect_P;

/* Memory figures of the last run (qm_GetVectMemorySize), in bytes. */
typedef struct VECT_MEMORY_SIZE {
    int32_t nFrontBufferMemory;  /* taken by the front end's buffers */
    int32_t nFrontPeakMemory;    /* peak during the front end */
    int32_t nPassPeakMemory;     /* peak during the passes */
    int32_t nFrontSecondSection; /* work file 1: the front end's second section */
    int32_t nFrontFirstSection;  /* work file 1: the front end's first section */
    int32_t nJoinSection;        /* work file 1: the line-end joining's section */
    int32_t nOutputSection;      /* work file 1: the result output's section */
} VECT_MEMORY_SIZE;

/* ---- Result elements ----------------------------------------------------------------------- */

/* An arc or full circle (VECT_DATA words 4-27). Angles are degrees of atan2(y - cy, x - cx), -180
 * to 180. An arc runs from its start angle by rising angle, clockwise on the screen since y points
 * down, to its end angle; when the end angle is below the start angle the arc passes 180 degrees
 * and spans end - start + 360. A full circle has 0 and 360. (The front end's result file adds the
 * 360 itself: there the end is never below the start.) */
typedef struct VECT_ARC {
    int32_t nKind;      /* 4: 0 full circle, 1 arc */
    double dCenterX;    /* 5: pixels */
    double dCenterY;    /* 7 */
    double dRadius;     /* 9 */
    double dStartAngle; /* 11: degrees, -180 to 180; 0 for a full circle */
    double dEndAngle;   /* 13: degrees, -180 to 180, below the start angle when the arc passes
                           180; 360 for a full circle */
    int32_t nDirection; /* 15: 1 when the points ran from the end angle to the start angle */
    double dAX, dAY;    /* 16: on the circle at the angle of the first point */
    double dMX, dMY;    /* 20: on the circle at the middle angle */
    double dBX, dBY;    /* 24: on the circle at the angle of the last point */
} VECT_ARC;

/* A recognised dot (VECT_DATA words 4-19 of a type 3 element). */
typedef struct VECT_DOT_ITEM {
    double dCenterX; /* pixels */
    double dCenterY;
    double dRadius;      /* mean of half the width and half the height */
    double dUnexplained; /* pixels that the dot's shape does not explain */
    double dFillRatio;
    double dShapeRatio;
    int32_t nMinX, nMinY; /* bounding box, pixels, inclusive */
    int32_t nMaxX, nMaxY;
} VECT_DOT_ITEM;

/* One result element of qm_GetVectorData. */
typedef struct VECT_DATA {
    int32_t nType;        /* 0: 0 polyline piece, 1 polyline piece on a gentle arc, 2 arc or
                             circle, 3 dot */
    int32_t bThick;       /* 1: 1 for a thick line, and for dots */
    int32_t nOrientation; /* 2: contour raster mode: the outline's orientation; else 0 */
    int32_t nElement;     /* 3: element number (the output line of a piece) */
    union {
        VECT_ARC Arc;      /* type 2 */
        VECT_DOT_ITEM Dot; /* type 3 */
    } Arc;                 /* 4 */
    double dWidth;         /* 28: line width, pixels, with qm_Vectparaset_getwidth_flag(1); else
                              -1.0 */
    double dWidth2;        /* 30: the same */
    int32_t nBandWordA;    /* 32: band runs only; 0 */
    int32_t nBandWordB;    /* 33: band runs only; 0 */
    int32_t nLine;         /* 34: output line (contour raster mode: -1) */
    int32_t bFirstPiece;   /* 35: 1 for the first element of a line */
    int32_t bLastPiece;    /* 36: 1 when the element ends at its line's last point */
    int32_t nStartX;       /* 37: first point of the whole line */
    int32_t nStartY;       /* 38 */
    int32_t nEndX;         /* 39: last point of the whole line */
    int32_t nEndY;         /* 40 */
    int32_t nReverse;      /* 41: band runs: nonzero when the line is handed out reversed */
} VECT_DATA;

/* ---- Notch deletion ------------------------------------------------------------------------ */

/* A vertex of notch deletion. */
typedef struct RASTER_DELETE_NOTCH_POINT {
    double dp_dX; /* pixels */
    double dp_dY;
    int32_t dp_nAttr; /* carried along unchanged; 0 */
    int32_t dp_nReserved1;
    int32_t dp_bInNotch; /* nonzero inside a deleted notch; 0 */
    int32_t dp_nNotch;   /* that notch's index; -1 */
    int32_t dp_nWindow;  /* vertices a notch starting here spans; -1 none */
    int32_t dp_nReserved2;
    double dp_dHeight;  /* height of the candidate starting here; 0.0 */
    double dp_dHeight2; /* second measure of that candidate; 0.0 */
} RASTER_DELETE_NOTCH_POINT;

/* One pass of notch deletion (39 words). Lengths are pixels, angles degrees. Fill with
 * qm_GetDeleteNotchEachDefaultPara. */
typedef struct RASTER_DELETE_NOTCH_EACH_PARA {
    double de_dMinWidth;        /* 0: least distance between the notch's feet; 10.0 */
    double de_dMaxWidth;        /* 2: largest such distance; 50.0 */
    double de_dMinHeight;       /* 4: 10.0 */
    double de_dMaxHeight;       /* 6: 35.0 */
    double de_dMinAspect;       /* 8: least height / width; 0.3 */
    double de_dMaxAspect;       /* 10: largest height / width; 100.0 */
    double de_dMinRiseAngle;    /* 12: least rise angle of a side; 20.0 */
    double de_dCornerAngle;     /* 14: angle of the adjoining directions from which a notch counts
                                   as at a corner; 75.0 */
    double de_dRiseStep;        /* 16: step tolerated between the two adjoining lines; 10.0 */
    int32_t de_bRestore;        /* 18: nonzero rebuilds the deleted part along the outline; 1 */
    int32_t de_bAllowOverhang;  /* 19: nonzero lets a notch overhang its base; 1 */
    double de_dMaxOverhang;     /* 20: largest overhang; 20.0 */
    int32_t de_bAutoRiseAngle;  /* 22: nonzero makes each side's threshold follow its rise; 1 */
    double de_dAutoRiseRatio;   /* 23: factor of a side's rise angle; 0.5 */
    double de_dMinRiseAngleSum; /* 25: least sum of both rise angles; 60.0 */
    int32_t de_nRepeat;         /* 27: repetitions; -1 until nothing changes, 0 or less skips; -1 */
    int32_t de_nReserved;       /* 28: 0 */
    double de_dReferenceLength; /* 29: walked outward to fix the adjoining directions; 15.0 */
    double de_dRiseProbeLength; /* 31: walked from each vertex for its direction; 8.0 */
    double de_dRiseSpanLength;  /* 33: length at which a rise ends; 6.0 */
    double de_dSideProbeLength; /* 35: walked to measure each side's direction; 8.0 */
    int32_t de_nLineIndex;      /* 37: replaced by the request's dn_nLineIndex; -1 */
    uint32_t de_nInitMarker;    /* 38: written by qm_GetDeleteNotchEachDefaultPara */
} RASTER_DELETE_NOTCH_EACH_PARA;

/* A point of two doubles, pixels. */
typedef struct RASTER_DELETE_NOTCH_DPOINT {
    double x;
    double y;
} RASTER_DELETE_NOTCH_DPOINT;

/* One deleted notch (47 words). Lengths are pixels, angles degrees. */
typedef struct RASTER_DELETE_NOTCH_RESULT_LINE {
    RASTER_DELETE_NOTCH_DPOINT dl_ptBase;   /* 0: rebuilt outline opposite the base's middle */
    RASTER_DELETE_NOTCH_DPOINT dl_ptSide0;  /* 4: rebuilt outline, start side */
    RASTER_DELETE_NOTCH_DPOINT dl_ptSide1;  /* 8: rebuilt outline, end side */
    double dl_dWidth;                       /* 12: distance between the feet */
    double dl_dHeight;                      /* 14 */
    double dl_dMeanAngle;                   /* 16: degrees */
    double dl_dSideAngle0;                  /* 18: degrees */
    double dl_dSideAngle1;                  /* 20: degrees */
    int32_t dl_nKind;                       /* 22: 0, 1 on a closed polyline; 2, 3 on an open one */
    double dl_dArea;                        /* 23: square pixels */
    double dl_dValue;                       /* 25 */
    RASTER_DELETE_NOTCH_DPOINT dl_ptCentre; /* 27 */
    RASTER_DELETE_NOTCH_DPOINT dl_ptCorner; /* 31: where the adjoining directions meet */
    int32_t dl_nLineIndex;                  /* 35: the polyline, counted from 0 */
    int32_t dl_nCount;                      /* 36: vertices of each rebuilt list */
    RASTER_DELETE_NOTCH_POINT* dl_pList0;   /* 37: first rebuilt vertex list */
    RASTER_DELETE_NOTCH_POINT* dl_pList1;   /* 38: second rebuilt vertex list, or null */
    POINT dl_ptInt[4];                      /* 39: first and last vertex of the notch, then the
                                               start-side and end-side foot, rounded */
} RASTER_DELETE_NOTCH_RESULT_LINE;

/* The host's veto: nonzero keeps the deletion of `line`, 0 vetoes it. The line is valid only
 * during the call. */
typedef int32_t (*RASTER_DELETE_NOTCH_ACCEPT_FUNC)(int32_t pass,
                                                   const RASTER_DELETE_NOTCH_RESULT_LINE* line,
                                                   void* userData);

/* The notch-deletion request (6 words). Fill with qm_GetDeleteNotchDefaultPara. */
typedef struct RASTER_DELETE_NOTCH_PARA {
    int32_t dn_nEachCount;                        /* 0: pass records; 0 or less: none; 0 */
    RASTER_DELETE_NOTCH_EACH_PARA* dn_pEach;      /* 1: the first of them; null */
    RASTER_DELETE_NOTCH_ACCEPT_FUNC dn_pfnAccept; /* 2: null deletes every notch found */
    void* dn_pUserData;                           /* 3: handed to dn_pfnAccept; null */
    int32_t dn_nLineIndex;                        /* 4: set by the vectoriser per polyline; -1 */
    uint32_t dn_nInitMarker;                      /* 5: written by qm_GetDeleteNotchDefaultPara */
} RASTER_DELETE_NOTCH_PARA;

/* The notches a conversion deleted (qm_GetVectorResultInfo), valid until the next run or
 * qm_VectFree. */
typedef struct RASTER_DELETE_NOTCH_RESULT {
    int32_t dr_nCount;                          /* result lines */
    RASTER_DELETE_NOTCH_RESULT_LINE* dr_pLines; /* the first of them, or null */
} RASTER_DELETE_NOTCH_RESULT;

/* ---- Other blocks -------------------------------------------------------------------------- */

/* The stand-alone thinning. Fill with qm_InitThinningPara. */
typedef struct VECT_THINNING_PARA {
    int32_t nIterationLimit; /* thinning iterations before it gives up; 2147483647 */
} VECT_THINNING_PARA;

/* Blocks of the band vectorisations, which the raster engine fills. */

/* The vectorisation of lines that the raster engine traced (43 words). Fill with
 * qm_InitVectorizeAutoTracePara. The fields marked "out" are written by qm_VectorizeAutoTrace. */
typedef struct VECT_AUTO_TRACE_PARA {
    const char* va_lpszWorkFileName; /* 0: work file 1 of the run; required (null gives code 17) */
    int32_t va_nDpi;                 /* 1: resolution, dots per inch; 400 */
    int32_t va_nSharpLevel;          /* 2: corner sharpening level; 3 */
    double va_dSharpMag;             /* 3: corner sharpening magnification for the run; 1.0 */
    double va_dChordTolerance;       /* 5: into dChordTolerance; 0.05 */
    double va_dMaxDeviation;         /* 7: into dMaxDeviation; 0.01 */
    int32_t va_nCircleMode;          /* 9: 1 recognises arcs and circles; 0 */
    int32_t va_nCircleAccuracy;      /* 10: circle_accuracy row of the run; 2 */
    int32_t va_nSmoothKind;          /* 11: 0 smooth_mode va_nSmoothMode; 1 smooth_mode -1 with
                                        va_dSmoothA and va_dSmoothB; other: smooth_mode 0; 0 */
    int32_t va_nSmoothMode;          /* 12: 3 */
    double va_dSmoothA;              /* 13: 0.2 */
    double va_dSmoothB;              /* 15: 0.4 */
    int32_t va_nRoughPoint;          /* 17: roughpoint for the run; 0 */
    struct RASTER_DELETE_NOTCH_PARA* va_pDeleteNotchPara; /* 18: into pDeleteNotchPara; null */
    VECT_PARA_PART va_VectParaPart; /* 19: into Vect_P words 68-83; their defaults */
    int32_t va_bAllLines;           /* 35: nonzero hands out every line, not only the traced one;
                                       0 */
    double va_dEndValue;            /* 36, out: the traced line's mean width; -1.0 */
    int32_t va_nSetMode;            /* 38, out: the traced-line set's mode word; 0 */
    int32_t va_nStartMode;          /* 39, out: the traced line's start mode; 0 */
    int32_t va_nEndMode;            /* 40, out: its end mode; 0 */
    int32_t va_nEndWordA;           /* 41, out: its first end word; 0 */
    int32_t va_nEndWordB;           /* 42, out: its second end word; 0 */
} VECT_AUTO_TRACE_PARA;

/* A candidate filter of the snap: 0 rejects the candidate at (x, y) of the given kind flag. */
typedef int (*VECT_SNAP_FILTER_FUNC)(int x, int y, int kind, intptr_t data);

/* The vectorising snap near a point (33 words). Fill with qm_InitVectorizeSnapPara. */
typedef struct VECT_SNAP_PARA {
    const char* vs_lpszWorkFileName; /* 0: the snap's work file; required (null gives code 17) */
    double vs_dCornerAngle;          /* 1: degrees; a vertex this wide or wider is gentle; 120.0 */
    int32_t vs_nSnapDistance;   /* 3: farthest snap point from the designated one, pixels; 100 */
    int32_t vs_nArgPoints;      /* 4: work-array size of the run, points; 2000 */
    int32_t vs_nArgChainPoints; /* 5: work-array size of the longest chain; 5000 */
    int32_t vs_nDpi;            /* 6: resolution, dots per inch; 400 */
    int32_t vs_nSharpLevel;     /* 7: corner sharpening level; 3 */
    double vs_dSharpMag;        /* 8: corner sharpening magnification; 1.0 */
    double vs_dChordTolerance;  /* 10: 0.05 */
    double vs_dMaxDeviation;    /* 12: 0.01 */
    int32_t vs_nBlackNoise;     /* 14: black specks removed for the run, pixels; 0 */
    int32_t vs_nWhiteNoise;     /* 15: white holes filled for the run, pixels; 0 */
    int32_t vs_nTraceMethod;    /* 16: 2 = the window grows by vs_dOpenWidth millimetres; 0 */
    double vs_dOpenWidth;       /* 17: millimetres; 1.5 */
    int32_t vs_nPointLineB;     /* 19: 0 */
    int32_t vs_bAvoidCorners;   /* 20: 1 skips candidates within vs_nAvoidDistance of a corner
                                   candidate that the filter accepts (asked with kind 4); 0 */
    int32_t vs_nAvoidKinds;     /* 21: candidate kinds (flags) of the corner test; 11 */
    int32_t vs_nAvoidDistance;  /* 22: Chebyshev distance of the corner test, pixels; 8 */
    int32_t
        vs_nStepParam[4]; /* 23: dot sizes minimum, maximum, preset, connectivity; 1, 50, 1, 8 */
    VECT_SNAP_FILTER_FUNC vs_lpfnFilter; /* 27: candidate filter; null */
    intptr_t vs_nFilterData;             /* 28: handed to the filter; 0 */
    double vs_dResultDistance;           /* 29: out: distance of the chosen point; -1.0 */
    int32_t vs_nResultKind;              /* 31: out: kind flag of the chosen candidate; 0 */
    int32_t vs_nRetainMemory;            /* 32: keep the work memory for the next snap; 0 */
} VECT_SNAP_PARA;

/* ---- Transfer table ------------------------------------------------------------------------ */

/* The vectoriser's functions for the raster engine (59 words). Each entry is the body of the
 * export of the same name. */
typedef struct VECT_TRANSFER_INFORMATION {
    int32_t nVersion;                                    /* 0: 86 */
    uint32_t (*Compatibility)(void);                     /* 1 */
    void (*InitVectorizeSnapPara)(VECT_SNAP_PARA* para); /* 2 */
    int (*VectorizeSnap)(int* x, int* y, void* context, int flags, VECT_SNAP_PARA* para); /* 3 */
    const char* (*GetVectorErrorText)(int code);                                          /* 4 */
    void (*VectorizeMemoryLastFree)(void);                                                /* 5 */
    void (*Reserved6)(void);                                                              /* 6 */
    int (*Vector)(Vect_P* para);                                                          /* 7 */
    void (*GetVectorDefaultPara)(Vect_P* para);                                           /* 8 */
    void (*GetVectMemorySize)(VECT_MEMORY_SIZE* size);                                    /* 9 */
    void (*VectFree)(void);                                                               /* 10 */
    void (*VectArgSize)(int points, int chainPoints);                                     /* 11 */
    void (*Vectparaset_curve)(int n);                                                     /* 12 */
    void (*Vectparaset_limitwidth)(double millimetres);                                   /* 13 */
    void (*Vectparaset_contour_type)(int type);                                           /* 14 */
    void (*Vectparaset_curve_maxn)(int n);                                                /* 15 */
    void (*Vectparaset_grouping_type)(int type);                                          /* 16 */
    void (*Vectparaset_work_image)(VECT_WORK_IMAGE_FUNC routine);                         /* 17 */
    void (*Vectparaset_black_noise_n)(int n);                                             /* 18 */
    void (*Vectparaset_white_noise_n)(int n);                                             /* 19 */
    void (*Vectparaset_memory_model)(int model);                                          /* 20 */
    void (*Vectparaset_compression)(int on);                                              /* 21 */
    void (*Vectparaset_divided_layer)(int on);                                            /* 22 */
    void (*Vectparaset_brief_disp)(int on);                                               /* 23 */
    void (*Vectparaset_malloc_func)(VECT_MALLOC_FUNC allocate);                           /* 24 */
    void (*Vectparaset_free_func)(VECT_FREE_FUNC release);                                /* 25 */
    void (*Vectparaset_raster_type)(int type);                                            /* 26 */
    void (*Vectparaset_raster_accuracy)(int row);                                         /* 27 */
    void (*Vectparaset_circle_mode)(int on);                                              /* 28 */
    void (*Vectparaset_circle_accuracy)(int row);                                         /* 29 */
    void (*Vectparaset_smooth_mode)(int mode, double a, double b);                        /* 30 */
    void (*Vectparaset_any_smoothing_black)(int n);                                       /* 31 */
    void (*Vectparaset_any_smoothing_white)(int n);                                       /* 32 */
    void (*Vectparaset_para_mode)(int mode);                                              /* 33 */
    int (*GetVectParaMode)(void);                                                         /* 34 */
    void (*Vectparaset_sharp_mag)(double magnification);                                  /* 35 */
    void (*Vectparaset_overlapline_delete)(int on);                                       /* 36 */
    void (*Vectparaset_roughpoint)(int mode);                                             /* 37 */
    void (*Vectparaset_short_line_delete_mode)(int mode, double millimetres);             /* 38 */
    void (*Vectparaset_getwidth_flag)(int on);                                            /* 39 */
    int (*StartGetVectorData)(void);                                                      /* 40 */
    void (*GetVectorResultInfo)(RASTER_DELETE_NOTCH_RESULT** info);                       /* 41 */
    int (*GetVectorData)(int* count, VECT_DATA** element, int** xs, int** ys);            /* 42 */
    void (*Vect_y_mirror_circle)(VECT_ARC* out, const VECT_ARC* in, double height);       /* 43 */
    void (*InitThinningPara)(VECT_THINNING_PARA* para);                                   /* 44 */
    int (*Thinning)(BYTE* work, BYTE* image, int bytesPerLine, int lines,
                    VECT_THINNING_PARA* para); /* 45 */
    int (*VectOnlyLine)(int* count, int* xs, int* ys, int points, const int* sourceXs,
                        const int* sourceYs, Vect_P* para, void** work);        /* 46 */
    const char* (*GetVectVersion)(void);                                        /* 47 */
    void (*Vectparaset_work_filename)(const char* name1, const char* name2);    /* 48 */
    void (*Reserved49)(void);                                                   /* 49 */
    void (*Reserved50)(void);                                                   /* 50 */
    void (*Vectparaset_language)(int japanese);                                 /* 51 */
    void (*Reserved52)(void);                                                   /* 52 */
    void (*Reserved53)(void);                                                   /* 53 */
    void (*InitVectorizeAutoTracePara)(VECT_AUTO_TRACE_PARA* para);             /* 54 */
    int (*VectorizeAutoTrace)(void* context, VECT_AUTO_TRACE_PARA* para);       /* 55 */
    void (*VectorizeMemoryLastFree2)(void);                                     /* 56 */
    void (*GetDeleteNotchDefaultPara)(RASTER_DELETE_NOTCH_PARA* para);          /* 57 */
    void (*GetDeleteNotchEachDefaultPara)(RASTER_DELETE_NOTCH_EACH_PARA* para); /* 58 */
} VECT_TRANSFER_INFORMATION;

/* ---- Whole-image conversion ---------------------------------------------------------------- */

/* Converts the image of `para`: 0, or an error code (qm_GetVectorErrorText). The block, its image
 * and its work files must stay as they are until qm_VectFree; the image is overwritten, also when
 * the conversion fails. A resolution of 0 or below (10) and a double of the block that is not a
 * finite number (21) are refused before anything is touched. */
QM_API int qm_Vector(Vect_P* para);

/* The memory figures of the last conversion. */
QM_API void qm_GetVectMemorySize(VECT_MEMORY_SIZE* size);

/* Rewinds the result to its first element; 0. */
QM_API int qm_StartGetVectorData(void);

/* The next element of the result: 0 while there are elements, -2 after the last, or an error
 * code. A polyline piece has `count` points in xs and ys, which stay valid until the next call
 * (copy them at once); an arc, circle or dot has count 0 and null arrays. A null argument gives
 * 21 and leaves the element for the next call. */
QM_API int qm_GetVectorData(int* count, VECT_DATA** element, int** xs, int** ys);

/* Releases the result and the conversion's memory (what nRetainMemory keeps stays), closes the
 * work files that the conversion opened and empties the deleted notches. */
QM_API void qm_VectFree(void);

/* Releases also the memory that conversions with nRetainMemory kept. */
QM_API void qm_VectorizeMemoryLastFree(void);

/* `in` mirrored at y = height / 2, for hosts whose y axis points up. */
QM_API void qm_Vect_y_mirror_circle(VECT_ARC* out, const VECT_ARC* in, double height);

/* The table of the vectoriser's functions for the raster engine; `version` should be
 * VECT_TRANSFER_VERSION, else a message is shown. */
QM_API VECT_TRANSFER_INFORMATION* qm_GetVectorTransferInformationPointer(int version);

/* ---- Stand-alone thinning ------------------------------------------------------------------- */

/* Fills `para` with the default iteration limit; also resets the progress and cancel functions. */
QM_API void qm_InitThinningPara(VECT_THINNING_PARA* para);

/* Thins the 1-bit `image` of `lines` rows in place to one-pixel lines, with `work`, a buffer of
 * the same size, as the second plane. The first and last three rows and the outer columns must
 * be white. 0 when the thinning converged, 1 when the limit or a cancel ended it; 21 for a null
 * or shared plane, a size below 1, or a call made while another call runs. */
QM_API int qm_Thinning(BYTE* work, BYTE* image, int bytesPerLine, int lines,
                       VECT_THINNING_PARA* para);

/* ---- Point lists and notches --------------------------------------------------------------- */

/* Approximates the host's chain of `points` points, each one pixel from the one before, by the
 * vertices that a conversion would give it: `count` points into xs and ys (room for points + 1),
 * the first and last being the input's. work[0] is an int16_t array and work[1] an int32_t array
 * of points + 1 entries, work[2] a byte array of points + 2 entries that receives the kinds of the
 * output points from index 1. 0, or an error code. */
QM_API int qm_VectOnlyLine(int* count, int* xs, int* ys, int points, const int* sourceXs,
                           const int* sourceYs, Vect_P* para, void** work);

/* ---- Band vectorisations of the raster engine ------------------------------------------------ */

QM_API void qm_InitVectorizeAutoTracePara(VECT_AUTO_TRACE_PARA* para);

/* Vectorises the lines of a RASTER_AUTO_TRACE_RESULT (`context`) without the raster front end:
 * 0, or an error code; 11 refuses a null set or one with a negative count, a count without its
 * array, a point with a coordinate beyond ±2^29, an end kind other than RE_TRACE_END_..., or a
 * junction number (ae_Info of a junction end, ta_Index) outside its junction areas; 21 refuses a
 * double of the block that is NaN or infinite. The result is read with qm_StartGetVectorData and
 * qm_GetVectorData and released with qm_VectFree. The run leaves the band's values in the options,
 * except sharp_mag, roughpoint, getwidth_flag and the work file names, which it puts back. */
QM_API int qm_VectorizeAutoTrace(void* context, VECT_AUTO_TRACE_PARA* para);

QM_API void qm_InitVectorizeSnapPara(VECT_SNAP_PARA* para);

/* Vectorises the window of a RASTER_SNAP_RESULT (`context`) and moves (*x, *y) to the candidate
 * nearest to the window's point among the kinds in `flags`: 1 gentle vertices, 2 corners,
 * 4 crossings (three or more line ends), 8 free line ends, 16 isolated skeleton points, 32 dots.
 * 0, or an error code (18: nothing near enough; 21: a null argument, or a double of the block
 * that is NaN or infinite). On every code but 0 that has (x, y) to write to, they are set to 0. A
 * line that the window's border cuts does not end there. Everything is released before it
 * returns. */
QM_API int qm_VectorizeSnap(int* x, int* y, void* context, int flags, VECT_SNAP_PARA* para);

/* Fills a notch-deletion request with its defaults and initialisation mark. */
QM_API void qm_GetDeleteNotchDefaultPara(RASTER_DELETE_NOTCH_PARA* para);

/* Fills one pass of notch deletion with its defaults and initialisation mark. */
QM_API void qm_GetDeleteNotchEachDefaultPara(RASTER_DELETE_NOTCH_EACH_PARA* para);

/* The notches that the last conversion deleted, valid until the next one or qm_VectFree. */
QM_API void qm_GetVectorResultInfo(RASTER_DELETE_NOTCH_RESULT** info);

/* ---- Parameters and options ---------------------------------------------------------------- */

/* Fills `para` with its defaults and initialisation marks; the options stay as they are. */
QM_API void qm_GetVectorDefaultPara(Vect_P* para);

/* Sizes of the work arrays: `points` of all chains together (16000) and of the longest chain
 * (160000). Real drawings need about (100000, 236220). */
QM_API void qm_VectArgSize(int points, int chainPoints);

/* The para_mode option. */
QM_API int qm_GetVectParaMode(void);

/* The vectoriser's version, "3.50A06". */
QM_API const char* qm_GetVectVersion(void);

/* The text of a result code, Japanese (code page 932) or English by qm_Vectparaset_language. */
QM_API const char* qm_GetVectorErrorText(int code);

/* The options. Each keeps its value from run to run until it is set again; para_mode 1 sets a
 * fixed preset at every run. A setter given a NaN or an infinity leaves its option as it was.
 * Initial values in brackets. */
QM_API void qm_Vectparaset_curve(int n); /* 1-3: gentle-arc presets; others keep them */
QM_API void qm_Vectparaset_limitwidth(double millimetres); /* widest line thinned [5.0] */
QM_API void qm_Vectparaset_contour_type(int type);  /* 1: contours through pixel corners [0] */
QM_API void qm_Vectparaset_curve_maxn(int n);       /* most points of one curve [no limit] */
QM_API void qm_Vectparaset_grouping_type(int type); /* 2 joins lines through crossings [1] */
QM_API void qm_Vectparaset_work_image(VECT_WORK_IMAGE_FUNC routine); /* [null] */
QM_API void qm_Vectparaset_black_noise_n(int n);    /* black specks removed, pixels [0] */
QM_API void qm_Vectparaset_white_noise_n(int n);    /* white holes filled, pixels [0] */
QM_API void qm_Vectparaset_memory_model(int model); /* 0 spare plane, 2 work file [0] */
QM_API void qm_Vectparaset_compression(int on);     /* the image copy run-length coded [1] */
QM_API void qm_Vectparaset_divided_layer(int on);   /* [0] */
QM_API void qm_Vectparaset_brief_disp(int on);      /* 1: progress only at step starts [0] */
QM_API void qm_Vectparaset_malloc_func(VECT_MALLOC_FUNC allocate); /* [null: the heap] */
QM_API void qm_Vectparaset_free_func(VECT_FREE_FUNC release);      /* [null: the heap] */
QM_API void qm_Vectparaset_raster_type(int type);                  /* contour smoothing 1-5 [1] */
QM_API void qm_Vectparaset_raster_accuracy(int row);               /* 0-6 [1] */
QM_API void qm_Vectparaset_circle_mode(int on);      /* 1 recognises arcs and circles [0] */
QM_API void qm_Vectparaset_circle_accuracy(int row); /* 0-6 [2] */
QM_API void qm_Vectparaset_smooth_mode(int mode, double a, double b); /* [0, 0.0, 0.0] */
QM_API void qm_Vectparaset_any_smoothing_black(int n);                /* [0] */
QM_API void qm_Vectparaset_any_smoothing_white(int n);                /* [0] */
QM_API void qm_Vectparaset_para_mode(int mode); /* 1: the fixed preset at each run [0] */
QM_API void qm_Vectparaset_sharp_mag(double magnification); /* corner sharpening [1.0] */
QM_API void qm_Vectparaset_overlapline_delete(int on);      /* [0] */
QM_API void qm_Vectparaset_roughpoint(int mode);            /* [0] */
/* 1 drops segments, 2 polylines shorter than `millimetres` [0, 5.0] */
QM_API void qm_Vectparaset_short_line_delete_mode(int mode, double millimetres);
QM_API void qm_Vectparaset_getwidth_flag(int on); /* 1 measures line widths [0] */
/* The two work files, opened "w+b" by each run; the strings must outlive it [null, null]. */
QM_API void qm_Vectparaset_work_filename(const char* name1, const char* name2);
QM_API void qm_Vectparaset_language(int japanese); /* 1 Japanese texts, else English [1] */

#ifdef __cplusplus
}
#endif

#endif
