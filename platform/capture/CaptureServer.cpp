/*
 * Receives image numbers and bitmaps from other programs of the same user over two local stream
 * sockets. A readable connection is queued with its notifier off; ProcessWaiting reads one chunk
 * from it and HandleRequests answers the complete requests in its buffer. An accepted bitmap
 * request starts a transfer, which a timer copies piece by piece, and while m_transfer is set no
 * other request is handled. EndTransfer answers the sender, passes a whole copy to the sink and
 * resumes the queue. Reply and HandleRequests have destroyed the Connection when they return
 * false, so a reference to it must not be used afterwards.
 */
#include "platform/capture/CaptureServer.h"

#include "platform/capture/PackedDibSize.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace capture {

namespace {

// A whole request of either kind is far below this; a turn never reads more.
constexpr std::size_t kReadChunk = 4096;

// Builds the value byte by byte, lowest first, so alignment and host byte order do not matter: 01
// 02 00 00 gives 1 + 2 * 256 = 513. Reading through unsigned char keeps bytes above 127 from being
// sign-extended.
std::int32_t S32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::int32_t(std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 |
                        std::uint32_t(u[3]) << 24);
}

bool MakeAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The >= leaves room for the terminating NUL, which the memset has already supplied; a path
    // that exactly fills sun_path is refused.
    if (bytes.isEmpty() || std::size_t(bytes.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    return true;
}

// True when something still listens at the path.
bool Answers(const sockaddr_un &address)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    // A socket file whose listener has ended refuses the connection, which is how a leftover file
    // is told from a live one.
    const bool connected = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return connected;
}

// "/" then at least one character, none of them "/" or NUL.
bool IsObjectName(const QByteArray &name)
{
    if (name.size() < 2 || name[0] != '/')
        return false;
    for (qsizetype i = 1; i < name.size(); ++i) {
        if (name[i] == '/' || name[i] == '\0')
            return false;
    }
    return true;
}

} // namespace

// The one copy under way. It names its connection by descriptor, and EndTransfer looks that up
// again before answering. No destructor closes the object, so Stop and EndTransfer each do it
// themselves.
struct CaptureServer::Transfer {
    int connection = -1;
    int object = -1;
    QByteArray data;
    std::int64_t size = 0;
    std::int64_t done = 0;
};

CaptureServer::CaptureServer(ICaptureSink &sink, QObject *parent)
    : QObject(parent), m_sink(sink), m_stepTimer(new QTimer(this))
{
    // Single shot with no delay: Step restarts the timer after each piece, so the event loop can
    // serve other events in between.
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setInterval(0);
    connect(m_stepTimer, &QTimer::timeout, this, [this] { Step(); });
}

CaptureServer::~CaptureServer()
{
    Stop();
}

