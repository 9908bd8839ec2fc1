/*
 * Reads an XML definition file into EXPORT_DEFINITION records and derives the names and column
 * templates built from them. ReadFile pulls the file through the XML parser, whose callbacks land
 * in StartElement, Characters and EndElement. The stack m_states tells which element is open and
 * so which names are recognised. The attribute readers fill the shared m_current, and
 * FinishDefinition files or drops it when the element below the root closes. A broken rule goes
 * through Fail, which stops the parse and leaves its HRESULT in m_status.
 */
#include "export/wizard/ExportDefinitions.h"

#include "common/Utilities.h"
#include "common/xml/XmlParser.h"
#include "platform/text/CodePage.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace {

// Parse states: the innermost open element.
enum DefinitionState : int
{
    StateNone = 0,
    StateRoot = 1,
    // Entered for an unknown name and for anything below an Images, an Add or another skipped
    // element. It leads to no state but itself, so the whole subtree stays skipped.
    StateSkipped = 2,
    StateDefinition = 3,
    StateImages = 4,
    StateTextFile = 5,
    StateTextFileAdd = 6,
    StateExtraFields = 7,
    StateExtraFieldsAdd = 8,
};

bool DefNameIs(const char *name, const char *want)
{
    return QString::fromUtf8(name).compare(QLatin1String(want), Qt::CaseInsensitive) == 0;
}

// Latin-1 takes each byte as one character, so the comparison needs no valid UTF-8, and a byte
// outside ASCII matches no keyword.
bool DefRawIs(const QByteArray &value, const char *want)
{
    return QString::fromLatin1(value).compare(QLatin1String(want), Qt::CaseInsensitive) == 0;
}

// A decimal number as the C library reads one: leading blanks, a sign, the digits; nothing
// readable gives 0.
long DefDecimal(const QByteArray &value)
{
    // Trailing text is ignored, so "300dpi" gives 300. A number too large for a long comes back as
    // LONG_MAX, which the checks in ReadRoot and ReadImages refuse.
    return std::strtol(value.constData(), nullptr, 10);
}

// Two whole numbers: skip non-digits, read digits, skip non-digits, read digits. A missing
// number is 0.
void DefTwoNumbers(const QByteArray &value, long &first, long &second)
{
    long numbers[2] = {0, 0};
    qsizetype at = 0;
    for (long &n : numbers) {
        // A sign or a decimal point is just another separator: "1200 x 1500" gives 1200 and 1500,
        // "8.5x11" gives 8 and 5, and "320" gives 320 and 0.
        while (at < value.size() && !(value[at] >= '0' && value[at] <= '9'))
            ++at;
        while (at < value.size() && value[at] >= '0' && value[at] <= '9') {
            // The clamp keeps the result within the std::int32_t fields that ReadImages stores it
            // in.
            n = std::min(n * 10 + (value[at] - '0'), 0x7FFFFFFFL);
            ++at;
        }
    }
    first = numbers[0];
    second = numbers[1];
}

