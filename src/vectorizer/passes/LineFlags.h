// The flag byte of an output line, and the table's entry point for the passes that build it.
#pragma once

namespace qmtrace {

namespace OutputLineFlag {
inline constexpr int Thick = 2;
inline constexpr int Special = 4;  // a special line of a band run
}  // namespace OutputLineFlag

// Appends the output line of points first..last unless it has a single point (or all its points
// coincide, unless the block's two point-line words are both 1). False with error 4 when the
// table is full.
bool AddOutputLine(int& count, int first, int last, int flags, int firstKind);

}  // namespace qmtrace
