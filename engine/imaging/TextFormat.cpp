/*
 * Converts the character format and font records to and from raw bytes, and picks the installed
 * families that draw a face. Both records share two helpers for their fixed 32-unit name arrays.
 * Reading fills a local record first, so the caller's one changes only when the byte count and the
 * leading size field both match.
 */
#include "engine/imaging/TextFormat.h"

#include <algorithm>
#include <cstring>

namespace jvqImage {

namespace {

QString FaceFrom(const char16_t (&face)[32])
{
    int n = 0;
    // The bound is tested first, so a name filling all 32 units without a terminator stops there.
    while (n < 32 && face[n] != 0)
        ++n;
    return QString(reinterpret_cast<const QChar *>(face), n);
}

void FaceTo(char16_t (&face)[32], const QString &name)
{
    // Clears what a longer earlier name left behind: layout signatures compare the whole array, so
    // leftovers would make equal faces differ.
    std::memset(face, 0, sizeof face);
    const int n = std::min<int>(int(name.size()), 31);
    for (int i = 0; i < n; ++i)
        face[i] = name.at(i).unicode();
}

} // namespace

QString TEXT_FORMAT::Face() const
{
    return FaceFrom(face);
}

void TEXT_FORMAT::SetFace(const QString &name)
{
    FaceTo(face, name);
}

QByteArray TEXT_FORMAT::ToBytes() const
{
    // The record is plain data in the host's (little-endian) layout.
    return QByteArray(reinterpret_cast<const char *>(this), sizeof(TEXT_FORMAT));
}

bool TEXT_FORMAT::FromBytes(const QByteArray &bytes, TEXT_FORMAT *out)
{
    if (bytes.size() != qsizetype(sizeof(TEXT_FORMAT)))
        return false;
    TEXT_FORMAT f;
    // Copied because the bytes need not be aligned for the record's double.
    std::memcpy(&f, bytes.constData(), sizeof f);
    if (f.cbSize != 96)
        return false;
    *out = f;
    return true;
}

QString FONT_RECORD::Face() const
{
    return FaceFrom(faceName);
}

void FONT_RECORD::SetFace(const QString &name)
{
    FaceTo(faceName, name);
}

QByteArray FONT_RECORD::ToBytes() const
{
    return QByteArray(reinterpret_cast<const char *>(this), sizeof(FONT_RECORD));
}

bool FONT_RECORD::FromBytes(const QByteArray &bytes, FONT_RECORD *out)
{
    if (bytes.size() != qsizetype(sizeof(FONT_RECORD)))
        return false;
    FONT_RECORD f;
    std::memcpy(&f, bytes.constData(), sizeof f);
    if (f.cbSize != 96)
        return false;
    *out = f;
    return true;
}

QString MapFontFamily(const QString &face)
{
    const QString f = face.trimmed();
    if (f.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0
        || f.compare(QLatin1String("Microsoft Sans Serif"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (f.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    // An empty name ends here too.
    return QStringLiteral("DejaVu Sans");
}

QStringList FontFamiliesFor(const QString &face)
{
    QStringList families{MapFontFamily(face)};
    // A family already listed is skipped: Arial gives four entries, an unknown face three,
    // beginning with DejaVu Sans.
    for (const char *fallback : {"DejaVu Sans", "WenQuanYi Micro Hei", "Noto Sans CJK SC"})
        if (!families.contains(QLatin1String(fallback)))
            families << QString::fromLatin1(fallback);
    return families;
}

} // namespace jvqImage
