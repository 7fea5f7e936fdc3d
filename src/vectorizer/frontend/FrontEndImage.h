// The copy of the input image that the front end keeps in work file 1, so that the width stage
// and the width measurement can get the picture back after the planes were worked on.
#pragma once

#include <cstdio>

#include "platform/Types.h"

namespace qmtrace {

// Appends the plane to work file 1, each row after the first stored as its exclusive-or with
// the row above, so that the run-length coder sees long white runs. The plane is unchanged
// afterwards. Sets the front end's error code.
void SaveImageToWorkFile(FILE* file, BYTE* plane);

// Reads the saved copy back into the plane.
void LoadImageFromWorkFile(FILE* file, BYTE* plane);

}  // namespace qmtrace
