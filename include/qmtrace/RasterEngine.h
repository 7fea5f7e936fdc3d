/* The raster engine as a host sees it: tracing the line under a point, snapping, the search for
 * the nearest line centre and the edge trace, with their parameter blocks and the results that
 * the library hands out until they are freed.
 *
 * Coordinates are pixels of the host's image: x counts columns to the right, y rows downwards,
 * and a point names the centre of its pixel. Sizes and distances are pixels, angles degrees.
 * Every operation that returns an int gives 1 for success and 0 for failure; the failure's text
 * is then qm_GetErrorString(). Each operation clears the error record when it starts, but not its
 * text: after a success qm_GetErrorString() still gives the last failure's text, so a host reads
 * it only after a call that answered 0.
 *
 * Compiled for 32-bit x86 every record falls on the 32-bit word positions given with its fields
 * (a double takes two words). Elsewhere the fields keep their order with natural alignment. */
#ifndef QMTRACE_RASTER_ENGINE_H
#define QMTRACE_RASTER_ENGINE_H

#include <stdint.h>

#include "qmtrace/C_Vect.h"
#include "qmtrace/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Grey and colour images ---------------------------------------------------------------- */

/* How an image of 2 or more bits per pixel becomes line and background (3 words). */
typedef struct RASTER_COLOR_TO_MONO_PARA {
    int32_t cm_Threshold;       /* 0: grey levels below it are line; 128 */
    int32_t cm_PaletteCount;    /* 1: entries of cm_Palette; 0. A 4- or 8-bit image needs it, with
                                   an entry for every pixel's index */
    const COLORREF* cm_Palette; /* 2: the colours of a 4- or 8-bit image; null */
} RASTER_COLOR_TO_MONO_PARA;

/* ---- Snap window ---------------------------------------------------------------------------- */

/* The window that qm_BitmapSnap cuts out (6 words). Fill with qm_GetRasterSnapDefaultPara. */
typedef struct RASTER_SNAP_PARA {
    int32_t rs_WindowSize;                        /* 0: side of the window; at least 80 x 30; 200 */
    RASTER_COLOR_TO_MONO_PARA rs_ColorToMonoPara; /* 1: for images of 2 or more bits */
    int32_t rs_WorkMemorySize;                    /* 4: first work memory, bytes; 10000 */
    int32_t rs_Version;                           /* 5: must be 1 */
} RASTER_SNAP_PARA;

/* A window of the image around a point (14 words), owned by the library until
 * qm_FreeRasterSnapResult. It is the context that qm_VectorizeSnap takes. */
typedef struct RASTER_SNAP_RESULT {
    int32_t sr_Valid;      /* 0: 1 */
    int32_t sr_WindowSize; /* 1: the size the window was cut with: rs_WindowSize, at least 30 */
    BITMAP sr_Bitmap;      /* 2: the window: 1 bit, line = 1, leftmost pixel in a byte's top bit */
    POINT sr_Point;        /* 8: the point, image coordinates */
    int32_t sr_Left;       /* 10: image column of the window's first column */
    int32_t sr_Right;      /* 11: image column of its last column */
    int32_t sr_Top;        /* 12: image row of its first row */
    int32_t sr_Bottom;     /* 13: image row of its last row */
} RASTER_SNAP_RESULT;

/* ---- Point stop ----------------------------------------------------------------------------- */

/* Stop types, bit values. */
#define RE_TRACE_POINT_STOP_TYPE_SNAP 1      /* settle the type by snapping the point */
#define RE_TRACE_POINT_STOP_TYPE_LINE 2      /* a point on a line */
#define RE_TRACE_POINT_STOP_TYPE_TARGET 4    /* a target at a junction */
#define RE_TRACE_POINT_STOP_TYPE_CORNER 8    /* a corner, moved to its line centre */
#define RE_TRACE_POINT_STOP_TYPE_LINE_END 16 /* a point on a line, at its snapped end */

