#pragma once
// The receiving end of the capture programs: two local sockets, "VortaneBitmapNo" (the
// image number of the next bitmap) and "VortaneBitmap" (a bitmap in a POSIX shared-memory
// object), in the user's runtime folder.
//
// Requests are little-endian and each is answered by a signed 32-bit 1 or 0:
// - "VortaneBitmapNo": s32 number.
// - "VortaneBitmap": s32 sender pid, u16 n (1 to 255), n bytes of a shared-memory name ("/"
//   and no other "/") whose object holds a packed DIB from offset 0.
// A malformed request is answered 0 and its connection closed. A connection from another
// user is closed unanswered. The object must be owned by the connecting user and is opened
// read-only; its header is checked (PackedDibSize) before anything else is read. The copy
// runs from the event loop in steps of at most 64 KiB; meanwhile later requests wait
// unread. The sender is told 1 once the copy is whole, then the sink gets it.
//
// UI thread only (a QObject of the thread whose event loop serves the sockets).

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

namespace capture {

/// What the receiving window answers.
class ICaptureSink
{
public:
    virtual ~ICaptureSink() = default;
    /// "VortaneBitmapNo"; true answers 1.
    virtual bool OnBitmapNumber(std::int32_t number) = 0;
    /// "VortaneBitmap", before the object is opened; false answers 0.
    virtual bool AcceptBitmap(std::int32_t senderPid) = 0;
    /// The whole copy of a transferred bitmap, after the sender was told 1.
    virtual void OnBitmap(QByteArray packedDib) = 0;
};

class CaptureServer : public QObject
{
public:
    static constexpr const char *kNumberSocket = "VortaneBitmapNo";
    static constexpr const char *kBitmapSocket = "VortaneBitmap";
    /// The most bytes one step of a copy takes.
    static constexpr std::int64_t kStepBytes = 65536;
    /// Larger bitmaps are refused rather than allocated.
    static constexpr std::int64_t kMaxBitmapBytes = std::int64_t(1) << 30;

    explicit CaptureServer(ICaptureSink &sink, QObject *parent = nullptr);
    ~CaptureServer() override;

    /// $XDG_RUNTIME_DIR when it names a folder; else a folder of the user's under the
    /// temporary folder, made with mode 0700 and refused when it is not a real folder owned by
    /// the user and closed to others. Empty, with the reason, when neither is usable.
    static QString SocketFolder(QString *error = nullptr);

    /// Listens on both sockets in the folder (SocketFolder() when empty). A socket file left
    /// by an ended run is replaced; one that still answers belongs to another running copy
    /// of the program and makes the start fail.
    bool Start(const QString &folder = QString(), QString *error = nullptr);
    /// Closes every connection (a copy under way is dropped unanswered) and removes the
    /// socket files.
    void Stop();
    bool IsListening() const { return m_listeners[0].fd >= 0; }
    QString SocketPath(const char *name) const;

    /// A copy is under way.
    bool IsBusy() const { return m_transfer != nullptr; }
    /// Ends a copy under way: the sender is told 0 and nothing is handed over.
    void CancelTransfer();

    /// Called after each step of a copy with the bytes it took.
    std::function<void(std::int64_t)> onCopyStep;

private:
    enum Kind { NumberKind, BitmapKind };
    struct Listener {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
        QString path;
    };
    struct Connection {
        int fd = -1;
        Kind kind = NumberKind;
        unsigned peerUid = 0;
        QSocketNotifier *notifier = nullptr;
        QByteArray buffer;
    };
    struct Transfer;

    bool Listen(Listener &listener, const QString &path, QString *error);
    void CloseListener(Listener &listener);
    void Accept(Kind kind);
    void OnReadable(int fd);
    void ProcessWaiting();
    /// Handles the complete requests buffered for the connection; false when it was closed.
    bool HandleRequests(Connection &c);
    bool BeginTransfer(Connection &c, const QByteArray &name);
    void Step();
    void EndTransfer(bool success);
    /// Answers 0 and closes the connection; false.
    bool RefuseMalformed(Connection &c);
    /// False when the answer could not be sent; the connection is closed then.
    bool Reply(Connection &c, std::int32_t value);
    void Close(int fd);

    ICaptureSink &m_sink;
    Listener m_listeners[2];
    std::map<int, std::unique_ptr<Connection>> m_connections;
    /// Connections with unread or unhandled bytes, in the order they became readable.
    std::deque<int> m_waiting;
    std::unique_ptr<Transfer> m_transfer;
    QTimer *m_stepTimer;
};

} // namespace capture