// A folder or file name from a definition must stay below the run's export folder: no root,
// no drive, no parent step.
bool DefRelativePathIsSafe(const QString &path)
{
    if (path.startsWith(u'/') || path.startsWith(u'\\'))
        return false;
    if (path.size() >= 2 && path[1] == u':')
        return false;
    // Both kinds of slash split the path, so "a\..\b" is refused, while a name that merely
    // contains dots, such as "a..b", passes. An empty path passes too, which an absent attribute
    // relies on.
    for (const QString &part : path.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

// The code of a field keyword; empty for an unknown one.
QString DefFieldCode(const QString &keyword)
{
    // The keywords ignore case but the codes do not: 'f' is the first name and 'F' the folder.
    static const struct
    {
        const char *keyword;
        char code;
    } kFields[] = {
        {"image-filename", '@'}, {"image-folder", '/'}, {"image-volume", ':'}, {"id", 'i'},
        {"barcode", 'b'},        {"firstname", 'f'},    {"folder", 'F'},       {"password", '?'},
        {"lastname", 'l'},       {"name", 'n'},         {"homeroom", 'h'},     {"period", 'p'},
        {"teacher", 't'},        {"group", 'G'},        {"schoolname", 's'},   {"order", 'o'},
    };
    for (const auto &f : kFields)
        if (keyword.compare(QLatin1String(f.keyword), Qt::CaseInsensitive) == 0)
            return QString(QLatin1Char(f.code));
    // A keyword starting with "@" carries a field name of its own: "@Track" becomes "=Track"
    // followed by a tab, which ends the name. A lone "@" counts as unknown.
    if (keyword.size() > 1 && keyword.startsWith(u'@'))
        return u'=' + keyword.mid(1) + u'\t';
    return QString();
}

// The delimiter keyword or single character; nullopt for anything else.
std::optional<QChar> DefDelimiter(const QByteArray &raw)
{
    if (DefRawIs(raw, "tab"))
        return QChar(u'\t');
    if (DefRawIs(raw, "comma"))
        return QChar(u',');
    // The size is in bytes, so an empty value or a character that takes two bytes in UTF-8 gives
    // nullopt, and ReadTextFile then refuses the file.
    if (raw.size() == 1)
        return text::Windows1252ToUnicode(static_cast<unsigned char>(raw[0]));
    return std::nullopt;
}

std::optional<bool> DefQuoted(const QByteArray &raw)
{
    if (DefRawIs(raw, "yes") || raw == "1")
        return true;
    if (DefRawIs(raw, "no") || raw == "0")
        return false;
    return std::nullopt;
}

// The attributes of one element by name (compared ignoring case): raw bytes, or the text
// converted from UTF-8.
class DefAttributes
{
public:
    // Only the pointer is kept, so the object serves within the callback that received the list. A
    // null list reads as no attributes.
    explicit DefAttributes(const XmlList *list) : m_list(list) {}

    int Count() const { return m_list ? XmlListCount(m_list) : 0; }

    bool HasNamespace() const
    {
        for (int i = 0; i < Count(); ++i) {
            const XmlAttribute *a = XmlListItem(m_list, i);
            if ((a->namespaceName && *a->namespaceName) || (a->prefix && *a->prefix)
                || std::strchr(a->qualifiedName, ':'))
                return true;
        }
        return false;
    }

    // The first attribute of that name wins. An absent attribute gives nullopt and an empty one an
    // empty value, so a caller can keep its default for the first and still judge the second.
    std::optional<QByteArray> Raw(const char *name) const
    {
        for (int i = 0; i < Count(); ++i) {
            const XmlAttribute *a = XmlListItem(m_list, i);
            if (DefNameIs(a->qualifiedName, name))
                return QByteArray(a->value);
        }
        return std::nullopt;
    }

    // nullopt when absent; ok becomes false when the value does not convert.
    std::optional<QString> Text(const char *name, bool &ok) const
    {
        const std::optional<QByteArray> raw = Raw(name);
        if (!raw)
            return std::nullopt;
        QString text;
        // ok is only ever lowered, never raised, so a caller can pass one flag through several
        // calls and test it once at the end.
        if (!Utf8ToAnsi(*raw, text))
            ok = false;
        return text;
    }

private:
    const XmlList *m_list;
};

} // namespace

// Joins the parser's plain function pointers to the reader, which travels as the user pointer set
// in ReadFile. The element and text callbacks return 0 to go on and 1 to stop.
struct CExportDefinitionReader::Parser
{
    static CExportDefinitionReader *Self(void *user) { return static_cast<CExportDefinitionReader *>(user); }

    static int Start(void *user, const char *namespaceName, const char *, const char *qualifiedName,
                     const XmlList *attributes)
    {
        return Self(user)->StartElement(namespaceName, qualifiedName, attributes);
    }
    static int End(void *user, const char *, const char *, const char *) { return Self(user)->EndElement(); }
    static int Chars(void *user, const char *text, int length) { return Self(user)->Characters(text, length); }
    // Text of a CDATA section is never whitespace between elements: the file is refused.
    static int CData(void *user) { return Self(user)->Fail(E_FILE_INVALID); }

    struct Input
    {
        QFile *file;
        HRESULT *status;
    };
    // Unlike in the other callbacks, 1 means success here and 0 failure. The end of the file is a
    // success with nothing delivered; a read error leaves its HRESULT in the reader's m_status,
    // where ReadFile finds it.
    static int Read(char *buffer, int capacity, int *delivered, void *data)
    {
        auto *in = static_cast<Input *>(data);
        const qint64 n = in->file->read(buffer, capacity);
        if (n < 0) {
            *in->status = HRESULT_FROM_WIN32(30); // ERROR_READ_FAULT
            *delivered = 0;
            return 0;
        }
        *delivered = int(n);
        return 1;
    }
};

CExportDefinitionReader::CExportDefinitionReader() = default;

CExportDefinitionReader::~CExportDefinitionReader()
{
    if (m_parser)
        FreeXmlParser(m_parser);
}

HRESULT CExportDefinitionReader::ReadFile(const QString &path)
{
    QFile file(path);
    // Cleared first so that an open failure that sets no errno ends in E_FAIL and not in the
    // meaning of a leftover value.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        switch (errno) {
        case ENOENT:
            return HRESULT_FROM_WIN32(2); // ERROR_FILE_NOT_FOUND
        case EACCES:
        case EISDIR:
            return HRESULT_FROM_WIN32(5); // ERROR_ACCESS_DENIED
        default:
            return E_FAIL;
        }
    }
    if (!m_parser && !CreateXmlParser(&m_parser))
        return E_OUTOFMEMORY;
    m_parser->userData = this;
    m_parser->startElementHandler = &Parser::Start;
    m_parser->endElementHandler = &Parser::End;
    m_parser->charactersHandler = &Parser::Chars;
    m_parser->startCDataHandler = &Parser::CData;
    // Comments, processing instructions, the declaration and whitespace between elements
    // have no handler: they are ignored.
    m_status = 1;
    // A parse stopped midway leaves open states and a half-filled record behind, so both must
    // start afresh here.
    m_states.clear();
    m_definitions.clear();
    m_current = EXPORT_DEFINITION();
    Parser::Input input{&file, &m_status};
    const int parsed = ParseXml(m_parser, &Parser::Read, &input, nullptr);
    file.close();
    HRESULT result = m_status;
    // A negative m_status comes from Fail or Read, which also make the parse end early, so it
    // takes precedence. The parser's own code counts only when neither has reported anything.
    if (!parsed && m_status >= 0)
        result = XmlErrorToHResult(m_parser->errorCode);
    // A file that breaks a rule gives no definition, not even those read before the break.
    if (FAILED(result))
        m_definitions.clear();
    return result;
}

