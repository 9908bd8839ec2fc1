// The print targets' frame: which target the settings choose, the order a job passes through
// a target, the progress bar, the first error and its box, output file names and the index line.

#include "PrintTestSupport.h"

#include "platform/com/HResult.h"
#include "platform/com/ProcessWide.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace printtest;

namespace {

// One row of the choice table: four settings that go in, then the kind and the to-file flag
// expected back. The flag is listed apart from toFile because it does not simply follow it: a
// driver can switch it on, and other target types leave it off.
struct ChoiceCase
{
    int targetType;
    int toFile;
    bool separatePages;
    QString driverName;
    PrintTargetKind kind;
    bool toFileOn;
};

// The lambda copies the name and ignores the printer it is asked about, so the hooks stay valid
// after this function returns and give the same driver for any printer.
PRINTERDEVICE::DriverHooks DriverNamed(const QString &driver)
{
    PRINTERDEVICE::DriverHooks hooks;
    hooks.driverName = [driver](const QString &) -> std::optional<QString> { return driver; };
    return hooks;
}

class ScopedDriverName : public ScopedProcessWide<PRINTERDEVICE::DriverHooks>
{
public:
    explicit ScopedDriverName(const QString &driver) : ScopedProcessWide(PRINTERDEVICE::SetDriverHooks, DriverNamed(driver))
    {
    }
};

// Swaps in a maker for one kind and puts the previous one back on destruction. The previous maker
// may be empty, and a null maker may be passed to take a kind out of use. Nested objects for the
// same kind rely on being destroyed in reverse order.
class ScopedMaker
{
public:
    ScopedMaker(PrintTargetKind kind, PrintTargetMaker maker) : m_kind(kind)
    {
        m_previous = SetPrintTargetMaker(kind, std::move(maker));
    }
    ~ScopedMaker() { SetPrintTargetMaker(m_kind, m_previous); }

private:
    PrintTargetKind m_kind;
    PrintTargetMaker m_previous;
};

// Makes HeaderCutter objects for as long as it lives. The maker captures this, so the object must
// stay where it was built and must outlive every call to the maker. The destructor puts the
// previous maker back.
class ScopedCutter
{
public:
    explicit ScopedCutter(bool withHeader)
    {
        m_previous = CPrint::SetCutterMaker([this, withHeader] {
            auto cutter = std::make_unique<HeaderCutter>(withHeader);
            // The pointer is noted before ownership passes to the caller. It does not own the
            // cutter and dangles once the cutter is released, so tests read it before they call
            // Save.
            made = cutter.get();
            return cutter;
        });
    }
    ~ScopedCutter() { CPrint::SetCutterMaker(m_previous); }
    HeaderCutter *made = nullptr;

private:
    CPrint::CutterMaker m_previous;
};

} // namespace

TEST(PrintTargetFactory, ChoosesTheTargetBySettingsAndDriver)
{
    ScopedPrintSettings scoped;
    const QString plain = QStringLiteral("Acme Laser");
    const QString z = QStringLiteral("Acme (Z)");
    // Types 1 to 4 decide alone: row two has ToFile 2, separate pages and a (Z) driver, and still
    // gives BitmapFiles with the flag off. For type 0, a (Z) driver or ToFile 2 gives one job per
    // page to a file. ToFile 1 keeps one job even with separate pages asked for, and separate
    // pages alone split the job without a file. The lower-case (z) row shows that the driver match
    // is case-sensitive.
    const ChoiceCase cases[] = {
        {1, 0, false, plain, PrintTargetKind::PrintJobFile, false},
        {2, 2, true, z, PrintTargetKind::BitmapFiles, false},
        {3, 0, false, plain, PrintTargetKind::BitmapDump, false},
        {4, 0, false, plain, PrintTargetKind::Pdf, false},
        {0, 0, false, plain, PrintTargetKind::PrinterOneJob, false},
        {0, 0, false, z, PrintTargetKind::PrinterJobPerPage, true},
        {0, 0, false, QStringLiteral("Acme (z)"), PrintTargetKind::PrinterOneJob, false},
        {0, 2, false, plain, PrintTargetKind::PrinterJobPerPage, true},
        {0, 1, false, plain, PrintTargetKind::PrinterOneJob, true},
        {0, 1, true, plain, PrintTargetKind::PrinterOneJob, true},
        {0, 0, true, plain, PrintTargetKind::PrinterJobPerPage, false},
    };
    PrintSettings &s = *PrintSettings::Instance();
    // The printer's name has no bearing on the results, since the hook answers with the row's
    // driver whatever it is asked.
    s.Printer = PRINTERDEVICE(QStringLiteral("Studio"));
    for (const ChoiceCase &c : cases) {
        // Built inside the loop, so one row's hooks are gone before the next row installs its own.
        ScopedDriverName driver(c.driverName);
        s.TargetType = c.targetType;
        s.ToFile = c.toFile;
        s.SendSeparatePages = c.separatePages;
        const PrintTargetChoice choice = ChoosePrintTarget();
        EXPECT_EQ(choice.kind, c.kind) << c.targetType << " " << c.toFile << " " << c.driverName.toStdString();
        EXPECT_EQ(choice.toFile, c.toFileOn) << c.targetType << " " << c.toFile << " " << c.driverName.toStdString();
    }
}