/* Output modes of the point stop (ps_OutputMode). */
#define RE_TRACE_POINT_STOP_OUTPUT_ALL 0        /* a trace from every candidate */
#define RE_TRACE_POINT_STOP_OUTPUT_FIRST 1      /* from the first candidate only */
#define RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC 2   /* from candidate ps_StartIndex only */
#define RE_TRACE_POINT_STOP_OUTPUT_REACH 3      /* the first that reaches every stop point */
#define RE_TRACE_POINT_STOP_OUTPUT_TARGET 4     /* from ps_StartIndex on, until one reaches all */
#define RE_TRACE_POINT_STOP_OUTPUT_CANDIDATES 5 /* only the start candidates */

/* The mark that qm_GetDefaultPointStopPtInfo sets in pi_InitMark. */
#define RE_TRACE_POINT_STOP_INIT_MARK 0xD829DE39u

/* One stop point (7 words). Fill with qm_GetDefaultPointStopPtInfo, then set the position. */
typedef struct RASTER_POINT_STOP_PT_INFO {
    int32_t pi_Type;      /* 0: stop type; 1 */
    int32_t pi_X;         /* 1: position */
    int32_t pi_Y;         /* 2 */
    int32_t pi_Data[3];   /* 3: handed on with the stop point, not read; 0 */
    uint32_t pi_InitMark; /* 6: RE_TRACE_POINT_STOP_INIT_MARK */
} RASTER_POINT_STOP_PT_INFO;

/* The point stop of an automatic trace (15 words). */
typedef struct RASTER_POINT_STOP_PARA {
    int32_t ps_OutputMode; /* 0: RE_TRACE_POINT_STOP_OUTPUT_...; 0 */
    int32_t ps_StartIndex; /* 1: candidate of the output modes 2 and 4; 0 */
    int32_t ps_ReferenceX; /* 2: the candidates are ordered by their distance from here; 0 */
    int32_t ps_ReferenceY; /* 3: 0 */
    int32_t ps_PointCount; /* 4: stop points; 0 = no point stop */
    RASTER_POINT_STOP_PT_INFO* ps_PointInfo; /* 5: ps_PointCount stop points; null */
    int32_t ps_CandidateOffset;              /* 6: points from the start to a start candidate; 15 */
    double ps_StopRadius;       /* 7: a junction this near a stop target stops the trace; 10.0 */
    int32_t ps_EndAtTarget;     /* 9: with a stop target: 1 ends the result there, 0 starts it
                                   there; 0 */
    int32_t ps_SnapKind;        /* 10: snap flags asked for when a type-1 point is snapped; 14 */
    double ps_SnapDistance;     /* 11: farthest snapped position from a stop point; 30.0 */
    int32_t ps_CentreFallback;  /* 13: when the snap finds nothing, take the line centre; 1 */
    int32_t ps_DirectionOffset; /* 14: points from a candidate to its direction point; 15 */
} RASTER_POINT_STOP_PARA;

/* ---- Automatic trace: parameters ------------------------------------------------------------ */

/* The host's callbacks during a long trace (9 words), called on the caller's thread from within
 * the trace. Either all four functions and cb_Data are null, or cb_Begin is set. */
typedef int (*RASTER_TRACE_CHECK_CANCEL_FUNC)(void* data);        /* nonzero asks to cancel */
typedef int (*RASTER_TRACE_PROGRESS_FUNC)(int value, void* data); /* 0 fails the trace */
typedef int (*RASTER_TRACE_BEGIN_FUNC)(void* data);               /* 0 fails the trace */
typedef int (*RASTER_TRACE_END_FUNC)(void* data);                 /* 0 fails the trace */

