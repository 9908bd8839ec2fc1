/*
 * Reads text from a QIODevice as lines and cuts those lines into delimited fields. Line reading
 * goes through ReadTextChar, which folds the three kinds of line end into one; the raw-byte
 * ReadTextLine collects its output, and the QString overloads decode what was collected. A caller
 * settles the decoding first, while the device stands at the start of the text, and passes the
 * answer to the overload that takes a TextBytes. The device position is the only state carried
 * from one call to the next.
 */
#include "common/TextLines.h"

#include "platform/text/CodePage.h"
#include "platform/text/UnicodeText.h"

#include <QIODevice>

#include <algorithm>

int ReadTextChar(QIODevice &file)
{
    char c = 0;
    if (!file.getChar(&c))
        return -1;
    if (c == '\r') {
        char next = 0;
        // A carriage return as the very last byte makes this read fail, so nothing is put back and
        // the line still ends normally.
        if (file.getChar(&next) && next != '\n')
            file.ungetChar(next);
        return '\n';
    }
    // Without the cast, byte 0xFF would become -1 where char is signed and be taken for the end of
    // the file.
    return static_cast<unsigned char>(c);
}

bool ReadTextLine(QIODevice &file, QByteArray &line, int maxLength)
{
    line.clear();
    bool readAny = false;
    for (;;) {
        const int c = ReadTextChar(file);
        if (c < 0)
            return readAny;
        readAny = true;
        if (c == '\n')
            return true;
        // Reading goes on past the limit so that the next call starts at the next line and not in
        // this one's tail.
        if (maxLength < 0 || line.size() < maxLength)
            line.append(char(c));
    }
}

bool ReadTextLine(QIODevice &file, QString &line, int maxLength)
{
    QByteArray bytes;
    const bool any = ReadTextLine(file, bytes, maxLength);
    line = text::FromWindows1252(bytes);
    return any;
}

TextBytes SkipTextFileMark(QIODevice &file)
{
    static const QByteArray kUtf8Mark("\xEF\xBB\xBF");
    if (file.peek(kUtf8Mark.size()) != kUtf8Mark)
        return TextBytes::Windows1252;
    file.skip(kUtf8Mark.size());
    return TextBytes::Utf8;
}

TextBytes DetectTextFileBytes(QIODevice &file)
{
    if (SkipTextFileMark(file) == TextBytes::Utf8)
        return TextBytes::Utf8;
    if (file.isSequential())
        return TextBytes::Windows1252; // what was read to look could not be read again
    const qint64 start = file.pos();
    text::Utf8Check check;
    char chunk[1 << 16];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n <= 0)
            break;
        check.Feed(chunk, std::size_t(n));
        if (check.Failed())
            break;
    }
    if (!file.seek(start))
        return TextBytes::Windows1252;
    // Plain ASCII decodes the same either way and is reported as Windows1252.
    return check.Valid() && check.SawNonAscii() ? TextBytes::Utf8 : TextBytes::Windows1252;
}

bool ReadTextLine(QIODevice &file, QString &line, int maxLength, TextBytes bytes)
{
    if (bytes == TextBytes::Windows1252)
        return ReadTextLine(file, line, maxLength);
    // A UTF-8 character takes up to four bytes; the cut is made in characters.
    QByteArray raw;
    // With maxLength 3 up to 12 bytes are kept; twelve ASCII letters therefore still need the cut
    // to 3 below.
    const bool any = ReadTextLine(file, raw, maxLength < 0 ? -1 : maxLength * 4);
    line = QString::fromUtf8(raw);
    if (maxLength >= 0 && line.size() > maxLength)
        line.truncate(maxLength);
    return any;
}

QString TrimSpaces(const QString &text)
{
    qsizetype end = text.indexOf(QChar(0));
    if (end < 0)
        end = text.size();
    qsizetype begin = 0;
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

QString TrimmedMid(const QString &text, qsizetype start, qsizetype end)
{
    start = std::clamp<qsizetype>(start, 0, text.size());
    // Uses the start already clamped, so the bounds stay ordered: for length 5, start 3 and end 1
    // give 3 and 3, an empty result.
    end = std::clamp<qsizetype>(end, start, text.size());
    if (end == start)
        return QString();
    return TrimSpaces(text.mid(start, end - start));
}

QString ExtractDelimitedField(QString &line, QChar delimiter)
{
    if (line.isEmpty())
        return QString();
    const QChar quote(QLatin1Char('"'));
    const qsizetype n = line.size();
    if (line[0] != quote) {
        const qsizetype at = line.indexOf(delimiter);
        QString field;
        if (at < 0) {
            field = line;
            line.clear();
        } else {
            field = line.left(at);
            line = line.mid(at + 1);
        }
        return field;
    }

    QString field;
    qsizetype i = 1;
    bool closed = false;
    while (i < n) {
        const QChar c = line[i];
        if (c == quote) {
            // A doubled quote must be ruled out before the quote counts as closing.
            if (i + 1 < n && line[i + 1] == quote) {
                field += quote;
                i += 2;
                continue;
            }
            closed = true;
            ++i;
            break;
        }
        field += c;
        ++i;
    }
    if (!closed) {
        line.clear();
        return field;
    }
    // Text between the closing quote and the delimiter stays with the field.
    const qsizetype at = line.indexOf(delimiter, i);
    if (at < 0) {
        field += line.mid(i);
        line.clear();
    } else {
        // The search began after the closing quote, so "a,b"x,c yields a,bx and leaves c.
        field += line.mid(i, at - i);
        line = line.mid(at + 1);
    }
    return field;
}
