/*
 * Feeds documents to a callback-driven XML parser and compares the handler calls, error codes,
 * texts and positions it leaves behind with expected values. Parse is the common path: it wraps a
 * string in a Source, lets Feed hand the bytes out in chosen steps, has the handlers append lines
 * to a Log, and copies the outcome into a Result before the parser is freed. Some tests repeat an
 * input at one byte per call, so that tokens are split across reads. Tests that need a bare parser
 * record create it, parse with it and free it themselves.
 */
#include "common/xml/XmlParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Read position over one document. The position moves forward by what Feed delivered and is not
// rewound, so a Source serves one parse and the next document needs a new one.
struct Source
{
    std::string bytes;
    std::size_t at = 0;
    std::size_t step = 0; // bytes per call; 0 = as many as fit
    int calls = 0;
    int largestCapacity = 0;
};

// Input callback handed to ParseXml. It delivers the smallest of the free capacity, the bytes left
// and the step, and returns 0 with nothing delivered once the bytes are used up, which is how the
// parser learns of the end. With 5 bytes and a step of 1, five calls return 1 and the sixth
// returns 0.
int Feed(char *buffer, int capacity, int *delivered, void *data)
{
    auto *s = static_cast<Source *>(data);
    ++s->calls;
    s->largestCapacity = std::max(s->largestCapacity, capacity);
    // The position never passes the size, because it grows by at most the remainder computed here,
    // so the unsigned subtraction cannot wrap.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(capacity), s->bytes.size() - s->at);
    if (s->step)
        n = std::min(n, s->step);
    std::memcpy(buffer, s->bytes.data() + s->at, n);
    s->at += n;
    *delivered = static_cast<int>(n);
    return n > 0;
}

// Records every handler call as one line of text.
struct Log
{
    std::vector<std::string> lines;
    // Returned by OnStart to the parser: 0 lets the parse go on, a nonzero value aborts it at the
    // first start element.
    int abortOnStart = 0;
    int errors = 0;
};

std::string Text(const char *t, int n) { return std::string(t, static_cast<std::size_t>(n)); }

// The handlers get the parser's userData as their first argument, which Parse has set to the Log,
// and return 0 to let the parse continue.
int OnStartDoc(void *u) { static_cast<Log *>(u)->lines.push_back("startdoc"); return 0; }
int OnEndDoc(void *u) { static_cast<Log *>(u)->lines.push_back("enddoc"); return 0; }
int OnStartCData(void *u) { static_cast<Log *>(u)->lines.push_back("cdata{"); return 0; }
int OnEndCData(void *u) { static_cast<Log *>(u)->lines.push_back("}cdata"); return 0; }
int OnChars(void *u, const char *t, int n) { static_cast<Log *>(u)->lines.push_back("chars:" + Text(t, n)); return 0; }
int OnSpace(void *u, const char *t, int n) { static_cast<Log *>(u)->lines.push_back("space:" + Text(t, n)); return 0; }
int OnComment(void *u, const char *t, int n) { static_cast<Log *>(u)->lines.push_back("comment:" + Text(t, n)); return 0; }
int OnPI(void *u, const char *target, const char *data)
{
    static_cast<Log *>(u)->lines.push_back(std::string("pi:") + target + "|" + data);
    return 0;
}
// A part missing from the declaration arrives as null and is logged as a dash, which keeps it
// apart from an empty string and avoids building a string from null.
int OnDecl(void *u, const char *v, const char *e, const char *s)
{
    static_cast<Log *>(u)->lines.push_back(std::string("decl:") + (v ? v : "-") + "|" + (e ? e : "-") + "|"
                                           + (s ? s : "-"));
    return 0;
}
// Builds one line per start tag: qualified name, namespace and local name, then for each attribute
// its qualified name, value, namespace, local name and prefix. An attribute p:k="v" bound to urn:p
// gives " @p:k=v|urn:p|k|p"; an unprefixed one ends in three bars because the last three parts are
// empty.
int OnStart(void *u, const char *ns, const char *local, const char *qname, const XmlList *atts)
{
    auto *log = static_cast<Log *>(u);
    std::string line = std::string("start:") + qname + "|" + ns + "|" + local;
    // The list is walked until the item lookup gives null, so this loop depends on an index past
    // the end giving null instead of reading beyond the list.
    for (int i = 0; const XmlAttribute *a = XmlListItem(atts, i); ++i)
        line += std::string(" @") + a->qualifiedName + "=" + a->value + "|" + a->namespaceName + "|" + a->localName
            + "|" + a->prefix;
    // Checks both ends of that rule for each start tag: one before the first item and exactly the
    // count, which for a tag without attributes is index 0.
    EXPECT_EQ(XmlListItem(atts, -1), nullptr);
    EXPECT_EQ(XmlListItem(atts, XmlListCount(atts)), nullptr);
    log->lines.push_back(line);
    return log->abortOnStart;
}
int OnEnd(void *u, const char *ns, const char *local, const char *qname)
{
    static_cast<Log *>(u)->lines.push_back(std::string("end:") + qname + "|" + ns + "|" + local);
    return 0;
}
// Unlike the other handlers this one is given the parser itself, so the log has to be reached
// through its userData field.
void OnError(XmlParser *p) { ++static_cast<Log *>(p->userData)->errors; }

