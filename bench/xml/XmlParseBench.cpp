// Throughput of the XML reader on an export-definition-like document, fed in the parser's
// own buffer steps and one byte per call (the worst case of a slow input function).
#include "common/xml/XmlParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

std::string MakeDocument(int fields)
{
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<export name=\"Lab\" xmlns:x=\"urn:x\">\n";
    for (int i = 0; i < fields; ++i)
        doc += "  <field id=\"" + std::to_string(i) + "\" name=\"Field &amp; value\" x:width=\"  12  \"/>\n";
    doc += "</export>\n";
    return doc;
}

struct Source
{
    const std::string *doc;
    std::size_t at;
    std::size_t step;
};

int Feed(char *buffer, int capacity, int *delivered, void *data)
{
    auto *s = static_cast<Source *>(data);
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(capacity), s->doc->size() - s->at);
    if (s->step)
        n = std::min(n, s->step);
    std::memcpy(buffer, s->doc->data() + s->at, n);
    s->at += n;
    *delivered = static_cast<int>(n);
    return 0;
}

int CountStart(void *u, const char *, const char *, const char *, const XmlList *atts)
{
    *static_cast<long *>(u) += XmlListCount(atts);
    return 0;
}

void Parse(benchmark::State &state, std::size_t step)
{
    const std::string doc = MakeDocument(static_cast<int>(state.range(0)));
    XmlParser *p = CreateXmlParser(nullptr);
    long attributes = 0;
    p->userData = &attributes;
    p->startElementHandler = CountStart;
    for (auto _ : state) {
        Source src{&doc, 0, step};
        if (!ParseXml(p, Feed, &src, nullptr))
            state.SkipWithError("parse failed");
    }
    benchmark::DoNotOptimize(attributes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
    FreeXmlParser(p);
}

void BM_XmlParseBuffered(benchmark::State &state) { Parse(state, 0); }
void BM_XmlParseOneBytePerCall(benchmark::State &state) { Parse(state, 1); }

} // namespace

BENCHMARK(BM_XmlParseBuffered)->Arg(100)->Arg(10000);
BENCHMARK(BM_XmlParseOneBytePerCall)->Arg(100)->Arg(10000);
BENCHMARK_MAIN();