TEST(PrintTargetFactory, MakesThroughTheRegisteredMakerAndNullWithoutOne)
{
    ScopedPrintSettings scoped;
    PrintSettings &s = *PrintSettings::Instance();
    s.TargetType = PrintSettings::ToPrinter;
    s.ToFile = 1;
    // ToFile 1 on the printer leads to PrinterOneJob with the flag on. No maker is registered for
    // that kind yet, so the factory answers null rather than falling back to another kind.
    EXPECT_EQ(CreatePrintTarget(nullptr), nullptr);

    ScopedMaker maker(PrintTargetKind::PrinterOneJob, [](CTheDocument *doc, bool toFile) {
        return std::make_unique<RecordingTarget>(doc, toFile);
    });
    auto target = CreatePrintTarget(nullptr);
    ASSERT_NE(target, nullptr);
    // The cast holds because the maker registered above builds nothing but RecordingTarget. It
    // shows that the flag from the choice reaches the maker.
    EXPECT_TRUE(static_cast<RecordingTarget *>(target.get())->toFile);

    s.TargetType = PrintSettings::ToBitmapDump;
    EXPECT_NE(CreatePrintTarget(nullptr), nullptr) << "the bitmap-dump target is there from the start";
    // Hides the built-in maker until the end of the test. Its destructor registers that maker
    // again, which tests run later in the same process depend on.
    ScopedMaker none(PrintTargetKind::BitmapDump, nullptr);
    EXPECT_EQ(CreatePrintTarget(nullptr), nullptr);
}

TEST(PrintTargetJob, CutterHeaderPageGoesFirstAndItsFailureEndsBeginJob)
{
    ScopedPrintSettings scoped;
    PrintSettings::Instance()->PrintCutter = true;
    {
        ScopedCutter cutter(true);
        RecordingTarget target;
        RecordingProgress progress;
        ASSERT_TRUE(target.BeginJob(&progress, 3));
        // The header page runs through the same three page steps as a normal page, after
        // BeginOutput, with one copy and variant -1.
        EXPECT_EQ(target.steps, (QStringList{"Open", "BeginOutput", "StartPage(Header,1,-1)", "OutputPage(Header,1,-1)",
                                             "EndPage(1)"}));
        EXPECT_TRUE(progress.positions.empty()); // the header is no page of the job
        ASSERT_NE(cutter.made, nullptr);
        // The cutter is asked for its header once, with width 0, as RecordingTarget supplies no
        // width of its own.
        EXPECT_EQ(cutter.made->widths, std::vector<float>{0.0f});
        PrintSettings::Instance()->Save(); // releases this cutter before its maker goes
    }
    {
        ScopedCutter cutter(true);
        RecordingTarget target;
        target.failing = {QStringLiteral("OutputPage")};
        EXPECT_FALSE(target.BeginJob(nullptr, 3));
        // When the header page fails, BeginJob stops at that step: no EndPage, EndOutput or Close
        // follows from within it.
        EXPECT_EQ(target.steps.last(), QStringLiteral("OutputPage(Header,1,-1)"));
        PrintSettings::Instance()->Save();
    }
    {
        // This cutter returns a null header page, which means there is nothing to print first.
        // BeginJob skips the page steps and still succeeds.
        ScopedCutter cutter(false);
        RecordingTarget target;
        EXPECT_TRUE(target.BeginJob(nullptr, 3));
        EXPECT_EQ(target.steps, (QStringList{"Open", "BeginOutput"}));
        PrintSettings::Instance()->Save();
    }
}

