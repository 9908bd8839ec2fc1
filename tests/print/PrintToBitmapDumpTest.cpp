// The bitmap-dump target: the turn and extent rules of the medium, the calls a component
// sees and in what order, errors of the component shown once, only built-in classes made,
// the cutter's strip, lines and barcode sides, and the hot folder delivering a job's files
// only on commit.

#include "PrintTestSupport.h"

#include "common/ComponentRegistry.h"
#include "composite/PageTestSupport.h"
#include "engine/components/HotFolder.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintToBitmapDump.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace printtest;

namespace {

constexpr CLSID kDumpTestClsid{0x1B9E5C11, 0x2D3F, 0x4A61, {0x8E, 0x01, 0x77, 0x10, 0x42, 0x5A, 0x6C, 0x01}};
// Differs from the class above in the last byte and is never registered, so a lookup has to
// compare the whole id to miss it.
constexpr CLSID kDumpUnknownClsid{0x1B9E5C11, 0x2D3F, 0x4A61, {0x8E, 0x01, 0x77, 0x10, 0x42, 0x5A, 0x6C, 0x02}};
constexpr int kDumpFormatPng = 75;

/// What the recording component was told, shared with the test.
struct DumpLog
{
    // One line per call with its arguments, in order, shared by all objects the factory makes. The
    // log belongs to the test as well, so it can be read after the component is gone.
    QStringList calls;
    std::map<QString, HRESULT> failing; // call name -> its answer
    QString description;
    bool hasMedia = false;
    BITMAPDUMP_MEDIA media;
    QString folder;
    QStringList paths;
    int created = 0;
};

QString Num(double v)
{
    // Six significant digits drop trailing zeros and float noise, so 4 prints as 4 and 4.25 as
    // 4.25 in the expected strings.
    return QString::number(v, 'g', 6);
}

class RecordingDump : public IBitmapDump, public IBitmapDumpErrorInfo
{
public:
    explicit RecordingDump(std::shared_ptr<DumpLog> log) : log(std::move(log)) {}

    // Logs the full entry, then looks up the bare name for a prepared answer and falls back to
    // S_OK. A call that is told to fail is therefore still in the log.
    HRESULT Answer(const QString &name, const QString &entry)
    {
        log->calls << entry;
        const auto it = log->failing.find(name);
        return it == log->failing.end() ? S_OK : it->second;
    }
    HRESULT GetOutputFormat(BITMAPDUMP_OUTPUT_FORMAT *format) override
    {
        format->format = kDumpFormatPng;
        // A low resolution keeps the images small and the sums easy: the 4 by 3 inch test page
        // becomes 80 by 60 pixels.
        format->dpi = 20;
        format->quality = 0;
        return Answer("GetOutputFormat", "GetOutputFormat");
    }
    HRESULT StartJob(const QString &, const QString &) override { return Answer("StartJob", "StartJob"); }
    HRESULT StartPage(const QString &name, int pieces) override
    {
        return Answer("StartPage", QStringLiteral("StartPage(%1,%2)").arg(name).arg(pieces));
    }
    // Hands out out0.png, out1.png and so on, by the number of paths given so far, which keeps
    // copies and pieces in separate files. The path is filled in even when the prepared answer is
    // a failure.
    HRESULT OutputFile(const QString &pageName, const QString &fileTitle, const QString &pageName2, float w, float h,
                       int copies, QString *path) override
    {
        *path = QDir(log->folder).filePath(QStringLiteral("out%1.png").arg(log->paths.size()));
        log->paths << *path;
        EXPECT_EQ(pageName, pageName2);
        return Answer("OutputFile", QStringLiteral("OutputFile(%1,%2,%3,%4,%5)")
                                        .arg(pageName, fileTitle, Num(w), Num(h))
                                        .arg(copies));
    }
    HRESULT FileDone(const QString &, int ok) override { return Answer("FileDone", QStringLiteral("FileDone(%1)").arg(ok)); }
    HRESULT EndPage(int ok) override { return Answer("EndPage", QStringLiteral("EndPage(%1)").arg(ok)); }
    HRESULT EndJob(int commit) override { return Answer("EndJob", QStringLiteral("EndJob(%1)").arg(commit)); }
    QString GetErrorDescription() override { return log->description; }

