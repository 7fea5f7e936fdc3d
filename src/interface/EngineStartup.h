// The start-up objects of the library.
#pragma once

namespace qmtrace {

// Whether the engine link bound the vectoriser at load. The exports ask it, so that a static
// link always keeps the start-up objects.
bool IsEngineLinkBuilt();

// Shows the warning that results are still held, when they are; the checker calls it at unload.
void WarnOfHeldResults();

}  // namespace qmtrace
