// Feeds arbitrary bytes to the readers of the job's picture tables and picture streams:
// the graphics list, the backgrounds and masks tables, a graphic's stream (draft and full)
// and a background's or mask's stream (reduced and full), chosen by the first byte. Damaged
// input may only raise the archive's, the program's or the engine's exceptions; a table
// that reads must write back to bytes that read back equal.
#include "common/Archive.h"
#include "common/ByteVectorStream.h"
#include "common/MyException.h"
#include "design/GraphicStream.h"
#include "design/GraphicsList.h"
#include "images/PictureLibrary.h"
#include "images/PictureTables.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace {

using fuzzsupport::Require;

template <class T, class Read, class Write>
void RoundTripTable(const QByteArray &bytes, Read read, Write write)
{
    T first;
    T second;
    fuzzsupport::ReadWriteRead(bytes, read, write, first, second);
    Require(first == second);
}

std::shared_ptr<IStream> StreamOver(const QByteArray &bytes)
{
    auto stream = std::make_shared<CByteVectorStream>();
    std::uint32_t written = 0;
    stream->Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
    stream->Seek(0, STREAM_SEEK_SET, nullptr);
    return stream;
}

void RunPictureTables(const QByteArray &bytes, std::uint8_t which)
{
    switch (which % 7) {
    case 0:
        RoundTripTable<CGraphicsList>(bytes, ReadGraphicsList, WriteGraphicsList);
        break;
    case 1:
        RoundTripTable<Backgrounds>(bytes, ReadBackgrounds, WriteBackgrounds);
        break;
    case 2:
        RoundTripTable<Masks>(bytes, ReadMasks, WriteMasks);
        break;
    case 3:
    case 4: {
        const GRAPHIC_IMAGES images = ReadGraphicStreamFrom(StreamOver(bytes), which % 7 == 4);
        // What reads is a whole picture of its kind.
        Require(images.kind == 0 || (images.kind == 1 && images.bitmap && images.frame) ||
                           (images.kind == 2 && images.object && images.frame));
        break;
    }
    default:
        ReadPictureStream(StreamOver(bytes), which % 7 == 6);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzsupport::RunPickedInput(data, size, RunPictureTables, true);
}