int CExportDefinitionReader::Fail(HRESULT hr)
{
    m_status = hr;
    return 1; // stop the parse
}

// The state is not consulted, so text inside a skipped element refuses the file just as text
// inside a known one does.
int CExportDefinitionReader::Characters(const char *text, int length)
{
    for (int i = 0; i < length; ++i)
        if (!std::strchr(" \t\r\n", text[i]))
            return Fail(E_FILE_INVALID);
    return 0;
}

int CExportDefinitionReader::StartElement(const char *namespaceName, const char *qualifiedName,
                                          const XmlList *attributes)
{
    const DefAttributes attrs(attributes);
    // Tested before the state, so a namespace or a colon in a name refuses the file even within a
    // skipped element.
    if ((namespaceName && *namespaceName) || std::strchr(qualifiedName, ':') || attrs.HasNamespace())
        return Fail(E_FILE_INVALID);
    // The parent's state decides which names count here, and next stays StateSkipped unless one
    // matches. Another root name is thus no error in itself; its content is skipped and yields no
    // definitions.
    const int state = m_states.empty() ? StateNone : m_states.back();
    int next = StateSkipped;
    HRESULT hr = S_OK;
    switch (state) {
    case StateNone:
        if (DefNameIs(qualifiedName, "HarrowindExport")) {
            next = StateRoot;
            hr = ReadRoot(attributes);
        }
        break;
    case StateRoot:
        if (DefNameIs(qualifiedName, "Export") || DefNameIs(qualifiedName, "Export-PSPA")) {
            next = StateDefinition;
            // The defaults must be in place before the Images element is read, since its
            // attributes overwrite them. They also let an "Export-PSPA" without Images pass the
            // size and dpi tests of FinishDefinition, whereas an "Export" starts with size 0 and
            // needs Images to be kept.
            if (DefNameIs(qualifiedName, "Export-PSPA")) {
                m_current.kind = 2;
                m_current.width = 320;
                m_current.height = 400;
                m_current.dpi = 300;
                m_current.format = jvqImage::FormatJpeg;
                m_current.bits = 24;
            } else {
                m_current.kind = 1;
            }
            hr = ReadDefinition(attributes);
        }
        break;
    case StateDefinition:
        if (DefNameIs(qualifiedName, "Images")) {
            next = StateImages;
            hr = ReadImages(attributes);
        } else if (m_current.kind == 1 && DefNameIs(qualifiedName, "TextFile")) {
            next = StateTextFile;
            hr = ReadTextFile(attributes);
        } else if (m_current.kind == 2 && DefNameIs(qualifiedName, "ExtraFields")) {
            next = StateExtraFields;
            hr = ReadTextFile(attributes);
        }
        break;
    case StateTextFile:
        if (DefNameIs(qualifiedName, "Add")) {
            next = StateTextFileAdd;
            hr = ReadAdd(attributes);
        }
        break;
    case StateExtraFields:
        if (DefNameIs(qualifiedName, "Add")) {
            next = StateExtraFieldsAdd;
            hr = ReadExtraAdd(attributes);
        }
        break;
    default:
        break;
    }
    // Pushed for a skipped element as well, so that each end tag pops exactly the state its own
    // start tag pushed.
    m_states.push_back(next);
    if (FAILED(hr))
        return Fail(hr);
    // An unrecognised element is skipped with everything inside it.
    m_status = next == StateSkipped ? 1 : 0;
    return 0;
}

