// The print-job file target, checked through tests/tools/vqpdump, which reads a file as the
// spooling program does: the header bytes, one record and one page image per page, the
// previews and bitmaps; the file's name; and that no run that fails leaves a file.

#include "PrintTestSupport.h"

#include "color/ColorManagementSettings.h"
#include "color/JobColour.h"
#include "common/Archive.h"
#include "composite/CompositePage.h"
#include "composite/PageFixture.h"
#include "composite/PageTestSupport.h"
#include "document/Document.h"
#include "engine/components/ImageCollection.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrintToScript.h"
#include "support/CmykProfile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Result of one vqpdump run. The tool's output is taken as lines of a key, a space and a value, so
// the tests can compare single fields by key.
struct Dump
{
    // Stays -1 when the tool times out, fails to start or crashes, so a test that asserts 0 cannot
    // pass on a run that gave no verdict.
    int exitCode = -1;
    QString out, err;

    /// The value after "key " on the line that starts with it.
    QString Line(const QString &key) const
    {
        // The space after the key is part of the match, so "page" finds "page 0 ..." but not
        // "pages 2" or "page-hex 0 ...". A key may itself hold a space: "page-hex 0" gives the hex
        // of the first record alone.
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(key + QLatin1Char(' ')))
                return line.mid(key.size() + 1);
        // A missing key gives a null string rather than an error, so a comparison with a non-empty
        // value fails and shows the gap.
        return QString();
    }
    // Same match as Line, but gathers the matches in output order. For "page" each entry still
    // begins with the page index, which is why the tests use contains and endsWith on it.
    QStringList Lines(const QString &key) const
    {
        QStringList found;
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(key + QLatin1Char(' ')))
                found << line.mid(key.size() + 1);
        return found;
    }
};

