// The vectoriser's option setters. Each stores its arguments and does nothing else; while another
// call runs, not even that.
#include "interface/CallGate.h"
#include "qmtrace/C_Vect.h"
#include "vectorizer/VectorParameters.h"

using namespace qmtrace;

// Passes every option on to the vectoriser's setter of the same name without the prefix, through
// WhenIdleVoid. The values go on unchanged: no range check, unit conversion or default is applied
// here. The lambdas capture the arguments by reference, so the gate has to run them before the
// wrapper returns. As the functions return void, a refused option gives the host no return code.
// HostTransferTable also stores these functions in the host's table, so a changed signature must
// still match the table's entry.
void qm_Vectparaset_curve(int n) {
    WhenIdleVoid([&] { Vectparaset_curve(n); });
}

void qm_Vectparaset_limitwidth(double millimetres) {
    WhenIdleVoid([&] { Vectparaset_limitwidth(millimetres); });
}

void qm_Vectparaset_contour_type(int type) {
    WhenIdleVoid([&] { Vectparaset_contour_type(type); });
}

void qm_Vectparaset_curve_maxn(int n) {
    WhenIdleVoid([&] { Vectparaset_curve_maxn(n); });
}

void qm_Vectparaset_grouping_type(int type) {
    WhenIdleVoid([&] { Vectparaset_grouping_type(type); });
}

void qm_Vectparaset_work_image(VECT_WORK_IMAGE_FUNC routine) {
    WhenIdleVoid([&] { Vectparaset_work_image(routine); });
}

void qm_Vectparaset_black_noise_n(int n) {
    WhenIdleVoid([&] { Vectparaset_black_noise_n(n); });
}

void qm_Vectparaset_white_noise_n(int n) {
    WhenIdleVoid([&] { Vectparaset_white_noise_n(n); });
}

void qm_Vectparaset_memory_model(int model) {
    WhenIdleVoid([&] { Vectparaset_memory_model(model); });
}

// The flag stays an int and is not reduced to 0 or 1, so the body receives a 5 as 5.
void qm_Vectparaset_compression(int on) {
    WhenIdleVoid([&] { Vectparaset_compression(on); });
}

void qm_Vectparaset_divided_layer(int on) {
    WhenIdleVoid([&] { Vectparaset_divided_layer(on); });
}

void qm_Vectparaset_brief_disp(int on) {
    WhenIdleVoid([&] { Vectparaset_brief_disp(on); });
}

// This routine and the one for qm_Vectparaset_free_func arrive in two separately gated calls. A
// host that replaces both has to make both calls before it starts a conversion, or the conversion
// meets a new routine beside the old one.
void qm_Vectparaset_malloc_func(VECT_MALLOC_FUNC allocate) {
    WhenIdleVoid([&] { Vectparaset_malloc_func(allocate); });
}

void qm_Vectparaset_free_func(VECT_FREE_FUNC release) {
    WhenIdleVoid([&] { Vectparaset_free_func(release); });
}

void qm_Vectparaset_raster_type(int type) {
    WhenIdleVoid([&] { Vectparaset_raster_type(type); });
}

void qm_Vectparaset_raster_accuracy(int row) {
    WhenIdleVoid([&] { Vectparaset_raster_accuracy(row); });
}

void qm_Vectparaset_circle_mode(int on) {
    WhenIdleVoid([&] { Vectparaset_circle_mode(on); });
}

void qm_Vectparaset_circle_accuracy(int row) {
    WhenIdleVoid([&] { Vectparaset_circle_accuracy(row); });
}

// The mode and its two values pass the gate in one call, so a refusal drops all three and no new
// mode is left with old values.
void qm_Vectparaset_smooth_mode(int mode, double a, double b) {
    WhenIdleVoid([&] { Vectparaset_smooth_mode(mode, a, b); });
}

void qm_Vectparaset_any_smoothing_black(int n) {
    WhenIdleVoid([&] { Vectparaset_any_smoothing_black(n); });
}

void qm_Vectparaset_any_smoothing_white(int n) {
    WhenIdleVoid([&] { Vectparaset_any_smoothing_white(n); });
}

void qm_Vectparaset_para_mode(int mode) {
    WhenIdleVoid([&] { Vectparaset_para_mode(mode); });
}

void qm_Vectparaset_sharp_mag(double magnification) {
    WhenIdleVoid([&] { Vectparaset_sharp_mag(magnification); });
}

void qm_Vectparaset_overlapline_delete(int on) {
    WhenIdleVoid([&] { Vectparaset_overlapline_delete(on); });
}

void qm_Vectparaset_roughpoint(int mode) {
    WhenIdleVoid([&] { Vectparaset_roughpoint(mode); });
}

void qm_Vectparaset_short_line_delete_mode(int mode, double millimetres) {
    WhenIdleVoid([&] { Vectparaset_short_line_delete_mode(mode, millimetres); });
}

void qm_Vectparaset_getwidth_flag(int on) {
    WhenIdleVoid([&] { Vectparaset_getwidth_flag(on); });
}

// Both names pass the gate together, so a refusal concerns the pair and not one name.
void qm_Vectparaset_work_filename(const char* name1, const char* name2) {
    WhenIdleVoid([&] { Vectparaset_work_filename(name1, name2); });
}

void qm_Vectparaset_language(int japanese) {
    WhenIdleVoid([&] { Vectparaset_language(japanese); });
}
