/*
 * Stores a rich text as parallel per-character arrays of characters, formats, alignments and
 * labels, and wraps it in a frame object that sizes, paints and archives it. The arrays have equal
 * length and end with an entry for a closing mark, so an empty text still has one format and one
 * alignment. The object's edit methods check their arguments, change the content and then announce
 * the change. Painting, hit testing and caret placement share one placement routine, so they agree
 * when given the same rectangle and resolution. The drawn height comes from fitting the text to
 * the rectangle or from a unit height times the largest character size. Loading reads and checks a
 * record into locals before it replaces anything.
 */
#include "engine/imaging/TextObject.h"

#include "engine/imaging/PageRender.h"
#include "engine/imaging/TextLayoutEngine.h"

#include "common/Archive.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace jvqImage {

namespace {

// The mask bits backed by a member of the format. GetCharFormat treats the remaining bits as
// uniform, and SameFormat needs all of these to match.
constexpr std::uint32_t TFM_DEFINED = TFM_SIZE | TFM_BOLD | TFM_ITALIC | TFM_UNDERLINE | TFM_STRIKE | TFM_COLOR
    | TFM_CODEPAGE | TFM_FACE | TFM_ITEMBOUNDARY;

// Ties a mask bit to the effect bit it governs, so that applying and comparing formats walk the
// same table. An effect added there is handled by both.
struct EffectBit
{
    std::uint32_t mask;
    std::uint32_t effect;
};
constexpr EffectBit kEffects[] = {
    {TFM_BOLD, TFE_BOLD}, {TFM_ITALIC, TFE_ITALIC}, {TFM_UNDERLINE, TFE_UNDERLINE}, {TFM_STRIKE, TFE_STRIKE}};

// A shape a size can be measured in, or 0 for none: the common size of a page's names is
// measured in a rectangle 100000 units on its long side and at least 1 on its short one, so
// no frame's shape lies beyond 100000 : 1 either way. Only a damaged record holds one beyond
// that, and laying a text out in it (across nothing, or across more than a double holds)
// draws none of the text.
bool IsLayoutShape(double aspect)
{
    constexpr double kWidest = 100000;
    // NaN and negative values fail these comparisons and are refused too. A shape three times as
    // wide as it is high is 3, and the narrowest accepted is 0.00001.
    return aspect == 0 || (aspect >= 1 / kWidest && aspect <= kWidest);
}

// The members named by `mask` copied from `from` into `to`.
void ApplyFormat(TEXT_FORMAT &to, const TEXT_FORMAT &from, std::uint32_t mask)
{
    if (mask & TFM_SIZE)
        to.size = from.size;
    // Replaces one effect bit and keeps its neighbours: with only TFM_BOLD in the mask, an italic
    // target stays italic whatever the source says about italics.
    for (const EffectBit &e : kEffects)
        if (mask & e.mask)
            to.effects = (to.effects & ~e.effect) | (from.effects & e.effect);
    // Only the low 24 bits are kept, since SameMembers compares the whole value and a stray high
    // byte would split a run.
    if (mask & TFM_COLOR)
        to.color = from.color & 0x00FFFFFF;
    if (mask & TFM_CODEPAGE)
        to.codePage = from.codePage;
    if (mask & TFM_FACE) {
        // The whole array is copied because SameMembers compares all its bytes, not just those up
        // to the terminator.
        std::memcpy(to.face, from.face, sizeof to.face);
        to.face[31] = 0;
        // The character set went with the previous face, so it is reset along with the name.
        to.charSet = 0;
    }
    // Reduced to 0 or 1, so that two different non-zero values from callers do not count as
    // different formats.
    if (mask & TFM_ITEMBOUNDARY)
        to.itemBoundary = from.itemBoundary ? 1 : 0;
}

// The mask bits whose members are equal in both.
std::uint32_t SameMembers(const TEXT_FORMAT &a, const TEXT_FORMAT &b)
{
    std::uint32_t same = 0;
    // An exact comparison: sizes that differ in their last bit count as different and start
    // separate runs.
    if (a.size == b.size)
        same |= TFM_SIZE;
    for (const EffectBit &e : kEffects)
        if ((a.effects & e.effect) == (b.effects & e.effect))
            same |= e.mask;
    if (a.color == b.color)
        same |= TFM_COLOR;
    if (a.codePage == b.codePage)
        same |= TFM_CODEPAGE;
    if (std::memcmp(a.face, b.face, sizeof a.face) == 0)
        same |= TFM_FACE;
    if (a.itemBoundary == b.itemBoundary)
        same |= TFM_ITEMBOUNDARY;
    return same;
}

bool SameFormat(const TEXT_FORMAT &a, const TEXT_FORMAT &b)
{
    // Looks at the defined members alone; cbSize, mask, reserved and charSet play no part in
    // whether two characters share a run.
    return (SameMembers(a, b) & TFM_DEFINED) == TFM_DEFINED;
}

// Stored formats keep every member; their mask is kept 0 so equal formats compare equal.
TEXT_FORMAT Stored(const TEXT_FORMAT &f)
{
    TEXT_FORMAT s = f;
    s.cbSize = 96;
    s.mask = 0;
    // Cleared so that whatever a caller left in these fields does not reach the archive.
    s.reserved[0] = s.reserved[1] = 0;
    s.face[31] = 0;
    return s;
}

[[noreturn]] void InvalidText(const char *what)
{
    // Does not return, so the checks in the loaders can use it as a guard without an else branch.
    ThrowComError(E_FILE_INVALID, QStringLiteral("jvqImage"), QString::fromLatin1(what), IID_ITextObject);
}

QString DescribeFormat(const TEXT_FORMAT &f)
{
    // The colour is printed as six zero-padded hex digits, so 255 appears as 0000ff.
    return QStringLiteral("\"%1\" size%2 fx%3 colour%4 cp%5 item%6")
        .arg(f.Face())
        .arg(f.size, 0, 'g', 10)
        .arg(f.effects)
        .arg(f.color, 6, 16, QLatin1Char('0'))
        .arg(f.codePage)
        .arg(f.itemBoundary);
}

QString Escaped(QString text)
{
    // Backslashes go first: done later, this step would double the ones added for line ends and
    // quotes, turning \r into \\r.
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    text.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return text;
}

} // namespace