    std::shared_ptr<DumpLog> log;
};

// The media interface sits in a class of its own because the target behaves differently when a
// component lacks it: there is then no GetMedia call and no turning.
class RecordingMediaDump : public RecordingDump, public IBitmapDumpMedia
{
public:
    using RecordingDump::RecordingDump;
    HRESULT GetMedia(BITMAPDUMP_MEDIA *media) override
    {
        *media = log->media;
        return Answer("GetMedia", "GetMedia");
    }
};

/// Registers the recording component for a test and points the print settings at it.
struct DumpComponent
{
    std::shared_ptr<DumpLog> log = std::make_shared<DumpLog>();
    QTemporaryDir dir;

    explicit DumpComponent(bool media = false)
    {
        log->hasMedia = media;
        log->folder = dir.path();
        ComponentClass c;
        c.clsid = kDumpTestClsid;
        c.name = QStringLiteral("Recording dump");
        c.categories = {CATID_BitmapDumpTargets};
        // The factory captures this copy of the pointer rather than the struct, so the log lives
        // as long as the registered factory or an object made by it.
        std::shared_ptr<DumpLog> shared = log;
        c.factory = [shared]() -> std::shared_ptr<IUnknown> {
            ++shared->created;
            // The class is picked when the object is made. The cast goes through IBitmapDump to
            // settle which base leads to IUnknown.
            if (shared->hasMedia)
                return std::static_pointer_cast<IBitmapDump>(std::make_shared<RecordingMediaDump>(shared));
            return std::static_pointer_cast<IBitmapDump>(std::make_shared<RecordingDump>(shared));
        };
        ComponentRegistry::Instance().Register(std::move(c));
    }
    // The temporary folder goes together with the registration, so a test has to read its images
    // while this object is alive.
    ~DumpComponent() { ComponentRegistry::Instance().Unregister(kDumpTestClsid); }
};

class DumpPage : public pagetest::FixedPage
{
public:
    explicit DumpPage(QString title = QStringLiteral("Cells"))
        : FixedPage(nullptr, pagetest::FillsPageImage()), title(std::move(title))
    {
    }
    QString GetTitle() override { return title; }
    CUTMARKS GetCutMarks() override { return marks; }

    QString title;
    CUTMARKS marks;
};

/// Cut marks of inches along the axis (horizontal: pieces side by side), all hard.
CUTMARKS HardMarks(bool horizontal, std::initializer_list<double> offsets)
{
    CUTMARKS marks;
    marks.units = 3;
    marks.horizontal = horizontal;
    for (double o : offsets)
        marks.marks.push_back(CUTMARK{o, true, false});
    return marks;
}

struct CutterLog
{
    QStringList calls;
    bool otherSide = false;
    bool failStartBatch = false;
    bool failWriteLine = false;
};

class RecordingCutter : public CPrint::CCutter
{
public:
    explicit RecordingCutter(std::shared_ptr<CutterLog> log) : log(std::move(log)) {}
    double GetStripWidth() override { return 0.25; }
    bool IsOtherSide() override { return log->otherSide; }
    bool StartBatch(QWidget *) override
    {
        log->calls << "StartBatch";
        // Set on success as well as on failure, so a leftover errno alone must not be taken for an
        // error. Only the returned bool tells.
        errno = ENOSPC;
        return !log->failStartBatch;
    }
    bool EndBatch(bool ok) override
    {
        log->calls << QStringLiteral("EndBatch(%1)").arg(ok);
        return true;
    }
    bool AddPage(const QString &title, int pieces) override
    {
        log->calls << QStringLiteral("AddPage(%1,%2)").arg(title).arg(pieces);
        return true;
    }
    void OnPageFailed(int code) override { log->calls << QStringLiteral("OnPageFailed(%1)").arg(code); }
    bool WriteLine(const QString &name, float length, int copies) override
    {
        log->calls << QStringLiteral("WriteLine(%1,%2,%3)").arg(name, Num(length)).arg(copies);
        errno = ENOSPC;
        return !log->failWriteLine;
    }
    void DrawBarcode(QPainter *, const QRect &page, const QPointF &inches, int side) override
    {
        // Logs the pixel rectangle of the piece without its strip, the piece's size in inches and
        // the side number, in that order.
        log->calls << QStringLiteral("DrawBarcode(%1,%2,%3,%4,%5,%6,%7)")
                          .arg(page.left())
                          .arg(page.top())
                          .arg(page.width())
                          .arg(page.height())
                          .arg(Num(inches.x()), Num(inches.y()))
                          .arg(side);
    }

