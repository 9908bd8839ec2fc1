// The SCR cutter: batch numbers wrapping round, the batch text file (its lines, numbers,
// envelope texts, CR LF and Windows-1252), the barcode cells, the header page, the settings
// written when the cutter is released, the setup dialog's checks, and failures to make or
// write the batch file reaching the print target.

#include "PrintTestSupport.h"

#include "common/ComponentRegistry.h"
#include "composite/PageTestSupport.h"
#include "composite/Render.h"
#include "document/InfoSource.h"
#include "engine/components/HotFolder.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/TextObject.h"
#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"
#include "print/PrintToBitmapDump.h"
#include "print/SCRCutter.h"
#include "support/DialogControls.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace printtest;

namespace {

using CutterDlg = CSCRCutterSetupDlg;

/// Answers "@Name" with a fixed text.
class NameSource : public CInfoSource
{
public:
    explicit NameSource(QString name) : name(std::move(name)) {}
    bool Resolve(const std::optional<QString> &, const QString &field, bool, Variant &value, std::int32_t,
                 std::int32_t) override
    {
        // The match ignores case, so "@NAME" resolves as well. Another field name returns false
        // and leaves the value untouched.
        if (field.compare(QLatin1String("Name"), Qt::CaseInsensitive) != 0)
            return false;
        value = Variant(name);
        return true;
    }
    QString name;
};

/// A cutter over an empty store, writing into a folder of its own.
struct CutterFixture
{
    // The order of the members matters. They are destroyed from last to first, so the cutter goes
    // while its folder and the settings store still stand; a cutter can write its settings on
    // release, and those writes must land in this store.
    ScopedAppSettings store;
    QTemporaryDir dir;
    CSCRCutter cutter;

