// Where message boxes go. No answer is ever read, so a sink need not block.
#pragma once

#include <string_view>

namespace qmtrace {

struct MessageBoxContent {
    std::string_view text;
    std::string_view caption;  // empty for the application's own
    bool warning = false;
};

using MessageSink = void (*)(const MessageBoxContent& content);

// The sink in force from load on.
void WriteMessageToStandardError(const MessageBoxContent& content);

// Replaces the sink and returns the one before; null puts back the standard-error sink.
MessageSink SetMessageSink(MessageSink sink);

// Usable at any time, also while the library is being loaded or unloaded.
void ShowMessageBox(const MessageBoxContent& content) noexcept;

inline void AfxMessageBox(std::string_view text) noexcept {
    ShowMessageBox({.text = text});
}

}  // namespace qmtrace
