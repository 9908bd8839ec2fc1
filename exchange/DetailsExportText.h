#pragma once
// The text forms of the subject details export: cropping, corrections and chroma-key texts,
// the placeholders of lines without an image, and the rules that fit one value into a line.

#include <QChar>
#include <QString>

struct CROPSCALE;
struct COLORCORRECT;
struct CHROMAKEY;

/// How the details export writes an image's cropping and corrections: lettered values
/// between slashes ("X+12/Y-5/S100", also any unknown code), lettered values run together,
/// values with a sign place, values between the field delimiters, values between slashes.
enum CorrectionTextFormat : int {
    CorrectionLetteredSlashed = 0,
    CorrectionLettered = 1,
    CorrectionSignPlaced = 2,
    CorrectionDelimited = 3,
    CorrectionSlashed = 4,
};

/// Offsets and scale in hundredths (rounded half away from zero) in the given format.
QString FormatCropScaleText(const CROPSCALE &crop, int format, QChar delimiter);
/// The six sliders in the order I, C, R, G, B, S in the given format.
QString FormatColorCorrectText(const COLORCORRECT &cc, int format, QChar delimiter);
/// What a line without an image writes for the cropping and the corrections columns.
QString FormatCropScalePlaceholder(int format, QChar delimiter);
QString FormatColorCorrectPlaceholder(int format, QChar delimiter);
/// "pmt%" and the hex of the zlib-compressed parameter text in mode 1; else empty.
QString FormatChromaKeyText(const CHROMAKEY &key);
/// "prt%" and the hex of the compressed first area list, "%" and the second when it has
/// areas; empty when both lists are empty.
QString FormatProtectAreasText(const CHROMAKEY &key);

/// Whether a cropping or corrections text in this format holds the delimiter by design.
bool ExportFormatKeepsDelimiter(int format);

/// A value made safe for one line: CR and LF become "_"; in the delimited layout (unless
/// TAB delimits or keepDelimiter) the delimiter becomes "_" as well.
QString CleanExportValue(QString value, bool delimited, bool tabDelimited, QChar delimiter, bool keepDelimiter);
/// The value fitted to a fixed-width column of `length` characters (code points, see
/// FixedWidthText.h): padded with spaces (on the left when numeric) or cut to length, never
/// inside a character; empty for a length of 0 or less.
QString FitFixedWidth(const QString &value, int length, bool numeric);