Dump RunVqpdump(const QString &file)
{
    QProcess p;
    // QV_SOURCE_DIR has to name the source tree, since the script's path is built from it.
    // Arguments go as a list with no shell between, so a file name with spaces needs no quoting.
    p.start(QStringLiteral("/usr/bin/python3"),
            {qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/tests/tools/vqpdump"), QStringLiteral("--hex"), file});
    Dump d;
    // False also when python3 could not be started. After kill the second wait lets the process
    // end before the QProcess object is destroyed.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        d.err = QStringLiteral("vqpdump did not finish");
        return d;
    }
    // After a crash exitCode() means nothing, so it is replaced by -1. What the tool printed is
    // kept either way for the failure message.
    d.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    d.out = QString::fromUtf8(p.readAllStandardOutput());
    d.err = QString::fromUtf8(p.readAllStandardError());
    return d;
}

// Lowercase pairs with single spaces, the form of the tool's hex lines: a length of 100 written as
// four bytes becomes "64 00 00 00". Expected bytes can then be searched for as text.
QString SpacedHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

/// Print-job output into a folder of its own.
struct JobOutput
{
    // Declare a JobOutput before the targets of a test. Locals are destroyed in reverse order, so
    // the folder still exists when a target's destructor removes an unfinished file.
    ScopedPrintSettings scoped;
    QTemporaryDir dir;
    PrintSettings &s = *PrintSettings::Instance();
    // A copy and not a reference, taken before the test body runs. Tests may therefore change the
    // shared instance freely, and the destructor puts the old values back.
    ColorManagementSettings savedColour = ColorManagementSettings::Instance();

    JobOutput()
    {
        s.TargetType = PrintSettings::ToPrintJobFile;
        s.SetFilenamePath(dir.path());
    }
    ~JobOutput()
    {
        ColorManagementSettings::Instance() = savedColour;
        // The number source is static and would otherwise carry over from one test into the next.
        CPrintToScript::SetNumberSource({});
    }
    QStringList Files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
};

/// Runs one job of the pages (copies each) through the target.
bool RunPrintJob(CPrintTo &target, const std::vector<std::pair<CPage *, int>> &pages)
{
    RecordingProgress progress;
    int total = 0;
    for (const auto &p : pages)
        total += p.second;
    // The total counts copies, not pages: {first, 2} and {second, 1} announce 3. Once a step
    // fails, the && in the loop keeps further pages from being printed.
    bool ok = target.BeginJob(&progress, total);
    for (const auto &p : pages)
        ok = ok && target.PrintPage(p.first, p.second, -1);
    // EndJob stands on the left of && so that it runs even when BeginJob or a page failed. It is
    // told of the failure through ok, and the target does its clean-up there. A failure of EndJob
    // itself also makes the job fail.
    return target.EndJob(ok) && ok;
}

// Gives the job a title without needing a document. The title reaches both the file's name and the
// header, which is what the naming tests compare.
class TitledTarget : public CPrintToScript
{
public:
    explicit TitledTarget(QString title, CTheDocument *doc = nullptr) : CPrintToScript(doc), title(std::move(title)) {}
    QString JobTitle() const override { return title; }
    QString title;
};

/// A header stream that takes no more bytes: the page count cannot be written.
class FullStream : public IStream
{
public:
    explicit FullStream(std::shared_ptr<IStream> inner) : m_inner(std::move(inner)) {}
    HRESULT Read(void *b, std::uint32_t c, std::uint32_t *r) override { return m_inner->Read(b, c, r); }
    // Reports zero bytes along with the error, so a caller that looks at either one sees the
    // failure. The count pointer may be null.
    HRESULT Write(const void *, std::uint32_t, std::uint32_t *written) override
    {
        if (written)
            *written = 0;
        return STG_E_MEDIUMFULL;
    }
    // Everything except Write goes to the wrapped stream, so seeking to the page count still
    // succeeds and the write is the first thing to fail.
    HRESULT Seek(std::int64_t m, std::uint32_t o, std::uint64_t *p) override { return m_inner->Seek(m, o, p); }
    HRESULT SetSize(std::uint64_t s) override { return m_inner->SetSize(s); }
    HRESULT CopyTo(IStream *d, std::uint64_t c, std::uint64_t *r, std::uint64_t *w) override
    {
        return m_inner->CopyTo(d, c, r, w);
    }
    HRESULT Commit(std::uint32_t f) override { return m_inner->Commit(f); }
    HRESULT Revert() override { return m_inner->Revert(); }
    HRESULT LockRegion(std::uint64_t o, std::uint64_t c, std::uint32_t t) override { return m_inner->LockRegion(o, c, t); }
    HRESULT UnlockRegion(std::uint64_t o, std::uint64_t c, std::uint32_t t) override
    {
        return m_inner->UnlockRegion(o, c, t);
    }
    HRESULT Stat(STATSTG &out, std::uint32_t f) override { return m_inner->Stat(out, f); }
    // The clone comes from the inner stream and is not wrapped, so writes through a clone would
    // not be refused.
    HRESULT Clone(std::shared_ptr<IStream> &out) override { return m_inner->Clone(out); }

private:
    std::shared_ptr<IStream> m_inner;
};

class FullDiskTarget : public CPrintToScript
{
public:
    FullDiskTarget() : CPrintToScript(nullptr) {}
    // Call it after BeginJob, when there is a header stream to wrap, and before EndJob. The
    // wrapper shares ownership of the old stream, so replacing m_header does not close it.
    void FillDisk() { m_header = std::make_shared<FullStream>(m_header); }
};

/// The composite page tests' class photo (a 10 x 8 in page).
class PrintJobOfClass : public pagefixture::ClassPage
{
};

// Stops before the two version bytes, because they differ between jobs: the tests add " 00 02" for
// a plain job and " 00 03" for one with an embedded profile.
const QString kHeaderStart = QStringLiteral("40 71 7a 78 40 07 3c 70 72 69 6e 74 3e");

} // namespace

TEST(PrintJobFile, PreviewKeepsAboutHalfAMegabyteAndNeverDividesByZero)
{
    // At three bytes a pixel, 467 x 373 takes 522573 bytes, just under 524288.
    EXPECT_EQ(CPrintToScript::PreviewSize(10, 8), QSize(467, 373));
    // Small pages reach a fixed density instead of growing without limit. The values fit 724
    // pixels an inch, rounded down: 0.5 gives 362, 0.1 gives 72 and 0.2 gives 144.
    const QSize tiny = CPrintToScript::PreviewSize(0.5, 0.5);
    EXPECT_EQ(tiny, QSize(362, 362));
    EXPECT_EQ(CPrintToScript::PreviewSize(0.1, 0.2), QSize(72, 144));
}

