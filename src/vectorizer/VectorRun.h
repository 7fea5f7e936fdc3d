// A whole-image conversion from its start to its release: the mode words and derived values of a
// run, the driver and its pass sequence, and the release of what a run holds.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// ---- Derived state -----------------------------------------------------------------------------

// The mode words, the fitting presets and the circle-recognition presets of the run.
void SetVectorRunMode(const Vect_P& para);

// The values that the passes derive from the block, without obtaining any memory.
void DeriveVectorValues(const Vect_P& para);

// The thresholds of the passes from the derived values.
void SetDerivedThresholds(const Vect_P& para);

// ---- The run -----------------------------------------------------------------------------------

// The conversion of qm_Vector: clears the error record and runs the block.
int Vector(Vect_P* para);

// Checks the block, reconciles the retained memory with the sizes and runs the driver; a failed
// run is released. A band run vectorises the traced-line set in g_pBandTraceContext instead of
// the block's image, and hands its results back in the band block when there is one.
int RunVectorize(Vect_P* para, bool band = false, VECT_AUTO_TRACE_PARA* bandBlock = nullptr);

// Releases the result and the memory of the last run (retained memory stays), and closes the work
// files that the run opened. Never reads the host's block.
void VectFree();

// Releases all work memory, retained or not, and forgets the retained sizes.
void VectorizeMemoryLastFree();

void GetVectMemorySize(VECT_MEMORY_SIZE* size);

// The number of dots found, when the block asks for dots.
int GetDotCount();

}  // namespace qmtrace
