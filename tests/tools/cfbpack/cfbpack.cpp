// cfbpack: a small command-line front end of the compound file store.
//   cfbpack pack DIR FILE        a folder tree as storages and streams (a new version-4 file)
//   cfbpack list FILE            one line per element: "storage|stream SIZE /PATH"
//   cfbpack cat FILE PATH        a stream's bytes to standard output
//   cfbpack put FILE PATH SRC    writes SRC as the stream PATH through a transacted open and one Commit
//   cfbpack rm FILE PATH         destroys PATH through a transacted open and one Commit
//   cfbpack mv FILE PATH NAME    renames PATH to NAME in its storage, the same way
// Exit status 0 on success; otherwise the failing code is printed to standard error.

#include "platform/storage/Storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

// Child storages and streams are opened exclusively, as structured storage requires of elements
// inside a compound file. The sharing that other openers of the file get is set separately, by the
// mode main passes when it opens the root.
constexpr std::uint32_t ElementWrite = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t ElementRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Returns 1 so that a caller can report and leave in one statement. The cast to unsigned prints a
// failing HRESULT as eight hex digits; STG_E_FILENOTFOUND shows as 0x80030002.
int Fail(const char *what, HRESULT hr)
{
    std::fprintf(stderr, "cfbpack: %s failed: 0x%08x\n", what, unsigned(hr));
    return 1;
}

HRESULT WriteAll(IStream &stream, const QByteArray &bytes)
{
    std::uint32_t written = 0;
    return stream.Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
}