    std::shared_ptr<CutterLog> log;
};

struct ScopedRecordingCutter
{
    std::shared_ptr<CutterLog> log = std::make_shared<CutterLog>();
    CPrint::CutterMaker previous;
    ScopedRecordingCutter()
    {
        std::shared_ptr<CutterLog> shared = log;
        previous = CPrint::SetCutterMaker([shared] { return std::make_unique<RecordingCutter>(shared); });
    }
    ~ScopedRecordingCutter()
    {
        PrintSettings::Instance()->Save(); // releases the cutter made by this maker
        CPrint::SetCutterMaker(previous);
    }
};

/// Print settings for the bitmap-dump target over an empty store, naming files by title.
struct DumpSettings
{
    ScopedPrintSettings scoped;
    // Refers to the process-wide settings. It is declared after scoped, so they have been reset
    // before the constructor body below fills them in.
    PrintSettings &s = *PrintSettings::Instance();
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};

    explicit DumpSettings(const CLSID &clsid = kDumpTestClsid)
    {
        s.TargetType = PrintSettings::ToBitmapDump;
        s.BmpDumpComponent = COMPONENT_INFO::FromClsid(clsid);
        s.FilenameUse = 3;
        s.FilenameExt = QStringLiteral("png");
    }

    /// One job through a new target made by the factory; false when any step failed.
    bool Print(std::vector<std::pair<CPage *, int>> pages, bool reportError = true)
    {
        // Goes through the factory, so the tests cover the registered maker as well. The target is
        // kept in a member so that its error and media can be read after the job.
        std::unique_ptr<CPrintTo> made = CreatePrintTarget(nullptr);
        target.reset(dynamic_cast<CPrintToBmpDump *>(made.release()));
        if (!target)
            return false;
        bool ok = target->BeginJob(&progress, int(pages.size()));
        // The first failure skips the remaining pages, but EndJob still runs, with false, so the
        // component gets to drop the job.
        for (const auto &p : pages)
            ok = ok && target->PrintPage(p.first, p.second, -1);
        const bool ended = target->EndJob(ok);
        // A test passes false for reportError to look at a recorded error before anything shows
        // it.
        if (!(ok && ended) && reportError)
            target->ReportError();
        return ok && ended;
    }

    RecordingProgress progress;
    // Declared last and so destroyed first, while the progress dialog, the recorded dialogs and
    // the settings still exist.
    std::unique_ptr<CPrintToBmpDump> target;
};

BITMAPDUMP_MEDIA Roll(float width, int mode, bool otherWay = false, bool halfTurn = false, int flags = 0,
                      float fixedLength = 0)
{
    BITMAPDUMP_MEDIA m;
    m.rollWidth = width;
    m.mode = mode;
    m.otherWay = otherWay ? 1 : 0;
    m.halfTurn = halfTurn ? 1 : 0;
    m.flags = flags;
    m.fixedLength = fixedLength;
    return m;
}

} // namespace

