/*
 * Parses XML text pulled in blocks from a caller's input function and reports it through
 * callbacks, with text handed over as UTF-8. ParseXml builds a fresh XmlParserState for a call;
 * its Run loop looks at the next character and passes control to ReadMarkup or ReadText, which
 * take characters through Peek and Next, fed in turn by Decode and FillRaw. The element stack and
 * the namespace bindings grow with start tags and shrink with end tags, so scopes nest. A failure
 * is thrown as an XmlFailure where it is found, and ParseXml turns it into fields on the parser
 * and a call of the error handler.
 */
#include "common/xml/XmlParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

// The xml and xmlns prefixes have these fixed namespaces; ReadStartTag applies them directly, so
// neither needs an entry in the bindings.
const char kXmlNamespace[] = "http://www.w3.org/XML/1998/namespace";
const char kXmlnsNamespace[] = "http://www.w3.org/2000/xmlns/";

// Long text runs are handed out in pieces of about this size so that memory stays bounded.
constexpr std::size_t kTextChunk = 8192;
// Growth step of the raw buffer. Decode asks for at most six bytes at once and consumed bytes are
// moved out first, so the buffer stays at one step.
constexpr std::size_t kBufferStep = 512;

enum class Encoding { Utf8, Latin1 };

// Carries a failure from the point of detection to ParseXml. It does not derive from
// std::exception, so it has to be caught by its own type.
struct XmlFailure
{
    int code;
    std::string text;
    std::int32_t line;
    std::int32_t column;
};

// One decoded character with the position where it starts. Columns count input bytes, so in UTF-8
// a two-byte character moves the next column on by two.
struct Char
{
    std::int32_t cp; // -1 at the end of input
    std::int32_t line;
    std::int32_t column;
};

bool IsSpace(std::int32_t c) { return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D; }

