/*
 * Turns NOTIFY_SOCKET into a Unix socket address, opens a datagram socket, sends the state once
 * and closes it; any bad path or failed step returns false.
 */
#include "ServiceNotify.h"

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

bool NotifyService(const QByteArray& state)
{
    const QByteArray path = qgetenv("NOTIFY_SOCKET");
    sockaddr_un address{};
    // Must be shorter than sun_path, so the zeroed address keeps a terminating byte after a file
    // path.
    if (path.isEmpty() || path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    // The socket is a file ("/run/systemd/notify") or, after '@', a name in the abstract namespace.
    if (path[0] != '/' && path[0] != '@')
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // The abstract namespace begins with a zero byte, so the length counts only the name's bytes.
    if (path[0] == '@')
        address.sun_path[0] = '\0';
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(path.size()));

    const int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const ssize_t sent = ::sendto(socket, state.constData(), size_t(state.size()), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), length);
    ::close(socket);
    // A failed send (-1) or a short one both give false.
    return sent == state.size();
}
