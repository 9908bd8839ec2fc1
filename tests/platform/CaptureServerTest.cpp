// The capture programs' sockets: requests and answers over the real sockets, the header
// checks before any bitmap byte is read, the copy in 64 KiB steps, later requests waiting
// for a copy, and connections of other users.
#include "platform/capture/CaptureServer.h"
#include "platform/capture/PackedDibSize.h"
#include "support/CaptureClient.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

using namespace capture_client;
using capture::CaptureServer;
using capture::PackedDibSize;

namespace {

// Rows of 32-bit pixels, 6 wide: 24 bytes a row.
QByteArray Dib32(int height, std::uint32_t headerSize = 40)
{
    // Callers pass a headerSize of 40 or more. What goes beyond 40 is filled with zero bytes ahead
    // of the pixels, so 41 adds one byte and moves the first row to offset 41.
    QByteArray dib = InfoHeader(6, height, 32, 0, 0, headerSize);
    dib.append(QByteArray(qsizetype(headerSize) - 40, '\0'));
    // Neighbouring bytes differ by 7 and the pattern repeats only after 256 bytes, so a copy that
    // starts a few bytes off or repeats a short run does not compare equal to the original.
    for (int i = 0; i < 24 * height; ++i)
        dib.append(char(i * 7 + 3));
    return dib;
}

// Stands in for the program behind the server. All calls write to one log, so tests can check
// their order across both sockets, and the two flags let a test refuse on the program's behalf.
struct Sink : capture::ICaptureSink {
    bool OnBitmapNumber(std::int32_t number) override
    {
        log << QStringLiteral("number %1").arg(number);
        return acceptNumbers;
    }
    // Asked before any byte is copied. Returning false makes the server answer 0 without a single
    // copy step.
    bool AcceptBitmap(std::int32_t pid) override
    {
        log << QStringLiteral("accept %1").arg(pid);
        return acceptBitmaps;
    }
    // Called once the copy is complete. A cancelled copy never gets here, so an entry in bitmaps
    // means that a whole bitmap arrived.
    void OnBitmap(QByteArray dib) override
    {
        log << QStringLiteral("bitmap %1").arg(dib.size());
        bitmaps.push_back(dib);
    }
    bool acceptNumbers = true;
    bool acceptBitmaps = true;
    QStringList log;
    std::vector<QByteArray> bitmaps;
};

// A server on its own temporary folder for each test. Members are destroyed in reverse order, so
// the server goes before the sink it refers to and before the folder that holds its sockets; keep
// dir and sink declared ahead of it.
struct Served : ::testing::Test {
    QTemporaryDir dir;
    Sink sink;
    CaptureServer server{sink};
    std::vector<std::int64_t> steps;

    void SetUp() override
    {
        QString error;
        // A fatal failure in SetUp makes the test framework skip the test body, so no test talks
        // to a server that did not start.
        ASSERT_TRUE(server.Start(dir.path(), &error)) << error.toStdString();
        // The hook gets the byte count of one copy step. A test that needs to act in the middle of
        // a copy assigns its own hook, which also drops the IsBusy check made here.
        server.onCopyStep = [this](std::int64_t n) {
            EXPECT_TRUE(server.IsBusy());
            steps.push_back(n);
        };
    }
    QString NumberPath() const { return dir.filePath(QLatin1String(CaptureServer::kNumberSocket)); }
    QString BitmapPath() const { return dir.filePath(QLatin1String(CaptureServer::kBitmapSocket)); }
};

} // namespace

