// Throughput of the XML reader on an export-definition-like document, fed in the parser's
// own buffer steps and one byte per call (the worst case of a slow input function).
//
// Limits (bench/support/Harness.h): the reader's cost grows linearly with the document, fed either way:
//   per byte, a document of 10,000 fields <= 1.5 x one of 100 fields, buffered
//   the same, one byte per call
// Exit code 1 when one is missed. The Google Benchmark cases run when asked with --benchmark_filter=REGEX.
// Run a release build: bench_xml [harness options].
#include "bench/support/Harness.h"
#include "bench/support/Listing.h"
#include "common/xml/XmlParser.h"

#include <cstdlib>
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

// Parses a document of the given fields, fed step bytes a call (0: as much as the parser takes).
struct ParseWork
{
    std::string doc;
    std::size_t step;
    XmlParser *parser = CreateXmlParser(nullptr);
    long attributes = 0;

    ParseWork(int fields, std::size_t step) : doc(MakeDocument(fields)), step(step)
    {
        parser->userData = &attributes;
        parser->startElementHandler = CountStart;
    }
    ~ParseWork() { FreeXmlParser(parser); }
    ParseWork(const ParseWork &) = delete;
    ParseWork &operator=(const ParseWork &) = delete;

    benchharness::Work Work(const char *name)
    {
        benchharness::Work work{name, [this] {
                                    Source src{&doc, 0, step};
                                    if (!ParseXml(parser, Feed, &src, nullptr))
                                        std::abort();
                                }};
        work.items = double(doc.size());
        work.per = "byte";
        return work;
    }
};

} // namespace

BENCHMARK(BM_XmlParseBuffered)->Arg(100)->Arg(10000);
BENCHMARK(BM_XmlParseOneBytePerCall)->Arg(100)->Arg(10000);

int main(int argc, char **argv)
{
    benchharness::Harness bench("bench_xml", argc, argv);
    if (benchharness::RunListingWhenAsked(argc, argv))
        return 0;
    ParseWork bufferedLarge(10000, 0), bufferedSmall(100, 0), byteLarge(10000, 1), byteSmall(100, 1);
    bench.Ratio(bufferedLarge.Work("parse 10,000 fields buffered"), bufferedSmall.Work("parse 100 fields buffered"),
                1.5);
    bench.Ratio(byteLarge.Work("parse 10,000 fields a byte a call"), byteSmall.Work("parse 100 fields a byte a call"),
                1.5);
    return bench.Finish();
}