TEXT_FORMAT DefaultTextFormat()
{
    TEXT_FORMAT f;
    // Sizes are relative: a character of size 1 is drawn at the object's unit height, one of size
    // 2 at twice that.
    f.size = 1.0;
    f.color = 0;
    f.SetFace(QStringLiteral("Arial"));
    return f;
}

// ---------------------------------------------------------------------------------------
// RichTextContent

RichTextContent::RichTextContent()
    : m_chars(QString(QChar(TEXT_CLOSING_MARK))), m_formats{DefaultTextFormat()}, m_alignment{ALIGN_LEFT},
      m_labels{QString()}, m_insertion(DefaultTextFormat())
{
}

// Brings a range inside the text; a negative length means up to the end. For "abc", which counts 4
// with its mark, start 1 and length -1 give 2 characters without the mark and 3 with it. A start
// past the limit gives an empty range.
void RichTextContent::ClampRange(int &start, int &length, bool includeMark) const
{
    const int limit = includeMark ? GetCount() : GetCount() - 1;
    start = std::clamp(start, 0, limit);
    // Compared with the room left rather than by adding start and length, which could overflow for
    // a huge length.
    if (length < 0 || length > limit - start)
        length = limit - start;
}

QString RichTextContent::GetText(int start, int length) const
{
    // The closing mark is left out, so callers see just the characters they put in.
    ClampRange(start, length, false);
    return m_chars.mid(start, length);
}

void RichTextContent::SetText(const QString &text)
{
    // Leaves the closing mark alone. The insertion format and current paragraph format survive, so
    // the new text takes those and not the look of the text it replaces.
    Delete(0, -1);
    m_insertionPoint = 0;
    Append(text);
}

void RichTextContent::GetCharFormat(int start, int length, TEXT_FORMAT *format) const
{
    if (!format)
        return;
    // A zero mask asks about all members; otherwise the answer is limited to the bits the caller
    // set.
    const std::uint32_t asked = format->mask == 0 ? TFM_ALL : format->mask;
    ClampRange(start, length, true);
    // ClampRange can leave start at GetCount(), one past the last entry; an empty range there
    // reports the closing mark's format.
    const int first = std::min(start, GetCount() - 1);
    const TEXT_FORMAT &f0 = m_formats[std::size_t(first)];
    std::uint32_t uniform = TFM_ALL;
    // Each character can only clear bits. If the first is bold and the second is not, TFM_BOLD
    // drops out of the mask, while the returned effects still show the first character's bold.
    for (int i = first + 1; i < start + length; ++i)
        uniform &= SameMembers(f0, m_formats[std::size_t(i)]) | ~TFM_DEFINED;
    *format = f0;
    format->mask = asked & uniform;
}

void RichTextContent::SetCharFormat(int start, int length, const TEXT_FORMAT &format)
{
    // The mark is included, so a format set on an empty text is kept on it, and a change to the
    // whole text leaves no old size there for LargestSize to find.
    ClampRange(start, length, true);
    for (int i = start; i < start + length; ++i)
        ApplyFormat(m_formats[std::size_t(i)], format, format.mask);
}

TEXT_FORMAT RichTextContent::GetInsertionFormat() const
{
    TEXT_FORMAT f = m_insertion;
    // Stored formats carry mask 0, so the mask is filled in here to tell the caller that all
    // members are valid.
    f.mask = TFM_ALL;
    return f;
}

void RichTextContent::SetInsertionFormat(const TEXT_FORMAT &format)
{
    ApplyFormat(m_insertion, format, format.mask);
}

void RichTextContent::Append(const QString &text)
{
    if (text.isEmpty())
        return;
    // The last possible place is just before the closing mark, which therefore stays last.
    const int at = std::clamp(m_insertionPoint, 0, GetCount() - 1);
    const auto n = std::size_t(text.size());
    m_chars.insert(at, text);
    // The four arrays must grow by the same amount at the same index, or formats, alignments and
    // labels would slide off their characters.
    m_formats.insert(m_formats.begin() + at, n, Stored(m_insertion));
    m_alignment.insert(m_alignment.begin() + at, n, m_currentPara.alignment);
    // New characters carry no label, so text inserted into a labelled stretch splits that label
    // into two ranges.
    m_labels.insert(m_labels.begin() + at, n, QString());
    // Moves past the new text, so successive calls follow one another: with the point at 2,
    // appending "cd" puts it at 4.
    m_insertionPoint = at + int(n);
    // The paragraphs the new characters belong to, including the one they run into, take the
    // current paragraph format: "set the paragraph format, then append" formats what follows.
    SetAlignment(at, at + int(n), m_currentPara.alignment);
}

void RichTextContent::Delete(int start, int length)
{
    // Excludes the closing mark, which therefore cannot be deleted.
    ClampRange(start, length, false);
    if (length <= 0)
        return;
    m_chars.remove(start, length);
    m_formats.erase(m_formats.begin() + start, m_formats.begin() + start + length);
    // Removing a '\r' joins two paragraphs. The joined one takes the later paragraph's alignment,
    // because that is read at the paragraph's end.
    m_alignment.erase(m_alignment.begin() + start, m_alignment.begin() + start + length);
    m_labels.erase(m_labels.begin() + start, m_labels.begin() + start + length);
    // A point inside the removed stretch falls back to its start. After deleting 4 characters from
    // 2, a point at 5 becomes 2 and one at 8 becomes 4.
    if (m_insertionPoint > start)
        m_insertionPoint = std::max(start, m_insertionPoint - length);
    m_insertionPoint = std::min(m_insertionPoint, GetCount() - 1);
}

