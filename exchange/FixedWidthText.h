#pragma once
// Character positions of the fixed-width details files. A position is one character, a
// code point: a character outside the basic plane (two UTF-16 units in a QString) takes
// one position, like any other, and no cut falls between its two units. The export and the
// import count alike, so a file written with a column of width n reads back with the same
// positions.

#include <QString>

/// The number of characters (code points) of text.
qsizetype FixedWidthLength(const QString &text);
/// The UTF-16 index at which character `position` (0-based) of text begins; text.size()
/// for a position at or past its end, 0 for a negative one.
qsizetype FixedWidthIndex(const QString &text, qsizetype position);
/// The characters from position `start` (0-based, included) to `end` (excluded), each
/// clamped to the text; empty when end is not after start.
QString FixedWidthMid(const QString &text, qsizetype start, qsizetype end);
/// The first `count` characters of text (all of it when it is shorter).
QString FixedWidthLeft(const QString &text, qsizetype count);