TEST(PackedDibSizeTest, CountsHeaderMasksColoursAndRows)
{
    // The object size is given apart from the header bytes, so sizes near the 64-bit limit can be
    // tried without any such memory. An empty size means the header must be refused.
    struct Case {
        const char *what;
        QByteArray header;
        std::uint64_t object;
        std::optional<std::uint64_t> size;
    };
    // Rows round up to 4 bytes: 3 pixels of 24 bits are 9 bytes, stored as 12, and 33 pixels of 1
    // bit take 8. A colour costs 4 bytes, and the masks add 12 only behind a 40-byte header. The
    // largest rows plus 40 come to 2^64 - 2^34 + 44, which still fits; 0xFFFFFFFF colours add 2^34
    // - 4 and carry the sum 40 past the limit.
    const Case cases[] = {
        {"24-bit rows padded to words", InfoHeader(3, 2, 24), 1000, 40 + 12 * 2},
        {"8-bit with the full palette", InfoHeader(5, 3, 8), 2000, 40 + 1024 + 8 * 3},
        {"1-bit with two colours used", InfoHeader(33, 1, 1, 0, 2), 100, 40 + 8 + 8},
        {"colours used at 24 bits", InfoHeader(1, 1, 24, 0, 3), 100, 40 + 12 + 4},
        {"bit fields at 16 bits count three masks", InfoHeader(2, 2, 16, 3), 100, 40 + 12 + 4 * 2},
        {"bit fields inside a larger header", InfoHeader(2, 2, 32, 3, 0, 108), 200, 108 + 8 * 2},
        {"exactly the object's size", InfoHeader(6, 2729, 32), 65536, 65536},
        {"one byte short of the object", InfoHeader(6, 2729, 32), 65535, std::nullopt},
        {"object below a header", InfoHeader(1, 1, 24), 39, std::nullopt},
        {"header size below 40", InfoHeader(1, 1, 24, 0, 0, 12), 100, std::nullopt},
        {"header size beyond the object", InfoHeader(1, 1, 24, 0, 0, 5000), 100, std::nullopt},
        {"zero width", InfoHeader(0, 1, 24), 100, std::nullopt},
        {"negative width", InfoHeader(-4, 1, 24), 100, std::nullopt},
        {"zero height", InfoHeader(1, 0, 24), 100, std::nullopt},
        {"top-down rows", InfoHeader(1, -1, 24), 100, std::nullopt},
        {"2 bits a pixel", InfoHeader(1, 1, 2), 100, std::nullopt},
        {"0 bits a pixel", InfoHeader(1, 1, 0), 100, std::nullopt},
        {"run-length compression", InfoHeader(1, 1, 8, 1), 2000, std::nullopt},
        {"bit fields at 24 bits", InfoHeader(1, 1, 24, 3), 100, std::nullopt},
        {"a palette larger than the object", InfoHeader(1, 1, 24, 0, 0xFFFFFFFFu), 1u << 20, std::nullopt},
        {"largest rows in the largest object", InfoHeader(0x7FFFFFFF, 0x7FFFFFFF, 32), ~std::uint64_t(0),
         40 + std::uint64_t(0x7FFFFFFF) * 4 * 0x7FFFFFFF},
        {"a sum past 64 bits", InfoHeader(0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0xFFFFFFFFu), ~std::uint64_t(0),
         std::nullopt},
    };
    for (const Case &c : cases) {
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(c.header.constData());
        EXPECT_EQ(PackedDibSize(bytes, std::size_t(c.header.size()), c.object), c.size) << c.what;
    }
    // With no header bytes at all the answer is a refusal, and the null pointer must not be read.
    EXPECT_EQ(PackedDibSize(nullptr, 0, 100), std::nullopt);
}

// Checks that a connection outlives its first request, and that a negative number reaches the sink
// with its sign.
TEST_F(Served, NumbersAreAnsweredInOrderOnOneConnection)
{
    const auto answers = RunWhileServing([&] {
        std::vector<std::optional<std::int32_t>> out;
        const int fd = Connect(NumberPath());
        // Both requests leave in a single send, so the server has to split the byte stream itself
        // and answer each one.
        SendAll(fd, NumberRequest(7) + NumberRequest(-3));
        out.push_back(ReadAnswer(fd));
        out.push_back(ReadAnswer(fd));
        ::close(fd);
        return out;
    });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], 1);
    EXPECT_EQ(answers[1], 1);
    EXPECT_EQ(sink.log, (QStringList{"number 7", "number -3"}));

    // The answer carries the sink's own decision: 1 when it takes the number, 0 when it does not.
    sink.acceptNumbers = false;
    EXPECT_EQ(Ask(NumberPath(), NumberRequest(9)), 0);
}