void RichTextContent::SetInsertionPoint(int position)
{
    // Index GetCount() - 1 is the closing mark itself; inserting there puts text at the very end.
    m_insertionPoint = std::clamp(position, 0, GetCount() - 1);
}

std::vector<TextRange> RichTextContent::EnumRuns(int start, int length) const
{
    ClampRange(start, length, true);
    std::vector<TextRange> runs;
    for (int i = start; i < start + length; ++i) {
        // The empty check comes first: it opens a run at the range's start and keeps i - 1 from
        // being read at index 0.
        if (runs.empty() || !SameFormat(m_formats[std::size_t(i)], m_formats[std::size_t(i - 1)]))
            runs.push_back({i, 1});
        else
            ++runs.back().length;
    }
    return runs;
}

namespace {
bool IsParagraphEnd(const QString &chars, int i)
{
    // A paragraph ends at '\r' or at the last character, which is the closing mark; '\n' does not
    // end one. The loops that walk to a paragraph's end rely on the last index answering true.
    return chars.at(i) == QLatin1Char('\r') || i == chars.size() - 1;
}
} // namespace

// The entry at a paragraph's last character decides for the whole paragraph; entries before it may
// differ after a deletion has joined paragraphs.
std::uint32_t RichTextContent::AlignmentOfParagraphAt(int i) const
{
    i = std::clamp(i, 0, GetCount() - 1);
    while (!IsParagraphEnd(m_chars, i))
        ++i;
    return m_alignment[std::size_t(i)];
}

void RichTextContent::SetAlignment(int start, int end, std::uint32_t alignment)
{
    // Whole paragraphs: back to the character after the previous end, on to the next end.
    int from = std::clamp(start, 0, GetCount() - 1);
    // For "ab\rcd" plus its mark, a start of 4 walks back to 3, since index 2 ends the first
    // paragraph, and an end of 4 walks on to the mark at 5.
    while (from > 0 && !IsParagraphEnd(m_chars, from - 1))
        --from;
    int to = std::clamp(end, 0, GetCount() - 1);
    // Stops at the closing mark at the latest, so it needs no bounds check.
    while (!IsParagraphEnd(m_chars, to))
        ++to;
    for (int i = from; i <= to; ++i)
        m_alignment[std::size_t(i)] = alignment;
}

void RichTextContent::GetParaFormat(int start, int length, PARA_FORMAT *format) const
{
    if (!format)
        return;
    ClampRange(start, length, true);
    const std::uint32_t first = AlignmentOfParagraphAt(start);
    bool uniform = true;
    // Looks up each character's paragraph end rather than its own entry, for the reason given at
    // AlignmentOfParagraphAt.
    for (int i = start; i < start + length; ++i)
        if (AlignmentOfParagraphAt(i) != first)
            uniform = false;
    *format = PARA_FORMAT();
    // Holds the first paragraph's alignment even when others differ; the mask bit tells whether it
    // holds for the whole range. The mask passed in by the caller is not consulted.
    format->alignment = first;
    if (uniform)
        format->mask = PFM_ALIGNMENT;
}

void RichTextContent::SetParaFormat(int start, int length, const PARA_FORMAT &format)
{
    // A format without the alignment bit or with an unknown alignment is ignored without an error.
    if (!(format.mask & PFM_ALIGNMENT) || format.alignment > ALIGN_RIGHT)
        return;
    ClampRange(start, length, true);
    // SetAlignment takes an inclusive end, hence the minus one. An empty range still aligns the
    // paragraph that holds start, as a caret without a selection needs.
    SetAlignment(start, start + std::max(length - 1, 0), format.alignment);
}

void RichTextContent::SetCurrentParaFormat(const PARA_FORMAT &format)
{
    // Touches no existing character; the new alignment takes effect at the next Append.
    if ((format.mask & PFM_ALIGNMENT) && format.alignment <= ALIGN_RIGHT)
        m_currentPara.alignment = format.alignment;
    m_currentPara.mask = PFM_ALIGNMENT;
}

std::vector<QString> RichTextContent::LabelNames() const
{
    std::vector<QString> names;
    // Names come out in order of first appearance, each one once.
    for (const QString &l : m_labels)
        if (!l.isEmpty() && std::find(names.begin(), names.end(), l) == names.end())
            names.push_back(l);
    return names;
}

std::vector<TextRange> RichTextContent::LabelRanges(const QString &name) const
{
    std::vector<TextRange> ranges;
    for (int i = 0; i < GetCount(); ++i) {
        // An empty name stands for unlabelled characters and yields no ranges.
        if (m_labels[std::size_t(i)] != name || name.isEmpty())
            continue;
        // Extends the last range only if it ends right here: labels on characters 0, 1 and 3 give
        // the ranges 0+2 and 3+1.
        if (!ranges.empty() && ranges.back().start + ranges.back().length == i)
            ++ranges.back().length;
        else
            ranges.push_back({i, 1});
    }
    return ranges;
}

void RichTextContent::SetLabel(int start, int length, const QString &name)
{
    ClampRange(start, length, true);
    // A character holds one label, so a new name replaces the old one and an empty name removes
    // it.
    for (int i = start; i < start + length; ++i)
        m_labels[std::size_t(i)] = name;
}

double RichTextContent::LargestSize() const
{
    double largest = 0;
    for (const TEXT_FORMAT &f : m_formats)
        largest = std::max(largest, f.size);
    // Callers divide by this value, so a text whose sizes are all 0 reports 1 instead.
    return largest > 0 ? largest : 1.0;
}

