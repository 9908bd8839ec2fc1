/*
 * Serialises one job graphic to and from an IStream: a versioned header with kind and transparent
 * colour, an optional mask, then a bitmap or vector payload in length-prefixed blocks. The archive
 * and the raw stream work on the same position, so fields written through the archive and pictures
 * saved straight to the stream must alternate in exactly the order the readers expect. The bitmap
 * writer reserves its lengths and patches them afterwards. The full reader copies a block into
 * memory before decoding it, while the two small readers stop after the header or the mask.
 */
#include "design/GraphicStream.h"

#include "common/ArchiveStream.h"
#include "common/ByteVectorStream.h"
#include "design/GraphicImages.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/VectorPicture.h"
#include "images/DraftBitmap.h"
#include "platform/storage/Storage.h"


namespace {

// Goes back to the 4-byte length at `at` and writes the length of what follows it up to
// `end`, then returns to the end.
void PatchGraphicBlockLength(jvq::Archive &ar, IStream &stream, std::uint64_t at, std::uint64_t end)
{
    const std::uint32_t length = jvq::BlockLengthBetween(at, end);
    jvq::SeekStream(stream, at);
    ar.WriteUInt32(length);
    jvq::SeekStream(stream, end);
}

// A block of `length` bytes at the stream's position, refused (EndOfFile) when the stream is
// shorter, so a damaged length cannot make us allocate what the file does not hold.
QByteArray ReadGraphicBlock(IStream &stream, std::uint32_t length)
{
    const std::uint64_t position = jvq::TellStream(stream);
    std::uint64_t size = 0;
    const HRESULT hr = stream.Seek(0, STREAM_SEEK_END, &size);
    if (FAILED(hr))
        jvq::ThrowArchiveStreamError(hr);
    // Finding the size moved the position to the end, so it has to be restored before the block
    // can be read.
    jvq::SeekStream(stream, position);
    // The position is compared first because the subtraction is unsigned and would wrap if the
    // position lay past the end. With size 100, position 90 and length 20, 10 < 20 refuses the
    // block before anything is allocated.
    if (position > size || size - position < length)
        throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile, "DocumentGraphics", 0);
    QByteArray bytes(qsizetype(length), Qt::Uninitialized);
    std::uint32_t read = 0;
    const HRESULT readResult = stream.Read(bytes.data(), length, &read);
    if (FAILED(readResult))
        jvq::ThrowArchiveStreamError(readResult);
    // A read can succeed and still deliver fewer bytes, which would leave the tail of the
    // uninitialised array undefined.
    if (read != length)
        throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile, "DocumentGraphics", 0);
    return bytes;
}

// Decodes from a private copy of the block, so the bitmap loader cannot run on into the bytes that
// follow it in the graphic's stream. The rewind is needed because writing leaves the position at
// the end.
std::shared_ptr<jvqImage::IBitmap> LoadGraphicBitmapBlock(const QByteArray &bytes)
{
    CByteVectorStream memory;
    std::uint32_t written = 0;
    memory.Write(bytes.constData(), std::uint32_t(bytes.size()), &written);
    memory.Seek(0, STREAM_SEEK_SET, nullptr);
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->LoadFromStream(&memory, 0);
    return bitmap;
}

// Compares the high byte only: 0x0100 and 0x0200 pass, as does 0x0105, while 0x0300 fails. The
// same test serves the stream header and the payload headers.
bool IsKnownGraphicPayload(std::uint16_t version)
{
    return (version >> 8) == 1 || (version >> 8) == 2;
}

} // namespace

