#include "exchange/FixedWidthText.h"

#include <algorithm>

namespace {

// The index `count` characters after index i (or text.size() when the text ends first). A
// whole surrogate pair is one character; a lone surrogate counts as a character of its own.
qsizetype FixedWidthAdvance(const QString &text, qsizetype i, qsizetype count)
{
    for (; count > 0 && i < text.size(); --count)
        i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
    return i;
}

} // namespace

qsizetype FixedWidthLength(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i = FixedWidthAdvance(text, i, 1))
        ++count;
    return count;
}

qsizetype FixedWidthIndex(const QString &text, qsizetype position)
{
    return FixedWidthAdvance(text, 0, position);
}

QString FixedWidthMid(const QString &text, qsizetype start, qsizetype end)
{
    start = std::max<qsizetype>(start, 0);
    if (end <= start)
        return QString();
    const qsizetype from = FixedWidthIndex(text, start);
    const qsizetype to = FixedWidthAdvance(text, from, end - start);
    return text.mid(from, to - from);
}

QString FixedWidthLeft(const QString &text, qsizetype count)
{
    return text.left(FixedWidthIndex(text, count));
}