typedef struct RASTER_AUTO_TRACE_CALLBACK {
    void* cb_Data;                                 /* 0: handed to every callback; null */
    RASTER_TRACE_CHECK_CANCEL_FUNC cb_CheckCancel; /* 1: asked at every tick; null */
    RASTER_TRACE_PROGRESS_FUNC cb_Progress;        /* 2: given the step counter; null */
    RASTER_TRACE_BEGIN_FUNC cb_Begin;              /* 3: called once cb_Delay has passed; null */
    RASTER_TRACE_END_FUNC cb_End;                  /* 4: called when the trace ends; null */
    int32_t cb_Step;       /* 5: the counter runs 1 .. cb_Step and starts over; -1 never */
    int32_t cb_Period;     /* 6: ms between ticks; 200. 0: no callback at all; below 0: no tick */
    int32_t cb_Delay;      /* 7: milliseconds before cb_Begin; 2000 */
    void* cb_CancelSource; /* 8: leave null; used inside the library */
} RASTER_AUTO_TRACE_CALLBACK;

/* The nested trace settings (105 words; block words 63-167). */
typedef struct RASTER_TRACE_PARA {
    RASTER_SNAP_PARA at_RasterSnapPara1; /* 63: not read */
    VECT_SNAP_PARA at_VectSnapPara1;     /* 69: not read */
    RASTER_SNAP_PARA at_RasterSnapPara2; /* 102: the snap of trace points */
    VECT_SNAP_PARA at_VectSnapPara2;     /* 108: the snap of trace points; set
                                            vs_lpszWorkFileName for kinds 2, 3 and the point
                                            stop */
    int32_t at_CrossPrecision;           /* 141: 1-5, stepping through an intersection; 3 */
    int32_t at_NoBridgeAtCrossings;      /* 142: no gap bridging between intersections; 0 */
    int32_t at_CrossGapLimit;        /* 143: largest gap between intersections, -1 at_MaxGap; -1 */
    int32_t at_EndGapLimit;          /* 144: largest gap at a line end; 3 */
    int32_t at_WidthTolerance;       /* 145: width tolerance of a landing across a gap; 3 */
    double at_LandingPosition;       /* 146: where among the last samples a landing starts; 0.5 */
    int32_t at_CloseOnReturn;        /* 148: kinds 2, 3: test for a closed figure on return; 1 */
    int32_t at_ContinueFigureSearch; /* 149: search on past a figure not around the point; 1 */
    int32_t at_TurnPreference;       /* 150: 0 larger angle at a landing, smallest at a junction;
                                        1 the opposite; 0 */
    int32_t at_JoinMode;             /* 151: joining at intersections: 1 straight through, 2 every
                                        one, other never; 2 */
    int32_t at_FigureSizeCheck;      /* 152: check the size of each traced figure; 1 */
    int32_t at_FigureMaxWidth;       /* 153: a figure wider than this is large; 20 */
    int32_t at_FigureMaxHeight;      /* 154: a figure higher than this is large; 30 */
    int32_t at_FigureSkipMode;       /* 155: 1 after a small figure, 2 after every figure; 1 */
    double at_ConnectLineDistance;   /* 156: largest distance for a connecting stretch; 1.2 */
    int32_t at_JoinClosedFigure;     /* 158: kind 2: one result line of the outline; 0 */
    int32_t at_JoinOuterContour;     /* 159: kind 3: one result line of the outline; 1 */
    int32_t at_GapBridging;          /* 160: bridge gaps at broken line ends (kind 1); 1 */
    int32_t at_MaxGap;               /* 161: largest gap; 10 */
    int32_t at_MaxLineCount;         /* 162: most traced lines, -1 none; -1 */
    int32_t at_MaxValidLineCount;    /* 163: most valid lines, -1 none; -1 */
    int32_t at_SpurLength;           /* 164: junction exits this short are spurs, 0 never; 5 */
    int32_t at_ExtentRecording;      /* 165: extent recording; written by kind 2; 0 */
    int32_t at_ExtentColumnX;        /* 166: the extent column; written by kind 2; INT32_MIN */
    int32_t at_ReverseDirections;    /* 167: swaps the order of the two start directions; 0 */
} RASTER_TRACE_PARA;