// The colon is accepted here, so a qualified name is read as one token and split later by
// SplitName. The end marker -1 lies outside these ranges, which lets name loops stop at the end of
// input without a separate test.
bool IsNameStart(std::int32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(std::int32_t c)
{
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Tab, LF and CR are allowed. The test c >= 0 keeps the end marker -1 from counting as a control
// character.
bool IsForbiddenControl(std::int32_t c) { return (c >= 0 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F); }

// The caller must have ruled out the end marker: -1 would become a huge unsigned value and come
// out as four meaningless bytes. Example: 0xE9 is below 0x800, so it gives 0xC0 | 3 = 0xC3 and
// 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string &out, std::int32_t c)
{
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Folds ASCII letters only, independent of the locale, so the result does not vary with the user's
// settings.
bool EqualsIgnoringCase(const std::string &a, const char *b)
{
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Leaves *which untouched when the name is not known. US-ASCII shares the Latin-1 path, where a
// byte is its own code point, so bytes above 0x7F are accepted under that name too.
bool KnownEncoding(const std::string &name, Encoding *which)
{
    if (EqualsIgnoringCase(name, "UTF-8")) {
        *which = Encoding::Utf8;
        return true;
    }
    if (EqualsIgnoringCase(name, "ISO-8859-1") || EqualsIgnoringCase(name, "US-ASCII")) {
        *which = Encoding::Latin1;
        return true;
    }
    return false;
}

} // namespace

// The strings behind the items are borrowed from the start tag being processed. The list and its
// strings end with the start-element callback, so a handler has to copy what it wants to keep.
struct XmlList
{
    std::vector<XmlAttribute> items;
};

const XmlAttribute *XmlListItem(const XmlList *list, int index)
{
    if (!list || index < 0 || index >= static_cast<int>(list->items.size()))
        return nullptr;
    return &list->items[static_cast<std::size_t>(index)];
}

int XmlListCount(const XmlList *list) { return list ? static_cast<int>(list->items.size()) : 0; }

// One parse: the input buffer, the decoder with its look-ahead, and the element stack.
struct XmlParserState
{
    // A namespace declaration in force. An empty uri under the empty prefix is how xmlns=""
    // switches the default namespace off for a subtree.
    struct Binding
    {
        std::string prefix; // empty for the default namespace
        std::string uri;
    };
    struct OpenElement
    {
        std::string qname;
        std::string nsName;
        std::string localName;
        // Size of the bindings list before this element's own declarations. The end tag cuts the
        // list back to it: with 2 bindings outside and 3 declared here, the list goes from 5 back
        // to 2.
        std::size_t bindingsBefore;
    };

    XmlParser *p = nullptr;
    XmlInputFunction input = nullptr;
    void *inputData = nullptr;

    std::vector<char> raw;
    // Unread bytes are those from rawPos up to, but not including, rawEnd; RawAt counts from
    // rawPos, so its indexes stay right when FillRaw moves the data.
    std::size_t rawPos = 0, rawEnd = 0;
    bool rawEof = false;
    Encoding encoding = Encoding::Utf8;
    std::int32_t line = 1, column = 1;
    // Characters decoded but not yet consumed. Peek returns references into it and ReadText holds
    // one while looking further ahead; a deque keeps them valid on push_back, where a vector would
    // not.
    std::deque<Char> ahead;

    std::vector<OpenElement> stack;
    std::vector<Binding> bindings;
    // Set by the first start tag and never cleared during a parse. With an empty stack it means
    // that the root has been closed, so another start tag is refused.
    bool rootSeen = false;

    // ---- failures ----
    [[noreturn]] void Fail(int code, std::int32_t atLine, std::int32_t atColumn, const std::string &a = {},
                           const std::string &b = {}, int number = 0)
    {
        const char *format = XmlErrorFormat(code);
        std::string text;
        if (format) {
            char buffer[1024];
            // The arguments must match the placeholders of the format for that code: an int for 2,
            // two strings for 10, an unsigned for 21, and at most one string for the rest. A new
            // format with other placeholders needs its own case. Longer text is cut to the buffer
            // by snprintf.
            switch (code) {
            case 2:
                std::snprintf(buffer, sizeof buffer, format, number);
                break;
            case 10:
                std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str());
                break;
            case 21:
                std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned>(number));
                break;
            default:
                std::snprintf(buffer, sizeof buffer, format, a.c_str());
                break;
            }
            text = buffer;
        }
        throw XmlFailure{code, std::move(text), atLine, atColumn};
    }
    // The position of the next unread character, without decoding further input (a decoding
    // error there must not replace the error being reported).
    Char Here() const { return ahead.empty() ? Char{-1, line, column} : ahead.front(); }

    [[noreturn]] void FailHere(int code, const std::string &a = {}, const std::string &b = {}, int number = 0)
    {
        const Char c = Here();
        Fail(code, c.line, c.column, a, b, number);
    }
    [[noreturn]] void FailAt(const Char &at, int code, const std::string &a = {}, const std::string &b = {})
    {
        Fail(code, at.line, at.column, a, b);
    }

    // Only a handler result of exactly 1 aborts the parse, with code 20; other values let it go
    // on.
    void Call(int result)
    {
        if (result == 1)
            FailHere(20);
    }

    // ---- raw input ----
    bool FillRaw(std::size_t need)
    {
        while (rawEnd - rawPos < need && !rawEof) {
            // Moving the unread bytes to the front first frees the space of consumed ones, so the
            // buffer is enlarged only when it is full of unread data.
            if (rawPos > 0) {
                std::memmove(raw.data(), raw.data() + rawPos, rawEnd - rawPos);
                rawEnd -= rawPos;
                rawPos = 0;
            }
            if (rawEnd == raw.size())
                raw.resize(raw.size() + kBufferStep);
            const int capacity = static_cast<int>(raw.size() - rawEnd);
            int delivered = 0;
            input(raw.data() + rawEnd, capacity, &delivered, inputData);
            // A count outside 0 to capacity cannot be trusted as a length, so the parse stops
            // before rawEnd is moved by it.
            if (delivered < 0 || delivered > capacity)
                Fail(2, line, column, {}, {}, 1);
            // A delivery of zero bytes means the end of input and is remembered; the input
            // function is not called again after it.
            if (delivered == 0)
                rawEof = true;
            rawEnd += static_cast<std::size_t>(delivered);
        }
        return rawEnd - rawPos >= need;
    }

    unsigned char RawAt(std::size_t i) const { return static_cast<unsigned char>(raw[rawPos + i]); }

    // Decodes one character of the input; CR and CR LF become one LF.
    Char Decode()
    {
        // The position is taken before anything is consumed, so it names the first byte of the
        // character. With no byte left, this value is returned as the end marker.
        Char c{-1, line, column};
        if (!FillRaw(1))
            return c;
        const unsigned char b0 = RawAt(0);
        std::size_t used = 1;
        std::int32_t cp;
        if (encoding == Encoding::Latin1 || b0 < 0x80) {
            cp = b0;
        } else {
            // 0x80 to 0xBF can only continue a sequence, and 0xFE and 0xFF do not occur in UTF-8.
            if (b0 < 0xC0 || b0 > 0xFD)
                Fail(16, line, column);
            const int extra = b0 >= 0xFC ? 5 : b0 >= 0xF8 ? 4 : b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
            if (!FillRaw(static_cast<std::size_t>(extra) + 1) && rawEnd - rawPos < static_cast<std::size_t>(extra) + 1) {
                // Truncated sequence: fail on the first missing continuation.
                for (std::size_t i = 1; i < rawEnd - rawPos; ++i)
                    if ((RawAt(i) & 0xC0) != 0x80)
                        Fail(16, line, column);
                Fail(16, line, column);
            }
            // The mask keeps the payload bits of the lead byte, fewer for longer sequences.
            // Example: E2 82 AC has extra = 2, so v starts as 0xE2 & 0x0F = 2, becomes 0x82 after
            // the second byte and 0x20AC after the third.
            std::uint32_t v = b0 & (0x3Fu >> extra);
            for (int i = 1; i <= extra; ++i) {
                const unsigned char b = RawAt(static_cast<std::size_t>(i));
                if ((b & 0xC0) != 0x80)
                    Fail(16, line, column);
                v = (v << 6) | (b & 0x3F);
            }
            static const std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
            // kMin holds the smallest value that needs the given number of extra bytes, which
            // rejects overlong forms: C0 80 yields 0, below 0x80. Five- and six-byte sequences get
            // this far but end up either overlong or above 0x10FFFF.
            if (v < kMin[extra] || v > 0x10FFFF)
                Fail(16, line, column);
            // Surrogates and the two noncharacters are well-formed as bytes but are not XML
            // characters, hence code 21 with the value instead of an encoding error.
            if ((v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF)
                Fail(21, line, column, {}, {}, static_cast<int>(v));
            cp = static_cast<std::int32_t>(v);
            used = static_cast<std::size_t>(extra) + 1;
        }
        if (IsForbiddenControl(cp))
            Fail(21, line, column, {}, {}, cp);
        rawPos += used;
        column += static_cast<std::int32_t>(used);
        if (cp == 0x0D) {
            // CR needs one byte of look-ahead to swallow a following LF. The column needs no
            // correction for that byte because the line feed below resets it.
            if (FillRaw(1) && RawAt(0) == 0x0A)
                ++rawPos;
            cp = 0x0A;
        }
        if (cp == 0x0A) {
            ++line;
            column = 1;
        }
        c.cp = cp;
        return c;
    }

    // Decodes just as far as needed and returns character k without consuming it. Beyond the end
    // it returns the end marker, which is stored once, so a caller may ask for a distance past the
    // end. Decoding failures surface here, possibly before earlier characters have been consumed.
    const Char &Peek(std::size_t k)
    {
        while (ahead.size() <= k) {
            if (!ahead.empty() && ahead.back().cp < 0)
                return ahead.back();
            ahead.push_back(Decode());
        }
        return ahead[k];
    }

    // Returns a copy, since the queue entry is removed. The end marker is left in place, so
    // repeated calls at the end keep returning it and cannot run past it.
    Char Next()
    {
        Char c = Peek(0);
        if (c.cp >= 0)
            ahead.pop_front();
        return c;
    }

    // Compares without consuming and stops at the first mismatch. The end marker equals no
    // character of s, so a truncated input simply does not match.
    bool LookingAt(const char *s)
    {
        for (std::size_t i = 0; s[i]; ++i)
            if (Peek(i).cp != static_cast<unsigned char>(s[i]))
                return false;
        return true;
    }

    void Skip(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            Next();
    }

    bool SkipSpace()
    {
        bool any = false;
        while (IsSpace(Peek(0).cp)) {
            Next();
            any = true;
        }
        return any;
    }

    // Checks the first character against the stricter start set, then takes name characters as
    // long as they come. The result has at least one character and may contain colons.
    std::string ReadName()
    {
        if (!IsNameStart(Peek(0).cp))
            FailHere(4);
        std::string name;
        while (IsNameChar(Peek(0).cp))
            AppendUtf8(name, Next().cp);
        return name;
    }

    // ---- references ----
    // At '&': appends the referenced text (or the reference as written) to `out`.
    // Returns false when the text was kept as written.
    bool ReadReference(std::string &out)
    {
        const Char amp = Next();
        if (Peek(0).cp == '#') {
            Next();
            const bool hex = Peek(0).cp == 'x';
            if (hex)
                Next();
            std::uint32_t value = 0;
            int digits = 0;
            for (;;) {
                const std::int32_t c = Peek(0).cp;
                int d;
                if (c >= '0' && c <= '9')
                    d = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    d = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    d = c - 'A' + 10;
                else
                    break;
                Next();
                ++digits;
                // Digits go on being consumed after the value has left the valid range, but are no
                // longer added. The largest possible result is 0x10FFFF * 16 + 15, which fits in
                // 32 bits, so a long run of digits cannot wrap round to a valid character.
                if (value <= 0x10FFFF)
                    value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
            }
            if (digits == 0 || Peek(0).cp != ';')
                FailHere(11, ";");
            Next();
            // The character rules of Decode have to be repeated because a reference bypasses it.
            // For example &#0; is refused here, at the position of the ampersand.
            if (value > 0x10FFFF || value == 0xFFFE || value == 0xFFFF || (value >= 0xD800 && value <= 0xDFFF)
                || IsForbiddenControl(static_cast<std::int32_t>(value)))
                Fail(21, amp.line, amp.column, {}, {}, static_cast<int>(value > 0x10FFFF ? 0x110000 : value));
            AppendUtf8(out, static_cast<std::int32_t>(value));
            return true;
        }
        // A named reference: the five predefined ones are resolved, anything else stays as written.
        std::string name;
        // The length limit keeps an ampersand in front of a long run of name characters from
        // collecting it all; the caller reads the remainder as ordinary text.
        while (IsNameChar(Peek(0).cp) && name.size() < 64)
            AppendUtf8(name, Next().cp);
        if (Peek(0).cp == ';') {
            static const struct { const char *name; char ch; } kPredefined[] = {
                {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
            for (const auto &entity : kPredefined) {
                if (name == entity.name) {
                    Next();
                    out += entity.ch;
                    return true;
                }
            }
            // An unknown name is not an error: &foo; reaches the handler as the same five
            // characters. Likewise an ampersand without a closing semicolon is kept along with the
            // name read so far.
            Next();
            out += '&';
            out += name;
            out += ';';
            return false;
        }
        out += '&';
        out += name;
        return false;
    }

    // ---- document ----
    void Run(const char *givenEncoding)
    {
        // An encoding given by the caller takes precedence over the one in the XML declaration,
        // which is then still reported to the handler but not applied.
        bool explicitEncoding = false;
        if (givenEncoding) {
            if (!KnownEncoding(givenEncoding, &encoding))
                Fail(17, 1, 1, givenEncoding);
            explicitEncoding = true;
        }
        if (p->startDocumentHandler)
            Call(p->startDocumentHandler(p->userData));

        if (encoding == Encoding::Utf8) {
            // Works on raw bytes and must come before the first Peek, as a byte order mark would
            // otherwise be decoded as a character and fail as text outside the root. Skipping it
            // leaves the column at 1.
            FillRaw(3);
            const std::size_t have = rawEnd - rawPos;
            if (have >= 3 && RawAt(0) == 0xEF && RawAt(1) == 0xBB && RawAt(2) == 0xBF) {
                // A first byte of 0x00, 0xFE or 0xFF cannot begin a UTF-8 document, so the
                // encoding is reported as unsupported instead of as a bad character.
                rawPos += 3;
            } else if (have >= 1 && (RawAt(0) == 0x00 || RawAt(0) == 0xFE || RawAt(0) == 0xFF)) {
                Fail(17, 1, 1, "UNKNOWN");
            }
        }

        // The character after "<?xml" decides: a target such as xml-stylesheet also starts that
        // way and has to go to ReadProcessingInstruction. The declaration is recognised only here,
        // at the very start; ReadProcessingInstruction refuses the target xml later on.
        if (LookingAt("<?xml") && (IsSpace(Peek(5).cp) || Peek(5).cp == '?'))
            ReadDeclaration(explicitEncoding);

        for (;;) {
            const std::int32_t c = Peek(0).cp;
            if (c < 0)
                break;
            if (c == '<')
                ReadMarkup();
            else
                ReadText();
        }

        // Reached at the end of input. Entries left on the stack are elements without an end tag,
        // and the innermost is the one named.
        if (!stack.empty())
            FailHere(9, stack.back().qname);
        if (!rootSeen)
            FailHere(11, "document element");
        if (p->endDocumentHandler)
            Call(p->endDocumentHandler(p->userData));
    }

    // Reads a quoted value as written, without resolving references. The closing quote must be the
    // same character as the opening one, so the other kind may occur inside.
    std::string ReadQuoted(int codeIfMissing, const char *whatIfMissing)
    {
        const std::int32_t q = Peek(0).cp;
        if (q != '"' && q != '\'')
            FailHere(codeIfMissing, whatIfMissing);
        Next();
        std::string value;
        while (Peek(0).cp != q) {
            if (Peek(0).cp < 0)
                FailHere(codeIfMissing, whatIfMissing);
            AppendUtf8(value, Next().cp);
        }
        Next();
        return value;
    }

    // Takes version, encoding and standalone in this fixed order, of which only version is
    // required. One that is out of order is not recognised by next and then fails the test for
    // "?>". Errors point to the start of the declaration.
    void ReadDeclaration(bool explicitEncoding)
    {
        const Char start = Peek(0);
        Skip(5);
        std::string version, encodingName, standalone;
        bool hasEncoding = false, hasStandalone = false;

        auto pseudo = [&](const char *name, std::string &value) {
            if (!SkipSpace() || !LookingAt(name))
                return false;
            Skip(std::strlen(name));
            SkipSpace();
            if (Peek(0).cp != '=')
                FailAt(start, 18, "XML");
            Next();
            SkipSpace();
            value = ReadQuoted(18, "XML");
            return true;
        };
        // Each pseudo-attribute needs whitespace before it; peek without consuming so that a
        // missing one can still be followed by the end of the declaration.
        auto next = [&](const char *name, std::string &value) {
            std::size_t i = 0;
            while (IsSpace(Peek(i).cp))
                ++i;
            if (i == 0)
                return false;
            for (std::size_t k = 0; name[k]; ++k)
                if (Peek(i + k).cp != static_cast<unsigned char>(name[k]))
                    return false;
            return pseudo(name, value);
        };

        if (!next("version", version) || version != "1.0")
            FailAt(start, 18, "XML");
        hasEncoding = next("encoding", encodingName);
        hasStandalone = next("standalone", standalone);
        if (hasStandalone && standalone != "yes" && standalone != "no")
            FailAt(start, 18, "XML");
        SkipSpace();
        if (!LookingAt("?>"))
            FailAt(start, 18, "XML");
        Skip(2);
        if (hasEncoding && !explicitEncoding) {
            // Switching now works because Decode takes bytes only on demand: bytes buffered in raw
            // are still undecoded and will be read under the new encoding.
            Encoding chosen;
            if (!KnownEncoding(encodingName, &chosen))
                FailAt(start, 17, encodingName);
            // Nothing past "?>" has been decoded yet, so the switch applies from here on.
            encoding = chosen;
        }
        if (p->xmlDeclarationHandler)
            Call(p->xmlDeclarationHandler(p->userData, version.c_str(), hasEncoding ? encodingName.c_str() : nullptr,
                                          hasStandalone ? standalone.c_str() : nullptr));
    }

    // Whitespace-only text goes to its own handler, and only inside an element; outside the root
    // it is dropped. The text is cleared even if no handler is set, so the caller can go on
    // filling it.
    void FlushText(std::string &text, bool whitespaceOnly)
    {
        if (text.empty())
            return;
        if (whitespaceOnly) {
            if (!stack.empty() && p->ignorableWhitespaceHandler)
                Call(p->ignorableWhitespaceHandler(p->userData, text.c_str(), static_cast<int>(text.size())));
        } else if (p->charactersHandler) {
            Call(p->charactersHandler(p->userData, text.c_str(), static_cast<int>(text.size())));
        }
        text.clear();
    }

    void ReadText()
    {
        std::string text;
        bool whitespaceOnly = true;
        // Splits leading whitespace from the text after it: for "  ab " the handlers get two
        // spaces as ignorable and then "ab " as characters. Once a non-space has been seen, later
        // whitespace stays part of the text. A reference counts as non-space here because the test
        // sees its ampersand.
        for (;;) {
            const Char &c = Peek(0);
            if (c.cp < 0 || c.cp == '<')
                break;
            if (!IsSpace(c.cp)) {
                if (stack.empty())
                    FailHere(13);
                // The sequence "]]>" may not appear literally in text. The single-character test
                // comes first to spare the look-ahead for ordinary characters.
                if (c.cp == ']' && LookingAt("]]>"))
                    FailHere(3);
                if (whitespaceOnly && !text.empty())
                    FlushText(text, true);
                whitespaceOnly = false;
            }
            if (c.cp == '&') {
                ReadReference(text);
            } else {
                AppendUtf8(text, Next().cp);
            }
            // Checked after a whole character or reference has been appended, so a piece never
            // ends inside a UTF-8 sequence. Handlers must expect one run of text in several calls.
            if (text.size() >= kTextChunk)
                FlushText(text, whitespaceOnly);
        }
        FlushText(text, whitespaceOnly);
    }

    void ReadMarkup()
    {
        if (Peek(1).cp == '!') {
            if (LookingAt("<![CDATA["))
                return ReadCData();
            if (LookingAt("<!--"))
                return ReadComment();
            // Consuming '<' first makes the error point to the exclamation mark.
            Next();
            FailHere(3); // DOCTYPE and any other declaration
        }
        if (Peek(1).cp == '?')
            return ReadProcessingInstruction();
        if (Peek(1).cp == '/')
            return ReadEndTag();
        ReadStartTag();
    }

    void ReadCData()
    {
        if (stack.empty())
            FailHere(13);
        Skip(9);
        const bool deliver = p->startCDataHandler != nullptr;
        if (deliver)
            Call(p->startCDataHandler(p->userData));
        std::string text;
        while (!LookingAt("]]>")) {
            if (Peek(0).cp < 0)
                FailHere(11, "]]>");
            AppendUtf8(text, Next().cp);
            // Clears the piece even when nothing is delivered, so a large section does not build
            // up in memory.
            if (text.size() >= kTextChunk) {
                if (deliver && p->charactersHandler)
                    Call(p->charactersHandler(p->userData, text.c_str(), static_cast<int>(text.size())));
                text.clear();
            }
        }
        Skip(3);
        if (deliver && p->charactersHandler && !text.empty())
            Call(p->charactersHandler(p->userData, text.c_str(), static_cast<int>(text.size())));
        if (p->endCDataHandler)
            Call(p->endCDataHandler(p->userData));
    }

    // The comment is gathered whole and passed in one call, unlike text and CDATA, which are split
    // into pieces. A double hyphen inside is accepted as content.
    void ReadComment()
    {
        Skip(4);
        std::string text;
        while (!LookingAt("-->")) {
            if (Peek(0).cp < 0)
                FailHere(11, "-->");
            AppendUtf8(text, Next().cp);
        }
        Skip(3);
        if (p->commentHandler)
            Call(p->commentHandler(p->userData, text.c_str(), static_cast<int>(text.size())));
    }

    void ReadProcessingInstruction()
    {
        Skip(2);
        if (IsSpace(Peek(0).cp))
            FailHere(7);
        const Char at = Peek(0);
        const std::string target = ReadName();
        if (EqualsIgnoringCase(target, "xml"))
            FailAt(at, 18, "XML");
        std::string data;
        if (!LookingAt("?>")) {
            // Whitespace must separate target and data and is not part of the data. Without data
            // the handler receives an empty string, not null.
            if (!SkipSpace())
                FailHere(4);
            while (!LookingAt("?>")) {
                if (Peek(0).cp < 0)
                    FailHere(11, "?>");
                AppendUtf8(data, Next().cp);
            }
        }
        Skip(2);
        if (p->processingInstructionHandler)
            Call(p->processingInstructionHandler(p->userData, target.c_str(), data.c_str()));
    }

    // Trims both ends and folds inner runs of whitespace to one space: "  a \t b " becomes "a b".
    // A space is only noted as pending, and written when another character follows, so trailing
    // whitespace disappears by itself.
    static std::string Normalise(const std::string &v)
    {
        std::string out;
        bool pendingSpace = false;
        for (char ch : v) {
            if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
                pendingSpace = !out.empty();
            } else {
                if (pendingSpace)
                    out += ' ';
                pendingSpace = false;
                out += ch;
            }
        }
        return out;
    }

    std::string ReadAttributeValue()
    {
        const std::int32_t q = Peek(0).cp;
        if (q != '"' && q != '\'')
            FailHere(11, "String");
        Next();
        std::string value;
        for (;;) {
            const std::int32_t c = Peek(0).cp;
            if (c < 0)
                FailHere(11, "String");
            if (c == q)
                break;
            // A literal '<' is refused in a value, while &lt; passes because ReadReference appends
            // its result without coming through this test.
            if (c == '<')
                FailHere(3);
            if (c == '&')
                ReadReference(value);
            else
                AppendUtf8(value, Next().cp);
        }
        Next();
        return (p->options & XML_OPTION_RAW_ATTRIBUTES) ? value : Normalise(value);
    }

    // Searches from the newest binding back, so an inner declaration hides an outer one of the
    // same prefix. The pointer is into the bindings list and must be used before that list
    // changes.
    const std::string *LookUp(const std::string &prefix) const
    {
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
            if (it->prefix == prefix)
                return &it->uri;
        return nullptr;
    }

    // Splits at the first colon, so a:b:c gives a and b:c. A name with no colon, or whose first
    // colon is its first or last character, returns false and leaves both outputs unchanged.
    static bool SplitName(const std::string &qname, std::string &prefix, std::string &local)
    {
        const std::size_t colon = qname.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == qname.size())
            return false;
        prefix = qname.substr(0, colon);
        local = qname.substr(colon + 1);
        return true;
    }

    struct Attr
    {
        std::string qname, value, nsName, localName, prefix;
        Char at;
        bool declaration = false;
    };

    void ReadStartTag()
    {
        Next(); // '<'
        const Char nameAt = Peek(0);
        const std::string qname = ReadName();
        if (stack.empty() && rootSeen)
            FailAt(nameAt, 12);

        std::vector<Attr> attrs;
        bool empty = false;
        for (;;) {
            // Remembered because whitespace is optional before '>' and "/>" but required before an
            // attribute; a="1"b="2" therefore fails with code 8.
            const bool spaced = SkipSpace();
            const std::int32_t c = Peek(0).cp;
            if (c == '>') {
                Next();
                break;
            }
            if (c == '/') {
                if (Peek(1).cp != '>') {
                    Next();
                    FailHere(11, ">");
                }
                Skip(2);
                empty = true;
                break;
            }
            if (c < 0 || !IsNameStart(c)) {
                if (c < 0 || !spaced)
                    FailHere(11, ">");
                FailHere(4);
            }
            if (!spaced)
                FailHere(8);
            Attr a;
            a.at = Peek(0);
            a.qname = ReadName();
            SkipSpace();
            if (Peek(0).cp != '=')
                FailHere(11, "=");
            Next();
            SkipSpace();
            a.value = ReadAttributeValue();
            // Compares qualified names as written, against the attributes of this tag read so far,
            // and reports the position of the repeated one.
            for (const Attr &other : attrs)
                if (other.qname == a.qname)
                    FailAt(a.at, 15, a.qname);
            attrs.push_back(std::move(a));
        }

        const std::size_t bindingsBefore = bindings.size();
        std::string nsName, localName;
        if (p->options & XML_OPTION_NAMESPACES) {
            // Declarations are collected in a pass of their own, since they also apply to
            // attributes written before them in the tag and to the element's own name.
            for (Attr &a : attrs) {
                if (a.qname == "xmlns") {
                    a.declaration = true;
                    bindings.push_back({std::string(), a.value});
                } else if (a.qname.compare(0, 6, "xmlns:") == 0) {
                    a.declaration = true;
                    const std::string prefix = a.qname.substr(6);
                    if (a.value.empty())
                        FailAt(a.at, 19, a.qname);
                    for (std::size_t i = bindingsBefore; i < bindings.size(); ++i)
                        if (bindings[i].prefix == prefix)
                            FailAt(a.at, 15, a.qname);
                    bindings.push_back({prefix, a.value});
                }
            }
            for (Attr &a : attrs) {
                if (a.declaration) {
                    a.nsName = kXmlnsNamespace;
                    if (a.qname.size() > 6) {
                        a.prefix = "xmlns";
                        a.localName = a.qname.substr(6);
                    }
                    continue;
                }
                // An attribute without a prefix stays in no namespace; the default namespace
                // applies to elements only. Its localName stays empty and handlers find the name
                // in qname.
                if (!SplitName(a.qname, a.prefix, a.localName))
                    continue;
                if (a.prefix == "xml") {
                    a.nsName = kXmlNamespace;
                    if (a.localName == "space" && a.value != "default" && a.value != "preserve")
                        FailAt(a.at, 19, a.qname);
                    continue;
                }
                const std::string *uri = LookUp(a.prefix);
                if (!uri || uri->empty())
                    FailAt(a.at, 14, a.prefix);
                a.nsName = *uri;
            }
            std::string prefix;
            if (SplitName(qname, prefix, localName)) {
                if (prefix == "xml") {
                    nsName = kXmlNamespace;
                } else {
                    const std::string *uri = LookUp(prefix);
                    if (!uri || uri->empty())
                        FailAt(nameAt, 14, prefix);
                    nsName = *uri;
                }
            } else {
                localName.clear();
                // An unprefixed element takes the innermost default namespace, or an empty one if
                // none is declared. Its localName is passed as an empty string.
                const std::string *uri = LookUp(std::string());
                nsName = uri ? *uri : std::string();
            }
        }

        rootSeen = true;
        if (p->startElementHandler) {
            XmlList list;
            const bool passDecls = (p->options & XML_OPTION_NAMESPACES) == 0
                || (p->options & XML_OPTION_NAMESPACE_DECLS) != 0;
            for (const Attr &a : attrs) {
                if (a.declaration && !passDecls)
                    continue;
                // Stores pointers into attrs, which is no longer changed at this point; adding to
                // it later could move the strings and leave the list dangling.
                list.items.push_back({a.qname.c_str(), a.value.c_str(), a.nsName.c_str(), a.localName.c_str(),
                                      a.prefix.c_str()});
            }
            Call(p->startElementHandler(p->userData, nsName.c_str(), localName.c_str(), qname.c_str(), &list));
        }
        // An empty-element tag never goes on the stack: its end is reported at once and its
        // bindings are dropped here, as ReadEndTag would do for a separate end tag.
        if (empty) {
            if (p->endElementHandler)
                Call(p->endElementHandler(p->userData, nsName.c_str(), localName.c_str(), qname.c_str()));
            bindings.resize(bindingsBefore);
        } else {
            stack.push_back({qname, std::move(nsName), std::move(localName), bindingsBefore});
        }
    }

    void ReadEndTag()
    {
        Skip(2);
        const Char nameAt = Peek(0);
        const std::string name = ReadName();
        SkipSpace();
        if (Peek(0).cp != '>')
            FailHere(11, ">");
        Next();
        if (stack.empty())
            FailAt(nameAt, 5, name);
        if (stack.back().qname != name)
            FailAt(nameAt, 10, stack.back().qname, name);
        // A reference into the stack, so the entry must stay until the handler has returned and
        // the bindings are cut back; popping comes last.
        const OpenElement &open = stack.back();
        if (p->endElementHandler)
            Call(p->endElementHandler(p->userData, open.nsName.c_str(), open.localName.c_str(), open.qname.c_str()));
        bindings.resize(open.bindingsBefore);
        stack.pop_back();
    }
};

XmlParser::XmlParser() = default;
// Defined here, where XmlParserState is a complete type, as destroying the state held by the
// parser requires it.
XmlParser::~XmlParser() = default;

// On lack of memory both the return value and *out are null; nothing is thrown for the allocation
// itself. The caller releases the parser with FreeXmlParser.
XmlParser *CreateXmlParser(XmlParser **out)
{
    XmlParser *parser = new (std::nothrow) XmlParser;
    if (out)
        *out = parser;
    return parser;
}

void FreeXmlParser(XmlParser *parser) { delete parser; }

const char *XmlErrorFormat(int errorCode)
{
    // Indexed directly by error code, so the order is fixed and a new entry means raising the
    // upper limit below. Changing a placeholder also requires a change in XmlParserState::Fail.
    static const char *const kFormats[] = {
        nullptr,
        "Out of memory",
        "Fatal error (code: %d)",
        "Invalid token",
        "Invalid name",
        "End tag '%s' was not expected here",
        "Reference to undefined entity '%s'",
        "Whitespace not allowed here",
        "Whitespace required",
        "Tag '%s' was not closed",
        "Expected '%s', found '%s'",
        "Expected '%s'",
        "Only one top level element is allowed",
        "Invalid at the top level of the document",
        "Undefined namespace prefix '%s'",
        "Duplicate attribute '%s'",
        "Encoding error",
        "Unsupported encoding '%s'",
        "Invalid %s declaration",
        "Invalid value for attribute '%s'",
        "Parsing aborted",
        "Illegal character #x%04X",
        "Recursive reference in entity '%s'",
    };
    if (errorCode < 1 || errorCode > 22)
        return nullptr;
    return kFormats[errorCode];
}

namespace {

// Copies at most 127 bytes, never ending inside a UTF-8 sequence.
void StoreErrorText(XmlParser *parser, const std::string &text)
{
    std::size_t n = text.size();
    if (n > sizeof parser->errorText - 1) {
        n = sizeof parser->errorText - 1;
        // text[n] is the first byte left out. While it is a continuation byte the cut lies inside
        // a character, so it moves back: if a two-byte character occupies bytes n - 1 and n, the
        // cut ends up before its lead byte.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(parser->errorText, text.data(), n);
    parser->errorText[n] = '\0';
}

// The code is recorded in either case, while text and position are filled in only when there is a
// handler to read them.
void Report(XmlParser *parser, const XmlFailure &failure)
{
    parser->errorCode = failure.code;
    if (!parser->errorHandler)
        return;
    StoreErrorText(parser, failure.text);
    parser->errorLine = failure.line;
    parser->errorColumn = failure.column;
    parser->errorHandler(parser);
}

} // namespace

// Returns 1 on success and 0 on failure, and can be called again with the same parser, since
// results are reset and the state is rebuilt. A handler must not start a parse on the parser it
// was called from: that would replace the state still running. A null encoding leaves the choice
// to the document, with UTF-8 as the default.
int ParseXml(XmlParser *parser, XmlInputFunction input, void *inputData, const char *encoding)
{
    if (!parser)
        return 0;
    parser->errorCode = 0;
    parser->errorText[0] = '\0';
    parser->errorLine = 0;
    parser->errorColumn = 0;
    if (!input) {
        Report(parser, XmlFailure{2, "Fatal error (code: 2)", 0, 0});
        return 0;
    }
    try {
        parser->state = std::make_unique<XmlParserState>();
        XmlParserState &s = *parser->state;
        s.p = parser;
        s.input = input;
        s.inputData = inputData;
        s.Run(encoding);
    } catch (const XmlFailure &failure) {
        // The state is released before the error handler runs; the failure holds its own copy of
        // the text, so nothing in it refers to the discarded state.
        parser->state.reset();
        Report(parser, failure);
        return 0;
    } catch (const std::bad_alloc &) {
        parser->state.reset();
        Report(parser, XmlFailure{1, "Out of memory", 0, 0});
        return 0;
    }
    parser->state.reset();
    return 1;
}

// Maps internal failures and an abort by a handler to E_FAIL and faults of the document to
// E_FILE_INVALID. Codes outside the table also end up in the default case.
HRESULT XmlErrorToHResult(int errorCode)
{
    switch (errorCode) {
    case 0:
        return S_OK;
    case 1:
        return E_OUTOFMEMORY;
    case 2:
    case 20:
        return E_FAIL;
    default:
        return E_FILE_INVALID;
    }
}