// Plain copies of what a parse left in the parser, the Log and the Source, usable after all three
// are gone.
struct Result
{
    int ok = 0;
    int code = 0;
    std::string text;
    int line = 0, column = 0;
    std::vector<std::string> lines;
    int errorCalls = 0;
    int largestCapacity = 0;
};

// Runs one document through a new parser with the handlers installed. The default options 0x45 are
// the value a new record starts with, as WithoutErrorHandlerOnlyTheCodeIsStored checks, so tests
// that change options add bits to it or replace it outright.
Result Parse(const std::string &bytes, std::size_t step = 0, std::uint32_t options = 0x45,
             const char *encoding = nullptr, bool withCData = true, int abortOnStart = 0)
{
    XmlParser *p = nullptr;
    CreateXmlParser(&p);
    EXPECT_NE(p, nullptr);
    Log log;
    log.abortOnStart = abortOnStart;
    p->userData = &log;
    p->options = options;
    p->startDocumentHandler = OnStartDoc;
    p->endDocumentHandler = OnEndDoc;
    // Without this block both CDATA handlers stay unset, the case
    // CDataCharactersOnlyWithAStartCDataHandler needs.
    if (withCData) {
        p->startCDataHandler = OnStartCData;
        p->endCDataHandler = OnEndCData;
    }
    p->charactersHandler = OnChars;
    p->ignorableWhitespaceHandler = OnSpace;
    p->commentHandler = OnComment;
    p->processingInstructionHandler = OnPI;
    p->xmlDeclarationHandler = OnDecl;
    p->startElementHandler = OnStart;
    p->endElementHandler = OnEnd;
    p->errorHandler = OnError;
    Source src{bytes, 0, step, 0, 0};
    Result r;
    r.ok = ParseXml(p, Feed, &src, encoding);
    r.code = p->errorCode;
    // Has to be copied before FreeXmlParser, since the text belongs to the parser record.
    r.text = p->errorText;
    r.line = p->errorLine;
    r.column = p->errorColumn;
    r.lines = log.lines;
    r.errorCalls = log.errors;
    r.largestCapacity = src.largestCapacity;
    FreeXmlParser(p);
    return r;
}

struct ErrorCase
{
    const char *name;
    // A std::string and not a C string because inputs may hold zero bytes: the UTF-16 case passes
    // its length of 10 explicitly, or it would end at the first zero.
    std::string input;
    int code;
    const char *text; // null: not checked
    int line = 0;     // 0: not checked
    int column = 0;
};

} // namespace

