// Which of Qt's window platforms can show windows in this process, found before Qt starts: Qt
// ends the whole process when the platform it picks cannot be reached, and the process is the
// host's.
#pragma once

#include <memory>
#include <string>

namespace qmtrace {

struct WindowPlatform {
    std::string name;  // as Qt's -platform option takes it, options included; empty: none
    std::string why;   // when there is none, the reason in a sentence
    // The check's own connection to the display, to be released once Qt has connected.
    std::shared_ptr<void> connection;
};

// The first platform named in QT_QPA_PLATFORM, or else the display of DISPLAY or WAYLAND_DISPLAY,
// whose plugin is installed and whose display answers.
WindowPlatform FindWindowPlatform();

}  // namespace qmtrace
