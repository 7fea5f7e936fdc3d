// Collects the message boxes of a scope.
#pragma once

#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace qmtrace {

// Swaps in its own message sink while the members are initialised, appends the text and caption of
// each box at the same index of two vectors, and hands the earlier sink back in the destructor.
class MessageCapture {
public:
    MessageCapture() { s_current = this; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    ~MessageCapture() { SetMessageSink(m_previous); }

    std::vector<std::string> texts;
    std::vector<std::string> captions;

private:
    static void Collect(const MessageBoxContent& content) {
        s_current->texts.emplace_back(content.text);
        s_current->captions.emplace_back(content.caption);
    }

    static inline MessageCapture* s_current = nullptr;
    MessageSink m_previous = SetMessageSink(Collect);
};

}  // namespace qmtrace
