// Feeds arbitrary bytes to the XML reader: the first byte picks the options, the input
// step and an encoding argument; the rest is the document. Every handler is installed so
// that all delivery paths run.
#include "common/xml/XmlParser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A read position over the document. at never passes size, so size - at cannot wrap below zero; a
// step of 0 puts no extra limit on a delivery.
struct Input
{
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at;
    std::size_t step;
};

// At the end of the document n becomes 0, so the parser is given zero bytes together with the same
// success result.
int Feed(char *buffer, int capacity, int *delivered, void *p)
{
    auto *in = static_cast<Input *>(p);
    std::size_t n = in->size - in->at;
    if (n > static_cast<std::size_t>(capacity))
        n = static_cast<std::size_t>(capacity);
    // A step of 1 hands over single bytes, so multi-byte characters and markup tokens are split
    // across calls.
    if (in->step && n > in->step)
        n = in->step;
    std::memcpy(buffer, in->data + in->at, n);
    in->at += n;
    *delivered = static_cast<int>(n);
    return 0;
}

// The handlers run strlen over their strings, which reads each one up to its terminator, so a
// missing terminator can show under a sanitizer. They therefore rely on non-null strings.
std::size_t g_sink;
int Count(void *) { ++g_sink; return 0; }
int Text(void *, const char *t, int n) { g_sink += static_cast<std::size_t>(n) + std::strlen(t); return 0; }
int Start(void *, const char *ns, const char *local, const char *q, const XmlList *atts)
{
    g_sink += std::strlen(ns) + std::strlen(local) + std::strlen(q);
    for (int i = 0; const XmlAttribute *a = XmlListItem(atts, i); ++i)
        g_sink += std::strlen(a->qualifiedName) + std::strlen(a->value) + std::strlen(a->namespaceName)
            + std::strlen(a->localName) + std::strlen(a->prefix);
    return 0;
}
int End(void *, const char *ns, const char *local, const char *q)
{
    g_sink += std::strlen(ns) + std::strlen(local) + std::strlen(q);
    return 0;
}
int Pi(void *, const char *t, const char *d) { g_sink += std::strlen(t) + std::strlen(d); return 0; }
// The three strings are tested for null rather than measured, so a declaration may leave parts
// out.
int Decl(void *, const char *v, const char *e, const char *s) { g_sink += (v != nullptr) + (e != nullptr) + (s != nullptr); return 0; }
void Error(XmlParser *p) { g_sink += std::strlen(p->errorText); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t mode = data[0];
    XmlParser *p = CreateXmlParser(nullptr);
    if (!p)
        return 0;
    p->options = (mode & 0x01 ? 0x01u : 0u) | (mode & 0x02 ? 0x02u : 0u) | (mode & 0x04 ? 0x20u : 0u);
    p->startDocumentHandler = Count;
    p->endDocumentHandler = Count;
    // Without mode bit 0x08 the start handler is null while the end handler stays set, so the
    // parser also runs with just one of the pair.
    p->startCDataHandler = (mode & 0x08) ? Count : nullptr;
    p->endCDataHandler = Count;
    p->charactersHandler = Text;
    p->ignorableWhitespaceHandler = Text;
    p->commentHandler = Text;
    p->startElementHandler = Start;
    p->endElementHandler = End;
    p->processingInstructionHandler = Pi;
    p->xmlDeclarationHandler = Decl;
    p->errorHandler = Error;
    static const char *const kEncodings[] = {nullptr, "UTF-8", "ISO-8859-1", "US-ASCII"};
    // Mode 0x50, for example, gives step 1 and (0x50 >> 5) & 3 = 2, the ISO-8859-1 entry; the mask
    // keeps the index within the four entries. An input of one byte gives an empty document.
    Input in{data + 1, size - 1, 0, (mode & 0x10) ? 1u : 0u};
    // The result is dropped because malformed documents are expected here and are no fault in
    // themselves.
    ParseXml(p, Feed, &in, kEncodings[(mode >> 5) & 3]);
    FreeXmlParser(p);
    return 0;
}