// Tries both sides of the step limit: a bitmap of exactly 65,536 bytes takes one step, and one
// byte more costs a second step of length 1.
TEST_F(Served, BitmapIsCopiedInStepsOfAtMost64KiB)
{
    struct Case {
        std::uint32_t headerSize;
        std::vector<std::int64_t> steps;
    };
    // 40 + 24 x 2729 = 65,536 bytes; a 41-byte header makes 65,537.
    for (const Case &c : {Case{40, {65536}}, Case{41, {65536, 1}}}) {
        // Both cases run against the same server and sink, so what the first one recorded has to
        // go before the second is counted.
        steps.clear();
        sink.bitmaps.clear();
        const QByteArray dib = Dib32(2729, c.headerSize);
        SharedObject object(dib + QByteArray(100, 'x')); // bytes after the bitmap are not taken
        ASSERT_TRUE(object.Ok());
        EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(object.Name(), 4242)), 1);
        // The steps add up to the size worked out from the header, not to the object's size, which
        // is 100 bytes larger.
        EXPECT_EQ(steps, c.steps);
        ASSERT_EQ(sink.bitmaps.size(), 1u);
        EXPECT_EQ(sink.bitmaps[0], dib);
        EXPECT_FALSE(server.IsBusy());
    }
    // The process number sent in the request is the one the sink is asked about.
    EXPECT_TRUE(sink.log.contains(QStringLiteral("accept 4242")));
}

// A request that breaks the format ends its connection after the 0. A well-formed request for an
// unusable object also gets 0, but keeps its connection, as the next test shows.
TEST_F(Served, MalformedRequestsAreAnsweredZeroAndClosed)
{
    // A name of 255 bytes is the longest allowed, so a length of 256 is the first one refused.
    const QByteArray tooLong(256, 'a');
    struct Case {
        const char *what;
        QByteArray request;
    };
    // The first two requests are put together by hand to control the length field. The last name
    // gives its size of 6 explicitly, because a plain string would end at the NUL and send only
    // "/ab".
    const Case cases[] = {
        {"empty name", S32(1) + U16(0)},
        {"length above 255", S32(1) + U16(256) + "/" + tooLong},
        {"no leading slash", BitmapRequest("name")},
        {"slash alone", BitmapRequest("/")},
        {"second slash", BitmapRequest("/dir/name")},
        {"NUL inside", BitmapRequest(QByteArray("/ab\0cd", 6))},
    };
    for (const Case &c : cases) {
        const auto result = RunWhileServing([&] {
            const int fd = Connect(BitmapPath());
            SendAll(fd, c.request);
            // The order matters: the 0 has to arrive before the connection ends, so the client can
            // tell a refusal from a server that went away.
            const auto answer = ReadAnswer(fd);
            const bool closed = ClosedWithoutAnswer(fd);
            ::close(fd);
            return std::make_pair(answer, closed);
        });
        EXPECT_EQ(result.first, 0) << c.what;
        EXPECT_TRUE(result.second) << c.what;
    }
    // The name is checked before the sink is asked, so none of these requests leaves an "accept"
    // in the log.
    EXPECT_FALSE(sink.log.join(' ').contains(QStringLiteral("accept"))) << sink.log.join(',').toStdString();
    EXPECT_TRUE(sink.bitmaps.empty());
}