TEST(PrintJobFile, HeaderPagesAndImagesAgree)
{
    JobOutput out;
    pagetest::FixedPage first(nullptr, pagetest::FillsPageImage());
    // Half an inch square, so that the record shows a fractional size and the preview takes the
    // small-page path checked above (362 x 362).
    pagetest::FixedPage second(nullptr, pagetest::FillsPageImage(), jvqImage::TJvqSize(jvqImage::UNITS_INCH, 0.5, 0.5));
    CPrintToScript target(nullptr);
    ASSERT_TRUE(RunPrintJob(target, {{&first, 2}, {&second, 1}}));
    const QStringList files = out.Files();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(out.dir.filePath(files[0]), target.GetFileName());
    // The title "<untitled>" has both angle brackets turned into underscores, then an underscore
    // and four digits follow. The digits are left open because no number source is set here.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^@_untitled__\\d{4}\\.vqp$")).match(files[0]).hasMatch()) << files[0].toStdString();

    const Dump d = RunVqpdump(target.GetFileName());
    ASSERT_EQ(d.exitCode, 0) << d.err.toStdString() << d.out.toStdString();
    // The version is stored low byte first, so 0x0200 appears as 00 02.
    EXPECT_TRUE(d.Line(QStringLiteral("header-hex")).startsWith(kHeaderStart + QStringLiteral(" 00 02")));
    EXPECT_EQ(d.Line(QStringLiteral("compound-file")), QStringLiteral("4"));
    EXPECT_EQ(d.Line(QStringLiteral("version")), QStringLiteral("0x0200"));
    EXPECT_EQ(d.Line(QStringLiteral("reserved")), QStringLiteral("0"));
    EXPECT_EQ(d.Line(QStringLiteral("title")), QStringLiteral("<untitled>"));
    EXPECT_EQ(d.Line(QStringLiteral("user")), LoginName());
    EXPECT_EQ(d.Line(QStringLiteral("computer")), ShortHostName());
    // The comparison with ShortHostName would hold for a name of any length, so the limit of 15 is
    // checked separately.
    EXPECT_LE(d.Line(QStringLiteral("computer")).size(), 15);
    EXPECT_EQ(d.Line(QStringLiteral("colour-space")), QString::number(ColorManagementSettings::Instance().bitmapSpace));
    // Two pages although three sheets were announced: copies are a field of the record and do not
    // add records.
    EXPECT_EQ(d.Line(QStringLiteral("pages")), QStringLiteral("2"));
    const QStringList pages = d.Lines(QStringLiteral("page"));
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("version=0x0200 composite=0 name= image=Page0 copies=2 size=4x3")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("image=Page1 copies=1 size=0.5x0.5")));
    EXPECT_TRUE(pages[1].endsWith(QStringLiteral("preview=362x362"))) << pages[1].toStdString();
    EXPECT_EQ(d.Lines(QStringLiteral("page-hex")).size(), 2);
}

TEST_F(PrintJobOfClass, RecordOfACompositePage)
{
    JobOutput out;
    CCompositePage page(&job.Doc(), job.composite);
    page.WaitArranged();
    ASSERT_TRUE(page.IsCompositePage());
    CPrintToScript target(&job.Doc());
    ASSERT_TRUE(RunPrintJob(target, {{&page, 3}}));
    const Dump d = RunVqpdump(target.GetFileName());
    ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();

    // Builds the whole expected record by hand, in file order, and compares it for equality, so an
    // added, missing or moved field fails. A composite page has version 0x0300 where a plain one
    // has 0x0200.
    jvq::TArchiveMemory expected;
    expected.WriteUInt16(0x0300);
    expected.WriteUInt32(1);
    WriteArchiveString(expected, page.GetTitle());
    WriteArchiveString(expected, QStringLiteral("Page0"));
    expected.WriteUInt32(3);
    expected.WriteDouble(10.0);
    expected.WriteDouble(8.0);
    // The adjacent literals join into one run of 21 bytes. Splitting them only marks groups.
    const QByteArray tail = QByteArray::fromHex("0001010300000000000000" "01000000" "00000000" "0000");
    expected.WriteBytes(tail.constData(), std::uint32_t(tail.size()));
    EXPECT_EQ(d.Line(QStringLiteral("page-hex 0")), SpacedHex(expected.ToByteArray()));
    EXPECT_TRUE(d.Line(QStringLiteral("page 0")).endsWith(QStringLiteral("preview=467x373")))
        << d.Line(QStringLiteral("page 0")).toStdString();
    // The portraits the page image names are in "@Bitmaps".
    EXPECT_FALSE(d.Lines(QStringLiteral("bitmap")).isEmpty()) << d.out.toStdString();
    EXPECT_EQ(page.GetImageObject(), nullptr) << "the page lets go of the file";
}

