#pragma once
// The single-byte code page of the program's files (Windows-1252) and the single-byte
// text rules that go with it. Texts live in QString; bytes appear only at file boundaries.
// The five bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the
// control characters of the same number, so every byte sequence survives a round trip.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace text {

// Every byte becomes one character.
QString FromWindows1252(const QByteArray &bytes);
QString FromWindows1252(const char *bytes, qsizetype length);
// The character for one byte.
QChar Windows1252ToUnicode(unsigned char byte);
// The byte for one character, or nothing when the code page has none.
std::optional<unsigned char> UnicodeToWindows1252(QChar c);
// True when every character of the text has a byte in the code page.
bool FitsWindows1252(QStringView text);
// Characters outside the code page become '?', as a system conversion would make them.
QByteArray ToWindows1252Lossy(QStringView text);
// The bytes, or nothing when a character does not fit.
std::optional<QByteArray> ToWindows1252(QStringView text);

// The single-byte case-insensitive comparison of the standard library in the "C" locale:
// only A-Z and a-z fold; every other character compares by its byte in the code page
// (characters outside it after all others, by code). <0, 0 or >0.
int CompareNoCaseAscii(QStringView a, QStringView b);
bool EqualsNoCaseAscii(QStringView a, QStringView b);
// Byte by byte in the code page, as the single-byte comparison of the standard library
// orders texts (characters outside the code page after all others, by code); a text that
// begins a longer one comes first. <0, 0 or >0.
int CompareWindows1252(QStringView a, QStringView b);
QChar ToLowerAscii(QChar c);
QChar ToUpperAscii(QChar c);

// Upper case as the system's CharUpper does for the code page: ASCII letters, the accented
// Latin letters à-þ except ÷, and š, œ, ž, ÿ (ß and µ stay). Characters outside the code
// page are left as they are.
QChar CharUpper1252(QChar c);
QString CharUpper1252(QStringView text);
// The lower-case counterpart.
QChar CharLower1252(QChar c);
QString CharLower1252(QStringView text);

} // namespace text