TEST(XmlParser, ErrorsHaveTheirCodesTextsAndPositionsWhateverTheInputSteps)
{
    // Near neighbours in this table have different codes on purpose. The bytes ED A0 80 are
    // well-formed in shape but decode to D800, so they give an illegal character (21), while the
    // overlong C0 AF and a lone 80 are encoding errors (16). An input that ends too early gives 11
    // with the token still awaited.
    const std::vector<ErrorCase> cases = {
        {"empty", "", 11, "Expected 'document element'"},
        {"mismatched end tag", "<a><b></a>", 10, "Expected 'b', found 'a'"},
        {"two top-level elements", "<a/><b/>", 12, "Only one top level element is allowed"},
        {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", 15, "Duplicate attribute 'x'"},
        {"text before the document element", "x<a/>", 13, "Invalid at the top level of the document"},
        {"text after the document element", "<a/>x", 13, nullptr},
        {"doctype", "<!DOCTYPE a><a/>", 3, "Invalid token"},
        {"unbound prefix", "<p:a/>", 14, "Undefined namespace prefix 'p'"},
        {"unbound attribute prefix", "<a q:x='1'/>", 14, "Undefined namespace prefix 'q'"},
        {"empty prefix binding", "<a xmlns:p=\"\"/>", 19, "Invalid value for attribute 'xmlns:p'"},
        {"bad xml:space", "<a xml:space='keep'/>", 19, "Invalid value for attribute 'xml:space'"},
        {"declared UTF-16", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", 17, "Unsupported encoding 'UTF-16'"},
        {"UTF-16 byte order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10), 17, "Unsupported encoding 'UNKNOWN'"},
        {"bad UTF-8 sequence", "<a>\xC3\x28</a>", 16, "Encoding error"},
        {"overlong UTF-8", "<a>\xC0\xAF</a>", 16, nullptr},
        {"stray continuation byte", "<a>\x80</a>", 16, nullptr},
        {"truncated UTF-8 at the end", "<a>\xE2\x82", 16, nullptr},
        {"surrogate in UTF-8", "<a>\xED\xA0\x80</a>", 21, "Illegal character #xD800"},
        {"control character", std::string("<a>x\x01</a>"), 21, "Illegal character #x0001", 1, 5},
        {"error on the third line after CR LF", "<a>\r\n<b>\r\n</a>", 10, "Expected 'b', found 'a'", 3, 3},
        {"error on the third line after CR", "<a>\r<b>\r</a>", 10, nullptr, 3, 3},
        {"unclosed element", "<a><b>", 9, "Tag 'b' was not closed"},
        {"end tag without start", "<a/></a>", 5, "End tag 'a' was not expected here"},
        {"bad name", "<1a/>", 4, "Invalid name"},
        {"no whitespace between attributes", "<a x='1'y='2'/>", 8, "Whitespace required"},
        {"missing equals", "<a x '1'/>", 11, "Expected '='"},
        {"unquoted value", "<a x=1/>", 11, "Expected 'String'"},
        {"less-than in a value", "<a x='<'/>", 3, "Invalid token"},
        {"unterminated tag", "<a x='1'", 11, "Expected '>'"},
        {"cdata outside an element", "<![CDATA[x]]><a/>", 13, nullptr},
        {"unterminated cdata", "<a><![CDATA[x", 11, "Expected ']]>'"},
        {"unterminated comment", "<a/><!-- x", 11, "Expected '-->'"},
        {"unterminated instruction", "<a/><?pi x", 11, "Expected '?>'"},
        {"space after question mark", "<? pi?><a/>", 7, "Whitespace not allowed here"},
        {"reserved instruction target", "<a/><?XmL x?>", 18, "Invalid XML declaration"},
        {"bad declaration version", "<?xml version='2.0'?><a/>", 18, "Invalid XML declaration"},
        {"bad standalone", "<?xml version='1.0' standalone='maybe'?><a/>", 18, nullptr},
        {"cdata end in text", "<a>]]></a>", 3, "Invalid token"},
        {"character reference without semicolon", "<a>&#65</a>", 11, "Expected ';'"},
        {"character reference beyond Unicode", "<a>&#x110000;</a>", 21, nullptr},
        {"character reference to a control", "<a>&#1;</a>", 21, "Illegal character #x0001"},
        {"prefix bound twice in one tag", "<a xmlns:p='u' xmlns:p='v'/>", 15, nullptr},
    };
    for (const ErrorCase &c : cases) {
        // Both ways of reading must end in the same code, text and position, so a message may not
        // depend on how much input was buffered when the error was found.
        for (std::size_t step : {std::size_t(0), std::size_t(1)}) {
            SCOPED_TRACE(std::string(c.name) + (step ? " (one byte per call)" : ""));
            const Result r = Parse(c.input, step);
            EXPECT_EQ(r.ok, 0);
            EXPECT_EQ(r.code, c.code);
            // The handler must be called exactly once: not again while the parser unwinds, and not
            // zero times.
            EXPECT_EQ(r.errorCalls, 1);
            // Comparing a std::string with a null pointer is undefined, so rows without a text
            // have to be skipped.
            if (c.text) {
                EXPECT_EQ(r.text, c.text);
            }
            if (c.line) {
                EXPECT_EQ(r.line, c.line);
                EXPECT_EQ(r.column, c.column);
            }
            EXPECT_NE(XmlErrorToHResult(r.code), S_OK);
        }
    }
}

TEST(XmlParser, HandlersSeeTheDocumentInOrder)
{
    // Starts with a UTF-8 byte order mark and puts line breaks between the top-level items;
    // neither may reach a handler, while the whitespace inside root must.
    const std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                            "<!-- head -->\n"
                            "<?target some data?>\n"
                            "<root xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:k=\"v\" plain=\"w\">\n"
                            "  <p:child>&#x41;&lt;&foo;&amp;&#66;</p:child>\n"
                            "  <![CDATA[<raw>]]>\n"
                            "</root>\n";
    // The namespace declarations are missing from root's attributes, and plain has no namespace
    // although a default one is in force, since a default does not apply to attributes. The five
    // references in p:child arrive as one piece of text, with the unknown &foo; left as written.
    const std::vector<std::string> expected = {
        "startdoc",
        "decl:1.0|UTF-8|yes",
        "comment: head ",
        "pi:target|some data",
        "start:root|urn:d| @p:k=v|urn:p|k|p @plain=w|||",
        "space:\n  ",
        "start:p:child|urn:p|child",
        "chars:A<&foo;&B",
        "end:p:child|urn:p|child",
        "space:\n  ",
        "cdata{",
        "chars:<raw>",
        "}cdata",
        "space:\n",
        "end:root|urn:d|",
        "enddoc",
    };
    // A step of 7 puts the read boundaries at places that neither the whole-buffer nor the
    // byte-by-byte run gives.
    for (std::size_t step : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
        SCOPED_TRACE(step);
        const Result r = Parse(doc, step);
        EXPECT_EQ(r.ok, 1) << r.text;
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.lines, expected);
    }
}

TEST(XmlParser, ReferencesResolvedOrKeptAsWritten)
{
    const struct { const char *doc; const char *chars; } rows[] = {
        {"<a>&#x41;&lt;&foo;</a>", "chars:A<&foo;"},
        {"<a>&#65;&gt;&quot;&apos;</a>", "chars:A>\"'"},
        {"<a>&#x20AC;</a>", "chars:\xE2\x82\xAC"},
        {"<a>a & b</a>", "chars:a & b"},
    };
    for (const auto &row : rows) {
        for (std::size_t step : {std::size_t(0), std::size_t(1)}) {
            const Result r = Parse(row.doc, step);
            ASSERT_EQ(r.ok, 1) << row.doc << ": " << r.text;
            // Index 2 is the text, after "startdoc" at 0 and the start element at 1. An extra or
            // split call before it would shift the index and fail here.
            EXPECT_EQ(r.lines[2], row.chars) << row.doc;
        }
    }
    // References in attribute values too.
    const Result r = Parse("<a v='&lt;&#x41;&bar;'/>");
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.lines[1], "start:a|| @v=<A&bar;|||");
}

TEST(XmlParser, InputThatOverrunsTheBufferIsAFatalError)
{
    XmlParser *p = CreateXmlParser(nullptr);
    Log log;
    p->userData = &log;
    p->errorHandler = OnError;
    // The lambda captures nothing, so it converts to the plain function pointer ParseXml takes. It
    // claims one byte more than the buffer holds and writes none, so the parser has to compare the
    // count with the capacity before using it.
    auto overrun = [](char *, int capacity, int *delivered, void *) {
        *delivered = capacity + 1;
        return 1;
    };
    EXPECT_EQ(ParseXml(p, overrun, nullptr, nullptr), 0);
    EXPECT_EQ(p->errorCode, 2);
    EXPECT_STREQ(p->errorText, "Fatal error (code: 1)");
    EXPECT_EQ(XmlErrorToHResult(p->errorCode), E_FAIL);
    FreeXmlParser(p);
}

TEST(XmlParser, CDataCharactersOnlyWithAStartCDataHandler)
{
    const Result r = Parse("<a><![CDATA[x&y]]></a>", 0, 0x45, nullptr, /*withCData*/ false);
    EXPECT_EQ(r.ok, 1);
    // The content "x&y" is dropped together with its markers, even though a characters handler is
    // installed.
    const std::vector<std::string> expected = {"startdoc", "start:a||", "end:a||", "enddoc"};
    EXPECT_EQ(r.lines, expected);
}

TEST(XmlParser, AttributeValuesAreNormalisedUnlessAskedNotTo)
{
    const std::string doc = "<a v=\"  a   b \" t='\ta\n'/>";
    Result r = Parse(doc);
    ASSERT_EQ(r.ok, 1);
    // Outer whitespace is trimmed and inner runs shrink to one space: "  a   b " becomes "a b",
    // and a tab, a, line feed becomes "a". With the raw option below both values come through
    // unchanged.
    EXPECT_EQ(r.lines[1], "start:a|| @v=a b||| @t=a|||");
    r = Parse(doc, 0, 0x45 | XML_OPTION_RAW_ATTRIBUTES);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.lines[1], "start:a|| @v=  a   b ||| @t=\ta\n|||");
}