namespace {

// Run-length encodes one array: the values a, a, b become (2, a) and (1, b). A run holds at least
// one value, so there are never more runs than characters, which ReadRunCount checks on loading.
template <typename T, typename Same>
std::vector<std::pair<std::uint32_t, T>> RunsOf(const std::vector<T> &values, Same same)
{
    std::vector<std::pair<std::uint32_t, T>> runs;
    for (const T &v : values) {
        if (!runs.empty() && same(runs.back().second, v))
            ++runs.back().first;
        else
            runs.emplace_back(1, v);
    }
    return runs;
}

TEXT_FORMAT ReadFormat(jvq::Archive &ar)
{
    const QByteArray bytes = ar.ReadByteArray(96);
    TEXT_FORMAT f;
    if (!TEXT_FORMAT::FromBytes(bytes, &f))
        InvalidText("Damaged character format");
    // A NaN or negative size would upset the comparisons in LargestSize and the heights derived
    // from it.
    if (!std::isfinite(f.size) || f.size < 0)
        InvalidText("Damaged character size");
    return f;
}

// A run count followed by runs whose lengths must cover exactly `count` characters.
std::uint32_t ReadRunCount(jvq::Archive &ar, std::uint32_t count)
{
    const std::uint32_t runs = ar.ReadUInt32();
    // Each run covers at least one character, so a text of 5 characters has between 1 and 5 runs.
    if (runs == 0 || runs > count)
        InvalidText("Damaged run count");
    return runs;
}

} // namespace

void RichTextContent::Save(jvq::Archive &ar) const
{
    // Load accepts any version whose high byte is 1. The order of the fields below must match the
    // order in which Load reads them.
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteUInt32(std::uint32_t(m_chars.size()));
    for (QChar c : m_chars)
        ar.WriteUInt16(c.unicode());
    const auto formatRuns = RunsOf(m_formats, [](const TEXT_FORMAT &a, const TEXT_FORMAT &b) { return SameFormat(a, b); });
    ar.WriteUInt32(std::uint32_t(formatRuns.size()));
    for (const auto &[n, f] : formatRuns) {
        ar.WriteUInt32(n);
        const TEXT_FORMAT s = Stored(f);
        // Written as raw memory, while ReadFormat takes exactly 96 bytes, so the structure's size
        // and layout are part of the file format.
        ar.WriteBytes(&s, sizeof s);
    }
    const auto alignRuns = RunsOf(m_alignment, std::equal_to<>());
    ar.WriteUInt32(std::uint32_t(alignRuns.size()));
    for (const auto &[n, a] : alignRuns) {
        ar.WriteUInt32(n);
        ar.WriteUInt32(a);
    }
    const auto labelRuns = RunsOf(m_labels, std::equal_to<>());
    ar.WriteUInt32(std::uint32_t(labelRuns.size()));
    for (const auto &[n, l] : labelRuns) {
        ar.WriteUInt32(n);
        jvq::WriteArchiveString(ar, l);
    }
    const TEXT_FORMAT insertion = Stored(m_insertion);
    ar.WriteBytes(&insertion, sizeof insertion);
    ar.WriteUInt32(m_currentPara.alignment);
    ar.WriteInt32(m_insertionPoint);
}

void RichTextContent::Load(jvq::Archive &ar)
{
    // Everything is read into this fresh content and moved over at the end; a damaged record
    // throws and leaves the present text untouched.
    RichTextContent c;
    const std::uint16_t version = ar.ReadUInt16();
    if ((version >> 8) != 1)
        InvalidText("Unknown text version");
    const std::uint32_t count = ar.ReadUInt32();
    if (count == 0 || count > 1024u * 1024u) // far beyond any page text; bounds the memory a record can ask
        InvalidText("Damaged character count");
    const QByteArray raw = ar.ReadByteArray(std::uint64_t(count) * 2);
    c.m_chars.resize(qsizetype(count));
    // Joins two bytes, low one first. The casts to uint8_t prevent sign extension: bytes E9 00
    // must give 0x00E9, not 0xFFE9.
    for (std::uint32_t i = 0; i < count; ++i)
        c.m_chars[qsizetype(i)] = QChar(char16_t(std::uint8_t(raw[qsizetype(2 * i)])
                                                 | (std::uint8_t(raw[qsizetype(2 * i + 1)]) << 8)));
    // The other methods take the last character to be the mark, so a text without one must not get
    // in.
    if (c.m_chars.back() != QChar(TEXT_CLOSING_MARK))
        InvalidText("Text without its closing mark");

    // The constructor put one entry here for its own closing mark; it has to go before the runs
    // are counted.
    c.m_formats.clear();
    for (std::uint32_t r = 0, runs = ReadRunCount(ar, count); r < runs; ++r) {
        const std::uint32_t n = ar.ReadUInt32();
        const TEXT_FORMAT f = Stored(ReadFormat(ar));
        // Checked before inserting, so the array never outgrows count and the subtraction cannot
        // wrap. With 7 of 10 characters covered, a run of 4 is refused.
        if (n == 0 || n > count - c.m_formats.size())
            InvalidText("Damaged format run");
        c.m_formats.insert(c.m_formats.end(), n, f);
    }
    if (c.m_formats.size() != count)
        InvalidText("Format runs do not cover the text");

    c.m_alignment.clear();
    for (std::uint32_t r = 0, runs = ReadRunCount(ar, count); r < runs; ++r) {
        const std::uint32_t n = ar.ReadUInt32();
        const std::uint32_t a = ar.ReadUInt32();
        // The alignment is checked here as well, since SetParaFormat accepts nothing above
        // ALIGN_RIGHT either.
        if (n == 0 || n > count - c.m_alignment.size() || a > ALIGN_RIGHT)
            InvalidText("Damaged paragraph run");
        c.m_alignment.insert(c.m_alignment.end(), n, a);
    }
    if (c.m_alignment.size() != count)
        InvalidText("Paragraph runs do not cover the text");

    c.m_labels.clear();
    for (std::uint32_t r = 0, runs = ReadRunCount(ar, count); r < runs; ++r) {
        const std::uint32_t n = ar.ReadUInt32();
        const QString label = jvq::ReadCString(ar);
        if (n == 0 || n > count - c.m_labels.size())
            InvalidText("Damaged label run");
        c.m_labels.insert(c.m_labels.end(), n, label);
    }
    if (c.m_labels.size() != count)
        InvalidText("Label runs do not cover the text");

    c.m_insertion = Stored(ReadFormat(ar));
    const std::uint32_t align = ar.ReadUInt32();
    if (align > ALIGN_RIGHT)
        InvalidText("Damaged paragraph format");
    c.m_currentPara.alignment = align;
    c.m_currentPara.mask = PFM_ALIGNMENT;
    const std::int32_t point = ar.ReadInt32();
    // The index of the closing mark, count - 1, is the last valid point, just as in
    // SetInsertionPoint.
    if (point < 0 || std::uint32_t(point) >= count)
        InvalidText("Damaged insertion point");
    c.m_insertionPoint = point;
    *this = std::move(c);
}

