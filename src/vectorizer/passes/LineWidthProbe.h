// The last pass: the stroke width of every output line, measured in the source image, so that
// result retrieval can hand each element out with its width.
#pragma once

namespace qmtrace {

// Fills g_LineWidth for the output lines; sets the run's error code.
void ProbeLineWidths();

// Releases the width array.
void FreeLineWidths();

}  // namespace qmtrace