/* Trace kinds (at_TraceKind). */
#define RE_TRACE_KIND_SEGMENT 0       /* the line segment under the point */
#define RE_TRACE_KIND_LINE 1          /* the line through its intersections */
#define RE_TRACE_KIND_CLOSED_FIGURE 2 /* the closed figure around the point */
#define RE_TRACE_KIND_OUTER_CONTOUR 3 /* the outer contour */

/* The version in at_Version. */
#define RE_AUTO_TRACE_PARA_VERSION 2

/* The automatic trace (193 words). Fill with qm_GetAutoTraceDefaultPara, then change what is
 * needed. A block with a double that is not a finite number, or with at_MaxLineWidth below 1, is
 * refused as a block of another version. */
typedef struct RASTER_AUTO_TRACE_CALC_PARA {
    int32_t at_TraceKind;              /* 0: RE_TRACE_KIND_...; 0 */
    int32_t at_MaxLineWidth;           /* 1: widest line, at least 1; 60 */
    int32_t at_MaxWindowSize;          /* 2: largest work-window side along a line; 120 */
    int32_t at_JunctionWindowSize;     /* 3: work-window side at junctions; 150 */
    int32_t at_BranchPointLimit;       /* 4: most points of a branch out of a junction; 30 */
    int32_t at_TraceJunctionBranches;  /* 5: trace the branches of an unresolved junction; 1 */
    int32_t at_SearchRadius;           /* 6: radius of the search for the line; 100 */
    int32_t at_DirectionPointDistance; /* 7: farthest direction point from the line; 200 */
    int32_t at_SmallHoleSize;          /* 8: holes this small are filled in the window; 0 */
    int32_t at_SmallDotSize;           /* 9: dots this small are removed from the window; 0 */
    int32_t at_WidthMode;              /* 10: width at the start: 0 measured, 1 at_MaxLineWidth */
    int32_t at_FollowWidthMode;        /* 11: width while following: 0 measured, 1
                                          at_MaxLineWidth, other the last one; 0 */
    double at_WidthGrowFactor;         /* 12: on the last width when none is measured; 2.0 */
    double at_WidthSearchFactor;       /* 14: on at_MaxLineWidth: the start measurement's bound;
                                          5.0 */
    double at_MeterWidthFactor;        /* 16: on at_MaxLineWidth: widest width reported; 2.0 */
    double at_StartWindowFactor;       /* 18: on the half size of the first window; 2.0 */
    int32_t at_MinLineWidth;           /* 20: least width that sizes a window; 4 */
    double at_WindowWidthRatio;        /* 21: window half size = width x this x the next; 2.0 */
    double at_WindowMarginRatio;       /* 23: 3.0 */
    int32_t at_WidthChordPoints;       /* 25: points spanned by a width chord; 3 */
    double at_WidthTrimLow;            /* 26: lower rank fraction of the mean width; 0.333 */
    double at_WidthTrimHigh;           /* 28: upper rank fraction of the mean width; 0.667 */
    int32_t at_ThinUnlimited;          /* 30: thin until nothing changes; 0 limits the passes to
                                          twice at_MaxLineWidth; 1 */
    int32_t at_SampleWidth;            /* 31: sample widths while following; 1 */
    int32_t at_AreaEndIsError;         /* 32: a line running into an area fails; 0 */
    int32_t at_WidthSampleInterval;    /* 33: points between width samples; 2 */
    int32_t at_ShortLineLength;        /* 34: lines this short are measured at every point; 30 */
    int32_t at_PointLimit;             /* 35: most points of a followed line, -1 none; -1 */
    int32_t at_OuterContourIndex;      /* 36: kind 3: the outline handed out, 0 the larger; 0 */
    int32_t at_DirectionPreference;    /* 37: 0 both directions; 1 only the one nearer to
                                          at_DirectionReferencePoint; 2 only the farther; 0 */
    POINT* at_DirectionReferencePoint; /* 38: null */
    int32_t at_MixedImageMode;         /* 39: lines and filled areas: areas are left out; line
                                          erasing needs it; 0 */
    int32_t at_AreaFrameWidth;         /* 40: width of the areas left out in the mixed mode; 10 */
    int32_t at_EndTrimLimitOn;         /* 41: at_EndTrimLimit bounds the trimming of thick ends;
                                          0 */
    int32_t at_EndTrimLimit;           /* 42: at least 2; 5 */
    int32_t at_EraseLines;             /* 43: erase the traced lines (kind 1); kind 0 erases
                                          nothing but still asks for the mixed mode and, with a
                                          point stop, for output mode 2 or 4 and
                                          at_EraseRasterResultFileName; kinds 2, 3 ignore it; 0 */
    int32_t at_RepaintErasedPixels;    /* 44: paint them back afterwards (only report); 0 */
    const char* at_EraseRasterResultFileName; /* 45: paint-data file of the erased pixels; null */
    int32_t at_EraseResultOriginX;            /* 46: origin written into that file; 0 */
    int32_t at_EraseResultOriginY;            /* 47: 0 */
    int32_t at_MeasureErasedWidths; /* 48: measure widths with the erased pixels painted back;
                                       0 */
    int32_t at_StopSnapDistance;    /* 49: erasing with a point stop: how far a stop point may
                                       move onto its snapped end, below 0 never; 0 */
    double at_EraseWidthFactor;     /* 50: 5.0 */
    double at_EraseFrameFactor;     /* 52: on at_AreaFrameWidth at crossings; 3.0 */
    int32_t at_RecordLineColor;     /* 54: images of 2 or more bits: record line colours; 0 */
    RASTER_COLOR_TO_MONO_PARA at_ColorToMonoPara; /* 55: for images of 2 or more bits */
    int32_t at_ListCapacity;                      /* 58: points reserved per traced line; 1000 */
    int32_t at_WorkMemorySize;                    /* 59: first work memory, bytes; 2000 */
    int32_t at_AreaPixelLimit;                    /* 60: most pixels of one junction area; 100 */
    int32_t at_NoReturnCheck;                     /* 61: skip the test that a branch came back; 0 */
    int32_t at_Version;                           /* 62: RE_AUTO_TRACE_PARA_VERSION */
    RASTER_TRACE_PARA at_TracePara;               /* 63 */
    RASTER_POINT_STOP_PARA at_PointStopPara;      /* 168 */
    RASTER_AUTO_TRACE_CALLBACK at_Callback;       /* 183 */
    int32_t at_SkipStartSearch;                   /* 192: leave 0; used inside the library */
} RASTER_AUTO_TRACE_CALC_PARA;