TEST_F(PrintJobOfClass, CarriesTheJobsEmbeddedProfile)
{
    JobOutput out;
    QTemporaryDir profiles;
    const QString path = profiles.filePath(QStringLiteral("cmyk.icc"));
    ASSERT_TRUE(testsupport::WriteCmykOutputProfile(path));
    // The profile belongs to the document. The page has none, so the profile can reach the header
    // only through the document handed to the target.
    ASSERT_TRUE(JobColour::Of(job.Doc()).SetEmbeddedProfileFromFile(path, false, -2));
    pagetest::FixedPage page(nullptr, pagetest::FillsPageImage());
    CPrintToScript target(&job.Doc());
    ASSERT_TRUE(RunPrintJob(target, {{&page, 1}}));
    const Dump d = RunVqpdump(target.GetFileName());
    ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
    const QString header = d.Line(QStringLiteral("header-hex"));
    EXPECT_TRUE(header.startsWith(kHeaderStart + QStringLiteral(" 00 03")));
    // The profile as written (a new one would carry another creation time).
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray profile = written.readAll();
    // The expected block is the value -2, the byte count, the profile itself and a closing 1.
    // Finding it as one run proves the order and that nothing lies between.
    jvq::TArchiveMemory block;
    block.WriteInt32(-2);
    block.WriteUInt32(std::uint32_t(profile.size()));
    block.WriteBytes(profile.constData(), std::uint32_t(profile.size()));
    block.WriteUInt32(1);
    EXPECT_TRUE(header.contains(SpacedHex(block.ToByteArray())));
    EXPECT_EQ(d.Line(QStringLiteral("profile")), QStringLiteral("%1 bytes").arg(profile.size()));
}

TEST(PrintJobFile, BitmapSpaceProfileIsCopiedAndAnOversizedOneRefused)
{
    JobOutput out;
    QTemporaryDir profiles;
    ColorManagementSettings::Instance().bitmapSpace = kProfileIdIccFile;
    const QString small = profiles.filePath(QStringLiteral("small.icc"));
    QFile f(small);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hundred equal bytes are not a real profile, yet the job succeeds, so the file's content is
    // carried over as it is.
    f.write(QByteArray(100, 'p'));
    f.close();
    ColorManagementSettings::Instance().bitmapSpaceFile = small;
    pagetest::FixedPage page(nullptr, pagetest::FillsPageImage());
    {
        CPrintToScript target(nullptr);
        ASSERT_TRUE(RunPrintJob(target, {{&page, 1}}));
        const Dump d = RunVqpdump(target.GetFileName());
        ASSERT_EQ(d.exitCode, 0) << d.err.toStdString();
        // Low byte first: -2, then the length 100 (64 hex), then the first two 'p' bytes (70 hex).
        EXPECT_TRUE(d.Line(QStringLiteral("header-hex")).contains(QStringLiteral("fe ff ff ff 64 00 00 00 70 70")));
        // Removed so that the check for an empty folder at the end speaks only of the refused job.
        QFile::remove(target.GetFileName());
    }

    const QString big = profiles.filePath(QStringLiteral("big.icc"));
    QFile g(big);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // 4194305 is 4 x 1024 x 1024 + 1, one byte more than 4 MiB.
    g.write(QByteArray(4194305, 'p'));
    g.close();
    ColorManagementSettings::Instance().bitmapSpaceFile = big;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    CPrintToScript target(nullptr);
    EXPECT_FALSE(RunPrintJob(target, {{&page, 1}}));
    EXPECT_EQ(target.GetError(), E_FAIL);
    EXPECT_TRUE(out.Files().isEmpty());
}

TEST(PrintJobFile, NamesComeFromTheTitleAndNeverReplaceAFile)
{
    JobOutput out;
    pagetest::FixedPage page(nullptr, pagetest::FillsPageImage());
    TitledTarget first(QStringLiteral("Class 5/B?"));
    TitledTarget second(QStringLiteral("Class 5/B?"));
    // Fixing the source at 42 makes the names predictable: the first job gets 0000, and the
    // second, with that name in use, gets 0042.
    CPrintToScript::SetNumberSource([] { return 42; });
    ASSERT_TRUE(RunPrintJob(first, {{&page, 1}}));
    ASSERT_TRUE(RunPrintJob(second, {{&page, 1}}));
    EXPECT_EQ(out.Files(), (QStringList{QStringLiteral("@Class 5_B__0000.vqp"), QStringLiteral("@Class 5_B__0042.vqp")}))
        << "the taken number is tried 100 times, then the numbers in order";
    // Only the file name has "/" and "?" replaced. The header keeps the title as given.
    EXPECT_EQ(RunVqpdump(second.GetFileName()).Line(QStringLiteral("title")), QStringLiteral("Class 5/B?"));
}