TEST(XmlParser, NamespaceOptions)
{
    const std::string doc = "<p:a xmlns:p='urn:p' xmlns='urn:d'/>";
    // Declarations reported on request, with the namespace reserved for them.
    Result r = Parse(doc, 0, 0x45 | XML_OPTION_NAMESPACE_DECLS);
    ASSERT_EQ(r.ok, 1);
    // The element name p:a comes before the attribute that binds p, so names can be resolved only
    // after the whole tag is read. The declarations keep their source order; the default one has
    // an empty local name and prefix.
    EXPECT_EQ(r.lines[1],
              "start:p:a|urn:p|a @xmlns:p=urn:p|http://www.w3.org/2000/xmlns/|p|xmlns"
              " @xmlns=urn:d|http://www.w3.org/2000/xmlns/||");
    // Without namespace processing prefixes mean nothing: no error, no namespace names.
    r = Parse("<q:a q:x='1'/>", 0, 0);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.lines[1], "start:q:a|| @q:x=1|||");
    // Bits other than 0x01, 0x02 and 0x20 change nothing (the export reader sets 0x10).
    EXPECT_EQ(Parse(doc, 0, 0x45 | 0x10).lines, Parse(doc).lines);
    // A binding ends with its element.
    r = Parse("<a><b xmlns:p='urn:p'/><p:c/></a>");
    EXPECT_EQ(r.code, 14);
    // The xml prefix is always bound.
    r = Parse("<a xml:lang='en'/>");
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.lines[1], "start:a|| @xml:lang=en|http://www.w3.org/XML/1998/namespace|lang|xml");
}

