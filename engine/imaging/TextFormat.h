#pragma once
// The records that text objects exchange with their callers, in their exact byte layout
// (little-endian): the character format, the paragraph format, the size units and the font
// record. Also the mapping of the usual office faces onto the installed ones.

#include "platform/com/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace jvqImage {

using COLORREF_T = std::uint32_t;

/// Mask bits of TEXT_FORMAT: which members a call gives or asks for.
enum : std::uint32_t {
    TFM_SIZE = 0x01,
    TFM_BOLD = 0x02,
    TFM_ITALIC = 0x04,
    TFM_UNDERLINE = 0x08,
    TFM_STRIKE = 0x10,
    TFM_COLOR = 0x20,
    TFM_CODEPAGE = 0x40,
    TFM_FACE = 0x100,
    TFM_ITEMBOUNDARY = 0x200,
    TFM_ALL = 0xFFFFFFFFu,
};

/// Effect bits of TEXT_FORMAT.
enum : std::uint32_t {
    TFE_BOLD = 0x1,
    TFE_ITALIC = 0x2,
    TFE_UNDERLINE = 0x4,
    TFE_STRIKE = 0x8,
};

/// The character format record: 96 bytes, built zero-filled for every call.
struct TEXT_FORMAT
{
    std::uint32_t cbSize = 96;
    std::uint32_t mask = 0;
    double size = 0;            // mask 0x01, in the object's size units
    std::uint32_t effects = 0;  // bold, italic, underline, strike
    std::uint32_t color = 0;    // COLORREF, mask 0x20
    std::uint8_t itemBoundary = 0; // mask 0x200: 1 marks the last character of a list item
    std::uint8_t reserved[2] = {0, 0};
    std::uint8_t charSet = 0;   // written 0 whenever the face is given
    std::uint32_t codePage = 0; // mask 0x40
    char16_t face[32] = {};     // mask 0x100, with terminator

    QString Face() const;
    /// Longer names are cut to 31 characters.
    void SetFace(const QString &name);

    QByteArray ToBytes() const;
    /// Exactly 96 bytes beginning with the size 96, else false.
    static bool FromBytes(const QByteArray &bytes, TEXT_FORMAT *out);
};
static_assert(sizeof(TEXT_FORMAT) == 96);
static_assert(offsetof(TEXT_FORMAT, size) == 8);
static_assert(offsetof(TEXT_FORMAT, effects) == 16);
static_assert(offsetof(TEXT_FORMAT, color) == 20);
static_assert(offsetof(TEXT_FORMAT, itemBoundary) == 24);
static_assert(offsetof(TEXT_FORMAT, charSet) == 27);
static_assert(offsetof(TEXT_FORMAT, codePage) == 28);
static_assert(offsetof(TEXT_FORMAT, face) == 32);

enum : std::uint32_t {
    PFM_ALIGNMENT = 0x1,
};
enum : std::uint32_t {
    ALIGN_LEFT = 0,
    ALIGN_CENTER = 1,
    ALIGN_RIGHT = 2,
};

/// The paragraph format record: 16 bytes.
struct PARA_FORMAT
{
    std::uint32_t cbSize = 16;
    std::uint32_t mask = 0;
    std::uint32_t alignment = ALIGN_LEFT;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(PARA_FORMAT) == 16);

/// How character sizes are shown and applied: a size s means s x factor in the units kind
/// (kind 2: that fraction of the frame's height).
struct SIZE_UNITS
{
    std::int32_t units = 2;
    std::uint32_t padding = 0;
    double factor = 1.0;
};
static_assert(sizeof(SIZE_UNITS) == 16);

/// A wide log-font record behind its own size: u32 96, then the 92-byte log-font.
struct FONT_RECORD
{
    std::uint32_t cbSize = 96;
    std::int32_t height = 0; // 256 stands for character size 1.0
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0; // 700 and above is bold
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    char16_t faceName[32] = {};

    QString Face() const;
    void SetFace(const QString &name);
    QByteArray ToBytes() const;
    static bool FromBytes(const QByteArray &bytes, FONT_RECORD *out);
};
static_assert(sizeof(FONT_RECORD) == 96);

/// Character size of the font height 256.
constexpr double FONT_RECORD_UNIT = 256.0;

/// The installed family that draws a face: the usual office faces map to the Liberation
/// faces of the same metrics, any other face to DejaVu Sans.
QString MapFontFamily(const QString &face);

/// The families a face draws with, in order: the mapped family, then faces that hold the
/// scripts it lacks (DejaVu Sans for Arabic, Hebrew and the accents, a CJK face for Chinese,
/// Japanese and Korean). Qt falls back along the list character by character, so a name in
/// any script prints without missing-glyph boxes.
QStringList FontFamiliesFor(const QString &face);

} // namespace jvqImage