/* ---- Automatic trace: results --------------------------------------------------------------- */

/* End kinds of RASTER_AUTO_TRACE_END. */
#define RE_TRACE_END_JUNCTION 0
#define RE_TRACE_END_OPEN 1
#define RE_TRACE_END_CLOSED 2

/* One end of a result line (5 words). */
typedef struct RASTER_AUTO_TRACE_END {
    int32_t ae_Kind;    /* 0: RE_TRACE_END_... */
    int32_t ae_SubKind; /* 1: the same coding */
    int32_t ae_X;       /* 2 */
    int32_t ae_Y;       /* 3 */
    int32_t ae_Info;    /* 4: index of the junction area */
} RASTER_AUTO_TRACE_END;

/* One result line (20 words). */
typedef struct RASTER_AUTO_TRACE_LINE {
    RASTER_AUTO_TRACE_END tl_Start; /* 0 */
    RASTER_AUTO_TRACE_END tl_End;   /* 5 */
    double tl_Width;       /* 10: kinds 1-3 measured; kind 0 the trace's own, -999.0 none */
    double tl_MeanWidth;   /* 12: kinds 1-3 mean of all lines, -1.0 none; kind 0 tl_Width */
    int32_t tl_Main;       /* 14: 1 for the traced line, 0 for a branch out of a junction */
    int32_t tl_PointCount; /* 15 */
    POINT* tl_Points;      /* 16 */
    int32_t tl_Reversed;   /* 17: 1 when the points run against the traced order */
    int32_t tl_HasColor;   /* 18: 1 when tl_Color was computed */
    COLORREF tl_Color;     /* 19: mean colour of the line's pixels, with at_RecordLineColor */
} RASTER_AUTO_TRACE_LINE;

