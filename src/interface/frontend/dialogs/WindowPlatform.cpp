// Finding a window platform that Qt can start on. Qt's own search ends the process with abort()
// when its choice fails, so the choice is made here, each candidate is tried as Qt would use it,
// and Qt is then told which one to take.
#include "interface/frontend/dialogs/WindowPlatform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

namespace qmtrace {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// What Qt would try, in its order: the platforms QT_QPA_PLATFORM names, else the displays that
// are set, the session's own kind first.
std::vector<std::string> Candidates() {
    const std::string named = Environment("QT_QPA_PLATFORM");
    if (!named.empty()) return Split(named, ';');
    std::vector<std::string> candidates;
    const bool x11 = !Environment("DISPLAY").empty();
    const bool wayland = !Environment("WAYLAND_DISPLAY").empty();
    const bool waylandSession = Environment("XDG_SESSION_TYPE") == "wayland";
    if (wayland && waylandSession) candidates.push_back("wayland");
    if (x11) candidates.push_back("xcb");
    if (wayland && !waylandSession) candidates.push_back("wayland");
    return candidates;
}

// The folders Qt looks for platform plugins in.
QStringList PluginFolders() {
    QStringList folders;
    const std::string own = Environment("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!own.empty()) folders << QString::fromLocal8Bit(own.c_str());
    for (const QString& path : QCoreApplication::libraryPaths()) folders << path + "/platforms";
    return folders;
}

// Whether a plugin for the platform key is installed; the plugins' metadata is read without
// loading them.
bool HasPlugin(const QString& key) {
    for (const QString& folder : PluginFolders()) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            QPluginLoader plugin(dir.filePath(file));
            const QJsonArray keys =
                plugin.metaData().value("MetaData").toObject().value("Keys").toArray();
            for (const auto& each : keys) {
                if (each.toString().compare(key, Qt::CaseInsensitive) == 0) return true;
            }
        }
    }
    return false;
}

// A connection to the X server, closed with the library it came from.
class XConnection {
public:
    using Disconnect = void (*)(void*);
    XConnection(void* library, void* connection, Disconnect disconnect)
        : m_library(library), m_connection(connection), m_disconnect(disconnect) {}
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ~XConnection() {
        m_disconnect(m_connection);  // an erroneous connection is freed the same way
        dlclose(m_library);
    }

    void* Handle() const { return m_connection; }

private:
    void* m_library;
    void* m_connection;
    Disconnect m_disconnect;
};

// The X server of DISPLAY, through the X library that Qt's own plugin uses, so that an address
// or an authorisation that fails fails here too. A connection that answers is kept in `held`:
// an X server whose last client leaves resets itself, and a connection made during the reset,
// Qt's own among them, fails.
std::string ReachX(std::shared_ptr<void>* held) {
    const std::string display = Environment("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb) return "the X library libxcb.so.1 is not installed";
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<XConnection::Disconnect>(dlsym(xcb, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect) {
        dlclose(xcb);
        return "the X library libxcb.so.1 is not usable";
    }
    auto connection =
        std::make_shared<XConnection>(xcb, connect(display.c_str(), nullptr), disconnect);
    if (hasError(connection->Handle())) {
        return "the X display '" + display + "' cannot be reached";
    }
    *held = std::move(connection);
    return "";
}

// The compositor's socket of WAYLAND_DISPLAY: a path, or a name in XDG_RUNTIME_DIR.
std::string ReachWayland() {
    std::string socketPath = Environment("WAYLAND_DISPLAY");
    if (socketPath.empty()) socketPath = "wayland-0";
    const std::string shown = socketPath;
    if (socketPath[0] != '/') {
        const std::string folder = Environment("XDG_RUNTIME_DIR");
        if (folder.empty()) return "XDG_RUNTIME_DIR is not set";
        socketPath = folder + "/" + socketPath;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return "the Wayland display's path is too long";
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return "no socket is available";
    const bool reached =
        ::connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(socketFd);
    return reached ? "" : "the Wayland display '" + shown + "' cannot be reached";
}

// The frame buffer that Qt's linuxfb platform draws on: the fb= option's, else the first.
std::string ReachFrameBuffer(const std::string& platform) {
    std::vector<std::string> devices = {"/dev/fb0", "/dev/graphics/fb0"};
    for (const std::string& option : Split(platform, ':')) {
        if (option.rfind("fb=", 0) == 0) devices = {option.substr(3)};
    }
    for (const std::string& device : devices) {
        const int deviceFd = open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (deviceFd >= 0) {
            close(deviceFd);
            return "";
        }
    }
    return "the frame buffer " + devices.front() + " cannot be opened";
}

// Why the platform (a name with its options) cannot show windows; empty when it can. A platform
// that draws into memory shows nothing, and the modal main dialog would wait for ever. Those that
// need graphics hardware that cannot be checked without starting them (eglfs and its kin) are
// not started, since a failure there ends the process.
std::string Unreachable(const std::string& platform, std::shared_ptr<void>* held) {
    const std::string key = platform.substr(0, platform.find(':'));
    if (!HasPlugin(QString::fromStdString(key)))
        return "there is no Qt platform plugin '" + key + "'";
    if (key == "xcb") return ReachX(held);
    if (key.rfind("wayland", 0) == 0) return ReachWayland();
    if (key == "linuxfb") return ReachFrameBuffer(platform);
    if (key == "vnc") return "";
    if (key == "offscreen" || key == "minimal")
        return "the Qt platform '" + key + "' shows no windows";
    return "the Qt platform '" + key + "' cannot be checked before it starts";
}

}  // namespace

WindowPlatform FindWindowPlatform() {
    const std::vector<std::string> candidates = Candidates();
    if (candidates.empty()) {
        return {"", "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)", nullptr};
    }
    std::string reasons;
    for (const std::string& platform : candidates) {
        std::shared_ptr<void> held;
        const std::string why = Unreachable(platform, &held);
        if (why.empty()) return {platform, "", std::move(held)};
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    return {"", reasons, nullptr};
}

}  // namespace qmtrace
