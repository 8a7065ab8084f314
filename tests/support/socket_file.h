// A Unix socket made at a file name, however long the folders above it: the
// name is bound through the folder's descriptor, since a socket's address
// holds at most 107 bytes.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace testsupport {

// The socket's descriptor (its name stays once it is closed); -1 on failure.
inline int make_socket_file(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    const std::string via = "/proc/self/fd/" + std::to_string(dir) + "/" + name;
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    bool bound = false;
    if (sock >= 0 && via.size() < sizeof addr.sun_path) {
        std::copy(via.begin(), via.end(), addr.sun_path);
        bound = ::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    }
    ::close(dir);
    if (!bound && sock >= 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

}  // namespace testsupport