TEST(PrintTargetJob, FailingOpenOrOutputStopsAndEndJobClosesWithTheResult)
{
    ScopedPrintSettings scoped;
    RecordingTarget openFails;
    openFails.failing = {QStringLiteral("Open")};
    EXPECT_FALSE(openFails.BeginJob(nullptr, 1));
    // Nothing was opened, so BeginJob does not call Close.
    EXPECT_EQ(openFails.steps, QStringList{"Open"});

    RecordingTarget outputFails;
    outputFails.failing = {QStringLiteral("BeginOutput")};
    EXPECT_FALSE(outputFails.BeginJob(nullptr, 1));
    // Here Open had succeeded, so BeginJob itself closes the target again, with 0 for failure. The
    // caller has nothing left to undo.
    EXPECT_EQ(outputFails.steps, (QStringList{"Open", "BeginOutput", "Close(0)"}));

    RecordingTarget endFails;
    endFails.failing = {QStringLiteral("EndOutput")};
    EXPECT_FALSE(endFails.EndJob(true));
    // The caller passed true, but the failed EndOutput turns the result handed to Close into 0.
    // Close is still called, so an output that cannot be ended is closed all the same.
    EXPECT_EQ(endFails.steps, (QStringList{"EndOutput(1)", "Close(0)"}));

    RecordingTarget good;
    EXPECT_TRUE(good.EndJob(true));
    EXPECT_EQ(good.steps, (QStringList{"EndOutput(1)", "Close(1)"}));

    RecordingTarget pageFails;
    pageFails.failing = {QStringLiteral("OutputPage")};
    TextPage page(QStringLiteral("P"));
    ASSERT_TRUE(pageFails.BeginJob(nullptr, 1));
    EXPECT_FALSE(pageFails.PrintPage(&page, 1, 0));
    // A failed OutputPage leaves PrintPage at once without EndPage, and the page is not added to
    // the done count.
    EXPECT_EQ(pageFails.steps.last(), QStringLiteral("OutputPage(P,1,0)"));
    EXPECT_EQ(pageFails.Done(), 0);
}

TEST(PrintTargetJob, ProgressCountsCopiesAndAnAbortedPageMovesNothing)
{
    ScopedPrintSettings scoped;
    TextPage page(QStringLiteral("P"));
    {
        RecordingTarget target;
        RecordingProgress progress;
        ASSERT_TRUE(target.BeginJob(&progress, 4));
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(target.PrintPage(&page, 1, i));
        // The bar is the done count times 100 over the total given to BeginJob: with a total of 4,
        // one copy moves it by 25.
        EXPECT_EQ(progress.positions, (std::vector<int>{25, 50, 75, 100}));
    }
    {
        RecordingTarget target;
        RecordingProgress progress;
        ASSERT_TRUE(target.BeginJob(&progress, 4));
        ASSERT_TRUE(target.PrintPage(&page, 2, 0));
        ASSERT_TRUE(target.PrintPage(&page, 2, -1));
        // Copies count, not calls: two copies of four give 50, and the second call gives 100.
        // Variant -1 counts the same as variant 0.
        EXPECT_EQ(progress.positions, (std::vector<int>{50, 100}));
    }
    {
        RecordingTarget target;
        RecordingProgress progress;
        ASSERT_TRUE(target.BeginJob(&progress, 4));
        // The flag is global, so it is set just around this one call. The result of the call is
        // left unchecked, and no ASSERT stands between the two assignments that could leave the
        // flag set.
        PrintAborted = true;
        target.PrintPage(&page, 1, 0);
        PrintAborted = false;
        EXPECT_TRUE(progress.positions.empty());
        EXPECT_EQ(target.Done(), 0);
        // An aborted page still gets its EndPage, with 0, unlike a page whose OutputPage failed.
        EXPECT_EQ(target.steps.last(), QStringLiteral("EndPage(0)"));
    }
    {
        // A job whose total is 0 must not divide by it.
        RecordingTarget target;
        RecordingProgress progress;
        ASSERT_TRUE(target.BeginJob(&progress, 0));
        EXPECT_TRUE(target.PrintPage(&page, 1, 0));
        EXPECT_TRUE(progress.positions.empty());
    }
}

