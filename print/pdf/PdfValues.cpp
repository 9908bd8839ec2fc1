/*
 * Turns in-memory PDF values into the bytes of a PDF file and passes them to a buffered sink.
 * VALUE::Write formats simple values into a temporary string and sends arrays and dictionaries to
 * helpers that call VALUE::Write again for their members, so nesting is followed by recursion. The
 * indent travels along: 0 keeps a dictionary on one line, and a larger number puts entries on
 * lines of their own. Once an emission has thrown, the sink ignores further Put and Flush calls. A
 * dictionary keeps its entries in insertion order beside an index from key to position, and the
 * two must change together.
 */
#include "print/pdf/Pdf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------------------------------
// SINK

CPdf::SINK::SINK(std::size_t bufferSize) : m_buffer(bufferSize) {}

CPdf::SINK::~SINK() = default;

void CPdf::SINK::EmitChecked(const char *data, std::size_t count)
{
    if (count == 0)
        return;
    try {
        // On a throw, part of the data may already be out, but the emitted count stays as it was.
        // The flag is set whatever the exception type, and the exception goes on unchanged.
        Emit(data, count);
    } catch (...) {
        m_failed = true;
        throw;
    }
    m_emitted += count;
}

// With a buffer of 8 bytes and 6 in use, a put of 2 fills the buffer and emits nothing, a put of 5
// emits the 6 and then buffers the 5, and a put of 8 emits the 6 and then goes straight through.
void CPdf::SINK::Put(const void *data, std::size_t count)
{
    if (m_failed || count == 0)
        return;
    const char *bytes = static_cast<const char *>(data);
    if (m_used + count <= m_buffer.size()) {
        std::memcpy(m_buffer.data() + m_used, bytes, count);
        m_used += count;
        return;
    }
    // Must come before either branch, because the buffered bytes precede the new ones in the file.
    // If it throws, none of the new data has been taken.
    Flush();
    if (count < m_buffer.size()) {
        std::memcpy(m_buffer.data(), bytes, count);
        m_used = count;
    } else {
        // Large blocks (image data) go straight through rather than through the buffer.
        EmitChecked(bytes, count);
    }
}

void CPdf::SINK::Flush()
{
    if (m_failed || m_used == 0)
        return;
    const std::size_t used = m_used;
    m_used = 0;
    try {
        EmitChecked(m_buffer.data(), used);
    } catch (...) {
        // The bytes count as held again, although the failure flag now keeps them from being sent
        // a second time.
        m_used = used;
        throw;
    }
}

// ---------------------------------------------------------------------------------------
// Number and string forms

void pdf_format::AppendInteger(std::string &out, std::int64_t value)
{
    // The longest value, the smallest 64-bit integer, takes 20 characters with its sign. The
    // conversion writes no closing zero, so the end comes from the result pointer.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

void pdf_format::AppendReal(std::string &out, double value)
{
    // A reader cannot take "nan" or "inf"; such a value can only come from a fault upstream.
    if (!std::isfinite(value))
        value = 0;
    // Fixed notation of the largest double needs 309 digits before the point, besides the sign,
    // the point and one decimal. 12.34 comes out as "12.3" and 2 as "2.0".
    char digits[400];
    const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1);
    out.append(digits, result.ptr);
}

