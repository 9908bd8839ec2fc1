// Opens arbitrary bytes as a print-job file (.vqp) and reads it the way the spooling program
// does (docs/print-job-file.md): the job header with its check word and colour space, every
// page record with its cut marks through the program's cut marks reader, each page image of
// "@Images" through the engine's image collection, and each print-quality picture of
// "@Bitmaps" through the bitmap stream reader. Damaged files may only be refused with the
// archive's, the program's or the engine's errors; nothing may crash.
#include "common/Archive.h"
#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "design/CutMarks.h"
#include "engine/components/ImageCollection.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/StreamForm.h"
#include "platform/storage/Storage.h"
#include "print/PrintToScript.h"
#include "tests/fuzz/fuzz_files.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::uint32_t kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// The header and the page records; the image names the pages give.
std::vector<QString> ReadHeader(IStorage &root)
{
    std::shared_ptr<IStream> stream;
    if (FAILED(root.OpenStream(QStringLiteral("@Header"), kRead, stream)))
        return {};
    jvq::TArchiveMemory ar(jvq::ReadWholeStream(stream));
    char magic[5] = {};
    if (ar.Read(magic, 5) != 5 || std::memcmp(magic, CPrintToScript::kMagic, 5) != 0)
        return {};
    if (jvq::ReadCString(ar) != QLatin1String(CPrintToScript::kTag))
        return {};
    const std::uint16_t version = ar.ReadUInt16();
    if (version != CPrintToScript::kVersionOwnSpace && version != CPrintToScript::kVersionPlain)
        return {};
    const GUID jobId = ar.ReadGuid();
    const std::uint32_t reserved = ar.ReadUInt32();
    for (int i = 0; i < 2; ++i)
        (void)jvq::ReadCString(ar);
    (void)ar.ReadDouble();
    for (int i = 0; i < 2; ++i)
        (void)jvq::ReadCString(ar);
    if (ar.ReadUInt16() != CPrintToScript::CheckWord(jobId, reserved))
        return {};
    if (ar.ReadInt32() == -2) {
        const std::uint32_t length = ar.ReadUInt32();
        if (std::int64_t(length) > CPrintToScript::kMaxProfileBytes)
            return {};
        (void)ar.ReadByteArray(length);
    }
    const std::uint32_t pages = ar.ReadUInt32();
    std::vector<QString> names;
    for (std::uint32_t page = 0; page < pages && page < 4096; ++page) {
        (void)ar.ReadUInt16();
        (void)ar.ReadUInt32();
        (void)jvq::ReadCString(ar);
        names.push_back(jvq::ReadCString(ar));
        (void)ar.ReadUInt32();
        (void)ar.ReadDouble();
        (void)ar.ReadDouble();
        CUTMARKS marks;
        ReadCutMarks(ar, marks);
        (void)ar.ReadUInt32();
        (void)ar.ReadUInt32();
        (void)ar.ReadVariant();
    }
    return names;
}

void ReadImages(IStorage &root, const std::vector<QString> &pages)
{
    std::shared_ptr<IStorage> images;
    if (FAILED(root.OpenStorage(QStringLiteral("@Images"), kRead, images)))
        return;
    components::ImageCollection collection;
    std::vector<QString> names;
    try {
        // An index that is not the collection's is refused here.
        collection.Attach(images);
        names = collection.Names();
    } catch (const ComError &) {
        return;
    }
    names.insert(names.end(), pages.begin(), pages.end());
    for (const QString &name : names) {
        try {
            if (collection.Has(name)) {
                (void)collection.Load(name, components::CollectionLoad::ViewOnly, 0);
                (void)collection.Load(name, components::CollectionLoad::ForEdit, 0);
            }
        } catch (const ComError &) {
        }
    }
}

void ReadBitmaps(IStorage &root)
{
    std::shared_ptr<IStorage> bitmaps;
    std::vector<STATSTG> entries;
    if (FAILED(root.OpenStorage(QStringLiteral("@Bitmaps"), kRead, bitmaps)) || FAILED(bitmaps->EnumElements(entries)))
        return;
    for (const STATSTG &entry : entries) {
        std::shared_ptr<IStream> stream;
        if (entry.type != STGTY_STREAM || FAILED(bitmaps->OpenStream(entry.name, kRead, stream)))
            continue;
        jvqImage::StreamPicture picture;
        jvqImage::ParseStreamPicture(jvq::ReadWholeStream(stream), picture);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    // Small enough that no input can make a loader allocate much, large enough for the seeds.
    jvqImage::SetMaxPixels(4 * 1000 * 1000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzsupport::MemoryFile("fuzz_print_job_file", data, size);
    if (path.isEmpty())
        return 0;
    {
        std::shared_ptr<IStorage> root;
        if (SUCCEEDED(StgOpenStorage(path, STGM_READ | STGM_SHARE_DENY_WRITE, root))) {
            std::vector<QString> pages;
            try {
                pages = ReadHeader(*root);
            } catch (const jvq::TArchiveException &) {
            } catch (const CMyException &) {
            } catch (const ComError &) {
            } catch (const std::runtime_error &) {
            }
            ReadImages(*root, pages);
            ReadBitmaps(*root);
        }
    }
    fuzzsupport::CloseMemoryFile(path);
    return 0;
}