TEST(PrintTargetErrors, FirstErrorKeptAndShownOnce)
{
    ScopedPrintSettings scoped;
    struct Case
    {
        std::int32_t code;
        QString text;
    };
    // A storage code is looked up by its low word, so STG_E_PATHNOTFOUND reads like Win32 error 3,
    // and a small plain number is taken as a Win32 error. Zero and 0x80040200 have no text to add,
    // so the box shows the bare heading without a colon.
    const Case cases[] = {
        {STG_E_PATHNOTFOUND, QStringLiteral("Print Error: ") + SystemMessageText(HRESULT_FROM_WIN32(3)).trimmed()},
        {2, QStringLiteral("Print Error: ") + SystemMessageText(HRESULT_FROM_WIN32(2)).trimmed()},
        {E_FAIL, QStringLiteral("Print Error: ") + SystemMessageText(E_FAIL).trimmed()},
        {0, QStringLiteral("Print Error")},
        {std::int32_t(0x80040200u), QStringLiteral("Print Error")},
    };
    for (const Case &c : cases) {
        ui::RecordingDialogs dialogs;
        // Declared after dialogs, so it is destroyed before the recorder it refers to. Both are
        // new for each row, which makes the count of one box hold per row.
        ui::ScopedDialogs installed{dialogs};
        RecordingTarget target;
        EXPECT_FALSE(target.SetError(c.code, false));
        EXPECT_FALSE(target.SetError(E_OUTOFMEMORY, false)); // never replaces the first
        // In the row with code 0 this also shows that a recorded zero counts as the first error:
        // the later E_OUTOFMEMORY does not replace it.
        EXPECT_EQ(target.GetError(), c.code);
        target.ReportError();
        target.ReportError();
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u) << c.code;
        EXPECT_EQ(dialogs.messageBoxes[0].text, c.text);
        EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONSTOP);
        EXPECT_TRUE(target.IsErrorShown());
    }
    // Makes sure the system gives a text at all. Otherwise the expected strings above would hold
    // nothing but the heading.
    EXPECT_NE(SystemMessageText(HRESULT_FROM_WIN32(3)).trimmed(), QString());

    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    RecordingTarget shownAlready;
    // Passing true marks the error as already shown to the user, so ReportError stays silent.
    shownAlready.SetError(E_FAIL, true);
    shownAlready.ReportError();
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

TEST(PrintTargetNames, FileTitlesFollowTheNamingSettings)
{
    ScopedPrintSettings scoped;
    PrintSettings &s = *PrintSettings::Instance();
    struct Case
    {
        QString pre;
        int use;
        QString title;
        int variant;
        int piece;
        int copies;
        QString post;
        QString ext;
        QString expected;
    };
    // The title is prefix, base, # and variant + 1, ^ and piece + 1, copies in brackets, suffix
    // and extension. A variant or piece of -1, zero copies or an empty extension drops its part.
    // FilenameUse picks the base: 0 is the page's n, 1 its t, 2 the running number, 3 the title, 4
    // the file text. With the running number, variant 0 adds no #1. Characters not allowed in file
    // names become underscores in the base, while the prefix is taken as it is, so x: survives.
    const Case cases[] = {
        {"S_", 3, "Smith John", 1, -1, 2, "", "jpg", "S_Smith John#2(2).jpg"},
        {"S_", 2, "Smith John", 0, -1, 1, "", "jpg", "S_7(1).jpg"},
        {"", 0, "Smith John", 0, -1, 1, "", "jpg", "12#1(1).jpg"},
        {"", 3, "A", -1, 1, 1, "", "jpg", "A^2(1).jpg"},
        {"", 3, "A", -1, -1, 0, "_end", "jpg", "A_end.jpg"},
        {"", 3, "A", -1, -1, 1, "", "", "A(1)"},
        {"x:", 3, "a/b:c", -1, -1, 0, "", "png", "x:a_b_c.png"},
        {"", 3, "..", -1, -1, 0, "", "tif", "_.tif"},
        {"", 3, "a\"\\|<>?*", -1, -1, 0, "", "", "a_______"},
        {"", 1, "", -1, -1, 0, "", "bmp", "T.bmp"},
        {"", 4, "", -1, -1, 0, "", "bmp", "F.bmp"},
    };
    TextPage page;
    page.n = QStringLiteral("12");
    page.t = QStringLiteral("T");
    page.fileText = QStringLiteral("F");
    s.FilenameNextNo = 7;
    for (const Case &c : cases) {
        s.FilenamePre = c.pre;
        s.FilenameUse = c.use;
        s.FilenamePost = c.post;
        s.FilenameExt = c.ext;
        page.title = c.title;
        EXPECT_EQ(RecordingTarget().MakeFileTitle(&page, c.copies, c.variant, c.piece), c.expected)
            << c.expected.toStdString();
    }
    page.title = QStringLiteral("Class 5");
    EXPECT_EQ(RecordingTarget().MakePageName(&page, 3, 1, -1), QStringLiteral("Class 5"));
    // Piece 0 is shown as ^1, counted from one, and with a space in front that file titles do not
    // have. The 3 and the 1 passed before it leave no trace in a page name.
    EXPECT_EQ(RecordingTarget().MakePageName(&page, 3, 1, 0), QStringLiteral("Class 5 ^1"));
}

