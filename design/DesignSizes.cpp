/*
 * Keeps a process-wide map from template kind to default size, and turns page sizes into text and
 * archive records and back. LoadDesignDefaultSizes seeds three kinds from the profile, each with a
 * built-in fallback; SetDesignDefaultSize then changes the map alone, and SaveDesignDefaultSizes
 * carries every entry back to the profile. Entries stay in the units they were given and are
 * converted only on the way out. Extra sizes take a separate path: a versioned record in a
 * template stream, guarded by the set's changed flag.
 */
#include "design/DesignSizes.h"

#include "common/ArchiveStream.h"
#include "common/MyException.h"
#include "common/TextLines.h"
#include "design/DesignStreams.h"
#include "platform/registry/Profile.h"

#include <cmath>
#include <charconv>
#include <map>

namespace {

std::map<int, jvqImage::TJvqSize> &DesignDefaultSizeTable()
{
    static std::map<int, jvqImage::TJvqSize> table;
    return table;
}

// Looking up an unknown kind inserts a 1 x 1 entry, so even a plain read makes that kind part of
// the next save. The reference stays valid while other kinds are added, because map nodes do not
// move, but not across a reset.
jvqImage::TJvqSize &DesignDefaultSizeEntry(int kind)
{
    auto &table = DesignDefaultSizeTable();
    auto it = table.find(kind);
    if (it == table.end())
        it = table.emplace(kind, jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1, 0)).first;
    return it->second;
}

const QString kDesignSection = QStringLiteral("Design");

QString DesignSizeValueName(int kind)
{
    return QStringLiteral("Size%1").arg(kind);
}

// Numbers in texts that are stored or compared are written and read in the C locale,
// whatever the user's locale: a decimal comma would make them unreadable elsewhere.
QString FormatDesignNumber(double value)
{
    // %g keeps six significant digits and drops trailing zeros: 8.0 becomes 8 and 215.9 stays
    // 215.9.
    return QString::asprintf("%g", value);
}

double SizeInMillimetres(const jvqImage::TJvqSize &size, double value)
{
    if (size.units == jvqImage::UNITS_INCH)
        return value * 25.4;
    // A twip is 1/1440 inch, so 1440 / 25.4 = 56.69 of them make a millimetre. Units not tested
    // here pass through unchanged.
    if (size.units == jvqImage::UNITS_TWIP)
        return value / 56.69291338582677;
    return value;
}

bool IsUnitPageSize(const jvqImage::TJvqSize &size)
{
    // The conversion is done on a copy, so the caller's size keeps its units.
    jvqImage::TJvqSize s = size;
    s.ConvertTo(jvqImage::UNITS_PARENT);
    return s.width == 1 && s.height == 1 && s.rotation == 0;
}

// A scanner over one profile or page-size text in the C locale (the C library's scanf and
// strtol follow the process locale, which Qt sets from the user's).
struct DesignNumberScanner {
    const char *at;
    const char *end;

    void SkipBlanks()
    {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
    }
    // On failure out keeps its value and the position stays before the sign, with only the blanks
    // skipped.
    bool Integer(int &out)
    {
        SkipBlanks();
        const char *from = at;
        // from_chars takes a minus but neither blanks nor a leading plus, so both are stepped over
        // first.
        if (from < end && *from == '+')
            ++from;
        const auto r = std::from_chars(from, end, out);
        if (r.ec != std::errc())
            return false;
        at = r.ptr;
        return true;
    }
    // Accepts a decimal point and an exponent, which is what lets the %g output of
    // FormatDesignNumber be read back.
    bool Number(double &out)
    {
        SkipBlanks();
        const char *from = at;
        if (from < end && *from == '+')
            ++from;
        const auto r = std::from_chars(from, end, out);
        if (r.ec != std::errc())
            return false;
        at = r.ptr;
        return true;
    }
};

// The leading whole number of a field, 0 when there is none.
int LeadingInteger(const QString &text)
{
    // The scanner only points into this array, so the array has to live until the scan is done.
    // Text after the number is ignored: "2540x" gives 2540.
    const QByteArray bytes = text.toLatin1();
    DesignNumberScanner scan{bytes.constData(), bytes.constData() + bytes.size()};
    int value = 0;
    return scan.Integer(value) ? value : 0;
}


} // namespace

bool DesignUsesMetricUnits()
{
    return GetProfileInt(QStringLiteral("Settings"), QStringLiteral("UseMetricUnits"), 0) != 0;
}

