#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace qmtrace {
namespace {

constinit MessageSink g_sink = WriteMessageToStandardError;

}  // namespace

void WriteMessageToStandardError(const MessageBoxContent& content) {
    const std::string_view caption = content.caption.empty() ? "" : content.caption;
    const std::string_view text = content.text.empty() ? "" : content.text;
    std::fprintf(stderr, "qmtrace%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
}

MessageSink SetMessageSink(MessageSink sink) {
    // A host's table may leave the entry empty: its messages then go to standard error.
    return std::exchange(g_sink, sink ? sink : WriteMessageToStandardError);
}

void ShowMessageBox(const MessageBoxContent& content) noexcept {
    try {
        g_sink(content);
    } catch (...) {
        WriteMessageToStandardError(content);
    }
}

}  // namespace qmtrace