TEST(XmlParser, EncodingsAndLineEnds)
{
    // ISO-8859-1 by declaration and by argument: E9 becomes C3 A9.
    Result r = Parse("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>");
    ASSERT_EQ(r.ok, 1) << r.text;
    // Index 3 here, because the XML declaration adds a "decl" line; the next parse has none and
    // finds its text at index 2.
    EXPECT_EQ(r.lines[3], "chars:\xC3\xA9");
    // The argument is in lower case, so encoding names are matched without regard to case.
    r = Parse("<a>\xE9</a>", 1, 0x45, "iso-8859-1");
    ASSERT_EQ(r.ok, 1) << r.text;
    EXPECT_EQ(r.lines[2], "chars:\xC3\xA9");
    // An unknown encoding argument is refused before anything is read.
    r = Parse("<a/>", 0, 0x45, "EBCDIC");
    EXPECT_EQ(r.code, 17);
    EXPECT_EQ(r.text, "Unsupported encoding 'EBCDIC'");
    // CR and CR LF reach handlers as LF.
    r = Parse("<a>x\r\ny\rz</a>");
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.lines[2], "chars:x\ny\nz");
    // Leading whitespace before the document element is dropped.
    r = Parse(" \n\t<a/>\n");
    ASSERT_EQ(r.ok, 1);
    // The four lines are startdoc, start, end and enddoc; the line feed after the element is
    // dropped as well.
    EXPECT_EQ(r.lines.size(), 4u);
}

TEST(XmlParser, HandlerAbortEndsTheParse)
{
    const Result r = Parse("<a><b/></a>", 0, 0x45, nullptr, true, /*abortOnStart*/ 1);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.code, 20);
    EXPECT_EQ(r.text, "Parsing aborted");
    EXPECT_EQ(r.lines.size(), 2u); // startdoc and the first start element only
    EXPECT_EQ(XmlErrorToHResult(r.code), E_FAIL);
}