int DesignUserUnits()
{
    return DesignUsesMetricUnits() ? jvqImage::UNITS_MM : jvqImage::UNITS_INCH;
}

bool EXTRA_SIZES::operator==(const EXTRA_SIZES &other) const
{
    if (sizes.size() != other.sizes.size())
        return false;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const PAGE_SIZE &mine = sizes[i];
        jvqImage::TJvqSize theirs = other.sizes[i].size;
        // Converts a copy, so the other set is left as it was; the rotation below is compared from
        // the unconverted entry.
        theirs.ConvertTo(mine.size.units);
        if (theirs.width != mine.size.width || theirs.height != mine.size.height
            || other.sizes[i].size.rotation != mine.size.rotation || other.sizes[i].mode != mine.mode)
            return false;
    }
    return true;
}

jvqImage::TJvqSize ReadDesignDefaultSize(int kind, const jvqImage::TJvqSize &fallback)
{
    const QString text = GetProfileString(kDesignSection, DesignSizeValueName(kind));
    if (text.isEmpty())
        return fallback;
    int units = 0;
    double width = 0, height = 0;
    const QByteArray bytes = text.toLatin1();
    DesignNumberScanner scan{bytes.constData(), bytes.constData() + bytes.size()};
    // The order matches WriteDesignDefaultSize: "4 254 203.2" is units 4 (millimetre), width 254,
    // height 203.2.
    if (!scan.Integer(units) || !scan.Number(width) || !scan.Number(height) || units == 0)
        return fallback;
    // Kinds 6 and 7 have abstract built-in sizes and kind 5 a measured one, so a stored value of
    // the other sort is refused for them.
    if ((units == jvqImage::UNITS_ABSTRACT) != (fallback.units == jvqImage::UNITS_ABSTRACT))
        return fallback;
    return jvqImage::TJvqSize(units, width, height, 0);
}

void WriteDesignDefaultSize(int kind, const jvqImage::TJvqSize &size)
{
    // The rotation is not stored; reading gives 0. A size of 10 x 8 inches is written as "3 10 8".
    WriteProfileString(kDesignSection, DesignSizeValueName(kind),
                       QStringLiteral("%1 %2 %3").arg(size.units).arg(FormatDesignNumber(size.width), FormatDesignNumber(size.height)));
}

void LoadDesignDefaultSizes()
{
    // These sizes serve as fallbacks, used when the profile has no usable value for the kind.
    const std::pair<int, jvqImage::TJvqSize> builtIn[] = {
        {5, jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0)},
        {6, jvqImage::TJvqSize(jvqImage::UNITS_ABSTRACT, 3, 5, 0)},
        {7, jvqImage::TJvqSize(jvqImage::UNITS_ABSTRACT, 9, 4, 0)},
    };
    for (const auto &[kind, size] : builtIn)
        DesignDefaultSizeTable()[kind] = ReadDesignDefaultSize(kind, size);
}

void SaveDesignDefaultSizes()
{
    for (const auto &[kind, size] : DesignDefaultSizeTable())
        WriteDesignDefaultSize(kind, size);
}

void ResetDesignDefaultSizes()
{
    DesignDefaultSizeTable().clear();
}

jvqImage::TJvqSize GetDesignDefaultSize(int kind)
{
    const jvqImage::TJvqSize entry = DesignDefaultSizeEntry(kind);
    if (entry.units == jvqImage::UNITS_ABSTRACT)
        return entry;
    // The units are asked for at each call and the table entry is not touched: a stored 10 x 8
    // inches comes back as 254 x 203.2 in metric units and as 10 x 8 otherwise.
    const int target = DesignUserUnits();
    jvqImage::TJvqSize result = entry;
    result.width = jvqImage::ConvertUnits(entry.width, entry.units, target);
    result.height = jvqImage::ConvertUnits(entry.height, entry.units, target);
    result.units = target;
    return result;
}

void SetDesignDefaultSize(int kind, const jvqImage::TJvqSize &size)
{
    DesignDefaultSizeEntry(kind) = size;
}

QString FormatPageSizeText(const PAGE_SIZE &size)
{
    if (IsUnitPageSize(size.size))
        return QString();
    // Times 100 gives hundredths of a millimetre: 100 x 50 mm with mode 2 becomes "10000:5000:2",
    // and a side of 12.349 mm becomes 1234.
    const double w = SizeInMillimetres(size.size, size.size.width) * 100;
    const double h = SizeInMillimetres(size.size, size.size.height) * 100;
    return QStringLiteral("%1:%2:%3").arg(int(std::trunc(w))).arg(int(std::trunc(h))).arg(size.mode);
}

