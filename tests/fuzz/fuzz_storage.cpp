// Opens arbitrary bytes as a compound file and walks every storage and stream; then changes
// what opened and commits, and walks the result again. Any crash, hang or sanitizer report
// is a defect of the store's checks.

#include "platform/storage/Storage.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::uint32_t RO = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr std::uint32_t RW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void Walk(IStorage &storage, int depth)
{
    if (depth > 64)
        return;
    std::vector<STATSTG> kids;
    if (FAILED(storage.EnumElements(kids)))
        return;
    for (const STATSTG &k : kids) {
        if (k.type == STGTY_STREAM) {
            std::shared_ptr<IStream> s;
            if (FAILED(storage.OpenStream(k.name, RO, s)))
                continue;
            char buf[4096];
            std::uint32_t got = 0;
            std::uint64_t total = 0;
            while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got > 0 && total < (1u << 20))
                total += got;
        } else {
            std::shared_ptr<IStorage> sub;
            if (SUCCEEDED(storage.OpenStorage(k.name, RO, sub)))
                Walk(*sub, depth + 1);
        }
    }
}

// Rewrites the first stream of the root, adds one, removes another, and commits.
void Change(IStorage &root)
{
    std::vector<STATSTG> kids;
    if (FAILED(root.EnumElements(kids)))
        return;
    bool wrote = false;
    for (const STATSTG &k : kids) {
        if (k.type != STGTY_STREAM)
            continue;
        if (!wrote) {
            std::shared_ptr<IStream> s;
            if (SUCCEEDED(root.OpenStream(k.name, RW, s))) {
                const char data[] = "fuzz";
                s->Seek(std::int64_t(k.size / 2), STREAM_SEEK_SET, nullptr);
                s->Write(data, sizeof data, nullptr);
                s->SetSize(k.size < 4096 ? 5000 : 100);
            }
            wrote = true;
        } else {
            root.DestroyElement(k.name);
            break;
        }
    }
    std::shared_ptr<IStream> added;
    if (SUCCEEDED(root.CreateStream(QStringLiteral("Added"), RW | STGM_CREATE, added))) {
        std::vector<char> bytes(9000, 'a');
        added->Write(bytes.data(), std::uint32_t(bytes.size()), nullptr);
    }
    root.Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const int fd = memfd_create("fuzz_storage", 0);
    static const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return 0;
    if (size && pwrite(fd, data, size, 0) != ssize_t(size))
        return 0;
    {
        std::shared_ptr<IStorage> root;
        if (FAILED(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root)))
            return 0;
        Walk(*root, 0);
    }
    {
        std::shared_ptr<IStorage> root;
        if (SUCCEEDED(StgOpenStorage(path, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_DENY_WRITE, root)))
            Change(*root);
    }
    std::shared_ptr<IStorage> root;
    if (FAILED(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root))) {
        // What opened and was changed by the store must open again.
        std::fprintf(stderr, "a file changed by the store no longer opens\n");
        __builtin_trap();
    }
    Walk(*root, 0);
    return 0;
}
