/*
 * Decodes a style text by consuming it from the front: each pass drops blanks and slashes, takes
 * one letter and then that item's own text. Reading stops at the first thing that does not start
 * with a slash, and only if no item was recognised is the remainder read as a bare colour.
 */
#include "composite/TextStyle.h"

#include <limits>

namespace {

bool IsStyleBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Three decimal numbers, anything else between them skipped; a missing number reads as 0.
// Only the low byte of each number counts, as a colour component holds one byte.
std::uint32_t ReadColour(const QString &text)
{
    // "255 128 0" gives 0x000080FF, red in the lowest byte. Capping at the int maximum keeps a
    // long digit run from overflowing; the low byte then turns 300 into 44.
    std::uint32_t parts[3] = {0, 0, 0};
    qsizetype at = 0;
    for (std::uint32_t &part : parts) {
        while (at < text.size() && !text[at].isDigit())
            ++at;
        std::int64_t value = 0;
        for (; at < text.size() && text[at].isDigit(); ++at)
            value = std::min<std::int64_t>(value * 10 + text[at].digitValue(), std::numeric_limits<int>::max());
        part = std::uint32_t(value) & 0xFF;
    }
    return parts[0] | (parts[1] << 8) | (parts[2] << 16);
}

// The text up to the next '/' (exclusive); the rest stays in `text`.
QString TakeItemText(QString &text)
{
    while (!text.isEmpty() && (text[0] == u':' || text[0] == u' ' || text[0] == u'\t'))
        text.remove(0, 1);
    const qsizetype slash = text.indexOf(u'/');
    const QString item = slash < 0 ? text : text.left(slash);
    // The slash stays at the front of the rest, because the loop in Parse needs it to recognise
    // the next item.
    text = slash < 0 ? QString() : text.mid(slash);
    return item;
}

} // namespace

void TEXT_STYLE::Parse(const QString &source)
{
    *this = TEXT_STYLE();
    QString text = source;
    for (;;) {
        qsizetype at = 0;
        while (at < text.size() && IsStyleBlank(text[at]))
            ++at;
        const qsizetype slashes = at;
        while (at < text.size() && text[at] == u'/')
            ++at;
        text = text.mid(slashes == at ? slashes : at);
        // No slash, or nothing behind it, ends the items.
        if (slashes == at || text.isEmpty())
            break;
        const QChar letter = text[0].toUpper();
        text.remove(0, 1);
        if (letter == u'B' || letter == u'I' || letter == u'S' || letter == u'U') {
            const bool off = !text.isEmpty() && text[0] == u'-';
            if (off)
                text.remove(0, 1);
            int &member = letter == u'B' ? bold : letter == u'I' ? italic : letter == u'S' ? strike : underline;
            // When an effect is given twice, the later item wins: "/B/B-" ends as -1.
            member = off ? -1 : 1;
            changed = true;
        } else if (letter == u'C') {
            colour = ReadColour(TakeItemText(text));
            hasColour = true;
            changed = true;
        } else if (letter == u'F') {
            face = TakeItemText(text).trimmed();
            hasFace = true;
            changed = true;
        }
    }
    if (!changed && !text.isEmpty()) {
        // Blanks alone never get here, as the loop has already removed them.
        const qsizetype slash = text.indexOf(u'/');
        colour = ReadColour(slash < 0 ? text : text.left(slash));
        hasColour = true;
        changed = true;
    }
}