std::vector<QString> RichTextContent::Describe() const
{
    std::vector<QString> lines;
    lines.push_back(QStringLiteral("chars \"%1\" insert@%2 para%3")
                        .arg(Escaped(m_chars))
                        .arg(m_insertionPoint)
                        .arg(m_currentPara.alignment));
    // Covers the closing mark too, so a text without characters still lists one run.
    for (const TextRange &r : EnumRuns(0, -1))
        lines.push_back(QStringLiteral("run %1+%2 %3").arg(r.start).arg(r.length).arg(DescribeFormat(FormatAt(r.start))));
    QStringList aligns;
    // Lists one alignment per paragraph, taken at its end, where it counts.
    for (int i = 0; i < GetCount(); ++i)
        if (IsParagraphEnd(m_chars, i))
            aligns << QString::number(m_alignment[std::size_t(i)]);
    lines.push_back(QStringLiteral("paragraphs %1").arg(aligns.join(QLatin1Char(' '))));
    for (const QString &name : LabelNames()) {
        QStringList ranges;
        for (const TextRange &r : LabelRanges(name))
            ranges << QStringLiteral("%1+%2").arg(r.start).arg(r.length);
        lines.push_back(QStringLiteral("label \"%1\" %2").arg(Escaped(name), ranges.join(QLatin1Char(' '))));
    }
    lines.push_back(QStringLiteral("insertion %1").arg(DescribeFormat(m_insertion)));
    return lines;
}

// ---------------------------------------------------------------------------------------
// RichTextObject

RichTextObject::RichTextObject(const RichTextObject &other)
    : IUnknown(), IFrameObject(), FrameObjectBase(other), IDescribeContent(), IPaintObject(),
      m_content(other.m_content), m_sizeUnits(other.m_sizeUnits), m_scaling(other.m_scaling)
{
}

void RichTextObject::Changed()
{
    // Called after the content has been altered, so whoever is notified finds the finished state.
    FireChanged();
}

void RichTextObject::SetText(const QString &text)
{
    m_content.SetText(text);
    Changed();
}

void RichTextObject::GetCharFormat(int start, int length, TEXT_FORMAT *format) const
{
    // A missing record is an error here, whereas the content class would return without a word.
    if (!format)
        Fail(E_POINTER, QStringLiteral("No format record"));
    m_content.GetCharFormat(start, length, format);
}

void RichTextObject::SetCharFormat(int start, int length, const TEXT_FORMAT &format)
{
    if (format.cbSize != 96)
        Fail(E_INVALIDARG, QStringLiteral("Character format of the wrong size"));
    m_content.SetCharFormat(start, length, format);
    Changed();
}

void RichTextObject::SetInsertionFormat(const TEXT_FORMAT &format)
{
    if (format.cbSize != 96)
        Fail(E_INVALIDARG, QStringLiteral("Character format of the wrong size"));
    // Nothing visible changes until the next Append, so no change is announced.
    m_content.SetInsertionFormat(format);
}

void RichTextObject::Append(const QString &text)
{
    m_content.Append(text);
    Changed();
}

void RichTextObject::Delete(int start, int length)
{
    m_content.Delete(start, length);
    Changed();
}

void RichTextObject::SetInsertionPoint(int position)
{
    m_content.SetInsertionPoint(position);
}

void RichTextObject::GetParaFormat(int start, int length, PARA_FORMAT *format) const
{
    if (!format)
        Fail(E_POINTER, QStringLiteral("No format record"));
    m_content.GetParaFormat(start, length, format);
}

void RichTextObject::SetParaFormat(int start, int length, const PARA_FORMAT &format)
{
    if (format.cbSize != 16)
        Fail(E_INVALIDARG, QStringLiteral("Paragraph format of the wrong size"));
    m_content.SetParaFormat(start, length, format);
    Changed();
}

void RichTextObject::SetCurrentParaFormat(const PARA_FORMAT &format)
{
    if (format.cbSize != 16)
        Fail(E_INVALIDARG, QStringLiteral("Paragraph format of the wrong size"));
    m_content.SetCurrentParaFormat(format);
}

void RichTextObject::SetLabel(int start, int length, const QString &name)
{
    m_content.SetLabel(start, length, name);
    Changed();
}

void RichTextObject::SetSizeUnits(const SIZE_UNITS &units)
{
    if (units.units < UNITS_DEVICE || units.units > UNITS_TWIP || !std::isfinite(units.factor) || units.factor < 0)
        Fail(E_INVALIDARG, QStringLiteral("Invalid size units"));
    m_sizeUnits = units;
    // Cleared so that no stray bytes from the caller stay in the kept record.
    m_sizeUnits.padding = 0;
    Changed();
}

void RichTextObject::SetScaling(double scaling)
{
    if (!std::isfinite(scaling) || scaling < 0)
        Fail(E_INVALIDARG, QStringLiteral("Invalid scaling value"));
    m_scaling = scaling;
    Changed();
}