TEST(BitmapDumpTurns, FollowTheRollByFitThenMediumUsedThenKeptArea)
{
    struct Case
    {
        BITMAPDUMP_MEDIA media;
        double x, y;
        int q;
        const char *what;
    };
    // Turned means 3 quarter turns, or 1 the other way, and a half turn adds 2 modulo 4, so 3
    // becomes 1. On a roll of 8, a 6 by 4 page uses 4 inches straight and 6 turned, so it stays
    // straight. On a roll of 4, a 10 by 6 page keeps 4 by 6 straight but 4 by 10 turned, so it is
    // turned. Equal use stays straight.
    const Case cases[] = {
        {Roll(8, RollLimitsWidth), 10, 6, 3, "only turned fits"},
        {Roll(8, RollLimitsWidth, true), 10, 6, 1, "only turned fits, other way"},
        {Roll(8, RollLimitsWidth, false, true), 10, 6, 1, "turned with a half turn"},
        {Roll(8, RollLimitsWidth, true, true), 10, 6, 3, "other way with a half turn"},
        {Roll(8, RollLimitsWidth), 6, 10, 0, "only straight fits"},
        {Roll(8, RollLimitsWidth, false, true), 6, 10, 2, "straight with a half turn"},
        {Roll(8, RollLimitsWidth), 6, 4, 0, "both fit, straight uses less"},
        {Roll(8, RollLimitsWidth), 4, 6, 3, "both fit, turned uses less"},
        {Roll(8, RollLimitsWidth), 5, 5, 0, "both fit, equal use stays straight"},
        {Roll(4, RollLimitsWidth), 10, 6, 3, "neither fits, turned keeps more"},
        {Roll(4, RollLimitsWidth), 6, 10, 0, "neither fits, straight keeps more"},
        {Roll(8, RollLimitsHeight), 6, 10, 3, "the height is limited"},
        {Roll(8, RollLimitsHeight), 10, 6, 0, "the height is limited, straight fits"},
        {Roll(0, RollLimitsWidth), 10, 6, 0, "no roll"},
        {Roll(8, RollNone), 10, 6, 0, "the roll limits nothing"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CPrintToBmpDump::QuarterTurns(c.media, c.x, c.y), c.q) << c.what;
}

TEST(BitmapDumpTurns, TheBitmapTakesTheRollWidthOrTheFixedLengthByFlags)
{
    struct Case
    {
        BITMAPDUMP_MEDIA media;
        int q;
        double a, b;
    };
    // The results are in the page's own axes, before turning. In row two the 6 by 4 page is
    // turned, so its height lies across the roll and grows to 8 while the 6 stays. Flag 2 sets the
    // other direction to the fixed length: 12 replaces the height when straight and the width when
    // turned. A roll that limits nothing ignores both flags.
    const Case cases[] = {
        {Roll(8, RollLimitsWidth, false, false, 1), 0, 8, 4},
        {Roll(8, RollLimitsWidth, false, false, 1), 3, 6, 8},
        {Roll(8, RollLimitsWidth, false, false, 2, 12), 0, 6, 12},
        {Roll(8, RollLimitsWidth, false, false, 2, 12), 1, 12, 4},
        {Roll(8, RollLimitsHeight, false, false, 1), 0, 6, 8},
        {Roll(8, RollLimitsHeight, false, false, 2, 12), 0, 12, 4},
        {Roll(8, RollNone, false, false, 3, 12), 0, 6, 4},
    };
    for (const Case &c : cases) {
        double a = 0, b = 0;
        CPrintToBmpDump::BitmapExtent(c.media, c.q, 6, 4, &a, &b);
        EXPECT_DOUBLE_EQ(a, c.a);
        EXPECT_DOUBLE_EQ(b, c.b);
    }
}

TEST(BitmapDumpTarget, TheFactoryMakesItAndTheComponentSeesEveryCallInOrder)
{
    DumpComponent component;
    DumpSettings settings;
    DumpPage page;
    ASSERT_TRUE(settings.Print({{&page, 2}}));
    // Two copies without a cutter are a single file with copies 2, not two files. FileDone comes
    // before EndPage, and the commit comes last.
    EXPECT_EQ(component.log->calls,
              QStringList({"GetOutputFormat", "StartJob", "StartPage(Cells,1)", "OutputFile(Cells,Cells(2),4,3,2)",
                           "FileDone(1)", "EndPage(1)", "EndJob(1)"}));
    ASSERT_EQ(component.log->paths.size(), 1);
    const QImage written(component.log->paths[0]);
    EXPECT_EQ(written.size(), QSize(80, 60)) << "no media interface: the page is never turned";
    EXPECT_EQ(settings.target->Media().rollWidth, 0.f);
    // The job total is one page while two copies are printed, and the bar still ends at exactly
    // 100.
    EXPECT_EQ(settings.progress.positions, std::vector<int>({100}));
    EXPECT_TRUE(settings.dialogs.messageBoxes.empty());
}

TEST(BitmapDumpTarget, APageTurnedForTheRollIsReportedAndSavedTurned)
{
    DumpComponent component(true);
    // The page is 4 by 3 inches: straight it is too wide for 3.5, turned its 3 inches fit.
    component.log->media = Roll(3.5f, RollLimitsWidth);
    DumpSettings settings;
    DumpPage page;
    ASSERT_TRUE(settings.Print({{&page, 1}}));
    // The component is told the turned size, 3 by 4, which has to agree with the saved image of 60
    // by 80 pixels. GetMedia is asked before StartJob.
    EXPECT_EQ(component.log->calls.mid(0, 5),
              QStringList({"GetOutputFormat", "GetMedia", "StartJob", "StartPage(Cells,1)",
                           "OutputFile(Cells,Cells(1),3,4,1)"}));
    EXPECT_DOUBLE_EQ(settings.target->GetHeaderWidth(), 3.5);
    const QImage written(component.log->paths.value(0));
    EXPECT_EQ(written.size(), QSize(60, 80));
}

TEST(BitmapDumpTarget, AFailingCallIsShownOnceWithItsDescriptionAndTheJobIsDropped)
{
    struct Case
    {
        const char *call;
        HRESULT hr;
        QString description;
        QString shown;
    };
    const HRESULT itf = qv_hresult_detail::FromBits(0x80040200u);
    // The text comes from the component's own description if there is one, as in row two, then
    // from the system, and failing both is the code in hex. None of these carries the Print Error
    // heading that ReportError adds.
    const Case cases[] = {
        {"StartPage", itf, QString(), QStringLiteral("Error 0x80040200")},
        {"OutputFile", itf, QStringLiteral("The lab is offline."), QStringLiteral("The lab is offline.")},
        {"StartJob", E_ACCESSDENIED, QString(), SystemMessageText(E_ACCESSDENIED).trimmed()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        DumpComponent component;
        component.log->failing[c.call] = c.hr;
        component.log->description = c.description;
        DumpSettings settings;
        DumpPage page;
        EXPECT_FALSE(settings.Print({{&page, 1}}));
        // Print calls ReportError after the failure, so a count of one shows that the target had
        // marked the error as shown.
        ASSERT_EQ(settings.dialogs.messageBoxes.size(), 1u) << "shown where it happened, not again at the end";
        EXPECT_EQ(settings.dialogs.messageBoxes[0].text, c.shown);
        EXPECT_EQ(settings.target->GetError(), c.hr);
        EXPECT_TRUE(settings.target->IsErrorShown());
        EXPECT_FALSE(component.log->calls.contains("EndJob(1)"));
        // Holds for the StartJob row too: a job that failed to start is still ended without
        // commit.
        EXPECT_TRUE(component.log->calls.contains("EndJob(0)"));
    }
}

TEST(BitmapDumpTarget, OnlyBuiltInClassesAreMade)
{
    DumpComponent component;
    DumpSettings settings(kDumpUnknownClsid);
    DumpPage page;
    EXPECT_FALSE(settings.Print({{&page, 1}}));
    ASSERT_EQ(settings.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(settings.dialogs.messageBoxes[0].text, QStringLiteral("Cannot create printer plug-in."));
    EXPECT_TRUE(settings.target->IsErrorShown());
    // The registered class was not used as a substitute for the unknown one.
    EXPECT_EQ(component.log->created, 0);

    // Both jobs share one recorder, so the first box has to go before the second is counted.
    settings.dialogs.messageBoxes.clear();
    // A component setting with no class chosen ends in the same message as an unknown class.
    settings.s.BmpDumpComponent = COMPONENT_INFO();
    EXPECT_FALSE(settings.Print({{&page, 1}}));
    ASSERT_EQ(settings.dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(settings.dialogs.messageBoxes[0].text, QStringLiteral("Cannot create printer plug-in."));
}

TEST(BitmapDumpCutter, APageWithoutMarksIsOnePieceRenderedOncePerCopy)
{
    DumpComponent component(true);
    component.log->media = Roll(8, RollLimitsWidth);
    ScopedRecordingCutter cutter;
    DumpSettings settings;
    settings.s.PrintCutter = true;
    DumpPage page;
    ASSERT_TRUE(settings.Print({{&page, 3}}));
    // Kind 1 on a width-limited roll: the strip widens the piece and it is turned.
    const QString file = QStringLiteral("OutputFile(Cells,Cells(1),3,4.25,1)");
    // With a cutter, three copies become three files with copies 1, because each printed copy
    // carries its own strip. The page is still started once.
    EXPECT_EQ(component.log->calls.filter("OutputFile"), QStringList({file, file, file}));
    EXPECT_EQ(component.log->calls.filter("StartPage"), QStringList({"StartPage(Cells,1)"}));
    // The cutter gets the length without the strip, 4 rather than 4.25.
    const QString line = QStringLiteral("WriteLine(Cells,4,1)");
    const QString barcode = QStringLiteral("DrawBarcode(0,0,80,60,4,3,7)");
    // For each copy the line is written before its barcode is drawn. OnPageFailed(1) is part of
    // this list although the job succeeds, so the call does not by itself mean a failure.
    EXPECT_EQ(cutter.log->calls,
              QStringList({"StartBatch", "AddPage(Cells,1)", line, barcode, line, barcode, line, barcode,
                           "OnPageFailed(1)", "EndBatch(1)"}));
    // The 4 inch side plus the 0.25 strip gives 4.25 times 20, or 85 pixels, and the turn makes
    // that the height.
    EXPECT_EQ(QImage(component.log->paths.value(0)).size(), QSize(60, 85));
}

TEST(BitmapDumpCutter, PiecesAcrossTheRollCarryTheStripBelowOrAbove)
{
    for (const bool otherSide : {false, true}) {
        SCOPED_TRACE(otherSide);
        DumpComponent component(true);
        component.log->media = Roll(8, RollLimitsWidth);
        ScopedRecordingCutter cutter;
        // Set through the shared log, because the cutter itself is not made until the job needs
        // it.
        cutter.log->otherSide = otherSide;
        DumpSettings settings;
        settings.s.PrintCutter = true;
        DumpPage page;
        // One mark gives two pieces: 1.5 cuts the 3 inch height into two of 4 by 1.5 inches. The
        // strip then makes each 1.75 high, and neither is turned.
        page.marks = HardMarks(false, {1.5});
        ASSERT_TRUE(settings.Print({{&page, 1}}));
        EXPECT_EQ(component.log->calls.filter("OutputFile"),
                  QStringList({"OutputFile(Cells ^1,Cells^1(1),4,1.75,1)", "OutputFile(Cells ^2,Cells^2(1),4,1.75,1)"}));
        // The strip is 0.25 times 20, or 5 pixels. On the other side it lies above the piece, so
        // the rectangle starts at 5, otherwise at 0. The side number changes with it.
        const QString barcode = otherSide ? QStringLiteral("DrawBarcode(0,5,80,30,4,1.5,8)")
                                          : QStringLiteral("DrawBarcode(0,0,80,30,4,1.5,9)");
        EXPECT_EQ(cutter.log->calls.filter("DrawBarcode"), QStringList({barcode, barcode}));
        EXPECT_EQ(cutter.log->calls.filter("WriteLine"),
                  QStringList({"WriteLine(Cells ^1,1.5,1)", "WriteLine(Cells ^2,1.5,1)"}));
        EXPECT_EQ(component.log->calls.filter("StartPage"), QStringList({"StartPage(Cells,2)"}));
    }
}

TEST(BitmapDumpCutter, CutterFailuresAreRecordedNotShownAndFailTheJob)
{
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart);
        DumpComponent component;
        ScopedRecordingCutter cutter;
        // The two runs fail at different points: the first before any output, the second at the
        // first cutter line.
        cutter.log->failStartBatch = atStart;
        cutter.log->failWriteLine = !atStart;
        DumpSettings settings;
        settings.s.PrintCutter = true;
        DumpPage page;
        // Reporting is switched off here, because a cutter error is only recorded on the target,
        // unlike a component error, which is shown where it happens.
        EXPECT_FALSE(settings.Print({{&page, 1}}, false));
        EXPECT_TRUE(settings.target->HasError());
        EXPECT_FALSE(settings.target->IsErrorShown());
        EXPECT_TRUE(settings.dialogs.messageBoxes.empty());
        EXPECT_TRUE(component.log->calls.contains("EndJob(0)"));
        EXPECT_FALSE(component.log->calls.contains("EndJob(1)"));
        EXPECT_FALSE(component.log->calls.contains("FileDone(1)"));
        // The batch is ended with 0 even in the run where StartBatch itself had failed.
        EXPECT_TRUE(cutter.log->calls.contains("EndBatch(0)"));
    }
}

namespace {

/// The hot folder registered and set up to write PNG files at 20 dpi into a folder.
struct HotFolderJob
{
    QTemporaryDir dir;
    // Saves the folder settings where the target's component will load them, so it must be created
    // after DumpSettings has put the empty store in place. The check is an EXPECT because ASSERT
    // cannot be used in a constructor.
    HotFolderJob()
    {
        components::RegisterHotFolderComponent();
        auto object = std::make_shared<components::HotFolderDump>();
        object->Props().folder = dir.path();
        object->Props().format = kDumpFormatPng;
        object->Props().dpi = 20;
        EXPECT_TRUE(SaveComponentSettings(GetBmpDumpRegistryKey(), object));
    }
    ~HotFolderJob() { ComponentRegistry::Instance().Unregister(components::CLSID_HotFolderDump); }
    QStringList Visible() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
    // Also lists hidden files, which is how the tests see the files of a job that has not yet
    // ended. Visible shows what an ordinary listing would.
    QStringList All() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name); }
};

} // namespace