/* One junction area (3 words). */
typedef struct RASTER_AUTO_TRACE_AREA {
    int32_t ta_Index;      /* 0: 0, 1, 2, ...; 0 throughout in a closed trace */
    int32_t ta_PointCount; /* 1 */
    POINT* ta_Points;      /* 2 */
} RASTER_AUTO_TRACE_AREA;

/* Notice ids. */
#define RE_TRACE_NOTICE_LIMIT_FIRST 1 /* 1-3: a limit stopped the trace */
#define RE_TRACE_NOTICE_LIMIT_LAST 3
#define RE_TRACE_NOTICE_NO_CONTINUATION 4 /* ran back onto a traced line, or a dead end */
#define RE_TRACE_NOTICE_GAP 5             /* 5, 6: gaps */
#define RE_TRACE_NOTICE_GAP_END 6
#define RE_TRACE_NOTICE_CROSSING 7   /* another line or figure crosses */
#define RE_TRACE_NOTICE_FIGURE 8     /* remarks of the closed-figure search */
#define RE_TRACE_NOTICE_FAR_LINE 9   /* a far line joined, or a figure too complex */
#define RE_TRACE_NOTICE_NOT_OUTER 10 /* not an outer contour */

/* A remark of a trace that did not stop it (7 words). */
typedef struct RASTER_TRACE_NOTICE {
    int32_t tn_PointCount;  /* 0: 0-2 */
    POINT tn_Point1;        /* 1 */
    POINT tn_Point2;        /* 3 */
    int32_t tn_Id;          /* 5: RE_TRACE_NOTICE_... */
    const char* tn_Message; /* 6: static text (code page 932); never freed */
} RASTER_TRACE_NOTICE;

/* A start candidate of the point stop (5 words). */
typedef struct RASTER_POINT_STOP_CANDIDATE {
    int32_t sc_StartX;     /* 0 */
    int32_t sc_StartY;     /* 1 */
    int32_t sc_DirectionX; /* 2 */
    int32_t sc_DirectionY; /* 3 */
    int32_t sc_Offset;     /* 4: points from the start to the direction point */
} RASTER_POINT_STOP_CANDIDATE;

struct RASTER_AUTO_TRACE_RESULT;

/* The inner part of a result (17 words; qm_GetAutoTraceInnerResult). */
typedef struct RASTER_AUTO_TRACE_INNER_RESULT {
    int32_t ir_Status;      /* 0: kind 0: 0; kind 1: 1 unless a limit stopped it; kinds 2, 3:
                               1 when the figure closed */
    int32_t ir_MainNotice;  /* 1: index into ir_Notices, -1 none */
    int32_t ir_NoticeCount; /* 2 */
    RASTER_TRACE_NOTICE* ir_Notices; /* 3 */
    int32_t ir_AllStopsReached;      /* 4: 1 when every stop point was reached, or none given */
    POINT ir_FirstLineStart;         /* 5: first point of the first traced line */
    POINT ir_FirstLineEnd;           /* 7: its last point */
    int32_t ir_FirstLinePointCount;  /* 9 */
    int32_t ir_CandidateCount;       /* 10: records in ir_Candidates */
    int32_t ir_RecordCount;          /* 11: copy of tr_RecordCount */
    struct RASTER_AUTO_TRACE_RESULT** ir_Records; /* 12: copy of tr_Records */
    int32_t ir_FirstAfterOffset;                  /* 13: point stop: offset + stop index, -1 none */
    int32_t ir_Offset;                            /* 14: point stop: offset, -1 none */
    int32_t ir_ThirdIndex;                        /* 15: point stop: third index, -1 none */
    RASTER_POINT_STOP_CANDIDATE* ir_Candidates;   /* 16: null */
} RASTER_AUTO_TRACE_INNER_RESULT;