// The drawn height, in device units, of a character of size 1; DrawHeight multiplies it by the
// largest size.
double RichTextObject::UnitHeight(const QRectF &rect, double devicePerInch) const
{
    switch (m_sizeUnits.units) {
    case UNITS_DEVICE:
        return m_sizeUnits.factor;
    case UNITS_INCH:
    case UNITS_MM:
    case UNITS_TWIP: {
        double perInch = devicePerInch;
        // Zero or less means that the caller does not know the resolution.
        if (perInch <= 0) {
            // The object's own size tells the device's resolution when it is physical.
            const TJvqSize size = GetSize();
            const double inches = ConvertUnits(size.height, size.units, UNITS_INCH);
            // An object 2 inches high drawn in a rectangle 300 units high gives 150 units per
            // inch. Without a physical size, 96 is assumed.
            perInch = (size.units >= UNITS_INCH && inches > 0) ? rect.height() / inches : 96.0;
        }
        // With twips, 1440 to the inch, a factor of 240 is a sixth of an inch, which is 16 units
        // at 96 per inch.
        return ConvertUnits(m_sizeUnits.factor, m_sizeUnits.units, UNITS_INCH) * perInch;
    }
    default:
        // The factor is a fraction of the rectangle's height: 0.1 in a rectangle 200 high gives
        // 20.
        return m_sizeUnits.factor * rect.height();
    }
}

QByteArray RichTextObject::SaveToBytes() const
{
    jvq::TArchiveMemory ar(256);
    Save(ar);
    return ar.ToByteArray();
}

void RichTextObject::LoadFromBytes(const QByteArray &bytes)
{
    // Load reads as far as the record goes and does not look at bytes after it, which lets
    // TextObjectFromAttribute pass a padded record.
    jvq::TArchiveMemory ar(bytes);
    Load(ar);
}

// ---------------------------------------------------------------------------------------
// TextObject

TextObject::TextObject()
{
    // Inches are a physical unit, so UnitHeight can work out a resolution from the object's own
    // size.
    m_size = TJvqSize(UNITS_INCH, 2, 0.5, 0);
}

TextObject::TextObject(const TextObject &other)
    : IUnknown(), IFrameObject(), RichTextObject(other), m_fit(other.m_fit), m_valign(other.m_valign),
      m_wrap(other.m_wrap), m_itemLayout(other.m_itemLayout), m_layoutAspect(other.m_layoutAspect)
{
}

std::shared_ptr<FrameObjectBase> TextObject::CloneInto(CloneMap &) const
{
    // The content is copied by value, so later edits to the clone leave this text alone.
    return std::shared_ptr<TextObject>(new TextObject(*this));
}

std::shared_ptr<TextObject> CreateTextObject()
{
    return std::make_shared<TextObject>();
}

void TextObject::SetFont(const FONT_RECORD &font)
{
    if (font.cbSize != 96)
        Fail(E_INVALIDARG, QStringLiteral("Font record of the wrong size"));
    TEXT_FORMAT f;
    // All four effects are in the mask, so those the font lacks are cleared. Colour and code page
    // are not, and stay as they were.
    f.mask = TFM_FACE | TFM_BOLD | TFM_ITALIC | TFM_UNDERLINE | TFM_STRIKE;
    f.SetFace(font.Face());
    f.effects = 0;
    // Weights from 600 up become bold and the exact weight is lost: GetFont reports 700 for a font
    // set with 600.
    if (font.weight >= 600)
        f.effects |= TFE_BOLD;
    if (font.italic)
        f.effects |= TFE_ITALIC;
    if (font.underline)
        f.effects |= TFE_UNDERLINE;
    if (font.strikeOut)
        f.effects |= TFE_STRIKE;
    // A height of 0 leaves the sizes alone. The sign is dropped, so -2 * FONT_RECORD_UNIT gives
    // size 2.
    if (font.height != 0) {
        f.mask |= TFM_SIZE;
        f.size = std::abs(double(font.height)) / FONT_RECORD_UNIT;
    }
    m_content.SetCharFormat(0, -1, f);
    // The insertion format follows, so that text appended later matches the text already there.
    m_content.SetInsertionFormat(f);
    Changed();
}

FONT_RECORD TextObject::GetFont() const
{
    // Index 0 exists even in an empty text, where it is the closing mark. Mixed formats are
    // reported by their first character alone.
    const TEXT_FORMAT f = m_content.FormatAt(0);
    FONT_RECORD font;
    font.height = std::int32_t(std::lround(f.size * FONT_RECORD_UNIT));
    font.weight = (f.effects & TFE_BOLD) ? 700 : 400;
    font.italic = (f.effects & TFE_ITALIC) ? 1 : 0;
    font.underline = (f.effects & TFE_UNDERLINE) ? 1 : 0;
    font.strikeOut = (f.effects & TFE_STRIKE) ? 1 : 0;
    font.SetFace(f.Face());
    return font;
}

void TextObject::SetFitToFrame(bool on)
{
    m_fit = on;
    // The stored shape belongs to a relative size; a fitted text breaks its lines in the rectangle
    // it is drawn in.
    if (on)
        m_layoutAspect = 0;
    Changed();
}

void TextObject::SetVerticalAlignment(std::int32_t alignment)
{
    if (alignment < TEXT_VALIGN_TOP || alignment > TEXT_VALIGN_BOTTOM)
        Fail(E_INVALIDARG, QStringLiteral("Invalid vertical alignment"));
    m_valign = alignment;
    Changed();
}

void TextObject::SetWrapMode(std::int32_t mode)
{
    if (mode < 0 || mode > 3)
        Fail(E_INVALIDARG, QStringLiteral("Invalid wrap mode"));
    m_wrap = mode;
    Changed();
}

void TextObject::SetItemLayout(std::int32_t on)
{
    // Stored as 0 or 1, because Load refuses other values.
    m_itemLayout = on ? 1 : 0;
    Changed();
}

double TextObject::FittingHeight(const QSizeF &size) const
{
    // Layout distinguishes wrapping off from the other modes, which all wrap alike here.
    const TextLayoutOptions options{m_wrap != TEXT_WRAP_OFF, m_itemLayout != 0};
    return FitTextHeight(m_content, size, options);
}

