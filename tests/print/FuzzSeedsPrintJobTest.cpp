// The print-job file fuzzer's seeds: files the print-job target writes for small pages
// (tests/support/FuzzSeeds.h): two pages of fills with copies, and the composite page of a
// class with its portraits in "@Bitmaps".
#include "PrintTestSupport.h"
#include "color/ColorManagementSettings.h"
#include "composite/CompositePage.h"
#include "composite/PageFixture.h"
#include "composite/PageTestSupport.h"
#include "print/PrintToScript.h"
#include "support/FuzzSeedsCompound.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs one job of the pages through the print-job target; the file it wrote.
QByteArray PrintJobBytes(CTheDocument *doc, const std::vector<std::pair<CPage *, int>> &pages)
{
    printtest::ScopedPrintSettings scoped;
    QTemporaryDir dir;
    PrintSettings &s = *PrintSettings::Instance();
    const ColorManagementSettings savedColour = ColorManagementSettings::Instance();
    s.TargetType = PrintSettings::ToPrintJobFile;
    s.SetFilenamePath(dir.path());
    CPrintToScript target(doc);
    printtest::RecordingProgress progress;
    int total = 0;
    for (const auto &p : pages)
        total += p.second;
    bool ok = target.BeginJob(&progress, total);
    for (const auto &p : pages)
        ok = ok && target.PrintPage(p.first, p.second, -1);
    ok = target.EndJob(ok) && ok;
    EXPECT_TRUE(ok);
    const QString name = target.GetFileName();
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    ColorManagementSettings::Instance() = savedColour;
    return bytes;
}

TEST(FuzzSeeds, PrintJobFileOfTwoSmallPages)
{
    pagetest::FixedPage first(nullptr, pagetest::FillsPageImage(), jvqImage::TJvqSize(jvqImage::UNITS_INCH, 0.2, 0.1));
    pagetest::FixedPage second(nullptr, pagetest::FillsPageImage(), jvqImage::TJvqSize(jvqImage::UNITS_INCH, 0.1, 0.2));
    fuzzseeds::Seed("fuzz_print_job_file", QStringLiteral("two-pages.vqp"),
                    PrintJobBytes(nullptr, {{&first, 2}, {&second, 1}}), -1, fuzzseeds::SameCompoundFile);
}

class FuzzSeedsClassPage : public pagefixture::ClassPage
{
};

TEST_F(FuzzSeedsClassPage, PrintJobFileOfACompositePage)
{
    CCompositePage page(&job.Doc(), job.composite);
    page.WaitArranged();
    ASSERT_TRUE(page.IsCompositePage());
    // The page's picture is rendered anew, with other bytes each time: only its streams count.
    fuzzseeds::Seed("fuzz_print_job_file", QStringLiteral("composite-page.vqp"),
                    PrintJobBytes(&job.Doc(), {{&page, 3}}), -1, fuzzseeds::SameCompoundStreams);
}

} // namespace