QString CaptureServer::SocketFolder(QString *error)
{
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    struct stat st {};
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) &&
        ::stat(QFile::encodeName(runtime).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return runtime;

    const QString own = QDir::tempPath() + QStringLiteral("/quorvantelle-%1").arg(::geteuid());
    const QByteArray ownBytes = QFile::encodeName(own);
    // An existing folder is no error here, since an earlier run may have made it; the checks below
    // decide whether it can be used.
    if (::mkdir(ownBytes.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Cannot create %1: %2").arg(own, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    // Someone else may have made the folder first: use it only when it is ours and closed.
    if (::lstat(ownBytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
        // A symbolic link ends here too, because lstat looks at the link itself, and so does a
        // folder of mode 0750, as 0750 & 077 leaves 050.
        if (error)
            *error = QStringLiteral("%1 is not a private folder of this user").arg(own);
        return {};
    }
    return own;
}

QString CaptureServer::SocketPath(const char *name) const
{
    for (const Listener &l : m_listeners) {
        // The slash makes the whole file name count, not just its ending. A closed listener has an
        // empty path and matches nothing.
        if (l.path.endsWith(QLatin1Char('/') + QLatin1String(name)))
            return l.path;
    }
    return {};
}

bool CaptureServer::Start(const QString &folder, QString *error)
{
    // Makes a repeated Start a restart, so the old descriptors are not overwritten while still
    // open.
    Stop();
    QString dir = folder;
    if (dir.isEmpty()) {
        dir = SocketFolder(error);
        if (dir.isEmpty())
            return false;
    }
    if (!Listen(m_listeners[NumberKind], dir + QLatin1Char('/') + QLatin1String(kNumberSocket), error) ||
        !Listen(m_listeners[BitmapKind], dir + QLatin1Char('/') + QLatin1String(kBitmapSocket), error)) {
        // The first socket may already be listening when the second fails; Stop closes it and
        // removes its file.
        Stop();
        return false;
    }
    for (int kind = NumberKind; kind <= BitmapKind; ++kind) {
        Listener &l = m_listeners[kind];
        // Notifiers are made only once both sockets listen, so nothing is accepted by a
        // half-started server.
        l.notifier = new QSocketNotifier(l.fd, QSocketNotifier::Read, this);
        connect(l.notifier, &QSocketNotifier::activated, this, [this, kind] { Accept(Kind(kind)); });
    }
    return true;
}

bool CaptureServer::Listen(Listener &listener, const QString &path, QString *error)
{
    // The message reads errno, so callers without a system error set one first, and the descriptor
    // is closed only afterwards because close may change errno.
    auto fail = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
        if (listener.fd >= 0)
            ::close(listener.fd);
        listener.fd = -1;
        return false;
    };
    sockaddr_un address;
    if (!MakeAddress(path, address)) {
        errno = ENAMETOOLONG;
        return fail(QStringLiteral("Cannot listen on"));
    }
    struct stat st {};
    if (::lstat(address.sun_path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            errno = EEXIST;
            return fail(QStringLiteral("Not a socket:"));
        }
        // A file that still answers is left alone. A dead one has to be unlinked, because bind
        // fails on a path that exists.
        if (Answers(address)) {
            errno = EADDRINUSE;
            return fail(QStringLiteral("Another program listens on"));
        }
        ::unlink(address.sun_path);
    }
    listener.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener.fd < 0)
        return fail(QStringLiteral("Cannot make a socket for"));
    if (::bind(listener.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return fail(QStringLiteral("Cannot bind"));
    listener.path = path;
    ::chmod(address.sun_path, 0600);
    if (::listen(listener.fd, 16) != 0)
        return fail(QStringLiteral("Cannot listen on"));
    return true;
}

void CaptureServer::CloseListener(Listener &listener)
{
    // The notifier goes before its descriptor is closed, so the event loop does not watch a closed
    // or reused number.
    delete listener.notifier;
    listener.notifier = nullptr;
    if (listener.fd >= 0) {
        ::close(listener.fd);
        ::unlink(QFile::encodeName(listener.path).constData());
    }
    listener.fd = -1;
    listener.path.clear();
}

void CaptureServer::Stop()
{
    // Dropped directly instead of through EndTransfer, which would send an answer and schedule
    // another turn of the queue.
    if (m_transfer) {
        if (m_transfer->object >= 0)
            ::close(m_transfer->object);
        m_transfer.reset();
    }
    m_stepTimer->stop();
    // Close erases the entry, so the loop takes begin() afresh each time rather than keeping an
    // iterator.
    while (!m_connections.empty())
        Close(m_connections.begin()->first);
    m_waiting.clear();
    CloseListener(m_listeners[NumberKind]);
    CloseListener(m_listeners[BitmapKind]);
}

void CaptureServer::Accept(Kind kind)
{
    const int fd = ::accept4(m_listeners[kind].fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // The kernel recorded these credentials when the peer connected, so they do not depend on what
    // it sends.
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer ||
        peer.uid != ::geteuid()) {
        // Only the user's own programs may hand over images; others learn nothing.
        ::close(fd);
        return;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->kind = kind;
    // Kept for BeginTransfer, which compares it with the owner of the shared-memory object.
    c->peerUid = peer.uid;
    c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // Captures the descriptor and not the Connection, so a late signal goes through a lookup
    // instead of a dangling pointer.
    connect(c->notifier, &QSocketNotifier::activated, this, [this, fd] { OnReadable(fd); });
    m_connections.emplace(fd, std::move(c));
}

void CaptureServer::OnReadable(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    // Nothing more is read from it until its turn comes.
    it->second->notifier->setEnabled(false);
    // The search keeps a connection from holding two places in the queue.
    if (std::find(m_waiting.begin(), m_waiting.end(), fd) == m_waiting.end())
        m_waiting.push_back(fd);
    ProcessWaiting();
}

void CaptureServer::ProcessWaiting()
{
    // A connection gets one read per turn and then goes back to its notifier, which fires again if
    // bytes remain, so a busy sender cannot hold up the others.
    while (!m_transfer && !m_waiting.empty()) {
        const int fd = m_waiting.front();
        m_waiting.pop_front();
        auto it = m_connections.find(fd);
        if (it == m_connections.end())
            continue;
        Connection &c = *it->second;
        char chunk[kReadChunk];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // Zero means the peer has closed its end. The three excepted errors only mean that nothing
        // could be read now, and the turn goes on: a connection requeued by EndTransfer may still
        // have whole requests in its buffer.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            Close(fd);
            continue;
        }
        if (got > 0)
            c.buffer.append(chunk, got);
        if (!HandleRequests(c))
            continue;
        // During a copy the notifier stays off; EndTransfer puts the connection back in the queue,
        // and it is re-enabled here on a later turn.
        if (!m_transfer)
            c.notifier->setEnabled(true);
    }
}

bool CaptureServer::HandleRequests(Connection &c)
{
    // Stops as soon as a copy starts and leaves later requests in the buffer, so answers go out in
    // the order of the requests.
    while (!m_transfer) {
        if (c.kind == NumberKind) {
            if (c.buffer.size() < 4)
                return true;
            const std::int32_t number = S32(c.buffer.constData());
            c.buffer.remove(0, 4);
            if (!Reply(c, m_sink.OnBitmapNumber(number) ? 1 : 0))
                return false;
            continue;
        }
        if (c.buffer.size() < 6)
            return true;
        const std::int32_t pid = S32(c.buffer.constData());
        const unsigned n = unsigned(static_cast<unsigned char>(c.buffer[4])) |
                           unsigned(static_cast<unsigned char>(c.buffer[5])) << 8;
        // Tested before the name has arrived, so a bad length is refused at once and a request
        // never needs more than 6 + 255 = 261 bytes.
        if (n == 0 || n > 255)
            return RefuseMalformed(c);
        if (std::size_t(c.buffer.size()) < 6 + n)
            return true;
        const QByteArray name = c.buffer.mid(6, qsizetype(n));
        // Removed before the sink is asked or the copy starts; otherwise the next turn would
        // handle the same request again.
        c.buffer.remove(0, qsizetype(6 + n));
        if (!IsObjectName(name))
            return RefuseMalformed(c);
        // The sink is asked first, so a refused bitmap is never opened. When BeginTransfer
        // succeeds nothing is sent here, because EndTransfer gives the answer.
        if (!m_sink.AcceptBitmap(pid) || !BeginTransfer(c, name)) {
            if (!Reply(c, 0))
                return false;
        }
    }
    return true;
}

bool CaptureServer::BeginTransfer(Connection &c, const QByteArray &name)
{
    const int object = ::shm_open(name.constData(), O_RDONLY, 0);
    if (object < 0)
        return false;
    auto refuse = [object] {
        ::close(object);
        return false;
    };
    struct stat st {};
    // The checks use the open descriptor, so they concern the same object that is read later, even
    // if the name is reused. Ruling out a negative size makes the unsigned casts below valid.
    if (::fstat(object, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != c.peerUid || st.st_size < 0)
        return refuse();
    std::uint8_t header[kDibInfoHeaderSize];
    if (std::uint64_t(st.st_size) < kDibInfoHeaderSize ||
        ::pread(object, header, sizeof header, 0) != ssize_t(sizeof header))
        return refuse();
    const std::optional<std::uint64_t> size = PackedDibSize(header, sizeof header, std::uint64_t(st.st_size));
    // The size worked out from the header, not that of the object, sets the length of the copy,
    // and it is limited before any memory is allocated for it.
    if (!size || *size > std::uint64_t(kMaxBitmapBytes))
        return refuse();

    auto transfer = std::make_unique<Transfer>();
    transfer->connection = c.fd;
    transfer->object = object;
    transfer->size = std::int64_t(*size);
    transfer->data = QByteArray(qsizetype(*size), Qt::Uninitialized);
    // From here the transfer holds the object's descriptor, and the refuse path must no longer be
    // used.
    m_transfer = std::move(transfer);
    m_stepTimer->start();
    return true;
}

void CaptureServer::Step()
{
    if (!m_transfer)
        return;
    Transfer &t = *m_transfer;
    // A bitmap of 150000 bytes takes three steps: 65536, 65536 and 18928.
    const std::int64_t want = std::min(kStepBytes, t.size - t.done);
    std::int64_t taken = 0;
    // pread may return less than asked, so the loop goes on until the step's share is complete.
    while (taken < want) {
        // pread, not a mapping: an object the sender shrinks meanwhile ends the copy with an
        // error instead of a fault.
        const ssize_t got = ::pread(t.object, t.data.data() + t.done + taken, std::size_t(want - taken),
                                    off_t(t.done + taken));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // This destroys the Transfer that t refers to, so the function has to return at once.
            EndTransfer(false);
            return;
        }
        taken += got;
    }
    t.done += taken;
    if (onCopyStep) {
        onCopyStep(taken);
        // The callback may have cancelled the copy.
        if (!m_transfer)
            return;
    }
    if (t.done == t.size)
        EndTransfer(true);
    else
        m_stepTimer->start();
}

void CaptureServer::CancelTransfer()
{
    if (m_transfer)
        EndTransfer(false);
}

void CaptureServer::EndTransfer(bool success)
{
    m_stepTimer->stop();
    // Moved out first, so that IsBusy is already false when the sink is called and a
    // CancelTransfer from there does nothing.
    std::unique_ptr<Transfer> t = std::move(m_transfer);
    ::close(t->object);
    auto it = m_connections.find(t->connection);
    if (it != m_connections.end()) {
        if (Reply(*it->second, success ? 1 : 0)) {
            // Its later requests come before those of connections that became readable
            // during the copy.
            m_waiting.push_front(t->connection);
        }
    }
    if (success)
        m_sink.OnBitmap(std::move(t->data));
    // Resumed from the event loop, so the sink and the caller return first and one transfer does
    // not nest inside another.
    QTimer::singleShot(0, this, [this] { ProcessWaiting(); });
}

bool CaptureServer::Reply(Connection &c, std::int32_t value)
{
    // Unsigned, so the shifts are well defined for any value; 1 goes out as 01 00 00 00.
    const std::uint32_t u = std::uint32_t(value);
    const unsigned char bytes[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                                    std::uint8_t(u >> 24)};
    // A peer that does not read its answers is not waited for.
    if (::send(c.fd, bytes, sizeof bytes, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(sizeof bytes)) {
        Close(c.fd);
        return false;
    }
    return true;
}

bool CaptureServer::RefuseMalformed(Connection &c)
{
    // A failed Reply has already closed the connection and destroyed c, so Close runs only after
    // the answer was sent and uses a copy of the descriptor.
    const int fd = c.fd;
    if (Reply(c, 0))
        Close(fd);
    return false;
}

void CaptureServer::Close(int fd)
{
    auto it = m_connections.find(fd);
    if (it == m_connections.end())
        return;
    delete it->second->notifier;
    m_connections.erase(it);
    // The system may give the same number to the next connection, which must not inherit this
    // one's place in the queue.
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), fd), m_waiting.end());
    ::close(fd);
}

} // namespace capture