int CExportDefinitionReader::EndElement()
{
    if (!m_states.empty())
        m_states.pop_back();
    // With the root on top again, the element that just closed was its direct child. That may be a
    // skipped one, whose record still has kind 0 and is dropped.
    if (!m_states.empty() && m_states.back() == StateRoot)
        FinishDefinition();
    return 0;
}

// Drops an incomplete definition silently: unlike a broken rule, it does not cost the file its
// other definitions.
void CExportDefinitionReader::FinishDefinition()
{
    EXPORT_DEFINITION &d = m_current;
    const bool large = d.largeWidth != 0 || d.largeHeight != 0;
    const bool sized = large || d.width != 0 || d.height != 0;
    bool keep = d.kind != 0 && sized;
    // An "Export" is of use only with a text file, so it needs both a file name and at least one
    // column from ReadAdd.
    if (keep && d.kind == 1)
        keep = !d.textFileName.isEmpty() && !d.columns.isEmpty();
    // As dpi starts at 300 for this kind, only an explicit dpi of 0 without a dpi-large fails
    // here.
    if (keep && d.kind == 2)
        keep = d.dpi != 0 || d.largeDpi != 0;
    if (keep)
        m_definitions.push_back(d);
    // The next definition must start from the defaults, or it would inherit columns and sizes from
    // this one.
    m_current = EXPORT_DEFINITION();
}

HRESULT CExportDefinitionReader::ReadRoot(const XmlList *attributes)
{
    // A missing version passes, and only the leading whole number counts: "1.5" reads as 1 and
    // passes, "2" is refused.
    if (const auto version = DefAttributes(attributes).Raw("version"); version && DefDecimal(*version) > 1)
        return E_FILE_INVALID;
    return S_OK;
}

HRESULT CExportDefinitionReader::ReadDefinition(const XmlList *attributes)
{
    const DefAttributes attrs(attributes);
    bool ok = true;
    // An absent attribute leaves the field at its default. A failed conversion shows in ok, which
    // is tested once after the last call.
    const auto text = [&](const char *name, QString &field) {
        if (const auto value = attrs.Text(name, ok))
            field = *value;
    };
    text("category", m_current.category);
    text("company", m_current.company);
    text("product", m_current.product);
    text("comment", m_current.comment);
    text("folder", m_current.folder);
    if (!ok || !DefRelativePathIsSafe(m_current.folder))
        return E_FILE_INVALID;
    // The subtype is not checked against the kind here, but an unknown or empty value refuses the
    // file.
    if (const auto subtype = attrs.Raw("subtype")) {
        if (DefRawIs(*subtype, "simplephoto"))
            m_current.subtype = 1;
        else if (DefRawIs(*subtype, "msp"))
            m_current.subtype = 2;
        else
            return E_FILE_INVALID;
    }
    return S_OK;
}