double TextObject::RunLineHeight(int start, int length) const
{
    const int count = m_content.GetCount();
    start = std::clamp(start, 0, count - 1);
    if (length < 0 || length > count - start)
        length = count - start;
    const double largest = m_content.LargestSize();
    double height = 0;
    // An empty range still measures the character at start, so a caret position has a line height.
    for (int i = start; i < start + std::max(length, 1); ++i) {
        const QFontMetricsF metrics(LayoutFont(m_content.FormatAt(i), largest));
        height = std::max(height, double(metrics.height()));
    }
    // Turns the layout's scale back into character size units: a metrics height of 1.2 times
    // kTextLayoutHeight with a largest size of 2 gives 2.4.
    return height / kTextLayoutHeight * largest;
}

double TextObject::LinesHeight() const
{
    const TextLayoutOptions options{false, m_itemLayout != 0};
    // With wrapping off the width does not limit the lines, so 0 is passed for it.
    return LayOutText(m_content, 0, options).height / kTextLayoutHeight * m_content.LargestSize();
}

double TextObject::Measure(QPaintDevice *, const TJvqMapping &mapping, const Frame &frame, std::int32_t) const
{
    const Frame device = mapping.FrameToDevice(frame);
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!(device.width > 0) || !(device.height > 0) || !std::isfinite(device.width) || !std::isfinite(device.height))
        Fail(E_INVALIDARG, QStringLiteral("The frame maps to nothing"));
    return FittingHeight(QSizeF(device.width, device.height));
}

void TextObject::SetRelativeSize(double r, double layoutAspect)
{
    if (!std::isfinite(r) || r < 0)
        Fail(E_INVALIDARG, QStringLiteral("Invalid relative size"));
    if (!IsLayoutShape(layoutAspect))
        Fail(E_INVALIDARG, QStringLiteral("Invalid layout shape"));
    m_fit = false;
    // The relative size is meant for the largest character, so it is divided by that size. With r
    // 0.1 and a largest size of 2 the factor is 0.05, and DrawHeight in a rectangle 200 high gives
    // 0.05 * 200 * 2 = 20. A later change of the largest size changes the drawn height with it.
    m_sizeUnits = SIZE_UNITS{UNITS_PARENT, 0, r / m_content.LargestSize()};
    m_layoutAspect = layoutAspect;
    Changed();
}

void TextObject::UpdateLayout(std::int32_t)
{
    // The layout is computed anew at each placement, so there is nothing stored to refresh.
    Changed();
}

void TextObject::UpdateExtent(std::int32_t, std::int32_t)
{
    Changed();
}

void TextObject::SetTextHeight(std::int32_t, std::int32_t units, double height, double factor)
{
    if (units < UNITS_DEVICE || units > UNITS_TWIP || !std::isfinite(height) || !std::isfinite(factor) || height < 0
        || factor < 0)
        Fail(E_INVALIDARG, QStringLiteral("Invalid text height"));
    m_fit = false;
    // As in SetRelativeSize, the height is that of the largest character: height 12, factor 0.5
    // and a largest size of 2 store 3.
    m_sizeUnits = SIZE_UNITS{units, 0, height * factor / m_content.LargestSize()};
    m_layoutAspect = 0;
    Changed();
}

double TextObject::DrawHeight(const QRectF &rect, double devicePerInch) const
{
    // The scaling applies to fitted text alone; a height given in units is drawn as it stands.
    if (m_fit)
        return FittingHeight(rect.size()) * m_scaling;
    return UnitHeight(rect, devicePerInch) * m_content.LargestSize();
}

void TextObject::Paint(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm)
{
    // Physical character sizes need the device's resolution: the object's own size gives it
    // when that is physical (UnitHeight), else the painter's device is taken at its word.
    double perInch = 0;
    const TJvqSize size = GetSize();
    // If the painter has no device either, perInch stays 0 and UnitHeight falls back to 96.
    if ((size.units < UNITS_INCH || size.units > UNITS_TWIP) && painter.device())
        perInch = painter.device()->logicalDpiY();
    PaintAt(painter, rect, perInch, icm);
}

void TextObject::PaintAtResolution(QPainter &painter, const QRectF &rect, IRenderIcmCallback *icm,
                                   double devicePerInch)
{
    // The render's mapping knows the device's resolution even where the painter's device
    // says otherwise (a bitmap at its default resolution, a scaled preview).
    if (devicePerInch > 0 && std::isfinite(devicePerInch))
        PaintAt(painter, rect, devicePerInch, icm);
    else
        Paint(painter, rect, icm);
}

PlacedText TextObject::PlaceWith(const QRectF &rect, double devicePerInch, const TextColourMap &colour) const
{
    const TextLayoutOptions options{m_wrap != TEXT_WRAP_OFF, m_itemLayout != 0};
    // A size found in a shape of its own breaks its lines in that shape, scaled to the drawn
    // height: every output breaks them alike, however its rectangle was rounded.
    QRectF layout = rect;
    if (!m_fit && m_layoutAspect > 0 && m_sizeUnits.units == UNITS_PARENT && rect.height() > 0) {
        // A hair of slack: a name sized to fill the shape exactly must not wrap on the last
        // bit of floating-point rounding of another output's rectangle.
        const double width = m_layoutAspect * rect.height() * (1 + 1e-9);
        // The layout is centred on the rectangle and may be wider than it: shape 4 at height 100
        // is 400 wide, so over a rectangle from 0 to 250 it runs from about -75 to 325.
        layout = QRectF(rect.center().x() - width / 2, rect.top(), width, rect.height());
    }
    return PlaceText(m_content, layout, DrawHeight(rect, devicePerInch), options, m_valign, colour);
}

PlacedText TextObject::Place(const QRectF &rect, double devicePerInch) const
{
    // Colours do not move characters, so the placement is asked for without a colour map.
    return PlaceWith(rect, devicePerInch, {});
}

