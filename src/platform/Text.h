// Formatting and encoding of texts. Inside the library a text is UTF-8; it becomes code page 932
// where it leaves.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace qmtrace {

using CString = std::string;
using CStringS = std::string;

// printf into a string of any length, in the "C" locale whatever the host has chosen.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...);
[[gnu::format(printf, 1, 0)]] std::string FormatV(const char* format, va_list arguments);

// A character that the code page lacks becomes '?'. Bytes that are not UTF-8, such as a host's
// path inside a message, pass unchanged.
std::string ToCp932(std::string_view utf8);

// A byte that is not part of a code page 932 character becomes '?'.
std::string FromCp932(std::string_view cp932);

// The code page 932 form of a fixed text, valid until the library is unloaded. Each distinct text
// is kept for good, so this is not for texts that vary. Empty when memory is exhausted.
const char* LastingCp932(std::string_view utf8) noexcept;

}  // namespace qmtrace
