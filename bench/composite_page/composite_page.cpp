// Timed program: building the print image of a composite page (GetImage at print quality) on
// fresh pages of 60 and of 240 subjects. Each repetition makes a new page object and waits
// for its arrangement untimed, then times GetImage alone: the blocks of every subject are
// copied, filled and placed, the unfeatured list and board built. Limit: 240 subjects take at
// most 6 times as long as 60 (linear would be 4), as the median of per-round ratios of CPU
// time in alternating rounds (bench/support/Harness.h). Exit code 1 when it is missed.
//
// Run a release build: bench_composite_page [harness options].

#include "bench/support/Harness.h"
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "composite/PageFixture.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

/// A job like the page tests' class with `count` subjects, every one with a portrait.
struct BigClass
{
    imagejob::ImageJob job;
    QString composite;

    explicit BigClass(int count)
    {
        CTheDocument &doc = *job.doc;
        pagefixture::UseNameFields(doc);
        const QString school = doc.AddFolder(QString(), QStringLiteral("School"), CDetailsValues());
        const QString folder = doc.AddFolder(school, QStringLiteral("Year 7"), CDetailsValues());
        for (int i = 0; i < count; ++i) {
            const QString id =
                doc.AddItem(folder, i % 10 == 0 ? QStringLiteral("Staff") : QString(),
                            pagefixture::NameValues(QStringLiteral("Name%1").arg(i, 3, 10, QLatin1Char('0')),
                                                    QStringLiteral("Family%1").arg(i)));
            pagefixture::AddMatchedPortrait(job, id, i + 1, pagefixture::PortraitColour(i), QSize(80, 100));
        }
        CItemsSet items;
        items.foldersIn.Add(folder);
        composite = JobComposites::Of(doc).AddComposite(QStringLiteral("Year 7"), folder, items);
        pagefixture::UseDesigns(doc, composite, pagefixture::kPageTemplate, pagefixture::kBlockTemplate,
                                pagefixture::kBoardTemplate);
    }
};

/// One repetition: a fresh page, its arrangement waited for untimed, then the print image timed.
double TimePrintImage(BigClass &job, std::size_t expectedBlocks)
{
    CCompositePage page(job.job.doc.get(), job.composite);
    page.WaitArranged();
    benchharness::Stopwatch watch;
    const auto image = page.GetImage(CPage::QualityPrint);
    const double seconds = watch.Seconds();
    if (!image || page.PrintImage().placements.size() != expectedBlocks) {
        std::fprintf(stderr, "the print image was not built with %zu blocks\n", expectedBlocks);
        std::exit(2);
    }
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_composite_page", argc, argv);
    QApplication app(argc, argv);
    benchharness::KeepFreedMemory();

    pagefixture::Templates templates;
    BigClass small(60), large(240);

    bench.Ratio(benchharness::Work::Timed("print image of 240 subjects", [&] { return TimePrintImage(large, 240); }),
                benchharness::Work::Timed("print image of 60 subjects", [&] { return TimePrintImage(small, 60); }),
                6.0);
    return bench.Finish();
}
