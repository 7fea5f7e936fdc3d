// The parameter block's defaults and check, and the option setters. The options are process-wide
// (g_VectOptions) and keep their values from run to run.
#pragma once

#include <initializer_list>

#include "qmtrace/C_Vect.h"

namespace qmtrace {

void GetVectorDefaultPara(Vect_P* para);

// 0 when the block carries the marks of GetVectorDefaultPara; else says so in a box and gives 20.
int CheckVectorParaMarkers(const Vect_P* para);

// 0, or the code that refuses the block before anything is touched: 10 for a resolution of 0 or
// below, 21 for a double that is not a finite number.
int CheckVectorParaValues(const Vect_P* para);

// Whether no value is NaN or infinite.
bool AllFinite(std::initializer_list<double> values);

// Overwrites the block and the options with the fixed preset of para_mode 1.
void ApplyParaModePreset(Vect_P* para);

// The work-array sizes: points of all chains, and of the longest chain.
void VectArgSize(int points, int chainPoints);

int GetVectParaMode();
const char* GetVectVersion();

// The setters store what they are given, except a double that is NaN or infinite: the setter
// then leaves its option as it was.
void Vectparaset_curve(int n);
void Vectparaset_limitwidth(double millimetres);
void Vectparaset_contour_type(int type);
void Vectparaset_curve_maxn(int n);
void Vectparaset_grouping_type(int type);
void Vectparaset_work_image(VECT_WORK_IMAGE_FUNC routine);
void Vectparaset_black_noise_n(int n);
void Vectparaset_white_noise_n(int n);
void Vectparaset_memory_model(int model);
void Vectparaset_compression(int on);
void Vectparaset_divided_layer(int on);
void Vectparaset_brief_disp(int on);
void Vectparaset_malloc_func(VECT_MALLOC_FUNC allocate);
void Vectparaset_free_func(VECT_FREE_FUNC release);
void Vectparaset_raster_type(int type);
void Vectparaset_raster_accuracy(int row);
void Vectparaset_circle_mode(int on);
void Vectparaset_circle_accuracy(int row);
void Vectparaset_smooth_mode(int mode, double a, double b);
void Vectparaset_any_smoothing_black(int n);
void Vectparaset_any_smoothing_white(int n);
void Vectparaset_para_mode(int mode);
void Vectparaset_sharp_mag(double magnification);
void Vectparaset_overlapline_delete(int on);
void Vectparaset_roughpoint(int mode);
void Vectparaset_short_line_delete_mode(int mode, double millimetres);
void Vectparaset_getwidth_flag(int on);
void Vectparaset_work_filename(const char* name1, const char* name2);
void Vectparaset_language(int japanese);

}  // namespace qmtrace
