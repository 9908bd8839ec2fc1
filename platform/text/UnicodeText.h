#pragma once
// Text rules that hold for every script: the program keeps every character of a name in
// what it shows, sorts, prints and names files after; only a few file formats fix a code
// page of their own (see CodePage.h).

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstddef>

namespace text {

// The letters A to Z compare without regard to case (folded to a-z, as the single-byte
// comparison folds them); every other character compares by its UTF-16 code. No locale
// collation. <0, 0 or >0; a text that begins a longer one comes first.
int CompareNoCaseAsciiUtf16(QStringView a, QStringView b);
// By UTF-16 code, case-sensitive.
int CompareUtf16(QStringView a, QStringView b);

// Every letter of every script in capitals or in small letters, by Unicode's full case
// mappings (ß becomes SS); no character is lost. Lower case gives the Greek capital sigma
// its final form at the end of a word.
QString ToUpperText(QStringView text);
QString ToLowerText(QStringView text);

// The text a find compares, typed or looked up: every find bar and pick list folds both sides
// with it, so that case never matters in any script ("петр", "ПЕТР" and "Петр" are one text;
// "σ", "ς" and "Σ" one letter). Texts that differ only in case share a key; the key is for
// comparing, never shown.
QString FindKey(QStringView text);

// A letter of any script (by code point), and a mark that belongs to the letter before it
// (a combining accent).
bool IsLetterCodePoint(char32_t c);
bool IsCombiningMark(char32_t c);
// The title-case form of one code point (the first letter of a name).
QString TitleCaseCodePoint(char32_t c);

// Bytes whose order as unsigned bytes is CompareWindows1252's (CodePage.h): the code page's
// order, and every character it lacks after those, by code, so that no two texts that
// differ share a key. Three bytes a character.
QByteArray Windows1252OrderKey(QStringView text);

// UTF-8's byte-order mark.
inline constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
// True when the text's Windows-1252 bytes would begin with UTF-8's byte-order mark: its first
// characters are "ï»¿", which every reader of the file would take for the mark.
bool StartsLikeUtf8Mark(QStringView text);
// A text file that peers read: Windows-1252 bytes when every character fits (the bytes they
// have always read), else UTF-8 behind the byte-order mark, so nothing is lost. A text that
// begins like the mark (StartsLikeUtf8Mark) is written in UTF-8 behind the mark too: as
// Windows-1252 it would be read back as UTF-8 and every accented letter garbled.
QByteArray ToWindows1252OrMarkedUtf8(QStringView text);

// Checks bytes fed in pieces for well-formed UTF-8 (no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut at the end).
class Utf8Check
{
public:
    void Feed(const char *bytes, std::size_t length);
    // True while every byte so far is well-formed and no sequence is left open.
    bool Valid() const { return !m_bad && m_pending == 0; }
    bool SawNonAscii() const { return m_nonAscii; }
    bool Failed() const { return m_bad; }

private:
    int m_pending = 0;         // continuation bytes still expected
    unsigned char m_low = 0x80; // bounds of the next continuation byte
    unsigned char m_high = 0xBF;
    bool m_bad = false;
    bool m_nonAscii = false;
};

} // namespace text
