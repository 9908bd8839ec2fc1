#pragma once
// Small streaming (callback) XML reader for the export definitions. The caller fills a
// parser record with handlers and options and hands ParseXml a function that supplies the
// input bytes; the handlers are called in document order. There is no document tree, no
// document type and no entity other than the five predefined ones: a DOCTYPE is refused.
//
// Every text handed to a handler is UTF-8, terminated, valid only during the call.
// A handler returning 1 aborts the parse (error 20). A record is used by one thread at a time.
#include "platform/com/HResult.h"

#include <cstdint>
#include <memory>

struct XmlAttribute
{
    const char *qualifiedName;
    const char *value;
    const char *namespaceName;
    const char *localName;
    const char *prefix;
};

struct XmlList;
/// The attribute at `index`, or null outside 0 .. count - 1.
const XmlAttribute *XmlListItem(const XmlList *list, int index);
int XmlListCount(const XmlList *list);

enum XmlOption : std::uint32_t
{
    XML_OPTION_NAMESPACES = 0x01,       // namespace processing (on by default)
    XML_OPTION_NAMESPACE_DECLS = 0x02,  // pass xmlns attributes to start-element handlers
    XML_OPTION_RAW_ATTRIBUTES = 0x20,   // keep attribute values unnormalised
};

struct XmlParserState;

struct XmlParser
{
    std::int32_t errorCode = 0;
    char errorText[128] = {};
    std::int32_t errorLine = 0;
    std::int32_t errorColumn = 0;
    void *userData = nullptr;
    std::uint32_t options = 0x45;

    int (*startDocumentHandler)(void *userData) = nullptr;
    int (*endDocumentHandler)(void *userData) = nullptr;
    int (*startCDataHandler)(void *userData) = nullptr;
    int (*endCDataHandler)(void *userData) = nullptr;
    int (*charactersHandler)(void *userData, const char *text, int length) = nullptr;
    int (*ignorableWhitespaceHandler)(void *userData, const char *text, int length) = nullptr;
    int (*commentHandler)(void *userData, const char *text, int length) = nullptr;
    int (*startElementHandler)(void *userData, const char *namespaceName, const char *localName,
                               const char *qualifiedName, const XmlList *attributes) = nullptr;
    int (*endElementHandler)(void *userData, const char *namespaceName, const char *localName,
                             const char *qualifiedName) = nullptr;
    int (*processingInstructionHandler)(void *userData, const char *target, const char *data) = nullptr;
    int (*xmlDeclarationHandler)(void *userData, const char *version, const char *encoding,
                                 const char *standalone) = nullptr;
    void (*errorHandler)(XmlParser *parser) = nullptr;

    std::unique_ptr<XmlParserState> state;

    XmlParser();
    ~XmlParser();
};

/// Fills up to `capacity` bytes into `buffer` and reports the count in `delivered`;
/// delivering 0 ends the input. The return value is not used.
using XmlInputFunction = int (*)(char *buffer, int capacity, int *delivered, void *inputData);

/// A new record with the defaults, or null when memory runs out. Returns the record too.
XmlParser *CreateXmlParser(XmlParser **out);
void FreeXmlParser(XmlParser *parser);

/// Parses one document. `encoding` (null for none) is "UTF-8", "ISO-8859-1" or "US-ASCII"
/// and wins over the document's declaration and byte order mark. 1 on success, 0 on an
/// error, whose code (and, with an error handler set, text and position) is in the record.
int ParseXml(XmlParser *parser, XmlInputFunction input, void *inputData, const char *encoding);

/// How a failed parse is reported as a status: out of memory, a general failure (input
/// failure or aborted by a handler), or an invalid file.
HRESULT XmlErrorToHResult(int errorCode);

/// The message format of an error code ("%s" and "%d" fields), or null.
const char *XmlErrorFormat(int errorCode);
