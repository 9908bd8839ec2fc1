/*
 * Turns an image's crop, colour corrections and chroma key into the texts of export columns, and
 * fits single values into a line. No state is kept between calls. The crop and correction writers
 * share the sign helpers and pick their layout by the same format code, while the two key writers
 * share one step that compresses a text and writes it as hex. ExportFormatKeepsDelimiter answers
 * the question that CleanExportValue takes as keepDelimiter, so that separators written on purpose
 * are not replaced.
 */
#include "exchange/DetailsExportText.h"

#include "common/ColorCorrect.h"
#include "common/Compress.h"
#include "exchange/FixedWidthText.h"
#include "images/ImagesList.h"
#include "platform/text/CodePage.h"

#include <cmath>

namespace {

// One crop value in hundredths with the sign place the formats use: "+" above zero.
struct Hundredths {
    int value = 0;
    int sign = 0; // of the product before rounding: -1, 0, +1
};

Hundredths ToHundredths(double v)
{
    const double product = v * 100.0;
    Hundredths h;
    // Half away from zero, so that 0.29 (28.999... in binary) writes 29 as it reads back.
    h.value = int(std::lround(product));
    h.sign = product > 0.0 ? 1 : (product < 0.0 ? -1 : 0);
    return h;
}

QString Signed(int value, bool positive)
{
    return (positive ? QStringLiteral("+") : QString()) + QString::number(value);
}

// Zero gets a space where a positive value has its "+", and a negative one brings its own minus:
// 12, 0 and -5 give "+12", " 0" and "-5".
QString SignPlace(int value, int sign)
{
    return (sign > 0 ? QStringLiteral("+") : (sign == 0 ? QStringLiteral(" ") : QString())) + QString::number(value);
}

int SignOf(int v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// The text becomes Windows-1252 bytes before it is compressed. DecodeImportHexText undoes the
// steps in reverse order, so a change to the code page or the packing here has to be made there
// too.
QString HexOfCompressed(const QString &textValue)
{
    const QByteArray bytes = text::ToWindows1252Lossy(textValue);
    const std::vector<std::uint8_t> packed = CompressBuffer(bytes.constData(), std::size_t(bytes.size()), -1);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(packed.data()), qsizetype(packed.size())).toHex());
}

} // namespace

QString FormatCropScaleText(const CROPSCALE &crop, int format, QChar delimiter)
{
    const Hundredths x = ToHundredths(crop.x);
    // The vertical offset is written with its sign turned, and ImportCropScale turns it back. A
    // crop of x 0.12, y 0.05 and scale 1.0 gives 12, -5 and 100, thus "X+12Y-5S100" lettered or
    // "+12;-5;100" with ";" as the delimiter.
    const Hundredths y = ToHundredths(-crop.y);
    const Hundredths s = ToHundredths(crop.scale);
    const QString X = Signed(x.value, x.sign > 0);
    const QString Y = Signed(y.value, y.sign > 0);
    const QString S = QString::number(s.value);
    switch (format) {
    case CorrectionLettered: return QStringLiteral("X") + X + QStringLiteral("Y") + Y + QStringLiteral("S") + S;
    case CorrectionSignPlaced: return SignPlace(x.value, x.sign) + SignPlace(y.value, y.sign) + QStringLiteral(" ") + S;
    case CorrectionDelimited: return X + delimiter + Y + delimiter + S;
    case CorrectionSlashed: return X + QStringLiteral("/") + Y + QStringLiteral("/") + S;
    default:
        return QStringLiteral("X") + X + QStringLiteral("/Y") + Y + QStringLiteral("/S") + S;
    }
}

