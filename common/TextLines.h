#pragma once
// Reading text files line by line and cutting delimited fields off lines: the common
// parser of subject text files, order codes and page-size texts.

#include <QByteArray>
#include <QChar>
#include <QString>

class QIODevice;

/// One byte as 0 to 255, or -1 at the end. A carriage return comes back as a line feed
/// (10); when the byte after it is not a line feed, that byte is left for the next read.
int ReadTextChar(QIODevice &file);
/// Reads up to the next line end (CR, LF or CR LF) and stores the line without it; bytes
/// beyond maxLength (-1: no limit) are read and dropped. False only when the end of the
/// file was reached with nothing read. The bytes are taken as Windows-1252.
bool ReadTextLine(QIODevice &file, QString &line, int maxLength = -1);
/// The same, keeping the line's raw bytes.
bool ReadTextLine(QIODevice &file, QByteArray &line, int maxLength = -1);

/// How a text file's bytes read: Windows-1252, or UTF-8 when the file begins with UTF-8's
/// byte-order mark (as many editors and spreadsheets save it).
enum class TextBytes { Windows1252, Utf8 };
/// At the start of a file: skips a UTF-8 byte-order mark and says how the rest reads.
TextBytes SkipTextFileMark(QIODevice &file);
/// At the start of a file of subject data: skips a UTF-8 byte-order mark and says UTF-8;
/// without the mark, a file that can be read twice and whose bytes are well-formed UTF-8
/// holding some non-ASCII character is UTF-8 too (school systems save their lists so);
/// anything else is Windows-1252. The file is left where the text begins.
TextBytes DetectTextFileBytes(QIODevice &file);
/// ReadTextLine for a file of either kind; maxLength counts characters.
bool ReadTextLine(QIODevice &file, QString &line, int maxLength, TextBytes bytes);

/// A copy without leading and trailing spaces (only ' '; tabs stay), taken up to its first NUL.
QString TrimSpaces(const QString &text);
/// The characters from start up to (excluding) end, trimmed as by TrimSpaces; start is
/// clamped to 0..length and end to start..length.
QString TrimmedMid(const QString &text, qsizetype start, qsizetype end);

/// Cuts the next field off the front of the line and returns it. A field that begins with
/// a double quote is quoted: "" inside it is one quote, the field's text ends at its
/// closing quote, anything between that quote and the delimiter is kept in the field, and
/// an unclosed quote runs to the end of the line. Nothing is trimmed; an empty field
/// between two delimiters comes back empty.
QString ExtractDelimitedField(QString &line, QChar delimiter);