TEST(PrintTargetNames, FileNamesStayInTheOutputFolder)
{
    ScopedPrintSettings scoped;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PrintSettings &s = *PrintSettings::Instance();
    s.TargetType = PrintSettings::ToBitmapFiles;
    s.FilenamePathBitmap = dir.path();
    // Files are named by title here. The extension is not set, so the jpg expected below is the
    // default loaded from the empty store.
    s.FilenameUse = 3;
    TextPage page(QStringLiteral("Smith"));

    RecordingTarget good;
    QString name;
    ASSERT_TRUE(good.MakeFileName(&page, 0, -1, -1, name));
    EXPECT_EQ(name, dir.path() + QStringLiteral("/Smith.jpg"));
    s.FilenamePathBitmap = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(good.MakeFileName(&page, 0, -1, -1, name));
    EXPECT_EQ(name, dir.path() + QStringLiteral("/Smith.jpg"));
    EXPECT_FALSE(good.HasError());

    // Prefix and suffix are not cleaned like the title, so they can carry path steps. The third
    // row goes down into a and then up twice, which lands above the folder although the name does
    // not begin with dots.
    const QString leaving[][2] = {{"../", ""}, {"", "/../../x"}, {"a/../../", ""}};
    for (const auto &c : leaving) {
        s.FilenamePre = c[0];
        s.FilenamePost = c[1];
        // A target keeps its first error, so each row needs a new one for GetError to speak of
        // that row.
        RecordingTarget target;
        EXPECT_FALSE(target.MakeFileName(&page, 0, -1, -1, name)) << c[0].toStdString() << c[1].toStdString();
        EXPECT_EQ(target.GetError(), 123);
        // The variable still held the good path from before. A refused name has to clear it, so a
        // caller that misses the result cannot write to the old file.
        EXPECT_TRUE(name.isEmpty());
    }
}

TEST(PrintTargetIndexLine, CodesExpandAndUnknownOnesVanish)
{
    ScopedPrintSettings scoped;
    TextPage page(QStringLiteral("Class 5"), QStringLiteral("12"));
    page.t = QStringLiteral("tt");
    page.c = QStringLiteral("cc");
    // Single digits throughout show the padding: the time becomes 09:07:03, while the day stays 5.
    const QDateTime now(QDate(2026, 3, 5), QTime(9, 7, 3));
    const QString path = QStringLiteral("/jobs/School.vqk");
    // In the first row @q expands to nothing for this page, which leaves two spaces before the
    // title. A doubled @ gives one, an unknown code and a lone @ at the end disappear, and a
    // percent sign has no special meaning.
    const QString cases[][2] = {
        {"@f @D @T @n @q @p", "School.vqk 5-Mar-26 09:07:03 12  Class 5"},
        {"@@", "@"},
        {"a@x", "a"},
        {"end@", "end"},
        {"@F|@t|@c", "/jobs/School.vqk|tt|cc"},
        {"100%", "100%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CPrintTo::ExpandIndexLineText(c[0], &page, path, now), c[1]) << c[0].toStdString();

    // The member reads the settings' template and the injected clock, and never a locale.
    const QLocale previous;
    // German shortens March differently, so a month name taken from the default locale would not
    // read Mar.
    QLocale::setDefault(QLocale(QLocale::German));
    CPrintTo::SetClock([now] { return now; });
    PrintSettings::Instance()->IndexLineText = QStringLiteral("@D @p");
    // An EXPECT does not leave the test, so the clock and the locale are reset below even when
    // this fails.
    EXPECT_EQ(RecordingTarget().ExpandIndexLine(&page), QStringLiteral("5-Mar-26 Class 5"));
    CPrintTo::SetClock({});
    QLocale::setDefault(previous);
}
