#include "platform/icm/ProfileCheck.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace icm {

namespace {

constexpr std::uint32_t kHeaderBytes = 128;

// The bytes of one tag, read big-endian; every read is checked against the tag's size.
class TagBytes
{
public:
    TagBytes(const std::uint8_t *data, std::uint64_t size) : m_data(data), m_size(size) {}
    std::uint64_t Size() const { return m_size; }
    bool Has(std::uint64_t at, std::uint64_t count) const { return at <= m_size && count <= m_size - at; }
    std::optional<std::uint64_t> U8(std::uint64_t at) const
    {
        if (!Has(at, 1))
            return std::nullopt;
        return m_data[at];
    }
    std::optional<std::uint64_t> U16(std::uint64_t at) const
    {
        if (!Has(at, 2))
            return std::nullopt;
        return (std::uint64_t(m_data[at]) << 8) | m_data[at + 1];
    }
    std::optional<std::uint64_t> U32(std::uint64_t at) const
    {
        if (!Has(at, 4))
            return std::nullopt;
        return (std::uint64_t(m_data[at]) << 24) | (std::uint64_t(m_data[at + 1]) << 16)
               | (std::uint64_t(m_data[at + 2]) << 8) | m_data[at + 3];
    }
    bool TypeAt(std::uint64_t at, const char (&type)[5]) const
    {
        return Has(at, 4) && std::equal(type, type + 4, m_data + at);
    }

private:
    const std::uint8_t *m_data;
    std::uint64_t m_size;
};

// Bytes a tag's counts call for; "more than any tag holds" once past this, so that products of
// counts never overflow.
constexpr std::uint64_t kTooMany = std::uint64_t(1) << 40;

std::uint64_t Times(std::uint64_t a, std::uint64_t b)
{
    if (a == 0 || b == 0)
        return 0;
    return a > kTooMany / b ? kTooMany : a * b;
}

std::uint64_t Plus(std::uint64_t a, std::uint64_t b)
{
    return std::min(kTooMany, a + std::min(b, kTooMany));
}

// No colour table of a profile has more inputs (nor a lut more outputs).
constexpr std::uint64_t kMaxInputs = 16;

// The entries of a colour table: points of the grid to the power of the inputs, given one
// count per input or one count for all.
std::uint64_t GridEntries(const TagBytes &tag, std::uint64_t gridAt, std::uint64_t inputs)
{
    if (inputs > kMaxInputs)
        return kTooMany;
    std::uint64_t entries = 1;
    for (std::uint64_t i = 0; i < inputs; ++i)
        entries = Times(entries, tag.U8(gridAt + i).value_or(kTooMany));
    return entries;
}

std::uint64_t SameGridEntries(std::uint64_t points, std::uint64_t inputs)
{
    if (inputs > kMaxInputs)
        return kTooMany;
    std::uint64_t entries = 1;
    for (std::uint64_t i = 0; i < inputs; ++i)
        entries = Times(entries, points);
    return entries;
}

constexpr std::uint64_t kMissing = kTooMany; // a count that lies outside the tag

// Where a curve ('curv' or 'para') that starts at `at` ends; `at` itself when another type
// stands there, which Little CMS refuses before it reads anything further.
std::uint64_t CurveEnd(const TagBytes &tag, std::uint64_t at)
{
    if (tag.TypeAt(at, "curv"))
        return Plus(at + 12, Times(2, tag.U32(at + 8).value_or(kMissing)));
    if (tag.TypeAt(at, "para")) {
        static const std::uint64_t kParameters[] = {1, 3, 4, 5, 7};
        const std::uint64_t function = tag.U16(at + 8).value_or(kMissing);
        return Plus(at + 12, 4 * (function < 5 ? kParameters[function] : 0));
    }
    return at;
}

// Where `count` curves one after another from `at` end (each but the last padded to 4 bytes),
// or where the first that is no curve stands.
std::uint64_t CurvesEnd(const TagBytes &tag, std::uint64_t at, std::uint64_t count)
{
    std::uint64_t end = at;
    for (std::uint64_t i = 0; i < count && end < kTooMany; ++i) {
        if (i > 0)
            end = (end + 3) & ~std::uint64_t(3);
        const std::uint64_t next = CurveEnd(tag, end);
        if (next == end)
            break;
        end = next;
    }
    return end;
}

// lutAtoBType and lutBtoAType: the curves, the matrix and the colour table at their offsets.
std::uint64_t LutAbBytes(const TagBytes &tag, bool aToB)
{
    const std::uint64_t inputs = tag.U8(8).value_or(kMissing);
    const std::uint64_t outputs = tag.U8(9).value_or(kMissing);
    if (inputs > kMaxInputs || outputs > kMaxInputs)
        return kMissing;
    std::uint64_t need = 32;
    const auto part = [&](std::uint64_t offsetAt) { return tag.U32(offsetAt).value_or(kMissing); };
    // B curves stand on the side of the PCS, A curves on the device's.
    const std::uint64_t bCurves = aToB ? outputs : inputs;
    const std::uint64_t aCurves = aToB ? inputs : outputs;
    if (const std::uint64_t b = part(12))
        need = std::max(need, CurvesEnd(tag, b, bCurves));
    if (const std::uint64_t matrix = part(16))
        need = std::max(need, Plus(matrix, 48));
    if (const std::uint64_t m = part(20))
        need = std::max(need, CurvesEnd(tag, m, bCurves));
    if (const std::uint64_t clut = part(24)) {
        // Little CMS makes the table before it looks at the precision: an unknown one
        // counts as a byte an entry.
        const std::uint64_t precision = tag.U8(clut + 16).value_or(kMissing) == 2 ? 2 : 1;
        need = std::max(need, Plus(clut + 20, Times(precision, Times(outputs, GridEntries(tag, clut, inputs)))));
    }
    if (const std::uint64_t a = part(28))
        need = std::max(need, CurvesEnd(tag, a, aCurves));
    return need;
}

// The walk over one profile's tags. Little CMS reads a multi-process element once for every
// entry that names it, and a segmented curve once for every channel that names it; the walk
// measures each element and curve of a tag once (by its offset) and counts the visits it makes,
// so that its own work, and what it lets Little CMS read, stay in proportion to the bytes.
class ProfileWalk
{
public:
    explicit ProfileWalk(std::uint64_t extent) : m_visitsLeft(kVisitsPerByte * extent + kVisitsBeside) {}