TEST(PrintJobFile, EachJobOfABatchKeepsItsFile)
{
    JobOutput out;
    pagetest::FixedPage page(nullptr, pagetest::FillsPageImage());
    CPrintToScript target(nullptr);
    ASSERT_TRUE(RunPrintJob(target, {{&page, 1}}));
    // Kept now because the same target is about to run another job.
    const QString first = target.GetFileName();
    // The next job of the same target fails before its file is made.
    QFile blocker(out.dir.filePath(QStringLiteral("file")));
    // A plain file called "file" makes "file/jobs" impossible to create as a folder, whatever
    // rights the test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    out.s.SetFilenamePath(out.dir.filePath(QStringLiteral("file/jobs")));
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    // RunPrintJob calls EndJob(false) even though BeginJob failed. That clean-up must not touch
    // the finished file of the earlier job.
    EXPECT_FALSE(RunPrintJob(target, {{&page, 1}}));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_EQ(RunVqpdump(first).exitCode, 0);
}

TEST(PrintJobFile, AllNamesTakenEndsWithAnError)
{
    JobOutput out;
    for (int n = 0; n < 10000; ++n) {
        // Pads to four digits, so 7 becomes 0007, and the loop fills each name from 0000 to 9999.
        // Every file is closed as it leaves the loop body, so handles do not pile up.
        QFile f(out.dir.filePath(QStringLiteral("@Full_%1.vqp").arg(n, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TitledTarget target(QStringLiteral("Full"));
    pagetest::FixedPage page(nullptr, pagetest::FillsPageImage());
    EXPECT_FALSE(RunPrintJob(target, {{&page, 1}}));
    EXPECT_EQ(target.GetError(), STG_E_FILEALREADYEXISTS);
    // The count shows that the failed job neither added a file nor removed one it did not make.
    EXPECT_EQ(out.Files().size(), 10000);
}

TEST(PrintJobFile, AbortedOrUnfinishedRunsLeaveNoFile)
{
    JobOutput out;
    pagetest::FixedPage page(nullptr, pagetest::FillsPageImage());
    {
        CPrintToScript target(nullptr);
        RecordingProgress progress;
        ASSERT_TRUE(target.BeginJob(&progress, 2));
        ASSERT_TRUE(target.PrintPage(&page, 1, -1));
        // The file exists while the job runs, so the empty folder afterwards shows a removal and
        // not a file that was never made.
        EXPECT_EQ(out.Files().size(), 1);
        PrintAborted = true;
        target.PrintPage(&page, 1, -1);
        target.EndJob(false);
        EXPECT_TRUE(out.Files().isEmpty());
        // PrintAborted is global, so it must be cleared before the next block runs a job.
        PrintAborted = false;
    }
    {
        // A failing page count write: the error is recorded and shown once, the file goes.
        ui::RecordingDialogs dialogs;
        ui::ScopedDialogs installed{dialogs};
        FullDiskTarget target;
        RecordingProgress progress;
        ASSERT_TRUE(target.BeginJob(&progress, 1));
        ASSERT_TRUE(target.PrintPage(&page, 1, -1));
        // The page has gone through by now, so the failure can only come from what EndJob still
        // writes to the header.
        target.FillDisk();
        EXPECT_FALSE(target.EndJob(true));
        EXPECT_EQ(target.GetError(), STG_E_MEDIUMFULL);
        EXPECT_TRUE(out.Files().isEmpty());
        // EndJob records the error but shows nothing. The message appears with the first
        // ReportError, and the second call adds none.
        EXPECT_TRUE(dialogs.messageBoxes.empty());
        target.ReportError();
        target.ReportError();
        EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
    }
    {
        // A target deleted in the middle of a job takes its file with it.
        auto target = std::make_unique<CPrintToScript>(nullptr);
        RecordingProgress progress;
        ASSERT_TRUE(target->BeginJob(&progress, 1));
        // No EndJob was called, so the destructor alone has to remove the file.
        target.reset();
        EXPECT_TRUE(out.Files().isEmpty());
    }
}

TEST(PrintJobFile, FolderThatCannotBeMadeIsShownOnce)
{
    JobOutput out;
    QFile blocker(out.dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = out.dir.filePath(QStringLiteral("file/jobs"));
    out.s.SetFilenamePath(folder);
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    CPrintToScript target(nullptr);
    pagetest::FixedPage page(nullptr, pagetest::FillsPageImage());
    EXPECT_FALSE(RunPrintJob(target, {{&page, 1}}));
    target.ReportError();
    // One box in total, whether it came up during the job or in ReportError.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, QStringLiteral("Unable to create directory ") + folder);
    // Showing the message does not clear the error, so a caller can still see that the job failed.
    EXPECT_TRUE(target.HasError());
}