HRESULT CExportDefinitionReader::ReadImages(const XmlList *attributes)
{
    const DefAttributes attrs(attributes);
    // Absent is fine and keeps the present size; a given one needs two numbers above 0, so "320"
    // alone refuses the file. Width and height are therefore set in pairs.
    const auto size = [&](const char *name, std::int32_t &w, std::int32_t &h) {
        const auto raw = attrs.Raw(name);
        if (!raw)
            return true;
        long a = 0, b = 0;
        DefTwoNumbers(*raw, a, b);
        w = std::int32_t(a);
        h = std::int32_t(b);
        return a > 0 && b > 0;
    };
    const auto dpi = [&](const char *name, std::int16_t &out) {
        const auto raw = attrs.Raw(name);
        if (!raw)
            return true;
        const long v = DefDecimal(*raw);
        out = std::int16_t(v);
        // The range is tested on the long, not on the narrowed copy: 65836 would wrap to 300 in 16
        // bits, but is refused here. Text without a number reads as 0 and passes.
        return v >= 0 && v <= 0x7FFF;
    };
    if (!size("size", m_current.width, m_current.height) || !size("size-large", m_current.largeWidth, m_current.largeHeight)
        || !dpi("dpi", m_current.dpi) || !dpi("dpi-large", m_current.largeDpi))
        return E_FILE_INVALID;
    if (const auto format = attrs.Raw("format")) {
        static const struct
        {
            const char *name;
            int code;
        } kFormats[] = {
            {"jpeg", jvqImage::FormatJpeg},     {"jpg", jvqImage::FormatJpeg},          {"tiff", jvqImage::FormatTiff},
            {"tff", jvqImage::FormatTiff},      {"png", jvqImage::FormatPng},           {"bmp", jvqImage::FormatBmp},
            {"pct", jvqImage::FormatPict},      {"pict", jvqImage::FormatPict},         {"pic", jvqImage::FormatPict},
            {"cmyk", jvqImage::FormatCmykTiff}, {"tiff/cmyk", jvqImage::FormatCmykTiff}};
        // An unknown format name is no error, unlike an unknown reference or bits value: the
        // format simply stays as it was.
        for (const auto &f : kFormats)
            if (DefRawIs(*format, f.name))
                m_current.format = f.code;
    }
    if (const auto bits = attrs.Raw("bits")) {
        // The word sets only the flag and leaves the depth alone, so a definition with default
        // bits stays at 24. The number 8, in turn, sets the depth but not the flag.
        if (DefRawIs(*bits, "grayscale") || DefRawIs(*bits, "greyscale")) {
            m_current.greyscale = true;
        } else {
            const long v = DefDecimal(*bits);
            if (v != 24 && v != 8)
                return E_FILE_INVALID;
            m_current.bits = std::int32_t(v);
        }
    }
    if (const auto reference = attrs.Raw("reference")) {
        if (DefRawIs(*reference, "number"))
            m_current.reference = 0;
        else if (DefRawIs(*reference, "id"))
            m_current.reference = 1;
        else
            return E_FILE_INVALID;
    }
    bool ok = true;
    if (const auto folder = attrs.Text("folder", ok))
        m_current.imagesFolder = *folder;
    if (!ok || !DefRelativePathIsSafe(m_current.imagesFolder))
        return E_FILE_INVALID;
    return S_OK;
}

// "TextFile" and "ExtraFields" share their delimiter and file name.
HRESULT CExportDefinitionReader::ReadTextFile(const XmlList *attributes)
{
    const DefAttributes attrs(attributes);
    // These attributes come with the start tag, so the delimiter and the quoting are settled
    // before ReadAdd builds the first column with them.
    if (const auto raw = attrs.Raw("delimiter")) {
        const std::optional<QChar> delimiter = DefDelimiter(*raw);
        if (!delimiter)
            return E_FILE_INVALID;
        m_current.delimiter = *delimiter;
    }
    if (const auto raw = attrs.Raw("quoted")) {
        const std::optional<bool> quoted = DefQuoted(*raw);
        if (!quoted)
            return E_FILE_INVALID;
        m_current.quoted = *quoted;
    }
    bool ok = true;
    if (const auto name = attrs.Text("filename", ok))
        m_current.textFileName = *name;
    if (!ok || !DefRelativePathIsSafe(m_current.textFileName))
        return E_FILE_INVALID;
    return S_OK;
}