    // One more entry, channel or curve segment visited; false once the walk has visited more
    // than the profile's bytes allow.
    bool Visit()
    {
        if (m_visitsLeft == 0)
            return false;
        --m_visitsLeft;
        ++m_visits;
        return true;
    }
    std::uint64_t Visits() const { return m_visits; }

    // Whether a tag of this place and size has been checked already (and passed, else the walk
    // ended there); profiles share one tag's bytes between several tags.
    bool CheckedBefore(std::uint64_t offset, std::uint64_t size) { return !m_checked.insert({offset, size}).second; }

private:
    // Each entry, channel and segment of a tag that shares nothing stands for at least 8 of
    // its bytes; one visit a byte leaves room for sound profiles many times over.
    static constexpr std::uint64_t kVisitsPerByte = 1;
    static constexpr std::uint64_t kVisitsBeside = 1024;
    std::uint64_t m_visitsLeft;
    std::uint64_t m_visits = 0;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_checked;
};

// Where a part of a tag ends, and how many bytes Little CMS reads for one reference to it.
struct PartExtent {
    std::uint64_t end = 0;
    std::uint64_t read = 0;
};

// A segmented curve ('curf'), at `at`, of a curve-set element.
PartExtent SegmentedCurveExtent(const TagBytes &tag, std::uint64_t at, ProfileWalk &walk)
{
    const std::uint64_t segments = tag.U16(at + 8).value_or(kMissing);
    std::uint64_t end = Plus(at + 12, Times(4, segments > 0 ? segments - 1 : 0));
    for (std::uint64_t s = 0; s < segments && end < kTooMany; ++s) {
        if (!walk.Visit())
            return {kTooMany, kTooMany};
        if (tag.TypeAt(end, "samf"))
            end = Plus(end + 12, Times(4, tag.U32(end + 8).value_or(kMissing)));
        else if (tag.TypeAt(end, "parf"))
            end = Plus(end + 12, 4 * (tag.U16(end + 8).value_or(kMissing) == 0 ? 4 : 5));
        else
            break;
    }
    return {end, end >= kTooMany ? kTooMany : end - at};
}

// The curves of a tag measured so far, by their offset in the tag.
using CurvesMeasured = std::map<std::uint64_t, PartExtent>;

// One element of a multiProcessElementsType, at `at`, by its own counts.
PartExtent ElementExtent(const TagBytes &tag, std::uint64_t at, CurvesMeasured &curves, ProfileWalk &walk)
{
    const std::uint64_t inputs = tag.U16(at + 8).value_or(kMissing);
    const std::uint64_t outputs = tag.U16(at + 10).value_or(kMissing);
    const auto whole = [at](std::uint64_t end) { return PartExtent{end, end >= kTooMany ? kTooMany : end - at}; };
    if (tag.TypeAt(at, "matf"))
        return whole(Plus(at + 12, Times(4, Plus(Times(inputs, outputs), outputs))));
    if (tag.TypeAt(at, "clut"))
        return whole(Plus(at + 28, Times(4, Times(outputs, GridEntries(tag, at + 12, inputs)))));
    if (tag.TypeAt(at, "cvst")) {
        // A position table of one segmented curve per channel; channels may share a curve.
        PartExtent set = whole(Plus(at + 12, Times(8, inputs)));
        for (std::uint64_t c = 0; c < inputs && set.end < kTooMany; ++c) {
            if (!walk.Visit())
                return {kTooMany, kTooMany};
            const std::uint64_t curve = Plus(at, tag.U32(at + 12 + 8 * c).value_or(kMissing));
            if (!tag.TypeAt(curve, "curf"))
                break; // refused there, before anything further is read
            auto [measured, first] = curves.try_emplace(curve);
            if (first)
                measured->second = SegmentedCurveExtent(tag, curve, walk);
            set.end = std::max(set.end, measured->second.end);
            set.read = Plus(set.read, measured->second.read);
        }
        return set;
    }
    return {0, 8}; // an element lcms2 does not read costs its signature
}

// A tag of entries that name the same elements over and over (or channels one curve) makes
// Little CMS read far more than the tag holds. A curve shared by every channel of the widest
// set a transform takes (15 channels) is read 15 times; more than this many times the tag's
// bytes is no sharing a sound profile does.
constexpr std::uint64_t kReadsPerTagByte = 16;

std::uint64_t MultiProcessBytes(const TagBytes &tag, ProfileWalk &walk)
{
    const std::uint64_t elements = tag.U32(12).value_or(kMissing);
    std::uint64_t need = Plus(16, Times(8, elements));
    if (need > tag.Size())
        return need;
    std::uint64_t read = need;
    std::map<std::uint64_t, PartExtent> measured;
    CurvesMeasured curves;
    for (std::uint64_t e = 0; e < elements && need <= tag.Size(); ++e) {
        if (!walk.Visit())
            return kTooMany;
        const std::uint64_t at = tag.U32(16 + 8 * e).value_or(kMissing);
        const std::uint64_t size = tag.U32(20 + 8 * e).value_or(kMissing);
        auto [element, first] = measured.try_emplace(at);
        if (first)
            element->second = ElementExtent(tag, at, curves, walk);
        need = std::max({need, Plus(at, size), element->second.end});
        read = Plus(read, element->second.read);
    }
    return read > Times(kReadsPerTagByte, tag.Size()) ? kTooMany : need;
}

// The bytes a tag's own counts call for (never more than kTooMany); 0 for types whose size
// alone says how much they hold.
std::uint64_t BytesCalledFor(const TagBytes &tag, ProfileWalk &walk)
{
    const auto u8 = [&](std::uint64_t at) { return tag.U8(at).value_or(kMissing); };
    const auto u16 = [&](std::uint64_t at) { return tag.U16(at).value_or(kMissing); };
    const auto u32 = [&](std::uint64_t at) { return tag.U32(at).value_or(kMissing); };
    if (tag.TypeAt(0, "curv") || tag.TypeAt(0, "para"))
        return CurveEnd(tag, 0);
    if (tag.TypeAt(0, "mft1")) {
        const std::uint64_t inputs = u8(8), outputs = u8(9);
        const std::uint64_t table = Times(outputs, SameGridEntries(u8(10), inputs));
        return Plus(Plus(48, Times(256, inputs)), Plus(table, Times(256, outputs)));
    }
    if (tag.TypeAt(0, "mft2")) {
        const std::uint64_t inputs = u8(8), outputs = u8(9);
        const std::uint64_t table = Times(outputs, SameGridEntries(u8(10), inputs));
        const std::uint64_t entries = Plus(Plus(Times(u16(48), inputs), table), Times(u16(50), outputs));
        return Plus(52, Times(2, entries));
    }
    if (tag.TypeAt(0, "mAB "))
        return LutAbBytes(tag, true);
    if (tag.TypeAt(0, "mBA "))
        return LutAbBytes(tag, false);
    if (tag.TypeAt(0, "mpet"))
        return MultiProcessBytes(tag, walk);
    if (tag.TypeAt(0, "ncl2"))
        return Plus(84, Times(u32(12), Plus(38, Times(2, u32(16)))));
    if (tag.TypeAt(0, "mluc"))
        return Plus(16, Times(12, u32(8)));
    if (tag.TypeAt(0, "desc"))
        return Plus(12, u32(8));
    if (tag.TypeAt(0, "clrt"))
        return Plus(12, Times(38, u32(8)));
    if (tag.TypeAt(0, "pseq"))
        return Plus(12, Times(20, u32(8)));
    if (tag.TypeAt(0, "psid"))
        return Plus(12, Times(8, u32(8)));
    if (tag.TypeAt(0, "dict"))
        return Plus(16, Times(u32(8), u32(12)));
    if (tag.TypeAt(0, "chrm"))
        return Plus(12, Times(8, u16(8)));
    if (tag.TypeAt(0, "clro"))
        return Plus(12, u32(8));
    if (tag.TypeAt(0, "scrn"))
        return Plus(16, Times(12, u32(12)));
    if (tag.TypeAt(0, "bfd ")) {
        const std::uint64_t ucr = Plus(12, Times(2, u32(8)));
        return Plus(Plus(ucr, 4), Times(2, tag.U32(ucr).value_or(kMissing)));
    }
    if (tag.TypeAt(0, "vcgt") && u32(8) == 0)
        return Plus(18, Times(u16(12), Times(u16(14), u16(16))));
    return 0;
}

QString Signature(const std::uint8_t *p)
{
    QString text;
    for (int i = 0; i < 4; ++i)
        text += QChar(p[i] >= 0x20 && p[i] < 0x7F ? char16_t(p[i]) : u'?');
    return text;
}

std::uint32_t BigEndian32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

QString CheckProfileBytes(const QByteArray &bytes, std::uint64_t *visits)
{
    if (visits)
        *visits = 0;
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    if (bytes.size() < qsizetype(kHeaderBytes + 4) || !std::equal(data + 36, data + 40, "acsp"))
        return QStringLiteral("The data is not an ICC colour profile.");
    // Little CMS reads no further than the size the header declares.
    const std::uint64_t extent = std::min<std::uint64_t>(BigEndian32(data), std::uint64_t(bytes.size()));
    const std::uint64_t tags = BigEndian32(data + kHeaderBytes);
    if (extent < kHeaderBytes + 4 || tags > (extent - kHeaderBytes - 4) / 12)
        return QStringLiteral("The colour profile is damaged: its table of %1 tags does not fit in its %2 bytes.")
            .arg(tags)
            .arg(extent);
    ProfileWalk walk(extent);
    const auto walked = qScopeGuard([&] {
        if (visits)
            *visits = walk.Visits();
    });
    for (std::uint64_t i = 0; i < tags; ++i) {
        const std::uint8_t *entry = data + kHeaderBytes + 4 + 12 * i;
        const QString name = Signature(entry);
        const std::uint64_t offset = BigEndian32(entry + 4);
        const std::uint64_t size = BigEndian32(entry + 8);
        if (offset > extent || size > extent - offset)
            return QStringLiteral("The colour profile is damaged: its tag \"%1\" lies outside its %2 bytes.")
                .arg(name)
                .arg(extent);
        if (walk.CheckedBefore(offset, size))
            continue;
        const TagBytes tag(data + offset, size);
        const std::uint64_t need = BytesCalledFor(tag, walk);
        if (need > size)
            return QStringLiteral("The colour profile is damaged: its tag \"%1\" (%2) describes more data than its "
                                  "%3 bytes hold.")
                .arg(name, tag.Has(0, 4) ? Signature(data + offset) : QStringLiteral("no type"))
                .arg(size);
    }
    return QString();
}

} // namespace icm