/* The result of a trace (30 words), owned by the library until qm_FreeAutoTraceResult. */
typedef struct RASTER_AUTO_TRACE_RESULT {
    int32_t tr_Valid;      /* 0: 1 */
    POINT tr_Start;        /* 1: start pixel of the trace */
    int32_t tr_Closed;     /* 3: 1 back at its start, 2 back at its first junction, 0 neither */
    int32_t tr_PlainLines; /* 4: 1, or 0 when the lines are parts of a figure's outline */
    int32_t tr_AreaCount;  /* 5 */
    RASTER_AUTO_TRACE_AREA* tr_Areas; /* 6 */
    int32_t tr_LineCount;             /* 7 */
    RASTER_AUTO_TRACE_LINE* tr_Lines; /* 8 */
    int32_t tr_FigureMode;            /* 9: 1 when the lines are parts of a figure's outline */
    int32_t tr_FigureClosed; /* 10: in the figure mode 0 when the outline was split; else 1 */
    int32_t tr_RecordCount;  /* 11: records of this result (in the caller's record only) */
    struct RASTER_AUTO_TRACE_RESULT** tr_Records; /* 12: all records, the caller's first */
    RASTER_AUTO_TRACE_INNER_RESULT tr_Inner;      /* 13 */
} RASTER_AUTO_TRACE_RESULT;

/* ---- Near-centre search and edge trace ------------------------------------------------------ */

/* qm_SearchNearBitmapCenterPoint (16 words). Fill with qm_GetSearchNearCenterPointDefaultPara. */
typedef struct RASTER_SEARCH_NEAR_CENTER_POINT_PARA {
    int32_t nc_MaxLineWidth;   /* 0: widest line; 60 */
    int32_t nc_MaxWindowSize;  /* 1: largest work-window side; 120 */
    int32_t nc_SearchRadius;   /* 2: 100 */
    int32_t nc_WidthMode;      /* 3: 0 measured, 1 nc_MaxLineWidth; 0 */
    int32_t nc_ThinUnlimited;  /* 4: 1 */
    int32_t nc_WorkMemorySize; /* 5: 2000 */
    int32_t nc_ListCapacity;   /* 6: 10 */
    int32_t nc_Mode;           /* 7: 0 the line centre, other the nearest line pixel; 0 */
    int32_t nc_SmallHoleSize;  /* 8: 0 */
    int32_t nc_SmallDotSize;   /* 9: 0 */
    int32_t nc_MixedImageMode; /* 10: 0 */
    int32_t nc_AreaFrameWidth; /* 11: 10 */
    int32_t nc_Version;        /* 12: must be 1 */
    RASTER_COLOR_TO_MONO_PARA nc_ColorToMonoPara; /* 13 */
} RASTER_SEARCH_NEAR_CENTER_POINT_PARA;

/* qm_TraceBitmapEdge (8 words). Fill with qm_GetTraceEdgeDefaultPara. */
typedef struct RASTER_TRACE_EDGE_PARA {
    int32_t te_Mode;         /* 0: 0 the figure at or nearest to the point, 1 the closed figure
                                around it; 0 */
    int32_t te_MaxPoints;    /* 1: most outline points; 80000 */
    int32_t te_SearchRadius; /* 2: mode 0; 100 */
    RASTER_COLOR_TO_MONO_PARA te_ColorToMonoPara; /* 3 */
    int32_t te_ReservePoints;                     /* 6: points reserved for the outline; 5000 */
    int32_t te_Version;                           /* 7: must be 1 */
} RASTER_TRACE_EDGE_PARA;

