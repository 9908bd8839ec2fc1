// Sends arbitrary requests to the capture sockets over a real connection, as a capture
// program would, while the server runs in this process's event loop. The first byte chooses
// the socket: even "VortaneBitmapNo", odd "VortaneBitmap". For "VortaneBitmap" the next two
// bytes (little-endian) are how many of the following bytes are the requests; the bytes after
// them are put in a shared-memory object of this process, and a request that names the object
// "/fuzz" is sent with that object's real name. Nothing may crash or hang, every answer is a
// 0 or a 1, and a bitmap handed over is exactly as long as its header says.
#include "platform/capture/CaptureServer.h"
#include "platform/capture/PackedDibSize.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using fuzzsupport::Require;

class FuzzSink : public capture::ICaptureSink
{
public:
    bool OnBitmapNumber(std::int32_t number) override { return number % 2 == 0; }
    bool AcceptBitmap(std::int32_t senderPid) override { return senderPid != 0; }
    void OnBitmap(QByteArray packedDib) override
    {
        const auto size = capture::PackedDibSize(reinterpret_cast<const std::uint8_t *>(packedDib.constData()),
                                                 std::size_t(packedDib.size()), std::uint64_t(packedDib.size()));
        Require(size && *size == std::uint64_t(packedDib.size()));
    }
};

struct Server {
    QTemporaryDir folder;
    FuzzSink sink;
    capture::CaptureServer server{sink};
    QByteArray objectName = "/qvfuzz-" + QByteArray::number(::getpid());
    bool started = server.Start(folder.path());
};

Server &TheServer()
{
    static Server server;
    return server;
}

int Connect(const QString &path)
{
    const QByteArray bytes = path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(bytes.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Replaces the object name "/fuzz" of each whole bitmap request with the real one.
QByteArray WithObjectName(const QByteArray &requests, const QByteArray &real)
{
    QByteArray out;
    qsizetype at = 0;
    while (requests.size() - at >= 6) {
        const unsigned n = unsigned(std::uint8_t(requests[at + 4])) | unsigned(std::uint8_t(requests[at + 5])) << 8;
        if (requests.size() - at < qsizetype(6 + n))
            break;
        const QByteArray name = requests.mid(at + 6, qsizetype(n));
        out += requests.mid(at, 4);
        if (name == "/fuzz") {
            out += char(real.size() & 0xFF);
            out += char(real.size() >> 8);
            out += real;
        } else {
            out += requests.mid(at + 4, qsizetype(2 + n));
        }
        at += qsizetype(6 + n);
    }
    return out + requests.mid(at);
}

bool PutObject(const QByteArray &name, const std::uint8_t *data, std::size_t size)
{
    const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = size == 0 || ::write(fd, data, size) == ssize_t(size);
    ::close(fd);
    return ok;
}

// Serves the connection until the server closed it or has nothing more to say; each answer
// read must be a 0 or a 1.
void Converse(Server &s, int fd, const QByteArray &requests)
{
    qsizetype sent = 0;
    QByteArray answers;
    int quiet = 0;
    for (int turn = 0; turn < 4000 && quiet < 40; ++turn) {
        if (sent < requests.size()) {
            const ssize_t n = ::send(fd, requests.constData() + sent, std::size_t(requests.size() - sent), MSG_NOSIGNAL);
            if (n > 0)
                sent += n;
            else if (n < 0 && errno != EAGAIN)
                break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        char buffer[256];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0)
            break; // closed by the server
        if (got > 0) {
            answers.append(buffer, got);
            quiet = 0;
        } else if (!s.server.IsBusy() && sent == requests.size()) {
            ++quiet;
        }
    }
    for (qsizetype i = 0; i + 4 <= answers.size(); i += 4) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(answers[i])) | std::uint32_t(std::uint8_t(answers[i + 1])) << 8 |
                                std::uint32_t(std::uint8_t(answers[i + 2])) << 16 |
                                std::uint32_t(std::uint8_t(answers[i + 3])) << 24;
        Require(v == 0 || v == 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return TheServer().started ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Server &s = TheServer();
    if (size < 1 || !s.started)
        return 0;
    const bool bitmap = data[0] & 1;
    QByteArray requests;
    if (bitmap) {
        if (size < 3)
            return 0;
        const std::size_t length = std::min<std::size_t>(size - 3, std::size_t(data[1]) | std::size_t(data[2]) << 8);
        requests = WithObjectName(QByteArray(reinterpret_cast<const char *>(data + 3), qsizetype(length)), s.objectName);
        if (!PutObject(s.objectName, data + 3 + length, size - 3 - length))
            return 0;
    } else {
        requests = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    }
    const int fd = Connect(s.server.SocketPath(bitmap ? capture::CaptureServer::kBitmapSocket
                                                      : capture::CaptureServer::kNumberSocket));
    if (fd < 0)
        return 0;
    Converse(s, fd, requests);
    ::close(fd);
    // The server sees the close and drops the connection (and a copy under way).
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (s.server.IsBusy())
        s.server.CancelTransfer();
    if (bitmap)
        ::shm_unlink(s.objectName.constData());
    return 0;
}
