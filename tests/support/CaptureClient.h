#pragma once
// A capture program for tests: it talks to the capture sockets over the real socket from a
// thread of its own, while the test's thread keeps the event loop running, and it makes
// the shared-memory objects that hold the bitmaps it hands over.

#include "support/Deadline.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace capture_client {

/// A blocking connection to the socket at path; -1 when it cannot connect.
inline int Connect(const QString &path)
{
    const QByteArray bytes = path.toLocal8Bit();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (std::size_t(bytes.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    timeval limit {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return fd;
}

inline bool SendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

/// The next answer; nothing when the connection was closed (or nothing came in time).
inline std::optional<std::int32_t> ReadAnswer(int fd)
{
    unsigned char b[4];
    std::size_t got = 0;
    while (got < 4) {
        const ssize_t n = ::recv(fd, b + got, 4 - got, 0);
        if (n <= 0)
            return std::nullopt;
        got += std::size_t(n);
    }
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}

/// True when the server closed the connection without sending anything more.
inline bool ClosedWithoutAnswer(int fd)
{
    char c;
    return ::recv(fd, &c, 1, 0) == 0;
}

inline QByteArray S32(std::int32_t v)
{
    const auto u = std::uint32_t(v);
    const char bytes[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    return QByteArray(bytes, 4);
}

inline QByteArray U16(std::uint16_t v)
{
    const char bytes[2] = {char(v), char(v >> 8)};
    return QByteArray(bytes, 2);
}

inline QByteArray NumberRequest(std::int32_t number)
{
    return S32(number);
}

/// pid, the name's length and the name.
inline QByteArray BitmapRequest(const QByteArray &name, std::int32_t pid = std::int32_t(::getpid()))
{
    return S32(pid) + U16(std::uint16_t(name.size())) + name;
}

/// Runs the client work on its own thread while this thread serves the event loop.
template <class Work>
auto RunWhileServing(Work work) -> decltype(work())
{
    auto future = std::async(std::launch::async, std::move(work));
    WaitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
              std::chrono::seconds(20));
    return future.get();
}

/// One request on a fresh connection; its answer, or nothing when closed unanswered.
inline std::optional<std::int32_t> Ask(const QString &path, const QByteArray &request)
{
    return RunWhileServing([&]() -> std::optional<std::int32_t> {
        const int fd = Connect(path);
        if (fd < 0 || !SendAll(fd, request)) {
            if (fd >= 0)
                ::close(fd);
            return std::nullopt;
        }
        const std::optional<std::int32_t> answer = ReadAnswer(fd);
        ::close(fd);
        return answer;
    });
}

/// A POSIX shared-memory object holding the given bytes; removed when destroyed.
class SharedObject
{
public:
    explicit SharedObject(const QByteArray &bytes)
    {
        static int serial = 0;
        m_name = QByteArray("/qv-capture-test-") + QByteArray::number(::getpid()) + '-' + QByteArray::number(++serial);
        const int fd = ::shm_open(m_name.constData(), O_CREAT | O_EXCL | O_RDWR, 0600);
        if (fd < 0)
            return;
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
            if (n <= 0)
                break;
            written += n;
        }
        m_ok = written == bytes.size();
        ::close(fd);
    }
    ~SharedObject() { ::shm_unlink(m_name.constData()); }
    SharedObject(const SharedObject &) = delete;
    SharedObject &operator=(const SharedObject &) = delete;

    const QByteArray &Name() const { return m_name; }
    bool Ok() const { return m_ok; }

private:
    QByteArray m_name;
    bool m_ok = false;
};

/// A 40-byte info header with the given fields (planes 1, no resolution).
inline QByteArray InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                             std::uint32_t compression = 0, std::uint32_t colours = 0, std::uint32_t size = 40)
{
    QByteArray h = S32(std::int32_t(size)) + S32(width) + S32(height) + U16(1) + U16(bits) +
                   S32(std::int32_t(compression)) + S32(0) + S32(0) + S32(0) + S32(std::int32_t(colours)) + S32(0);
    return h;
}

} // namespace capture_client