/* ---- Functions ------------------------------------------------------------------------------ */

/* The text of the last failure (code page 932); valid until the next operation. */
QM_API const char* qm_GetErrorString(void);

QM_API void qm_GetAutoTraceDefaultPara(RASTER_AUTO_TRACE_CALC_PARA* para);

/* Traces from (x, y). The start-side point (useStartSide, startX, startY) makes the line begin at
 * its end nearer to it; else the direction point makes it run towards that point. A null `para`
 * stands for the defaults. The host's pixels change only when lines are erased, and a failed
 * erase leaves them as they were. */
QM_API int qm_AutoBitmapTrace(RASTER_AUTO_TRACE_RESULT** result, BITMAP* bitmap, int invert, int x,
                              int y, int useStartSide, int startX, int startY, int useDirection,
                              int directionX, int directionY, RASTER_AUTO_TRACE_CALC_PARA* para);

/* The inner part of a result; 1, or 0 with a message when either pointer is null (a null `result`
 * sets *inner to null). */
QM_API int qm_GetAutoTraceInnerResult(RASTER_AUTO_TRACE_INNER_RESULT** inner,
                                      RASTER_AUTO_TRACE_RESULT* result);

/* Frees a result of qm_AutoBitmapTrace or qm_TraceBitmapEdge and nulls the pointer. A pointer the
 * library does not hold at the time of the call (never handed out, or freed through another copy
 * and not handed out since) is refused with a message, and nothing changes. A later result may
 * get the address of a freed one; a stale copy then frees that result. */
QM_API void qm_FreeAutoTraceResult(RASTER_AUTO_TRACE_RESULT** result);

/* Paints the pixels of a paint-data file into a 1-bit bitmap, with the file's origin at (x, y):
 * value 1 as line, 0 as background. */
QM_API int qm_SetPaintDataToBitmap(BITMAP* bitmap, const char* fileName, int x, int y, int value);

QM_API void qm_GetRasterSnapDefaultPara(RASTER_SNAP_PARA* para);

/* Cuts the window around (x, y) for qm_VectorizeSnap. A null `para` stands for the defaults. */
QM_API int qm_BitmapSnap(RASTER_SNAP_RESULT** result, const BITMAP* bitmap, int invert, int x,
                         int y, const RASTER_SNAP_PARA* para);

/* Frees a snap window and nulls the pointer. A pointer the library does not hold at the time of
 * the call is refused as by qm_FreeAutoTraceResult; a later window may get the address of a freed
 * one, and a stale copy then frees that window. */
QM_API void qm_FreeRasterSnapResult(RASTER_SNAP_RESULT** result);

QM_API void qm_GetSearchNearCenterPointDefaultPara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para);

/* The centre of the line nearest to (x, y). A null `para` stands for the defaults. */
QM_API int qm_SearchNearBitmapCenterPoint(int* outX, int* outY, const BITMAP* bitmap, int invert,
                                          int x, int y,
                                          const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para);

QM_API void qm_GetTraceEdgeDefaultPara(RASTER_TRACE_EDGE_PARA* para);

/* The outline of a figure as a one-line result. A null `para` stands for the defaults. */
QM_API int qm_TraceBitmapEdge(RASTER_AUTO_TRACE_RESULT** result, const BITMAP* bitmap, int invert,
                              int x, int y, const RASTER_TRACE_EDGE_PARA* para);

/* The stop type that a snap kind flag of qm_VectorizeSnap stands for. */
QM_API int qm_ConvPointStopTypeFromSnapType(int snapType);

QM_API void qm_GetDefaultPointStopPtInfo(RASTER_POINT_STOP_PT_INFO* info);

#ifdef __cplusplus
}
#endif

#endif