TEST_F(Served, HeadersThatDoNotFitTheObjectAreRefusedBeforeAnyCopy)
{
    // 40 bytes of header and 3 rows of 24 make 112 bytes. The cases below cut this bitmap short or
    // swap its header while keeping the 72 pixel bytes.
    const QByteArray good = Dib32(3);
    struct Case {
        const char *what;
        QByteArray bytes;
    };
    // Each case breaks one rule against a 112-byte object: 39 bytes cannot hold a header, 111 lack
    // the last pixel byte, and 1000 colours would need 4000 bytes by themselves.
    const Case cases[] = {
        {"object shorter than a header", good.left(39)},
        {"rows beyond the object", good.left(good.size() - 1)},
        {"top-down", InfoHeader(6, -3, 32) + good.mid(40)},
        {"header size beyond the object", InfoHeader(6, 3, 32, 0, 0, 4000) + good.mid(40)},
        {"palette beyond the object", InfoHeader(6, 3, 32, 0, 1000) + good.mid(40)},
        {"unknown bit count", InfoHeader(6, 3, 12) + good.mid(40)},
        {"compressed", InfoHeader(6, 3, 8, 2) + good.mid(40)},
    };
    for (const Case &c : cases) {
        SharedObject object(c.bytes);
        ASSERT_TRUE(object.Ok()) << c.what;
        // The connection stays usable: a good bitmap after the refused one is taken.
        SharedObject fine(good);
        const auto answers = RunWhileServing([&] {
            const int fd = Connect(BitmapPath());
            SendAll(fd, BitmapRequest(object.Name()));
            const auto first = ReadAnswer(fd);
            SendAll(fd, BitmapRequest(fine.Name()));
            const auto second = ReadAnswer(fd);
            ::close(fd);
            return std::make_pair(first, second);
        });
        EXPECT_EQ(answers.first, 0) << c.what;
        EXPECT_EQ(answers.second, 1) << c.what;
        // The one step recorded is the 112 bytes of the good bitmap, so the refused object before
        // it was not copied even in part.
        EXPECT_EQ(steps, std::vector<std::int64_t>{good.size()}) << c.what;
        steps.clear();
    }
    // This name is well formed but no object has it, which is answered with 0 like a bad header.
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest("/qv-capture-test-no-such-object")), 0);
    // Here the object is good and only the sink refuses. That steps stays empty shows the sink is
    // asked ahead of the copy.
    sink.acceptBitmaps = false;
    SharedObject fine(good);
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(fine.Name())), 0);
    EXPECT_TRUE(steps.empty());
}

TEST_F(Served, LaterRequestsWaitUnreadUntilTheCopyEnds)
{
    // 40 + 24 x 20000 = 480,040 bytes: seven full steps of 65,536 and a last one of 21,288.
    const QByteArray dib = Dib32(20000); // eight steps
    SharedObject object(dib);
    int early = -1;
    // The hook runs inside the server's copy, so it may send but must not wait for an answer: the
    // server cannot give one until the hook returns. Connecting works because the system queues
    // the connection before the server accepts it.
    server.onCopyStep = [&](std::int64_t n) {
        steps.push_back(n);
        if (steps.size() == 1) {
            // Sent while the copy runs; it must not be handled before the copy is done.
            early = Connect(NumberPath());
            SendAll(early, NumberRequest(12));
        }
    };
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(object.Name())), 1);
    EXPECT_GT(steps.size(), 1u);
    // The -1 set at the start fails here if the hook never ran or could not connect.
    ASSERT_GE(early, 0);
    // The bitmap's answer may come before the number is handled, so the server has to be run once
    // more for the waiting connection.
    const auto answer = RunWhileServing([&] { return ReadAnswer(early); });
    ::close(early);
    EXPECT_EQ(answer, 1);
    // The three entries are "accept", "bitmap" and "number 12", in that order. A number handled
    // during the copy would stand before the bitmap.
    ASSERT_EQ(sink.log.size(), 3);
    EXPECT_TRUE(sink.log[1].startsWith(QStringLiteral("bitmap")));
    EXPECT_EQ(sink.log[2], QStringLiteral("number 12"));
}

// Cancelling from inside the hook is allowed. It takes effect before the next step, so only two of
// the eight are made, and the server is free again afterwards.
TEST_F(Served, CancelledCopyIsAnsweredZeroAndNotHandedOver)
{
    SharedObject object(Dib32(20000));
    server.onCopyStep = [&](std::int64_t n) {
        steps.push_back(n);
        if (steps.size() == 2)
            server.CancelTransfer();
    };
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(object.Name())), 0);
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_TRUE(sink.bitmaps.empty());
    EXPECT_FALSE(server.IsBusy());
}