void pdf_format::AppendContentNumber(std::string &out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Six significant digits as printf's %g rounds them, then laid out without an
    // exponent: PDF has no exponent form, and a reader drops an operator that uses one.
    char sci[32];
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, 5);
    const std::string_view text(sci, std::size_t(result.ptr - sci));
    std::size_t pos = 0;
    // The sign goes out at once, so that the rest works on bare digits.
    if (text[pos] == '-') {
        out.push_back('-');
        ++pos;
    }
    std::string digits;
    for (; pos < text.size() && text[pos] != 'e'; ++pos)
        if (text[pos] != '.')
            digits.push_back(text[pos]);
    int exponent = 0;
    // from_chars does not accept a leading plus, so that sign is stepped over, while a minus is
    // left for it to read.
    std::from_chars(text.data() + pos + 1 + (text[pos + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // One digit is kept, so zero, which arrives as "000000", ends as "0" and is caught below.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (digits == "0") {
        out.push_back('0');
        return;
    }
    const int count = int(digits.size());
    // The first digit stands for ten to the power of the exponent. 1234567 becomes 1.23457e+06,
    // that is digits "123457" and exponent 6, so one zero is added: "1234570". 12.5 has digits
    // "125" and exponent 1, which puts the point after two digits. 0.00125 has exponent -3, which
    // puts two zeros after "0.".
    if (exponent >= count - 1) {
        out += digits;
        out.append(std::size_t(exponent - (count - 1)), '0');
    } else if (exponent >= 0) {
        out.append(digits, 0, std::size_t(exponent + 1));
        out.push_back('.');
        out.append(digits, std::size_t(exponent + 1));
    } else {
        out += "0.";
        out.append(std::size_t(-exponent - 1), '0');
        out += digits;
    }
}

// Both parentheses are escaped even where they are balanced, so no count of open ones is needed.
// Line ends are escaped because a reader takes a raw CR or CR LF inside a string as a single LF.
void pdf_format::AppendLiteralString(std::string &out, std::string_view text)
{
    out.push_back('(');
    for (const char ch : text) {
        // Where char is signed, bytes above 0x7F would be negative and fall into the
        // control-character test below.
        const auto byte = static_cast<unsigned char>(ch);
        switch (byte) {
        case '\\':
        case '(':
        case ')':
            out.push_back('\\');
            out.push_back(ch);
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            // Bytes above 0x7F stay as they are, so ordinary paths keep their bytes.
            if (byte < 0x20 || byte == 0x7F) {
                // Three digits are written even for small values, so a digit that follows in the
                // text is not read as part of the escape. 0x1B becomes "\033".
                const char octal[4] = {'\\', char('0' + (byte >> 6)), char('0' + ((byte >> 3) & 7)),
                                       char('0' + (byte & 7))};
                out.append(octal, 4);
            } else {
                out.push_back(ch);
            }
        }
    }
    out.push_back(')');
}

// ---------------------------------------------------------------------------------------
// VALUE, ARRAY, DICTIONARY

CPdf::VALUE::VALUE(const ARRAY &array) : m_type(ARRAY_VALUE), m_elements(array.begin(), array.end()) {}

// Copies the entries in their order, so later changes to the source dictionary do not reach this
// value.
CPdf::VALUE::VALUE(const DICTIONARY &dictionary)
    : m_type(DICTIONARY_VALUE), m_entries(dictionary.Entries().begin(), dictionary.Entries().end())
{
}

namespace {

// The tab count must not be negative, since it is converted to an unsigned length. The size of the
// literal includes CR, LF and the closing zero, hence the 3 taken off. Three tabs make one put of
// 5 bytes.
void PdfPutIndentedLineEnd(CPdf::SINK &out, int tabs)
{
    static constexpr char kPdfLineEndAndTabs[] = "\r\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    constexpr int kPdfTabsAtHand = int(sizeof kPdfLineEndAndTabs) - 3;
    out.Put(kPdfLineEndAndTabs, 2 + std::size_t(std::min(tabs, kPdfTabsAtHand)));
    for (int i = kPdfTabsAtHand; i < tabs; ++i)
        out.Put("\t", 1);
}

void PdfWriteArrayElements(CPdf::SINK &out, const std::vector<CPdf::VALUE> &elements)
{
    // Elements always go on one line, so a dictionary inside an array stays on one line.
    out.Put("[", 1);
    for (const CPdf::VALUE &element : elements) {
        out.Put(" ", 1);
        element.Write(out, 0);
    }
    out.Put(" ]", 2);
}

// At indent 0 the result looks like "<< /Count 2 >>". At indent 1 each key follows one tab and the
// closing brackets stand at the margin. A nested dictionary closes level with the keys of the one
// around it.
template <typename Entries>
void PdfWriteDictionaryEntries(CPdf::SINK &out, const Entries &entries, int indent)
{
    out.Put("<<", 2);
    for (const auto &[key, value] : entries) {
        if (indent == 0)
            out.Put(" ", 1);
        else
            PdfPutIndentedLineEnd(out, indent);
        out.Put("/", 1);
        out.Put(key);
        out.Put(" ", 1);
        // 0 must be passed on as 0, because adding 1 would switch a nested dictionary to the form
        // with line ends.
        value.Write(out, indent == 0 ? 0 : indent + 1);
    }
    if (indent == 0)
        out.Put(" ", 1);
    else
        PdfPutIndentedLineEnd(out, indent - 1);
    out.Put(">>", 2);
}

} // namespace

// Cases that build text leave the switch and are put at the end, while those that write to the
// sink themselves return. Only dictionaries use the indent.
void CPdf::VALUE::Write(SINK &out, int indent) const
{
    std::string text;
    switch (m_type) {
    case EMPTY:
        return;
    case BOOLEAN:
        out.Put(m_boolean ? std::string_view("true") : std::string_view("false"));
        return;
    case INTEGER:
        pdf_format::AppendInteger(text, m_integer);
        break;
    case REAL:
        pdf_format::AppendReal(text, m_real);
        break;
    case LITERAL_STRING:
        pdf_format::AppendLiteralString(text, m_text);
        break;
    case HEX_STRING: {
        static constexpr char kPdfHexDigits[] = "0123456789abcdef";
        text.reserve(m_bytes.size() * 2 + 2);
        text.push_back('<');
        for (const std::uint8_t byte : m_bytes) {
            text.push_back(kPdfHexDigits[byte >> 4]);
            text.push_back(kPdfHexDigits[byte & 0xF]);
        }
        text.push_back('>');
        break;
    }
    case ARRAY_VALUE:
        PdfWriteArrayElements(out, m_elements);
        return;
    case DICTIONARY_VALUE:
        PdfWriteDictionaryEntries(out, m_entries, indent);
        return;
    case NAME_VALUE:
        out.Put("/", 1);
        out.Put(m_name);
        return;
    // The generation is fixed at 0, as in the object lines and the cross-reference entries of the
    // writer. Object 12 is referred to as "12 0 R".
    case INDIRECT_REFERENCE:
        pdf_format::AppendInteger(text, m_objectNumber);
        text += " 0 R";
        break;
    }
    out.Put(text);
}

void CPdf::ARRAY::Write(SINK &out) const { PdfWriteArrayElements(out, *this); }

CPdf::DICTIONARY::DICTIONARY(const std::string &typeName)
{
    if (!typeName.empty())
        Set("Type", NAME{typeName});
}

// Adds an empty value for a new key. The reference holds only until another new key is added,
// since growth of the vector can move the entries. Setting a key again keeps its first place in
// the output.
CPdf::VALUE &CPdf::DICTIONARY::operator[](const std::string &key)
{
    // The position is the size before the entry is appended, so the third key gets index 2.
    const auto [it, inserted] = m_index.try_emplace(key, m_entries.size());
    if (inserted)
        m_entries.emplace_back(key, VALUE());
    return m_entries[it->second].second;
}

CPdf::DICTIONARY &CPdf::DICTIONARY::Set(const std::string &key, const VALUE &value)
{
    // The value may live in this dictionary, and a new key can move the entries.
    VALUE copy = value;
    (*this)[key] = std::move(copy);
    return *this;
}

// Gives null for a missing key and, unlike the subscript operator, adds nothing. The pointer is
// good only until a new key is added.
const CPdf::VALUE *CPdf::DICTIONARY::Find(const std::string &key) const
{
    const auto it = m_index.find(key);
    return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

void CPdf::DICTIONARY::Write(SINK &out, int indent) const { PdfWriteDictionaryEntries(out, m_entries, indent); }