TEST(BitmapDumpHotFolder, DeliversTheJobsFilesOnlyWhenItCommits)
{
    DumpSettings settings(components::CLSID_HotFolderDump);
    HotFolderJob hot;
    // An empty file already holds the name that page B will ask for.
    QFile taken(QDir(hot.dir.path()).filePath("B(1).png"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    DumpPage a("A"), b("B"), up("../x");

    // The target is driven by hand instead of through Print, so the folder can be looked at
    // between the last page and EndJob.
    auto target = CreatePrintTarget(nullptr);
    ASSERT_NE(dynamic_cast<CPrintToBmpDump *>(target.get()), nullptr);
    ASSERT_TRUE(target->BeginJob(&settings.progress, 3));
    for (DumpPage *p : {&a, &b, &up})
        ASSERT_TRUE(target->PrintPage(p, 1, -1));
    EXPECT_EQ(hot.Visible(), QStringList({"B(1).png"})) << "a watcher sees nothing of the job before it ends";
    // The file that was there before plus one pending file for each of the three pages.
    EXPECT_EQ(hot.All().size(), 4);
    ASSERT_TRUE(target->EndJob(true));
    // The taken name gets a (2) before its extension, and the slash in ../x has become an
    // underscore, so that file stays in the folder. All is needed here because a name that begins
    // with a dot counts as hidden on Unix.
    EXPECT_EQ(hot.All(), QStringList({".._x(1).png", "A(1).png", "B(1) (2).png", "B(1).png"}));
    EXPECT_EQ(QImage(QDir(hot.dir.path()).filePath("A(1).png")).size(), QSize(80, 60));
    EXPECT_EQ(QFileInfo(QDir(hot.dir.path()).filePath("B(1).png")).size(), 0) << "a taken name is never replaced";
}

TEST(BitmapDumpHotFolder, AJobEndedWithoutCommitLeavesNothing)
{
    DumpSettings settings(components::CLSID_HotFolderDump);
    HotFolderJob hot;
    DumpPage a("A"), b("B");
    auto target = CreatePrintTarget(nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->BeginJob(&settings.progress, 2));
    ASSERT_TRUE(target->PrintPage(&a, 1, -1));
    ASSERT_TRUE(target->PrintPage(&b, 1, -1));
    // Both pages are already on disk at this point, so the empty folder below means that they were
    // removed, not that they were never written.
    EXPECT_EQ(hot.All().size(), 2);
    target->EndJob(false);
    EXPECT_TRUE(hot.All().isEmpty());
}