// Recurses depth first: each subfolder becomes a storage that is filled before the next entry is
// handled. The first failure ends the whole walk and travels up through every level to main.
HRESULT PackFolder(IStorage &storage, const QString &dir)
{
    // NoDotAndDotDot is essential, since following "." or ".." would make the recursion endless.
    // Sorting by name makes the order of creation repeatable, and hidden files are packed too.
    const QFileInfoList infos =
        QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo &info : infos) {
        if (info.isDir()) {
            std::shared_ptr<IStorage> sub;
            HRESULT hr = storage.CreateStorage(info.fileName(), ElementWrite | STGM_CREATE, sub);
            if (SUCCEEDED(hr))
                hr = PackFolder(*sub, info.filePath());
            if (FAILED(hr))
                return hr;
        } else {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                return STG_E_ACCESSDENIED;
            std::shared_ptr<IStream> stream;
            HRESULT hr = storage.CreateStream(info.fileName(), ElementWrite | STGM_CREATE, stream);
            if (SUCCEEDED(hr))
                hr = WriteAll(*stream, file.readAll());
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Prints a storage's own line before its contents. The root is called with an empty prefix, so its
// child A prints as /A and a child B of that as /A/B.
HRESULT List(IStorage &storage, const QString &prefix)
{
    std::vector<STATSTG> kids;
    HRESULT hr = storage.EnumElements(kids);
    if (FAILED(hr))
        return hr;
    for (const STATSTG &kid : kids) {
        const QString path = prefix + QLatin1Char('/') + kid.name;
        const bool isStream = kid.type == STGTY_STREAM;
        std::printf("%s %llu %s\n", isStream ? "stream" : "storage", static_cast<unsigned long long>(kid.size),
                    path.toUtf8().constData());
        // Whatever is not a stream is opened as a storage and descended into.
        if (!isStream) {
            std::shared_ptr<IStorage> sub;
            hr = storage.OpenStorage(kid.name, ElementRead, sub);
            if (SUCCEEDED(hr))
                hr = List(*sub, path);
            if (FAILED(hr))
                return hr;
        }
    }
    return S_OK;
}

// Opens (or, with create, creates) the storages of every path component but the last.
HRESULT WalkTo(const std::shared_ptr<IStorage> &root, const QStringList &parts, bool create, std::uint32_t mode,
               std::shared_ptr<IStorage> &parent)
{
    // For the parts a, b, s the loop opens a, then b, and leaves b in parent; the caller handles s
    // itself. With a single part the loop does not run and parent stays the root.
    parent = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        std::shared_ptr<IStorage> next;
        HRESULT hr = parent->OpenStorage(parts[i], mode, next);
        // Only a missing element is created. Any other failure is returned, with parent left at
        // the last storage reached.
        if (hr == STG_E_FILENOTFOUND && create)
            hr = parent->CreateStorage(parts[i], mode, next);
        if (FAILED(hr))
            return hr;
        parent = next;
    }
    return S_OK;
}

// Skipping empty parts lets the paths that List prints, with their leading slash, be passed back
// as arguments: "/a//b" gives a and b. A path of slashes alone gives an empty list, which callers
// must reject before they use last().
QStringList SplitPath(const QString &path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // value(0) yields an empty string when there are no arguments, so that case falls through to
    // the usage text and exit status 2.
    const QString cmd = args.value(0);
    if (cmd == QLatin1String("pack") && args.size() == 3) {
        std::shared_ptr<IStorage> root;
        HRESULT hr = StgCreateDocfile(args[2], STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root);
        if (FAILED(hr))
            return Fail("create", hr);
        hr = PackFolder(*root, args[1]);
        if (SUCCEEDED(hr))
            hr = root->Commit(STGC_DEFAULT);
        return FAILED(hr) ? Fail("pack", hr) : 0;
    }
    if ((cmd == QLatin1String("list") && args.size() == 2) || (cmd == QLatin1String("cat") && args.size() == 3)) {
        std::shared_ptr<IStorage> root;
        HRESULT hr = StgOpenStorage(args[1], STGM_READ | STGM_SHARE_DENY_WRITE, root);
        if (FAILED(hr))
            return Fail("open", hr);
        if (cmd == QLatin1String("list")) {
            hr = List(*root, QString());
            return FAILED(hr) ? Fail("list", hr) : 0;
        }
        const QStringList parts = SplitPath(args[2]);
        if (parts.isEmpty())
            return Fail("path", STG_E_INVALIDNAME);
        std::shared_ptr<IStorage> parent;
        std::shared_ptr<IStream> stream;
        hr = WalkTo(root, parts, false, ElementRead, parent);
        if (SUCCEEDED(hr))
            hr = parent->OpenStream(parts.last(), ElementRead, stream);
        if (FAILED(hr))
            return Fail("open stream", hr);
        std::vector<char> buf(1 << 20);
        // Streams of any length pass through one buffer of 1,048,576 bytes. A short read does not
        // end the loop; only a successful read of zero bytes does.
        for (;;) {
            std::uint32_t got = 0;
            hr = stream->Read(buf.data(), std::uint32_t(buf.size()), &got);
            if (FAILED(hr))
                return Fail("read", hr);
            if (got == 0)
                break;
            std::fwrite(buf.data(), 1, got, stdout);
        }
        return 0;
    }
    if ((cmd == QLatin1String("put") && args.size() == 4) || (cmd == QLatin1String("rm") && args.size() == 3)
        || (cmd == QLatin1String("mv") && args.size() == 4)) {
        std::shared_ptr<IStorage> root;
        // In transacted mode the edits stay pending until the root's Commit, so each early return
        // below leaves the file's contents as they were.
        HRESULT hr = StgOpenStorage(args[1], STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE, root);
        if (FAILED(hr))
            return Fail("open", hr);
        const QStringList parts = SplitPath(args[2]);
        if (parts.isEmpty())
            return Fail("path", STG_E_INVALIDNAME);
        const bool put = cmd == QLatin1String("put");
        {
            // This inner block releases the parent storage and the new stream before the root is
            // committed.
            std::shared_ptr<IStorage> parent;
            // Only put may create missing storages on the way; rm and mv fail if one is absent.
            hr = WalkTo(root, parts, put, ElementWrite, parent);
            if (FAILED(hr))
                return Fail("open storage", hr);
            if (put) {
                QFile src(args[3]);
                if (!src.open(QIODevice::ReadOnly))
                    return Fail("read source", STG_E_FILENOTFOUND);
                std::shared_ptr<IStream> stream;
                hr = parent->CreateStream(parts.last(), ElementWrite | STGM_CREATE, stream);
                if (SUCCEEDED(hr))
                    hr = WriteAll(*stream, src.readAll());
            } else if (cmd == QLatin1String("mv")) {
                // The new name is passed on unsplit, so it names an element in the same storage
                // and cannot move it to another.
                hr = parent->RenameElement(parts.last(), args[3]);
            } else {
                hr = parent->DestroyElement(parts.last());
            }
            if (FAILED(hr))
                return Fail(qPrintable(cmd), hr);
        }
        hr = root->Commit(STGC_DEFAULT);
        return FAILED(hr) ? Fail("commit", hr) : 0;
    }
    std::fprintf(stderr, "usage: cfbpack pack DIR FILE | list FILE | cat FILE PATH | put FILE PATH SRC | rm FILE PATH"
                         " | mv FILE PATH NAME\n");
    return 2;
}