void WriteGraphicStreamTo(const std::shared_ptr<IStream> &stream, bool referenced, const GRAPHIC_IMAGES &images,
                          std::uint64_t draftBudget)
{
    if (!stream)
        ThrowComError(E_POINTER);
    jvq::TArchiveStream ar(stream);
    // A mask is stored for bitmaps only. The version has to be settled here because it is what
    // tells a reader whether a mask stands before the payload.
    const bool withMask = images.kind == GraphicKindBitmap && images.mask;
    jvq::WriteVersion(ar, withMask ? 0x0200 : 0x0100);
    ar.WriteUInt32(std::uint32_t(images.kind));
    ar.WriteUInt32(std::uint32_t(images.transparentColour));
    if (withMask) {
        images.mask->SetStreamOptions(0, 0);
        images.mask->SaveToStream(stream.get(), 0);
    }
    if (images.kind == GraphicKindBitmap) {
        jvq::WriteVersion(ar, 0x0100);
        if (!images.bitmap) {
            // Two zero lengths keep the layout of a bitmap payload, so a reader finds an empty
            // draft and an empty full bitmap.
            ar.WriteUInt32(0);
            ar.WriteUInt32(0);
            return;
        }
        const auto draft = CreateDraftBitmap(images.bitmap, draftBudget, true);
        if (!draft)
            ThrowComError(E_CANNOT_CREATE_BITMAP);
        // Positions of the two length fields, written as zero until the sizes are known. For a
        // stream started at 0 without a mask, p1 is 12; a 500-byte draft puts p2 at 516. If the
        // graphic is referenced, end is 520, so the patched lengths are 500 and 0.
        const std::uint64_t p1 = jvq::TellStream(*stream);
        ar.WriteUInt32(0);
        draft->SetStreamOptions(1, 0);
        draft->SaveToStream(stream.get(), 0);
        const std::uint64_t p2 = jvq::TellStream(*stream);
        ar.WriteUInt32(0);
        if (!referenced) {
            images.bitmap->SetStreamOptions(1, 0);
            images.bitmap->SaveToStream(stream.get(), 0);
        }
        const std::uint64_t end = jvq::TellStream(*stream);
        PatchGraphicBlockLength(ar, *stream, p1, p2);
        PatchGraphicBlockLength(ar, *stream, p2, end);
    } else if (images.kind == GraphicKindVector) {
        jvq::WriteVersion(ar, 0x0100);
        if (!images.object) {
            ar.WriteUInt32(0);
            return;
        }
        // Saving to memory first gives the length before anything is written, so this block needs
        // no patching.
        jvq::TArchiveMemory memory;
        images.object->Save(memory);
        const QByteArray bytes = memory.ToByteArray();
        ar.WriteUInt32(std::uint32_t(bytes.size()));
        ar.Write(bytes.constData(), std::uint32_t(bytes.size()));
    }
}

GRAPHIC_IMAGES ReadGraphicStreamFrom(const std::shared_ptr<IStream> &stream, bool forPrint)
{
    if (!stream)
        ThrowComError(E_POINTER);
    jvq::TArchiveStream ar(stream);
    const std::uint16_t version = ar.ReadUInt16();
    if (!IsKnownGraphicPayload(version))
        return {};
    const std::uint32_t kind = ar.ReadUInt32();
    const std::int32_t colour = std::int32_t(ar.ReadUInt32());
    std::shared_ptr<jvqImage::IBitmap> mask;
    // The mask has no length prefix, so it must be loaded here even for a kind that ignores it;
    // loading is what moves the stream on to the payload.
    if ((version >> 8) == 2) {
        mask = jvqImage::CreateBitmap();
        mask->LoadFromStream(stream.get(), 0);
    }
    if (kind == GraphicKindBitmap) {
        if (!IsKnownGraphicPayload(ar.ReadUInt16()))
            return {};
        std::uint32_t length = ar.ReadUInt32();
        // The draft is read and dropped to reach the second length. A referenced graphic has 0
        // there, so printing gets an empty result from this stream, not the draft.
        if (forPrint) {
            ReadGraphicBlock(*stream, length);
            length = ar.ReadUInt32();
        }
        if (length == 0)
            return {};
        auto bitmap = LoadGraphicBitmapBlock(ReadGraphicBlock(*stream, length));
        // A stored colour wins over a mask. The mask is applied only when the colour is -1, and
        // with neither of them the bitmap is made fully opaque.
        if (colour == -1 && mask)
            bitmap->SetMask(mask);
        else if (colour == -1)
            bitmap->RemoveTransparency();
        else
            bitmap->MakeColorTransparent(jvqImage::COLORREF(colour));
        return MakeBitmapGraphicWithTransparency(bitmap, colour, mask);
    }
    if (kind == GraphicKindVector) {
        if (!IsKnownGraphicPayload(ar.ReadUInt16()))
            return {};
        const std::uint32_t length = ar.ReadUInt32();
        if (length == 0)
            return {};
        jvq::TArchiveMemory memory(ReadGraphicBlock(*stream, length));
        auto object = std::make_shared<jvqImage::VectorPicture>();
        object->Load(memory);
        return MakeObjectGraphic(object);
    }
    return {};
}

std::uint32_t ReadGraphicStreamKindFrom(const std::shared_ptr<IStream> &stream)
{
    jvq::TArchiveStream ar(stream);
    if (!IsKnownGraphicPayload(ar.ReadUInt16()))
        return 0;
    return ar.ReadUInt32();
}

// The outputs are reset first and the colour is assigned last, so a throw while the mask loads
// leaves -1 and no mask, never a half-filled pair.
void ReadGraphicStreamTransparencyFrom(const std::shared_ptr<IStream> &stream, std::int32_t &colour,
                                       std::shared_ptr<jvqImage::IBitmap> &mask)
{
    colour = -1;
    mask.reset();
    jvq::TArchiveStream ar(stream);
    const std::uint16_t version = ar.ReadUInt16();
    if (!IsKnownGraphicPayload(version))
        return;
    // The kind is read only to step over it.
    ar.ReadUInt32();
    const std::int32_t stored = std::int32_t(ar.ReadUInt32());
    if ((version >> 8) == 2) {
        auto loaded = jvqImage::CreateBitmap();
        loaded->LoadFromStream(stream.get(), 0);
        mask = loaded;
    }
    colour = stored;
}