    CutterFixture() { cutter.GetSettings().path = dir.path(); }
    // Returns the raw bytes, so CR LF and code page bytes can be compared exactly. An absent file
    // reads as "<missing>", which keeps it apart from an empty batch, read as no bytes.
    QByteArray Batch(unsigned number) const
    {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("%1.TXT").arg(number)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST(SCRCutter, BatchNumbersRunFromToAndWrapRoundEmptyingTheOldFile)
{
    CutterFixture f;
    CSCRCutter::Settings &s = f.cutter.GetSettings();
    // Three numbers, starting on the last one: the batches below get 32769, then 32767 after the
    // wrap, then 32768.
    s.batchFrom = 32767;
    s.batchTo = 32769;
    s.batchNext = 32769;
    // A leftover file under the name the first batch will take. It is closed before the batch
    // starts, so its text is really on disk and has to be emptied.
    QFile old(QDir(f.dir.path()).filePath("32769.TXT"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an old batch\r\n");
    old.close();

    ASSERT_TRUE(f.cutter.StartBatch(nullptr));
    EXPECT_EQ(f.cutter.GetBatch(), 32769u);
    EXPECT_EQ(s.batchNext, 32767u);
    EXPECT_EQ(f.cutter.GetFilePath(), QDir(f.dir.path()).filePath("32769.TXT"));
    // No line was written in this batch, so the file that is kept must be empty; any bytes found
    // would be those of the old batch.
    EXPECT_TRUE(f.cutter.EndBatch(true));
    EXPECT_EQ(f.Batch(32769), QByteArray());

    ASSERT_TRUE(f.cutter.StartBatch(nullptr));
    EXPECT_EQ(f.cutter.GetBatch(), 32767u);
    EXPECT_EQ(s.batchNext, 32768u);
    // Ending with false deletes the file but does not give the number back: the next batch is
    // 32768, not 32767 again.
    EXPECT_TRUE(f.cutter.EndBatch(false));
    EXPECT_FALSE(QFile::exists(QDir(f.dir.path()).filePath("32767.TXT"))) << "a failed batch leaves no file";

    // A job that fails before its batch starts ends the batch too: the last good batch stays.
    ASSERT_TRUE(f.cutter.StartBatch(nullptr));
    EXPECT_TRUE(f.cutter.EndBatch(true));
    // No batch is open any more at this point. The call must succeed and must not apply the
    // failure to 32768.TXT, which the line before has just completed.
    EXPECT_TRUE(f.cutter.EndBatch(false));
    EXPECT_TRUE(QFile::exists(QDir(f.dir.path()).filePath("32768.TXT")));
}

TEST(SCRCutter, LinesListEveryPageAfterTheHeaderWithTheItemsEnvelopeOnce)
{
    CutterFixture f;
    f.cutter.GetSettings().lines = {QStringLiteral("@Name"), QString(), QStringLiteral("Zo\u00EB \u03A9"),
                                    QStringLiteral("x")};
    ASSERT_TRUE(f.cutter.StartBatch(nullptr));
    EXPECT_TRUE(f.cutter.WriteLine("header", 5, 1));
    EXPECT_EQ(f.Batch(32767), QByteArray()) << "the header page's line is not written";

    NameSource smith(QStringLiteral("Smith, John"));
    ASSERT_TRUE(f.cutter.StartItem(&smith));
    EXPECT_TRUE(f.cutter.WriteLine("page", 8.5f, 2));
    // The size is written in hundredths and rounded: 8.456 becomes 845.6 and then 846, where
    // cutting off would give 845.
    EXPECT_TRUE(f.cutter.WriteLine("page", 8.456f, 1));
    // The name holds a line break and commas, which would end the record early and add columns.
    // CR, LF and the two commas each become an underscore, giving "Doe__9_9_9" in a single field.
    NameSource forged(QStringLiteral("Doe\r\n9,9,9"));
    ASSERT_TRUE(f.cutter.StartItem(&forged));
    EXPECT_TRUE(f.cutter.WriteLine("page", 4, 1));
    ASSERT_TRUE(f.cutter.EndBatch(true));
    EXPECT_EQ(f.Batch(32767), QByteArray("1,1,850,0,1,0,0,0,0,0,0,2,Smith_ John,,Zo\xEB ?,x\r\n"
                                         "2,1,846,0,1,0,0,0,0,0,0,1,,,,\r\n"
                                         "3,2,400,0,1,0,0,0,0,0,0,1,Doe__9_9_9,,Zo\xEB ?,x\r\n"));
}

TEST(SCRCutter, PrintRunsWithoutItemsWriteItemZeroAndEmptyEnvelopes)
{
    CutterFixture f;
    // All four texts are set, so the empty columns below come from the missing StartItem and not
    // from empty settings.
    f.cutter.GetSettings().lines = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
    ASSERT_TRUE(f.cutter.StartBatch(nullptr));
    f.cutter.WriteLine("header", 5, 1);
    f.cutter.WriteLine("page", 1, 1);
    f.cutter.EndBatch(true);
    EXPECT_EQ(f.Batch(32767), QByteArray("1,0,100,0,1,0,0,0,0,0,0,1,,,,\r\n"));
}

TEST(SCRCutter, EnvelopeLinesAreCutTo80CharactersAndLoseCommasAndControls)
{
    EXPECT_EQ(CSCRCutter::CleanEnvelopeLine(QString(100, QLatin1Char('a'))).size(), 80);
    // The literal is split before "f" because \x01f would be read as one longer hex escape.
    // Characters are replaced one for one, so the length stays the same.
    EXPECT_EQ(CSCRCutter::CleanEnvelopeLine(QStringLiteral("a,b\tc\nd\re\x01" "f")), QStringLiteral("a_b_c_d_e_f"));
}

TEST(SCRCutter, TheBarcodeOfLineFiveRunsBelowThePageFromTheMiddleLessSixteenModules)
{
    CutterFixture f;
    ASSERT_TRUE(f.cutter.StartBatch(nullptr));
    // Six calls give line number 5: the first is taken as the header page and the other five are
    // counted. The barcode drawn below depends on this count.
    for (int i = 0; i <= 5; ++i)
        f.cutter.WriteLine("page", 1, 1);
    QImage image(600, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRect page(50, 50, 500, 250); // 5 x 2.5 in at 100 px/in: modules of 5 px
    {
        QPainter painter(&image);
        // The last argument chooses the side: with 9 the run lies below the page, with 8, as used
        // further down, above it. The settings keep their default for the other side.
        f.cutter.DrawBarcode(&painter, page, QPointF(5, 2.5), 9);
    }
    // Four black-white pairs, 13 black, white, black, white, four white-black pairs.
    QString expected = QStringLiteral("BWBWBWBW") + QString(13, QLatin1Char('B')) + QStringLiteral("WBW")
        + QStringLiteral("WBWBWBWB");
    QString cells;
    // The 32 cells of 5 px take 160 px, centred on the page's middle at x = 300, so the run starts
    // at 300 - 80 = 220.
    const int x0 = 50 + 250 - 16 * 5;
    for (int i = 0; i < 32; ++i) {
        // Each cell is sampled at its middle, 2 px in from its left and top edges, so an edge that
        // is off by a pixel does not decide the colour. The page covers rows 50 to 299, so the run
        // begins at row 300.
        const QRgb c = image.pixel(x0 + i * 5 + 2, 300 + 2);
        cells += c == qRgb(0, 0, 0) ? QLatin1Char('B') : QLatin1Char('W');
        EXPECT_EQ(image.pixel(x0 + i * 5 + 2, 300 + 5), qRgb(255, 255, 255)) << "one module high";
    }
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(image.pixel(x0 + 2, 299), qRgb(255, 255, 255)) << "just below the page";
    // The pixel just left of the first cell is still white, so the run does not begin early.
    EXPECT_EQ(image.pixel(x0 - 1, 302), qRgb(255, 255, 255));

    // Above the page the run goes from right to left: it starts at the right end.
    QImage above(600, 400, QImage::Format_RGB32);
    above.fill(Qt::white);
    {
        QPainter painter(&above);
        f.cutter.DrawBarcode(&painter, page, QPointF(5, 2.5), 8);
    }
    // The right end is 300 + 80 = 380. Cell n is sampled at 380 - 5n - 3, its middle: cell 0
    // covers x 375 to 379 and is read at 377. Row 47 is the middle of the 5 px band that ends just
    // above the page's top at 50.
    const int right = 50 + 250 + 16 * 5;
    EXPECT_EQ(above.pixel(right - 3, 47), qRgb(0, 0, 0));      // cell 0, black
    EXPECT_EQ(above.pixel(right - 8, 47), qRgb(255, 255, 255)); // cell 1, white
    EXPECT_EQ(above.pixel(right - 5 * 30 - 3, 47), qRgb(255, 255, 255)); // cell 29 of the last pairs
    EXPECT_EQ(above.pixel(right - 5 * 31 - 3, 47), qRgb(0, 0, 0));
}

TEST(SCRCutter, TheHeaderPageShowsTheBatchOnOneLineAtTheSetWidth)
{
    ScopedAppSettings store;
    // The profile has to be filled before LoadSettings runs. The width is stored as text and
    // parsed, while the batch number is stored as an integer.
    WriteProfileString("Print\\Cutter\\SCR", "Header Width", QStringLiteral("5.0"));
    WriteProfileInt("Print\\Cutter\\SCR", "Batch Next", 32767);
    QTemporaryDir dir;
    // StartBatch creates its file at once, so it needs a folder that exists, even though this test
    // only looks at the header page.
    WriteProfileString("Print\\Cutter\\SCR", "Path", dir.path());
    CSCRCutter cutter;
    cutter.LoadSettings();
    ASSERT_TRUE(cutter.StartBatch(nullptr));
    // Zero means that the target gives no width, so the 5.0 from the settings is used. The last
    // check of this test passes 7.5, which takes precedence.
    CPage *header = cutter.GetHeaderPage(0);
    ASSERT_NE(header, nullptr);
    const jvqImage::TJvqSize size = header->GetPageSize();
    EXPECT_EQ(size.units, jvqImage::UNITS_INCH);
    EXPECT_DOUBLE_EQ(size.width, 5.0);
    EXPECT_DOUBLE_EQ(size.height, 3.5);
    EXPECT_TRUE(header->GetCutMarks().IsEmpty());
    // The page must hold a composite with exactly one text object; the casts fail if the header is
    // built from another kind of image.
    const auto image = std::dynamic_pointer_cast<jvqImage::CompositeImage>(header->GetImage(0));
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetCount(), 1);
    const auto text = std::dynamic_pointer_cast<jvqImage::TextObject>(image->GetItem(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(0, -1), QStringLiteral("Batch 32767"));
    EXPECT_EQ(text->GetFont().height, 290);
    EXPECT_EQ(text->GetFont().Face(), QStringLiteral("Courier New"));

    // Drawn at 100 dpi, the text is one line in the middle of the page, wide enough to read:
    // the dark rows make one band (no blank rows between lines), far wider than high.
    QImage drawn(500, 350, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter painter(&drawn);
        RenderPageToDC(&painter, jvqImage::RECT{0, 0, 500, 350}, header, jvqImage::TJvqSize(jvqImage::UNITS_INCH, 5, 3.5),
                       false, 1);
    }
    QRect ink;
    std::vector<bool> inkRows(350, false);
    for (int y = 0; y < 350; ++y)
        for (int x = 0; x < 500; ++x)
            if (qGray(drawn.pixel(x, y)) < 128) {
                // Uniting with an empty rectangle yields the other one, so the first dark pixel
                // sets the box and later ones extend it.
                ink |= QRect(x, y, 1, 1);
                inkRows[std::size_t(y)] = true;
            }
    ASSERT_FALSE(ink.isEmpty());
    int blankRows = 0;
    // Rows are counted only between the top and bottom of the ink, so the margins do not matter.
    // Text wrapped onto a second line would leave a white gap here.
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        blankRows += inkRows[std::size_t(y)] ? 0 : 1;
    EXPECT_EQ(blankRows, 0) << "blank rows between lines of text";
    EXPECT_GT(ink.width(), 250) << "the number reads across the page";
    EXPECT_LT(ink.height() * 4, ink.width()) << "one line";
    EXPECT_NEAR(ink.center().x(), 250, 25);
    EXPECT_NEAR(ink.center().y(), 175, 40);

    EXPECT_DOUBLE_EQ(cutter.GetHeaderPage(7.5f)->GetPageSize().width, 7.5) << "a width from the target wins";
    cutter.EndBatch(true);
}

TEST(SCRCutter, AHeaderWidthOfZeroOrNoNumberGivesWidthZero)
{
    // Parsing reads a leading number and ignores what follows, so " 6.25in" gives 6.25 and "4,5"
    // stops at the comma. Text that does not start with a number gives 0, the same as "0" itself.
    EXPECT_EQ(CSCRCutter::ParseHeaderWidth("abc"), 0.0);
    EXPECT_EQ(CSCRCutter::ParseHeaderWidth("0"), 0.0);
    EXPECT_EQ(CSCRCutter::ParseHeaderWidth(""), 0.0);
    EXPECT_EQ(CSCRCutter::ParseHeaderWidth(" 6.25in"), 6.25);
    EXPECT_EQ(CSCRCutter::ParseHeaderWidth("4,5"), 4.0) << "the C locale's decimal point only";
    CSCRCutter cutter;
    cutter.GetSettings().headerWidth = CSCRCutter::ParseHeaderWidth("abc");
    // With zero both in the settings and from the caller, the page keeps width 0; no default steps
    // in.
    EXPECT_EQ(cutter.GetHeaderPage(0)->GetPageSize().width, 0.0);
}

TEST(SCRCutter, SettingsLoadWithTheirDefaultsAndAreWrittenWhenTheCutterIsReleased)
{
    ScopedAppSettings store;
    const QString section = QStringLiteral("Print\\Cutter\\SCR");
    // Only this value is stored, so the other settings must come from their defaults. Two of the
    // four texts are given, and the remaining two load as empty strings.
    WriteProfileString(section, "Lines", QStringLiteral("one\ttwo"));
    {
        // The inner block ends the cutter's life, and its destructor does the writing. The checks
        // after the block depend on that.
        CSCRCutter cutter;
        cutter.LoadSettings();
        CSCRCutter::Settings &s = cutter.GetSettings();
        EXPECT_EQ(s.batchFrom, 32767u);
        EXPECT_EQ(s.batchTo, 65530u);
        EXPECT_EQ(s.batchNext, 32767u);
        EXPECT_FALSE(s.otherSide);
        EXPECT_EQ(s.headerWidth, 5.0);
        EXPECT_EQ(s.lines, (std::array<QString, 4>{"one", "two", "", ""}));
        s.path = QStringLiteral("/tmp/cut");
        s.batchNext = 40000;
        s.otherSide = true;
        s.lines = {"a", "b", "c", "d"};
        // The key is absent so far, so the read falls back to the 0 passed as default.
        EXPECT_EQ(GetProfileInt(section, "Batch Next", 0), 0) << "nothing is written before the release";
    }
    EXPECT_EQ(GetProfileString(section, "Path"), QStringLiteral("/tmp/cut"));
    EXPECT_EQ(GetProfileInt(section, "Batch From", 0), 32767);
    EXPECT_EQ(GetProfileInt(section, "Batch To", 0), 65530);
    EXPECT_EQ(GetProfileInt(section, "Batch Next", 0), 40000);
    EXPECT_EQ(GetProfileInt(section, "Other Side", 0), 1);
    EXPECT_EQ(GetProfileString(section, "Lines"), QStringLiteral("a\tb\tc\td"));
    // The header width is read from the profile but not written back: the key is still absent, so
    // the default "none" is returned.
    EXPECT_EQ(GetProfileString(section, "Header Width", "none"), QStringLiteral("none"));
}

TEST(SCRCutter, TheBatchFileThatCannotBeMadeOrWrittenFailsTheCall)
{
    CutterFixture f;
    // The folder is a file.
    QFile blocker(QDir(f.dir.path()).filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    f.cutter.GetSettings().path = blocker.fileName();
    // A successful call does not reset errno, so it is cleared first; a value other than zero
    // afterwards then belongs to the call under test.
    errno = 0;
    EXPECT_FALSE(f.cutter.StartBatch(nullptr));
    EXPECT_NE(errno, 0);

    // The file's name is taken by a folder.
    f.cutter.GetSettings().path = f.dir.path();
    f.cutter.GetSettings().batchNext = 40000;
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("40000.TXT"));
    errno = 0;
    EXPECT_FALSE(f.cutter.StartBatch(nullptr));
    EXPECT_NE(errno, 0);

    // A full disk.
    f.cutter.GetSettings().batchNext = 40001;
    // On Linux /dev/full opens normally and refuses each write with ENOSPC. Starting the batch
    // through the link therefore succeeds, and the failure comes with the first bytes.
    ASSERT_TRUE(QFile::link("/dev/full", QDir(f.dir.path()).filePath("40001.TXT")));
    ASSERT_TRUE(f.cutter.StartBatch(nullptr));
    EXPECT_TRUE(f.cutter.WriteLine("header", 5, 1));
    errno = 0;
    // The line must reach the device within this call. If it stayed in a buffer, WriteLine would
    // report success and the error would only show up later. The header line before it passes
    // because it writes nothing.
    EXPECT_FALSE(f.cutter.WriteLine("page", 5, 1));
    EXPECT_EQ(errno, ENOSPC);
    f.cutter.EndBatch(true);
}

TEST(SCRCutter, IsTheCutterThePrintSettingsMakeAndABatchFileThatCannotBeMadeFailsTheJob)
{
    ScopedPrintSettings scoped;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed(dialogs);
    QTemporaryDir dir;
    QFile blocker(QDir(dir.path()).filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path points to a plain file, so no batch file can be created below it. It is stored
    // before GetCutter is called, and the cutter made there must carry it.
    WriteProfileString("Print\\Cutter\\SCR", "Path", blocker.fileName());
    // The maker is shared by the whole process. The previous one is kept and put back at the end,
    // so that later tests do not get this cutter.
    const CPrint::CutterMaker previous = CPrint::SetCutterMaker(nullptr);
    RegisterSCRCutter();
    components::RegisterHotFolderComponent();

    PrintSettings &s = *PrintSettings::Instance();
    auto *cutter = dynamic_cast<CSCRCutter *>(s.GetCutter());
    ASSERT_NE(cutter, nullptr);
    EXPECT_EQ(cutter->GetSettings().path, blocker.fileName());

    s.TargetType = PrintSettings::ToBitmapDump;
    s.BmpDumpComponent = COMPONENT_INFO::FromClsid(components::CLSID_HotFolderDump);
    s.PrintCutter = true;
    auto hot = std::make_shared<components::HotFolderDump>();
    // The dump's own folder exists, which leaves the cutter's batch file as the reason for
    // BeginJob to fail.
    hot->Props().folder = dir.path();
    ASSERT_TRUE(SaveComponentSettings(GetBmpDumpRegistryKey(), hot));
    auto target = CreatePrintTarget(nullptr);
    ASSERT_NE(target, nullptr);
    RecordingProgress progress;
    EXPECT_FALSE(target->BeginJob(&progress, 1));
    target->EndJob(false);
    // The target keeps the error but has not shown it: no message box was opened, and the flag
    // says that telling the user is still to be done.
    EXPECT_TRUE(target->HasError());
    EXPECT_FALSE(target->IsErrorShown());
    EXPECT_TRUE(dialogs.messageBoxes.empty());

    s.Save();
    CPrint::SetCutterMaker(previous);
    ComponentRegistry::Instance().Unregister(components::CLSID_HotFolderDump);
}

namespace {

struct SetupDialog
{
    // The recorder is declared before the object that installs it, and the settings before the
    // dialog built on them. Destruction runs the other way, so nothing outlives what it refers to.
    // The tests read this same settings object after OK to see what the dialog stored.
    ScopedAppSettings store;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs installed{dialogs};
    CSCRCutter::Settings settings;
    std::unique_ptr<CSCRCutterSetupDlg> dlg;

    SetupDialog()
    {
        settings.path = QStringLiteral("/tmp/batches");
        dlg = std::make_unique<CSCRCutterSetupDlg>(settings);
        dlg->show();
        // Focus and key events need a window that is on screen. This is an EXPECT because the
        // ASSERT macros return from the function, which does not compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    }
    QLineEdit *Edit(int id) { return ControlOf<QLineEdit>(*dlg, id); }
    // Replaces the whole content through key events, as a user would, so the field's own input
    // handling takes part. Without the select and backspace the new digits would be added to the
    // old ones.
    void Type(int id, const QString &text)
    {
        QLineEdit *edit = Edit(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void Press(QDialogButtonBox::StandardButton which)
    {
        auto *box = dlg->findChild<QDialogButtonBox *>();
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
};

} // namespace

TEST(SCRCutterSetupDlg, RefusesBatchNumbersOutsideTheRangeAndFocusesTheField)
{
    struct Case
    {
        QString from, to, next;
        QString message;
        int focus;
    };
    // The values lie one step outside each limit. In the third row 'next' is above 'to' as well,
    // yet the message about 'from' and 'to' is expected, so that check has to come before the one
    // on 'next'.
    const Case cases[] = {
        {"32766", "65530", "32767", "Batch number 'from' must be >= 32767", CutterDlg::IDC_BATCH_FROM},
        {"32767", "65531", "32767", "Batch number 'to' must be <= 65530", CutterDlg::IDC_BATCH_TO},
        {"40000", "39999", "40000", "Batch number 'from' must be < 'to'", CutterDlg::IDC_BATCH_FROM},
        {"40000", "50000", "39999", "'next' batch number be between 'from' - 'to' range", CutterDlg::IDC_BATCH_NEXT},
        {"40000", "50000", "50001", "'next' batch number be between 'from' - 'to' range", CutterDlg::IDC_BATCH_NEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // A new dialog for each case starts with the default settings and an empty list of message
        // boxes, so the count of one below belongs to this case alone.
        SetupDialog d;
        d.Type(CutterDlg::IDC_BATCH_FROM, c.from);
        d.Type(CutterDlg::IDC_BATCH_TO, c.to);
        d.Type(CutterDlg::IDC_BATCH_NEXT, c.next);
        d.Press(QDialogButtonBox::Ok);
        // Exactly one box: checking stops at the first broken rule instead of reporting several.
        ASSERT_EQ(d.dialogs.messageBoxes.size(), 1u);
        EXPECT_EQ(d.dialogs.messageBoxes[0].text, c.message);
        EXPECT_TRUE(d.dlg->isVisible()) << "the dialog stays open";
        EXPECT_EQ(d.dlg->focusWidget(), d.Edit(c.focus));
        EXPECT_EQ(d.settings.batchFrom, 32767u) << "nothing changes";
    }
}

TEST(SCRCutterSetupDlg, OkStoresTheValuesAndCancelChangesNothing)
{
    {
        SetupDialog d;
        EXPECT_EQ(d.dlg->windowTitle(), QStringLiteral("SCR Cutter Setup"));
        EXPECT_EQ(d.Edit(CutterDlg::IDC_PATH)->text(), QStringLiteral("/tmp/batches"));
        d.Type(CutterDlg::IDC_BATCH_FROM, "40000");
        // A range of a single number is allowed: 40000 to 40000 with 40000 as next passes.
        d.Type(CutterDlg::IDC_BATCH_TO, "40000");
        d.Type(CutterDlg::IDC_BATCH_NEXT, "40000");
        d.Type(CutterDlg::IDC_LINE_1, "@Name");
        // The check box is found by its object name, which is the control id written in decimal.
        auto *other = d.dlg->findChild<QCheckBox *>(QString::number(CutterDlg::IDC_OTHER_SIDE));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->text(), QStringLiteral("Print barcode on oppsosite side"));
        other->setFocus();
        QTest::keyClick(other, Qt::Key_Space);
        d.Press(QDialogButtonBox::Ok);
        EXPECT_TRUE(d.dialogs.messageBoxes.empty()) << "from equal to to passes";
        EXPECT_EQ(d.dlg->result(), QDialog::Accepted);
        EXPECT_EQ(d.settings.batchFrom, 40000u);
        EXPECT_EQ(d.settings.batchTo, 40000u);
        EXPECT_EQ(d.settings.batchNext, 40000u);
        EXPECT_TRUE(d.settings.otherSide);
        EXPECT_EQ(d.settings.lines[0], QStringLiteral("@Name"));
    }
    {
        SetupDialog d;
        d.Type(CutterDlg::IDC_BATCH_FROM, "40000");
        d.Type(CutterDlg::IDC_BATCH_NEXT, "40000");
        d.Press(QDialogButtonBox::Cancel);
        // The edits were typed into the fields only; the settings still hold their defaults
        // because Cancel skips the copying that OK does.
        EXPECT_EQ(d.settings.batchFrom, 32767u);
        EXPECT_EQ(d.settings.batchNext, 32767u);
    }
}

TEST(SCRCutterSetupDlg, BrowseOpensTheFolderPickerOnThePath)
{
    SetupDialog d;
    // The answer is queued before the click, since the recorder stands in for the folder picker
    // and returns it during the click.
    d.dialogs.folderAnswers.push_back(QStringLiteral("/tmp/elsewhere"));
    QTest::mouseClick(d.dlg->findChild<QPushButton *>(QString::number(CutterDlg::IDC_BROWSE)), Qt::LeftButton);
    ASSERT_EQ(d.dialogs.folderDialogs.size(), 1u);
    EXPECT_EQ(d.dialogs.folderDialogs[0].caption, QStringLiteral("Output path"));
    EXPECT_EQ(d.Edit(CutterDlg::IDC_PATH)->text(), QStringLiteral("/tmp/elsewhere"));
}