void TextObject::PaintAt(QPainter &painter, const QRectF &rect, double devicePerInch, IRenderIcmCallback *icm)
{
    TextColourMap colour;
    // Without a callback the map stays empty. The lambda holds plain pointers, which is enough
    // because placing and drawing both finish within this call.
    if (icm)
        colour = [icm, this](const QColor &c) { return TransformColour(icm, c, this); };
    DrawPlacedText(PlaceWith(rect, devicePerInch, colour), painter);
}

int TextObject::PositionAt(const QRectF &rect, double devicePerInch, const QPointF &point) const
{
    // The rectangle and resolution must be those the text was painted with, or the point is
    // matched against other line breaks.
    return PlacedPositionAt(Place(rect, devicePerInch), point);
}

QRectF TextObject::CaretRect(const QRectF &rect, double devicePerInch, int position) const
{
    return PlacedCaretRect(Place(rect, devicePerInch), position);
}

std::vector<QString> TextObject::DescribeContent() const
{
    std::vector<QString> lines;
    lines.push_back(QStringLiteral("text fit%1 valign%2 wrap%3 items%4 scaling%5 units%6x%7")
                        .arg(int(m_fit))
                        .arg(m_valign)
                        .arg(m_wrap)
                        .arg(m_itemLayout)
                        .arg(m_scaling, 0, 'g', 10)
                        .arg(m_sizeUnits.units)
                        .arg(m_sizeUnits.factor, 0, 'g', 10));
    // The loop keeps the returned vector alive until it ends, so its strings can be moved out.
    for (QString &line : m_content.Describe())
        lines.push_back(std::move(line));
    return lines;
}

void TextObject::Save(jvq::Archive &ar) const
{
    // Version 1.1 adds the layout shape of a relative size; without one the record stays 1.0.
    const bool shaped = m_layoutAspect > 0;
    jvq::WriteVersion(ar, shaped ? 0x0101 : 0x0100);
    ar.WriteInt32(m_sizeUnits.units);
    ar.WriteDouble(m_sizeUnits.factor);
    ar.WriteDouble(m_scaling);
    ar.WriteByte(m_fit ? 1 : 0);
    ar.WriteInt32(m_valign);
    ar.WriteInt32(m_wrap);
    ar.WriteInt32(m_itemLayout);
    // Sits between the settings and the content, which is where Load expects it when the low
    // version byte is at least 1.
    if (shaped)
        ar.WriteDouble(m_layoutAspect);
    m_content.Save(ar);
}

void TextObject::Load(jvq::Archive &ar)
{
    // A record that ends early or asks for too much memory is reported with the same error as one
    // holding bad values.
    try {
        const std::uint16_t version = ar.ReadUInt16();
        if ((version >> 8) != 1)
            InvalidText("Unknown text object version");
        SIZE_UNITS units;
        units.units = ar.ReadInt32();
        units.factor = ar.ReadDouble();
        const double scaling = ar.ReadDouble();
        const std::uint8_t fit = ar.ReadByte();
        const std::int32_t valign = ar.ReadInt32();
        const std::int32_t wrap = ar.ReadInt32();
        const std::int32_t items = ar.ReadInt32();
        // A 1.0 record has no shape and gets 0, which means lines break in the drawn rectangle.
        const double aspect = (version & 0xFF) >= 1 ? ar.ReadDouble() : 0.0;
        // The same limits as in the setters, so a loaded object holds no settings that they would
        // refuse. A NaN, infinite or negative shape is rejected here, while a finite one out of
        // range is just dropped below.
        if (units.units < UNITS_DEVICE || units.units > UNITS_TWIP || !std::isfinite(units.factor) || units.factor < 0
            || !std::isfinite(scaling) || scaling < 0 || fit > 1 || valign < 0 || valign > 2 || wrap < 0 || wrap > 3
            || items < 0 || items > 1 || !std::isfinite(aspect) || aspect < 0)
            InvalidText("Damaged text settings");
        // Loaded separately, so that a failure in the content leaves the settings and the old text
        // unchanged.
        RichTextContent content;
        content.Load(ar);
        m_content = std::move(content);
        m_sizeUnits = units;
        m_scaling = scaling;
        m_fit = fit != 0;
        m_valign = valign;
        m_wrap = wrap;
        m_itemLayout = items;
        // A stored shape no frame can have is dropped: the text then breaks its lines in the
        // rectangle it is drawn in, and draws.
        m_layoutAspect = IsLayoutShape(aspect) ? aspect : 0;
    } catch (const jvq::TArchiveException &) {
        InvalidText("Damaged text object");
    } catch (const std::bad_alloc &) {
        InvalidText("Damaged text object");
    }
    Changed();
}

Variant TextObjectToAttribute(const TextObject &text)
{
    QByteArray bytes = text.SaveToBytes();
    if (bytes.size() % 2)
        bytes.append('\0'); // the reader stops at the record's end
    // Packs two bytes into each character, low byte first: 01 02 becomes 0x0201. The string is
    // binary data and may hold zeros or lone surrogates, so a text conversion on the way would
    // damage it.
    QString units(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i)
        units[i] = QChar(char16_t(std::uint8_t(bytes[2 * i]) | (std::uint8_t(bytes[2 * i + 1]) << 8)));
    return Variant(units);
}

std::shared_ptr<TextObject> TextObjectFromAttribute(const Variant &value)
{
    // No value means no text object, while a value of another type gives a fresh default one. A
    // string that is not a valid record makes LoadFromBytes throw.
    if (value.IsEmpty())
        return nullptr;
    auto text = CreateTextObject();
    if (value.Type() != VT_BSTR)
        return text;
    const QString units = value.Text();
    QByteArray bytes(units.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < units.size(); ++i) {
        // Undoes the packing of TextObjectToAttribute, so the byte order here must stay the same
        // as there.
        bytes[2 * i] = char(units.at(i).unicode() & 0xFF);
        bytes[2 * i + 1] = char(units.at(i).unicode() >> 8);
    }
    text->LoadFromBytes(bytes);
    return text;
}

} // namespace jvqImage