HRESULT CExportDefinitionReader::ReadAdd(const XmlList *attributes)
{
    bool ok = true;
    const auto field = DefAttributes(attributes).Text("field", ok);
    // An Add without a field is ignored, whereas ReadExtraAdd refuses the file for it.
    if (!field)
        return S_OK;
    const QString code = DefFieldCode(*field);
    if (!ok || code.isEmpty())
        return E_FILE_INVALID;
    // A tab delimiter is written as "^" in the template, since a tab already ends the code of an
    // "@" keyword. Fields id and firstname give "i,f" with a comma, and "'i'^'f'" with a tab and
    // quoting.
    if (!m_current.columns.isEmpty())
        m_current.columns += m_current.delimiter == u'\t' ? QChar(u'^') : m_current.delimiter;
    if (m_current.quoted)
        m_current.columns += u'\'' + code + u'\'';
    else
        m_current.columns += code;
    if (code == QLatin1String("G"))
        m_current.usesGroup = true;
    return S_OK;
}

HRESULT CExportDefinitionReader::ReadExtraAdd(const XmlList *attributes)
{
    const DefAttributes attrs(attributes);
    bool ok = true;
    const auto field = attrs.Text("field", ok);
    const auto name = attrs.Text("name", ok);
    if (attrs.Count() == 0 || !field || !name || !ok || name->isEmpty())
        return E_FILE_INVALID;
    const QString code = DefFieldCode(*field);
    if (code.isEmpty())
        return E_FILE_INVALID;
    // The separator goes before every code, the first included, because PspaColumnTemplate appends
    // the string to a template without a trailing "^". Names get it only in between: "@Track"
    // named Track and "id" named Number give the names "Track^Number" and the codes "=Track", tab,
    // "^i" after the leading "^".
    m_current.extraColumns += u'^' + code;
    if (code == QLatin1String("i"))
        m_current.extraIncludesId = true;
    if (!m_current.extraNames.isEmpty())
        m_current.extraNames += u'^';
    m_current.extraNames += *name;
    ++m_current.extraCount;
    return S_OK;
}

// Each separator is added only when something stands before it. Product P, company C and comment N
// give "P (C) - N"; without the product it is "C - N", and a comment alone is just "N".
QString MakeExportTypeName(const EXPORT_DEFINITION &d)
{
    QString name = d.product;
    if (!d.company.isEmpty())
        name += d.product.isEmpty() ? d.company : QStringLiteral(" (") + d.company + u')';
    if (!d.comment.isEmpty()) {
        if (!name.isEmpty())
            name += QLatin1String(" - ");
        name += d.comment;
    }
    return name;
}

QString PspaColumnTemplate(const EXPORT_DEFINITION &d)
{
    // Without extra fields column 10 is written empty, as it always was.
    const QString standard = QStringLiteral(":^/^@^G^l^f^h^p^t");
    // The standard part ends without a separator, so the "^" that opens extraColumns starts column
    // 10. The codes are those of DefFieldCode, from the image volume to the teacher.
    return d.extraColumns.isEmpty() ? standard + u'^' : standard + d.extraColumns;
}

QString PspaReadmeExtraNames(const EXPORT_DEFINITION &d)
{
    // This is the position of the "^" before the second name: in "Track^Number" it is 5, and the
    // text from 6 on is "Number". A single name has no "^" and gives an empty string.
    const qsizetype second = d.extraNames.indexOf(u'^');
    return second < 0 ? QString() : d.extraNames.mid(second + 1);
}

int PspaFieldCount(const EXPORT_DEFINITION &d)
{
    // The first extra field fills the standard column 10 and adds nothing to the count: 0 or 1
    // extra fields give 10, 3 give 12. This must stay in step with PspaReadmeExtraNames, which
    // leaves out the same field.
    return d.extraCount > 0 ? 10 + d.extraCount - 1 : 10;
}
