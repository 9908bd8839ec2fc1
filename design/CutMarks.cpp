/*
 * Cuts a sheet into pieces at its hard cut marks and carries a mark set to and from its archive
 * record and template stream. Split compares everything in the set's own units and hands the
 * pieces back in the units asked for, each with the soft marks that fall inside it. The storage
 * functions wrap the archive ones: writing depends on the set's changed flag, and reading falls
 * back to Reset when the stream does not exist.
 */
#include "design/CutMarks.h"

#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "design/DesignSizes.h"
#include "design/DesignStreams.h"

namespace {

// Split works in single precision along the cut axis, as the pieces it hands the printers do.
double CutMarkConvert(double value, int from, int to)
{
    return jvqImage::ConvertUnits(value, from, to);
}


} // namespace

CUTMARKS::PIECE::PIECE(const PIECE &other)
    : frame(other.frame), endFlag(other.endFlag)
{
    // The positions are pushed one by one instead of assigning the container, so the copy never
    // depends on how TSharedVector shares its contents.
    softCuts.orientation = other.softCuts.orientation;
    for (float p : other.softCuts.positions)
        softCuts.positions.push_back(p);
}

CUTMARKS::PIECE &CUTMARKS::PIECE::operator=(const PIECE &other)
{
    if (this != &other) {
        // Copying first means that running out of memory leaves this piece as it was; only the
        // finished copy is taken over.
        PIECE copy(other);
        frame = copy.frame;
        endFlag = copy.endFlag;
        softCuts = std::move(copy.softCuts);
    }
    return *this;
}

CUTMARKS::CUTMARKS()
    : units(DesignUserUnits())
{
}

void CUTMARKS::Reset()
{
    horizontal = true;
    units = DesignUserUnits();
    marks.clear();
}

bool CUTMARKS::operator==(const CUTMARKS &other) const
{
    // Equal sizes let the loop index both lists by one count. Nothing is converted, so a mark at 1
    // inch differs from one at 25.4 mm.
    if (horizontal != other.horizontal || units != other.units || marks.size() != other.marks.size())
        return false;
    const auto &a = marks.GetForRead();
    const auto &b = other.marks.GetForRead();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

// Walks the marks once and does not sort them, so they must be in ascending order. On a 10 inch
// sheet with a soft mark at 2, a hard one at 4 and a soft one at 6, the first piece is 4 wide with
// a soft cut at 2; the second is 6 wide, centred at 7, with its soft cut at 6 - 4 = 2.
CUTMARKS::SPLIT_RESULT CUTMARKS::Split(int u, float width, float height) const
{
    SPLIT_RESULT result;
    const auto &list = marks.GetForRead();
    // Only the length is compared with offsets and needs the set's units; the extent across the
    // cuts stays in u.
    const float length = float(CutMarkConvert(horizontal ? width : height, u, units));
    const double across = horizontal ? height : width;
    float start = 0;
    std::size_t i = 0;
    for (;;) {
        PIECE piece;
        piece.softCuts.orientation = horizontal ? 1 : 2;
        while (i < list.size() && !list[i].hard && list[i].offset < length) {
            piece.softCuts.positions.push_back(float(CutMarkConvert(list[i].offset - start, units, u)));
            ++i;
        }
        piece.endFlag = i < list.size() ? list[i].endFlag : false;
        float end = length;
        if (i < list.size() && list[i].offset < length) {
            end = float(list[i].offset);
            ++i;
        }
        // A hard mark at 0, or a second one at the same offset, leaves no extent and so adds no
        // piece.
        if (end > start) {
            const double centre = CutMarkConvert((double(start) + double(end)) / 2, units, u);
            const double size = CutMarkConvert(double(end) - double(start), units, u);
            piece.frame.units = u;
            piece.frame.rotation = 0;
            if (horizontal) {
                piece.frame.cx = centre;
                piece.frame.width = size;
                piece.frame.cy = across / 2;
                piece.frame.height = across;
            } else {
                piece.frame.cy = centre;
                piece.frame.height = size;
                piece.frame.cx = across / 2;
                piece.frame.width = across;
            }
            result.push_back(piece);
        }
        start = end;
        // Another round needs a cut before the sheet's end, and that cut has used up a mark, so
        // the loop ends.
        if (!(end < length))
            break;
    }
    return result;
}

void WriteCutMarks(jvq::Archive &ar, const CUTMARKS &set)
{
    ar.WriteUInt16(0x0100);
    ar.WriteByte(set.horizontal ? 1 : 0);
    ar.WriteUInt32(std::uint32_t(set.units));
    ar.WriteUInt32(std::uint32_t(set.marks.size()));
    for (const CUTMARK &mark : set.marks) {
        ar.WriteDouble(mark.offset);
        ar.WriteByte(std::uint8_t((mark.hard ? 1 : 0) | (mark.endFlag ? 2 : 0)));
    }
}

void ReadCutMarks(jvq::Archive &ar, CUTMARKS &set)
{
    const std::uint16_t version = ar.ReadUInt16();
    // Only the high byte decides: 0x0105 would be read, 0x0200 is refused.
    if ((version >> 8) != 1)
        throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "CutMarks", 80);
    set.horizontal = ar.ReadByte() != 0;
    set.units = std::int32_t(ar.ReadUInt32());
    const std::uint32_t count = ar.ReadUInt32();
    // A damaged count must not allocate before the reads run out.
    std::vector<CUTMARK> read;
    for (std::uint32_t k = 0; k < count; ++k) {
        CUTMARK mark;
        mark.offset = ar.ReadDouble();
        const std::uint8_t flags = ar.ReadByte();
        mark.hard = (flags & 1) != 0;
        mark.endFlag = (flags & 2) != 0;
        read.push_back(mark);
    }
    set.marks.GetForWrite() = std::move(read);
}

void WriteCutMarksToStorage(IStorage &storage, CUTMARKS &set, bool readOnly, bool force)
{
    if (!set.changed && !force)
        return;
    jvq::TArchiveStream ar(OpenDesignStreamForWrite(storage, QStringLiteral("@CutMarks"), readOnly, "DesignCutMarks", 51));
    WriteCutMarks(ar, set);
    // Reached only when the record was written without an exception; otherwise the set still
    // counts as changed and the next save writes it again.
    set.changed = false;
}

void ReadCutMarksFromStorage(IStorage &storage, CUTMARKS &set)
{
    std::shared_ptr<IStream> stream;
    const HRESULT hr = storage.OpenStream(QStringLiteral("@CutMarks"), STGM_SHARE_EXCLUSIVE, stream);
    // Only a missing stream means defaults. Other failures throw, so an unreadable stream is not
    // mistaken for a set without marks.
    if (hr == STG_E_FILENOTFOUND) {
        set.Reset();
        return;
    }
    if (FAILED(hr))
        throw CMyException(hr, "hr", "DesignCutMarks", 70);
    jvq::TArchiveStream ar(stream);
    ReadCutMarks(ar, set);
}