PAGE_SIZE ParsePageSizeText(const QString &text)
{
    PAGE_SIZE result;
    if (text.isEmpty())
        return result;
    QString line = text;
    // Each call takes one field off the front of line, so what is left at the end is the mode. A
    // field without a leading number counts as 0.
    const QString width = ExtractDelimitedField(line, QLatin1Char(':'));
    const QString height = ExtractDelimitedField(line, QLatin1Char(':'));
    result.size = jvqImage::TJvqSize(jvqImage::UNITS_MM, LeadingInteger(width) * 0.01, LeadingInteger(height) * 0.01, 0);
    result.mode = LeadingInteger(line);
    return result;
}

QString FormatSizeCaption(const PAGE_SIZE &size)
{
    QString text;
    const QString w = FormatDesignNumber(size.size.width);
    const QString h = FormatDesignNumber(size.size.height);
    if (size.size.units == jvqImage::UNITS_MM)
        text = QStringLiteral("%1mm x %2mm").arg(w, h);
    else if (size.size.units == jvqImage::UNITS_INCH)
        text = QStringLiteral("%1\" x %2\"").arg(w, h);
    // Indexed by PageSizeMode, so the order must follow the enum; the range test below keeps a
    // mode read from a file from indexing past the array.
    static const char16_t *const kModes[] = {u" \u00B7 resize", u" \u00B7 fit", u" \u00B7 fill"};
    if (size.mode >= PageSizeResize && size.mode <= PageSizeFill)
        text += QString::fromUtf16(kModes[size.mode]);
    return text;
}

void WriteExtraSizes(jvq::Archive &ar, const EXTRA_SIZES &set)
{
    // The high byte is the major version that ReadExtraSizes checks. Neither the rotation nor the
    // changed flag goes into the record.
    ar.WriteUInt16(0x0100);
    ar.WriteUInt32(std::uint32_t(set.sizes.size()));
    for (const PAGE_SIZE &s : set.sizes) {
        ar.WriteUInt32(std::uint32_t(s.size.units));
        ar.WriteDouble(s.size.width);
        ar.WriteDouble(s.size.height);
        ar.WriteUInt32(std::uint32_t(s.mode));
    }
}

void ReadExtraSizes(jvq::Archive &ar, EXTRA_SIZES &set)
{
    const std::uint16_t version = ar.ReadUInt16();
    // Only the major byte counts, so 0x0100 to 0x01FF are accepted. The test comes before the
    // clear, so a refused version leaves the set as it was.
    if ((version >> 8) != 1)
        throw jvq::TArchiveException(jvq::TArchiveException::BadSchema, "Design", 263);
    set.sizes.clear();
    const std::uint32_t count = ar.ReadUInt32();
    for (std::uint32_t i = 0; i < count; ++i) {
        PAGE_SIZE s;
        s.size.units = std::int32_t(ar.ReadUInt32());
        s.size.width = ar.ReadDouble();
        s.size.height = ar.ReadDouble();
        s.size.rotation = 0;
        s.mode = std::int32_t(ar.ReadUInt32());
        set.sizes.push_back(s);
    }
}

void WriteExtraSizesStream(IStorage &storage, EXTRA_SIZES &set, bool readOnly, bool force)
{
    if (!set.changed && !force)
        return;
    jvq::TArchiveStream ar(OpenDesignStreamForWrite(storage, QStringLiteral("@ExtraSizes"), readOnly, "DesignExtraSizes", 51));
    WriteExtraSizes(ar, set);
    // Reached only when nothing above threw, so a failed write leaves the set marked as changed
    // and a later save tries again.
    set.changed = false;
}

void ReadExtraSizesStream(IStorage &storage, EXTRA_SIZES &set)
{
    std::shared_ptr<IStream> stream;
    const HRESULT hr = storage.OpenStream(QStringLiteral("@ExtraSizes"), STGM_SHARE_EXCLUSIVE, stream);
    // Only a missing stream means an empty set; other failures are thrown, so that an unreadable
    // template is not mistaken for one without extra sizes.
    if (hr == STG_E_FILENOTFOUND) {
        set.sizes.clear();
        return;
    }
    if (FAILED(hr))
        throw CMyException(hr, "hr", "DesignExtraSizes", 70);
    jvq::TArchiveStream ar(stream);
    ReadExtraSizes(ar, set);
}