TEST_F(Served, OtherUsersAreClosedUnanswered)
{
    // Only root may change to another user id, and the fchown further down needs the same right.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    // Open the way through the file system, so that only the peer check stands between.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(NumberPath()).constData(), 0777);
    const QByteArray path = QFile::encodeName(NumberPath());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed first, because after setuid the process may no longer change it. The
    // child leaves through _exit on every path, so no destructor runs there and the temporary
    // folder the parent still uses is not deleted.
    if (child == 0) {
        // Only system calls from here on: the parent's threads do not exist in the child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        const int fd = Connect(QString::fromLocal8Bit(path));
        if (fd < 0)
            ::_exit(11);
        SendAll(fd, NumberRequest(5));
        // Closed with the request unread, the socket may report a reset instead of an end.
        char c;
        // Waits until the server closes or answers. An end or a reset is the wanted result; one
        // received byte means that the foreign user got an answer.
        const ssize_t n = ::recv(fd, &c, 1, 0);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : n > 0 ? 12 : 13);
    }
    int status = -1;
    // Polled with WNOHANG, since the server the child is talking to lives in this process and has
    // to keep working meanwhile. If the child never ends, status stays -1, which WIFEXITED
    // rejects.
    WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: cannot drop rights, 11: cannot connect, 12: answered, 13: left open";
    EXPECT_TRUE(sink.log.isEmpty());

    // An object owned by another user is refused too, even over the user's own connection.
    SharedObject object(Dib32(2));
    // Opened only to change the owner. The object keeps its name and its valid bitmap, so the
    // owner is the one thing left to refuse.
    const int fd = ::shm_open(object.Name().constData(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
    ::close(fd);
    EXPECT_EQ(Ask(BitmapPath(), BitmapRequest(object.Name())), 0);
    EXPECT_TRUE(steps.empty());
}

TEST(CaptureServerStartTest, SocketsLiveInAPrivateFolderAndOneProgramServesThem)
{
    QTemporaryDir temp;
    // A variable that is unset reads as a null array and one set to nothing as an empty array. The
    // restoring code below relies on that difference.
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));

    // Without a runtime folder the server makes one of its own directly under TMPDIR.
    const QString own = CaptureServer::SocketFolder();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_EQ(QFileInfo(own).dir().absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    struct stat st {};
    // lstat looks at the entry itself, so a symbolic link in the folder's place would not pass for
    // the folder.
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Opened to others, it is no longer trusted.
    ::chmod(QFile::encodeName(own).constData(), 0755);
    QString error;
    EXPECT_TRUE(CaptureServer::SocketFolder(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(temp.path()));
    // A runtime folder that is set is used as it is, with no folder of the server's own below it.
    EXPECT_EQ(CaptureServer::SocketFolder(), temp.path());

    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
    if (oldRuntime.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldRuntime);

    Sink sink;
    CaptureServer first(sink);
    ASSERT_TRUE(first.Start(temp.path()));
    CaptureServer second(sink);
    // The folder already has a running server, so the second one must fail with a message instead
    // of taking over its sockets.
    EXPECT_FALSE(second.Start(temp.path(), &error));
    EXPECT_TRUE(error.contains(QLatin1String("Another program")));
    // Socket files of an ended run are replaced.
    const QString path = first.SocketPath(CaptureServer::kNumberSocket);
    {
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Stop has to remove the socket file, or the bind below would fail because the path is in
        // use. Closing a bound socket leaves its file behind, which gives the same state as a run
        // that ended without Stop.
        first.Stop();
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(stale);
    }
    EXPECT_TRUE(second.Start(temp.path(), &error)) << error.toStdString();
    // An answer shows that the path now leads to the second server, not to the leftover file.
    EXPECT_EQ(Ask(second.SocketPath(CaptureServer::kNumberSocket), NumberRequest(1)), 1);
    second.Stop();
    EXPECT_FALSE(QFileInfo::exists(path));
}