TEST(XmlParser, ErrorToStatus)
{
    // Three groups of failures: out of memory keeps its own status, a fatal error and an abort
    // become E_FAIL, and the sampled document errors mean an invalid file.
    const struct { int code; HRESULT hr; } rows[] = {
        {0, S_OK}, {1, E_OUTOFMEMORY}, {2, E_FAIL}, {20, E_FAIL}, {3, E_FILE_INVALID}, {11, E_FILE_INVALID},
        {21, E_FILE_INVALID},
    };
    for (const auto &row : rows)
        EXPECT_EQ(XmlErrorToHResult(row.code), row.hr) << row.code;
}

TEST(XmlParser, MessagesAreCutAt127Bytes)
{
    // The mismatch message quotes the open element's name, so 300 letters push it well past the
    // limit. The cut must shorten the message and leave the code and the beginning intact.
    const std::string longName(300, 'n');
    const Result r = Parse("<a><" + longName + "></a>");
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(r.text.size(), 127u);
    EXPECT_EQ(r.text.substr(0, 10), "Expected '");
}

TEST(XmlParser, WithoutErrorHandlerOnlyTheCodeIsStored)
{
    XmlParser *p = CreateXmlParser(nullptr);
    ASSERT_NE(p, nullptr);
    // Pins the default that Parse repeats as its own default argument.
    EXPECT_EQ(p->options, 0x45u);
    Source src{"<a><b></a>"};
    EXPECT_EQ(ParseXml(p, Feed, &src, nullptr), 0);
    EXPECT_EQ(p->errorCode, 10);
    // With no error handler installed the text stays empty, so callers that want a message must
    // install one.
    EXPECT_STREQ(p->errorText, "");
    // The same record parses the next document from a clean state.
    Source good{"<a/>"};
    EXPECT_EQ(ParseXml(p, Feed, &good, nullptr), 1);
    EXPECT_EQ(p->errorCode, 0);
    FreeXmlParser(p);
}

TEST(XmlParser, InputBufferGrowsInSteps)
{
    // The capacity offered is the free space of a buffer allocated in 512-byte steps.
    const Result r = Parse("<a>" + std::string(5000, 'x') + "</a>");
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.largestCapacity, 512);
}

TEST(XmlParser, DeepNestingNeedsNoRecursion)
{
    const int depth = 100000;
    std::string doc;
    // A level takes 7 characters, "<e>" and "</e>", so 8 per level is enough to avoid regrowing
    // the string.
    doc.reserve(static_cast<std::size_t>(depth) * 8);
    for (int i = 0; i < depth; ++i)
        doc += "<e>";
    for (int i = 0; i < depth; ++i)
        doc += "</e>";
    XmlParser *p = CreateXmlParser(nullptr);
    Source src{doc};
    // A parser that called itself for each level would risk exhausting the stack at this depth;
    // open elements have to be kept on the heap.
    EXPECT_EQ(ParseXml(p, Feed, &src, nullptr), 1);
    FreeXmlParser(p);
}

TEST(XmlParser, LongTextArrivesInBoundedPieces)
{
    std::string text;
    for (int i = 0; i < 30000; ++i)
        text += static_cast<char>('a' + i % 26);
    // Ends the run with a reference and a two-byte character, so that joining the pieces also
    // shows that neither is lost or torn.
    text += "&lt;\xC3\xA9";
    const Result r = Parse("<a>" + text + "</a>");
    ASSERT_EQ(r.ok, 1);
    std::string joined;
    int pieces = 0;
    for (const std::string &line : r.lines) {
        if (line.rfind("chars:", 0) != 0)
            continue;
        ++pieces;
        // The 6 is the length of "chars:". The 4 leaves room for one more UTF-8 character, at most
        // four bytes, appended when a piece is almost full.
        EXPECT_LE(line.size() - 6, 8192u + 4u);
        joined += line.substr(6);
    }
    EXPECT_GT(pieces, 1);
    // The cut at 30000 removes the reference as written, and its resolved form "<" takes its
    // place.
    EXPECT_EQ(joined, text.substr(0, 30000) + "<\xC3\xA9");
}