QString FormatColorCorrectText(const COLORCORRECT &cc, int format, QChar delimiter)
{
    // The order must agree with the letters below and with ImportColorCorrect, which goes by
    // position and ignores the letters.
    const int values[6] = {cc.intensity, cc.contrast, cc.redCyan, cc.greenMagenta, cc.blueYellow, cc.saturation};
    static const char letters[6] = {'I', 'C', 'R', 'G', 'B', 'S'};
    QString out;
    for (int i = 0; i < 6; ++i) {
        const int v = values[i];
        switch (format) {
        case CorrectionLettered: out += QLatin1Char(letters[i]) + Signed(v, v > 0); break;
        case CorrectionSignPlaced: out += SignPlace(v, SignOf(v)); break;
        case CorrectionDelimited:
            if (i)
                out += delimiter;
            out += Signed(v, v > 0);
            break;
        case CorrectionSlashed:
            if (i)
                out += QLatin1Char('/');
            out += Signed(v, v > 0);
            break;
        default:
            if (i)
                out += QLatin1Char('/');
            out += QLatin1Char(letters[i]) + Signed(v, v > 0);
            break;
        }
    }
    return out;
}

QString FormatCropScalePlaceholder(int format, QChar delimiter)
{
    // These formats put no separators between the values that a placeholder would have to stand
    // for. In the others three values have two separators, and a line without an image still
    // writes both, so that the later columns keep their places.
    if (format == CorrectionLettered || format == CorrectionSignPlaced)
        return QString();
    if (format == CorrectionDelimited)
        return QString(2, delimiter);
    return QStringLiteral("//");
}

QString FormatColorCorrectPlaceholder(int format, QChar delimiter)
{
    if (format == CorrectionLettered || format == CorrectionSignPlaced)
        return QString();
    if (format == CorrectionDelimited)
        return QString(5, delimiter);
    return QStringLiteral("/////");
}

QString FormatChromaKeyText(const CHROMAKEY &key)
{
    if (key.mode != ChromaKeyParameters)
        return QString();
    return QStringLiteral("pmt%") + HexOfCompressed(key.parameters);
}

QString FormatProtectAreasText(const CHROMAKEY &key)
{
    // When just the second list has areas, the first part is still written, as the packed form of
    // an empty list, so that the second stays behind the second "%".
    if (key.areas1.empty() && key.areas2.empty())
        return QString();
    QString out = QStringLiteral("prt%") + HexOfCompressed(AreaVectorToText(key.areas1));
    if (!key.areas2.empty())
        out += QStringLiteral("%") + HexOfCompressed(AreaVectorToText(key.areas2));
    return out;
}

bool ExportFormatKeepsDelimiter(int format)
{
    // The slashed form is included because "/" may itself be the chosen delimiter.
    return format == CorrectionDelimited || format == CorrectionSlashed;
}

QString CleanExportValue(QString value, bool delimited, bool tabDelimited, QChar delimiter, bool keepDelimiter)
{
    // A line break inside a value would split the subject's line: CR and LF both become "_".
    value.replace(QLatin1Char('\r'), QLatin1Char('_'));
    value.replace(QLatin1Char('\n'), QLatin1Char('_'));
    // keepDelimiter has an effect here alone; the TAB rule further down applies whatever it says.
    if (delimited && !tabDelimited && !keepDelimiter)
        value.replace(delimiter, QLatin1Char('_'));
    // With TAB delimiting the TAB is the delimiter: one inside a value would shift every
    // later column of the line.
    if (delimited && tabDelimited)
        value.replace(QLatin1Char('\t'), QLatin1Char('_'));
    return value;
}

QString FitFixedWidth(const QString &value, int length, bool numeric)
{
    if (length <= 0)
        return QString();
    // Widths count characters: a character outside the basic plane takes one position.
    const qsizetype characters = FixedWidthLength(value);
    // "abcdef" in a width of 4 becomes "abcd". "42" in a width of 5 gets three spaces, before it
    // when numeric and after it otherwise.
    if (characters >= length)
        return FixedWidthLeft(value, length);
    const QString padding(length - characters, QLatin1Char(' '));
    return numeric ? padding + value : value + padding;
}
