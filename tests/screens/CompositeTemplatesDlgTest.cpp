// "Composite Page Templates": plain and wizard forms, the template lists with their folder
// filter, page sizes, board placement, the main block, the arrangement word that reports
// only what the operator set, Save as Default, the previews' pixels, and the Templates
// command over two composites through the real dialog.
#include "screens/forms/CompositeTemplatesDlg.h"

#include "composite/CompositeRecords.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "design/DesignCatalog.h"
#include "document/Document.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/CompositeFormFrame.h"
#include "shell/CommandTarget.h"
#include "support/Deadline.h"
#include "support/DialogControls.h"
#include "tests/design/DesignFixtures.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/screens/FormsDialogDriver.h"

#include <QComboBox>
#include <QDir>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace formsdriver;

// The texts of a menu list's entries, in menu order, read from its popup.
std::vector<QString> TemplatesMenuTexts(CMenuListCtl *menuList)
{
    // The list is shared with the timer's closure and is returned as soon as the click returns, so
    // it is filled only if the click does not return before the popup has closed. Shared ownership
    // also keeps the list valid if the timer fires after this function has ended.
    auto texts = std::make_shared<std::vector<QString>>();
    auto *poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, texts] {
        // Until a popup is up, or while the active popup is not a QMenu, the tick does nothing and
        // the next one, 5 ms later, tries again.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The timer is stopped before the menu is read, so the texts are gathered once. It is
        // deleted later rather than at once because this code runs inside the timer's own signal.
        poll->stop();
        poll->deleteLater();
        for (QAction *a : menu->actions())
            texts->push_back(a->text());
        // Closing the menu triggers no entry, so reading the texts leaves the list's choice as it
        // was, and it ends the popup that the click opened.
        menu->close();
    });
    // The timer has to be running before the click: nothing else here reads or closes the popup
    // once it is open.
    poll->start();
    // The point lies near the control's top left corner instead of its centre, which is what
    // mouseClick would use by default.
    QTest::mouseClick(menuList, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    return *texts;
}

QByteArray TemplatesDesignsBytes(const COMPOSITE_DESIGNS &designs)
{
    // Serialises the designs with WriteCompositeDesigns, so two values can be compared by the
    // bytes that are written for them and not just by their equality operator.
    jvq::TArchiveMemory ar(64);
    WriteCompositeDesigns(ar, designs);
    return ar.ToByteArray();
}

// A page template 10 x 8 inches, blank; `sizes` become its extra sizes.
void SaveTemplatesPage(const QString &path, const std::vector<PAGE_SIZE> &sizes = {})
{
    design_fixtures::SaveNewTemplate(5, path, [&](CDesignTemplate &t) {
        t.GetCurrentImage(true)->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
        // With no sizes given the template's extra sizes are not touched at all. This is how
        // "Page" ends up offering a single entry in the size list.
        if (!sizes.empty()) {
            EXTRA_SIZES set;
            set.sizes = sizes;
            t.SetExtraSizes(set);
        }
    });
}

PAGE_SIZE TemplatesInchSize(double w, double h, int mode)
{
    PAGE_SIZE size;
    size.size = jvqImage::TJvqSize(jvqImage::UNITS_INCH, w, h, 0);
    size.mode = mode;
    return size;
}

// Each test gets its own document, fake application and temporary folder, while the three
// catalogues and the page defaults are global and must be put back by TearDown. A test fills the
// catalogues first, then calls Open, then drives the one dialog the fixture holds.
class CompositeTemplatesDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing folder or without a new document.
        ASSERT_TRUE(dir.isValid());
        // The path is set before NewFile, so the document is created with the application already
        // pointing at the temporary folder.
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        // PageDefaults hands out a reference to shared data, so a copy is kept here. TearDown
        // assigns it back, which lets a test overwrite the defaults freely.
        savedDefaults = PageDefaults();
    }
    void TearDown() override
    {
        // The dialog goes first, while the catalogues still hold their entries. Emptying them
        // earlier would leave a live dialog whose lists name templates that no longer exist there.
        dialog.reset();
        GetPageDesignCatalog().Clear();
        GetBlockDesignCatalog().Clear();
        GetBoardDesignCatalog().Clear();
        PageDefaults() = savedDefaults;
    }
    // Real templates: pages "Page" (no extra sizes) and "Sized" (two), blocks "A" and "B",
    // board "Board".
    void RealTemplates()
    {
        // Saves real template files and then registers them, so previews have something to open.
        // Catalogue name and title are the same word, and the folder is empty, so these entries
        // belong to no subfolder.
        const QString page = dir.filePath(QStringLiteral("Page.cpt"));
        const QString sized = dir.filePath(QStringLiteral("Sized.cpt"));
        SaveTemplatesPage(page);
        // Sized gets both entries of extraSizes, which makes its size list three long: the default
        // and the two extras.
        SaveTemplatesPage(sized, extraSizes);
        GetPageDesignCatalog().Add(QStringLiteral("Page"), page, QString(), QStringLiteral("Page"), {}, {}, {});
        GetPageDesignCatalog().Add(QStringLiteral("Sized"), sized, QString(), QStringLiteral("Sized"), {}, {}, {});
        for (const char *name : {"A", "B"}) {
            const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".cbt"));
            // Blocks are 1 x 1.25 inches, and A and B differ in name alone, so the tests tell them
            // apart by key and not by picture.
            design_fixtures::SaveNewTemplate(6, path, [](CDesignTemplate &t) {
                t.GetCurrentImage(true)->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 1, 1.25, 0));
            });
            GetBlockDesignCatalog().Add(QString::fromLatin1(name), path, QString(), QString::fromLatin1(name), {}, {},
                                        {});
        }
        const QString board = dir.filePath(QStringLiteral("Board.cst"));
        design_fixtures::SaveNewTemplate(7, board, [](CDesignTemplate &t) {
            t.GetCurrentImage(true)->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 2, 1, 0));
        });
        GetBoardDesignCatalog().Add(QStringLiteral("Board"), board, QString(), QStringLiteral("Board"), {}, {}, {});
    }
    CCompositeDesignsDlg &Open(const COMPOSITE_DESIGNS &designs, std::uint32_t word = 0, int keep = -1,
                               bool wizard = false, int mask = -1)
    {
        // The old dialog is destroyed before the new one is built; the assignment below alone
        // would have both alive for a moment. It also means that a reference returned by an
        // earlier Open is dead after this call.
        dialog.reset();
        // With the default arguments the dialog starts from a mixed state: word 0 leaves the style
        // radios unchecked and keep -1 leaves the keep-rotated box partially checked.
        dialog = std::make_unique<CCompositeDesignsDlg>(doc, designs, word, keep, wizard, Filter(), nullptr, mask);
        dialog->show();
        // Clicks and pixel grabs need a window that is really shown. EXPECT is used because the
        // ASSERT macros return without a value, which a function returning a reference cannot do.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *dialog;
    }
    template <class T>
    T *Child(int id)
    {
        // Looks in the dialog opened last, so after a second Open the same id finds the new
        // dialog's control.
        return ControlOf<T>(*dialog, id);
    }

    // The order matters to the tests: in the size list the default has key 0, so extraSizes[1], 11
    // x 14 inches, has key 2.
    const std::vector<PAGE_SIZE> extraSizes = {TemplatesInchSize(8.5, 11, 1), TemplatesInchSize(11, 14, 2)};
    // Members are destroyed in reverse order, so the document goes before the application it
    // points to, and the temporary folder is removed last.
    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
    JobComposites &composites = JobComposites::Of(doc);
    std::unique_ptr<CCompositeDesignsDlg> dialog;
    PAGE_DEFAULTS savedDefaults;
    bool filter = false;
    /// The dialog's "FilterTemplates" kept in `filter`.
    FormsOption Filter()
    {
        // Both closures hold the fixture's address, so a dialog given this option reads and writes
        // `filter` directly and must not outlive the fixture. TearDown destroys the fixture's
        // dialog in time.
        return {[this] { return filter; }, [this](bool on) { filter = on; }};
    }
};

// Opens the same start values twice, plain and as a wizard step, and then leaves the wizard
// through Back to show that the choices made there are still handed over.
TEST_F(CompositeTemplatesDlgTest, PlainReadsOkWizardReadsFinishAndBackReturns100WithTheValues)
{
    RealTemplates();
    COMPOSITE_DESIGNS start;
    start.pageTemplate = QStringLiteral("Page");
    CCompositeDesignsDlg &plain = Open(start, 0x101, 0, false);
    EXPECT_EQ(plain.OkButton()->text(), QStringLiteral("OK"));
    EXPECT_FALSE(plain.BackButton()->isVisible());

    // This call destroys the first dialog, so `plain` must not be used from here on.
    CCompositeDesignsDlg &wizard = Open(start, 0x101, 0, true);
    EXPECT_EQ(wizard.OkButton()->text(), QStringLiteral("Finish"));
    EXPECT_TRUE(wizard.BackButton()->isVisible());
    EXPECT_EQ(SelectedKeys(wizard.PageList()), (std::vector<QString>{QStringLiteral("Page")}));
    ClickKey(wizard.PageList(), QStringLiteral("Sized"));
    ClickControl(Child<QRadioButton>(CCompositeDesignsDlg::IDC_THEATER));
    QTest::mouseClick(wizard.BackButton(), Qt::LeftButton);
    // The value 100 is neither QDialog::Accepted (1) nor QDialog::Rejected (0), so a caller can
    // tell Back from both OK and Cancel.
    EXPECT_EQ(wizard.result(), 100);
    EXPECT_EQ(wizard.Designs().pageTemplate, QStringLiteral("Sized"));
    // The radio replaces the low byte and leaves the rest: 0x101 keeps its 0x100 and its style
    // goes from 1 to 3, giving 0x103.
    EXPECT_EQ(wizard.Word(), 0x103u);
}

// Runs a table of cases through one loop: open with the start values, act on the dialog, end it by
// OK, Finish or Back, then check the values it reports.
TEST_F(CompositeTemplatesDlgTest, ChoicesOfSizeBoardBlockAndTheUntouchedMergedValues)
{
    RealTemplates();
    struct TemplatesCase
    {
        const char *name;
        COMPOSITE_DESIGNS start;
        // An ASSERT inside this function leaves just the function. The loop still ends the dialog
        // and runs the checks that follow.
        std::function<void(CCompositeDesignsDlg &)> act;
        std::function<void(const COMPOSITE_DESIGNS &)> after; // the values after the dialog ends
        // How the dialog ends: OK in the plain dialog, Finish or Back in the wizard's step.
        enum class End { Ok, Finish, Back } end = End::Ok;
    };
    using End = TemplatesCase::End;
    // Builds a start value by editing a default one, so a case names just the fields that matter
    // to it.
    auto with = [](std::function<void(COMPOSITE_DESIGNS &)> edit) {
        COMPOSITE_DESIGNS d;
        edit(d);
        return d;
    };
    // The page size ":" and placement -1 are values that match no entry. They must survive the
    // dialog unless the operator picks something in their place.
    const COMPOSITE_DESIGNS merged = with([](COMPOSITE_DESIGNS &d) {
        d.pageSize = QStringLiteral(":");
        d.boardPlacement = -1;
    });
    const std::vector<TemplatesCase> cases = {
        {"a page without extra sizes lists [default] alone",
         with([](COMPOSITE_DESIGNS &d) { d.pageTemplate = QStringLiteral("Page"); }),
         [](CCompositeDesignsDlg &d) {
             // One entry is expected because Page was saved without extra sizes. Its key 0 comes
             // back as an empty page size text, not as the caption "[default]".
             EXPECT_EQ(d.SizeList()->GetItemCount(), 1);
             EXPECT_EQ(d.SizeList()->GetItemText(0), QStringLiteral("[default]"));
             EXPECT_EQ(d.SizeList()->GetCurrentKey(), 0);
         },
         [](const COMPOSITE_DESIGNS &d) { EXPECT_EQ(d.pageSize, QString()); }},
        {"an extra size picked from the menu becomes the page size text",
         with([](COMPOSITE_DESIGNS &d) { d.pageTemplate = QStringLiteral("Page"); }),
         [this](CCompositeDesignsDlg &d) {
             // Picking another page refills the size list, from one entry for Page to three for
             // Sized. The count is asserted first because the next step picks an entry that exists
             // only after the refill.
             ClickKey(d.PageList(), QStringLiteral("Sized"));
             ASSERT_EQ(d.SizeList()->GetItemCount(), 3);
             // The menu entry is found by its caption, while the value reported afterwards is
             // checked against FormatPageSizeText, so what is shown and what is stored are
             // formatted separately.
             ChooseFromMenuList(d.SizeList(), FormatSizeCaption(extraSizes[1]));
             EXPECT_EQ(d.SizeList()->GetCurrentKey(), 2);
         },
         [this](const COMPOSITE_DESIGNS &d) {
             EXPECT_EQ(d.pageTemplate, QStringLiteral("Sized"));
             EXPECT_EQ(d.pageSize, FormatPageSizeText(extraSizes[1]));
         }},
        {"[none] empties the board and its preview",
         with([](COMPOSITE_DESIGNS &d) {
             d.boardPlacement = 3;
             d.boardTemplate = QStringLiteral("Board");
         }),
         [](CCompositeDesignsDlg &d) {
             // Checked before the action, so the empty preview and list afterwards are known to be
             // the result of choosing [none] and not the state the dialog opened in.
             EXPECT_NE(d.Preview(3)->Image(), nullptr);
             EXPECT_EQ(SelectedKeys(d.BoardList()), (std::vector<QString>{QStringLiteral("Board")}));
             ChooseFromMenuList(d.PlacementList(), QStringLiteral("[none]"));
             EXPECT_EQ(d.Preview(3)->Image(), nullptr);
             EXPECT_TRUE(SelectedKeys(d.BoardList()).empty());
         },
         [](const COMPOSITE_DESIGNS &d) {
             EXPECT_EQ(d.boardPlacement, 0);
             EXPECT_EQ(d.boardTemplate, QString());
         }},
        {"a board picked under [none] sets the placement to top",
         COMPOSITE_DESIGNS(),
         [](CCompositeDesignsDlg &d) {
             // The start has no placement, and a board without one would have no effect, so the
             // pick itself must move the placement from 0 to 2.
             ClickKey(d.BoardList(), QStringLiteral("Board"));
             EXPECT_EQ(d.PlacementList()->GetCurrentKey(), 2);
             EXPECT_NE(d.Preview(3)->Image(), nullptr);
         },
         [](const COMPOSITE_DESIGNS &d) {
             EXPECT_EQ(d.boardPlacement, 2);
             EXPECT_EQ(d.boardTemplate, QStringLiteral("Board"));
         }},
        {"with the box clear a picked block is the main block too",
         with([](COMPOSITE_DESIGNS &d) { d.blockTemplate = d.mainBlockTemplate = QStringLiteral("A"); }),
         [](CCompositeDesignsDlg &d) {
             // The box opens clear because both names are A. The main block list is then disabled,
             // and picking B in the block list has to carry over to the main block.
             EXPECT_FALSE(d.DifferentMain()->isChecked());
             EXPECT_FALSE(d.MainBlockList()->isEnabled());
             ClickKey(d.BlockList(), QStringLiteral("B"));
         },
         [](const COMPOSITE_DESIGNS &d) {
             EXPECT_EQ(d.blockTemplate, QStringLiteral("B"));
             EXPECT_EQ(d.mainBlockTemplate, QStringLiteral("B"));
         }},
        {"a main block left different by clearing the box becomes the block",
         with([](COMPOSITE_DESIGNS &d) {
             d.blockTemplate = QStringLiteral("A");
             d.mainBlockTemplate = QStringLiteral("B");
         }),
         [](CCompositeDesignsDlg &d) {
             // The box opens checked because A and B differ. Clearing it drops B, and the main
             // block follows the block, A.
             EXPECT_TRUE(d.DifferentMain()->isChecked());
             ClickControl(d.DifferentMain());
             EXPECT_FALSE(d.MainBlockList()->isEnabled());
         },
         [](const COMPOSITE_DESIGNS &d) { EXPECT_EQ(d.mainBlockTemplate, QStringLiteral("A")); }},
        {"Finish: a main block left different by clearing the box becomes the block",
         with([](COMPOSITE_DESIGNS &d) {
             d.blockTemplate = QStringLiteral("A");
             d.mainBlockTemplate = QStringLiteral("B");
         }),
         [](CCompositeDesignsDlg &d) { ClickControl(d.DifferentMain()); },
         [](const COMPOSITE_DESIGNS &d) { EXPECT_EQ(d.mainBlockTemplate, QStringLiteral("A")); }, End::Finish},
        {"Back: a main block left different by clearing the box becomes the block",
         with([](COMPOSITE_DESIGNS &d) {
             d.blockTemplate = QStringLiteral("A");
             d.mainBlockTemplate = QStringLiteral("B");
         }),
         [](CCompositeDesignsDlg &d) { ClickControl(d.DifferentMain()); },
         [](const COMPOSITE_DESIGNS &d) { EXPECT_EQ(d.mainBlockTemplate, QStringLiteral("A")); }, End::Back},
        {"Back: a block picked with the box clear is the main block too",
         with([](COMPOSITE_DESIGNS &d) { d.blockTemplate = d.mainBlockTemplate = QStringLiteral("A"); }),
         [](CCompositeDesignsDlg &d) { ClickKey(d.BlockList(), QStringLiteral("B")); },
         [](const COMPOSITE_DESIGNS &d) {
             EXPECT_EQ(d.blockTemplate, QStringLiteral("B"));
             EXPECT_EQ(d.mainBlockTemplate, QStringLiteral("B"));
         },
         End::Back},
        {"Back: a mixed block name leaves the main block alone",
         with([](COMPOSITE_DESIGNS &d) { d.mainBlockTemplate = QStringLiteral("B"); }),
         [](CCompositeDesignsDlg &d) { ClickControl(d.DifferentMain()); },
         [](const COMPOSITE_DESIGNS &d) {
             // An empty block name here means that there is no single name to copy. Clearing the
             // box must therefore not overwrite B with an empty main block.
             EXPECT_EQ(d.blockTemplate, QString());
             EXPECT_EQ(d.mainBlockTemplate, QStringLiteral("B"));
         },
         End::Back},
        {"a mixed block name leaves the main block alone",
         with([](COMPOSITE_DESIGNS &d) { d.mainBlockTemplate = QStringLiteral("B"); }),
         [](CCompositeDesignsDlg &d) { ClickControl(d.DifferentMain()); },
         [](const COMPOSITE_DESIGNS &d) {
             // The same rule when the plain dialog ends with OK: the empty block name is not
             // copied over B.
             EXPECT_EQ(d.blockTemplate, QString());
             EXPECT_EQ(d.mainBlockTemplate, QStringLiteral("B"));
         }},
        {"placements are listed in their menu order",
         COMPOSITE_DESIGNS(),
         [](CCompositeDesignsDlg &d) {
             // Order in the menu is not the order of the keys: "top" is the second entry, yet its
             // key is 2, as the case of the board picked under [none] shows. Code must look
             // entries up by key or text, not by position.
             EXPECT_EQ(TemplatesMenuTexts(d.PlacementList()),
                       (std::vector<QString>{QStringLiteral("[none]"), QStringLiteral("top"),
                                             QStringLiteral("top 1 down"), QStringLiteral("middle"),
                                             QStringLiteral("bottom 1 up"), QStringLiteral("bottom")}));
         },
         [](const COMPOSITE_DESIGNS &d) { EXPECT_EQ(d, COMPOSITE_DESIGNS()); }},
        {"merged values untouched come back as they went in",
         merged,
         [](CCompositeDesignsDlg &d) {
             // Placement -1 selects no entry, and the box is partially checked since Open was
             // given keep -1. Neither display may turn into a value when OK is clicked.
             EXPECT_EQ(d.PlacementList()->GetCurrentKey(), -1);
             EXPECT_EQ(d.KeepRotatedBox()->checkState(), Qt::PartiallyChecked);
         },
         [merged](const COMPOSITE_DESIGNS &d) { EXPECT_EQ(TemplatesDesignsBytes(d), TemplatesDesignsBytes(merged)); }},
    };
    for (const TemplatesCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh dialog with a mixed word and a mixed keep-rotated state. Finish
        // and Back exist in the wizard step alone, so just the End::Ok cases open the plain form.
        CCompositeDesignsDlg &d = Open(c.start, 0, -1, c.end != End::Ok);
        c.act(d);
        if (c.end == End::Back) {
            QTest::mouseClick(d.BackButton(), Qt::LeftButton);
            // Back ends the dialog with its own result, yet the same checks follow as for OK and
            // Finish, so the values must be complete on this way out too.
            EXPECT_EQ(d.result(), 100);
        } else {
            EXPECT_EQ(d.OkButton()->text(), QString::fromLatin1(c.end == End::Ok ? "OK" : "Finish"));
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
            EXPECT_EQ(d.result(), int(QDialog::Accepted));
        }
        // The dialog is hidden but not destroyed, so its values can still be read after it has
        // ended.
        EXPECT_FALSE(d.isVisible());
        c.after(d.Designs());
        // No case clicks the keep-rotated box, so the -1 given to Open must come back whatever
        // else was changed.
        EXPECT_EQ(d.KeepRotated(), -1);
    }
}

// Word carries the values and WordMask says which bits of it count. A caller needs both to change
// one part of several composites and leave the other parts as they are.
TEST_F(CompositeTemplatesDlgTest, TheWordReportsOnlyThePartsTheOperatorSet)
{
    // From a mixed word, one box gives that bit alone.
    CCompositeDesignsDlg &d = Open(COMPOSITE_DESIGNS(), 0, -1);
    // A mixed word has no common style, so checking a radio here would show a choice that nobody
    // made.
    for (int id : {CCompositeDesignsDlg::IDC_ORIGINAL, CCompositeDesignsDlg::IDC_RECTANGULAR,
                   CCompositeDesignsDlg::IDC_THEATER})
        EXPECT_FALSE(Child<QRadioButton>(id)->isChecked());
    ClickControl(Child<QCheckBox>(CCompositeDesignsDlg::IDC_NAMES_SAME));
    // The mask equals the word here: the bit 0x1000 is known and every other part is still mixed.
    EXPECT_EQ(d.Word(), 0x1000u);
    EXPECT_EQ(d.WordMask(), 0x1000);
    // A radio then reports the style, and the keep-rotated box leaves "mixed" for good.
    ClickControl(Child<QRadioButton>(CCompositeDesignsDlg::IDC_RECTANGULAR));
    // The style fills the low byte, so the word is 0x1000 + 0x02 and the mask 0x1000 + 0xFF. The
    // bit 0x100 stays out of the mask because the tightest box was not touched.
    EXPECT_EQ(d.Word(), 0x1002u);
    EXPECT_EQ(d.WordMask(), 0x10FF);
    ClickControl(d.KeepRotatedBox());
    // The first click takes the box from partial to checked, -1 to 1, and the second to unchecked,
    // 0. It does not pass through -1 again, so the mixed state cannot be brought back by clicking.
    EXPECT_EQ(d.KeepRotated(), 1);
    ClickControl(d.KeepRotatedBox());
    EXPECT_EQ(d.KeepRotated(), 0);

    // A shared word is reported whole and shown.
    CCompositeDesignsDlg &shared = Open(COMPOSITE_DESIGNS(), 0x0103, 1);
    // 0x0103 splits into style 3 and the bit 0x100, so theater and tightest are on, while 0x1000
    // is clear and names-same is off. Opening this dialog has destroyed the one behind `d`.
    EXPECT_TRUE(Child<QRadioButton>(CCompositeDesignsDlg::IDC_THEATER)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(CCompositeDesignsDlg::IDC_TIGHTEST)->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(CCompositeDesignsDlg::IDC_NAMES_SAME)->isChecked());
    EXPECT_EQ(shared.KeepRotatedBox()->checkState(), Qt::Checked);
    ClickControl(Child<QCheckBox>(CCompositeDesignsDlg::IDC_TIGHTEST));
    EXPECT_EQ(shared.Word(), 0x0003u);
    // The mask stays full after the box is cleared: a bit that is off is a value too, and without
    // it in the mask a caller could not tell "clear this" from "leave this".
    EXPECT_EQ(shared.WordMask(), 0xFFFF);
}

// Follows the folder through three dialogs: filtered and cancelled, switched to all and ended by a
// double click, and ended with the OK button.
TEST_F(CompositeTemplatesDlgTest, FoldersFilterAndTheJobsTemplateFolder)
{
    // Templates that cannot be opened: the lists and the folders need only the catalogues.
    auto page = [](const char *name, const char *folder) {
        GetPageDesignCatalog().Add(QString::fromLatin1(name), QStringLiteral("/nonexistent/%1.cpt").arg(name),
                                   QString::fromLatin1(folder), QString::fromLatin1(name), {}, {}, {});
    };
    page("Root", "");
    // The deepest folder is added before its parents, so the order expected below cannot come from
    // the order of adding.
    page("InABC", "a/b/c");
    page("InAB", "a/b");
    page("InX", "x");
    page("InA", "a");
    GetBoardDesignCatalog().Add(QStringLiteral("Board"), QStringLiteral("/nonexistent/b.cst"), QStringLiteral("x"),
                                QStringLiteral("Board"), {}, {}, {});
    // Written with a capital A on purpose, while the catalogue has "a/b".
    doc.SetTemplateFolder(QStringLiteral("A/b"));
    // Set before Open, so the dialog starts with its filter on.
    filter = true;

    CCompositeDesignsDlg &d = Open(COMPOSITE_DESIGNS());
    std::vector<QString> folders;
    for (int i = 0; i < d.FolderBox()->count(); ++i)
        folders.push_back(d.FolderBox()->itemText(i));
    // Root's empty folder is not offered, and "x" appears once although a page and a board both
    // use it.
    EXPECT_EQ(folders, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a/b/c"),
                                             QStringLiteral("x")}));
    // The job's folder is found without regard to case; the lists hold the outermost first.
    EXPECT_EQ(d.FolderBox()->currentText(), QStringLiteral("a/b"));
    EXPECT_TRUE(d.FolderBox()->isEnabled());
    // The filter shows a folder together with the folders above it: for "a/b" that is the root,
    // "a" and "a/b". The deeper "a/b/c" and the unrelated "x" are left out.
    EXPECT_EQ(Keys(d.PageList()),
              (std::vector<QString>{QStringLiteral("Root"), QStringLiteral("InA"), QStringLiteral("InAB")}));
    // The same filter works on the other lists. The one board lies in "x", so nothing is left of
    // it.
    EXPECT_TRUE(Keys(d.BoardList()).empty());

    // Picking a folder sets the job's folder at once; Cancel keeps it.
    d.FolderBox()->setFocus();
    // Down moves from "a/b" to the next entry, "a/b/c", as an operator would by keyboard, so the
    // handling of a real selection change is exercised.
    QTest::keyClick(d.FolderBox(), Qt::Key_Down);
    EXPECT_EQ(doc.GetTemplateFolder(), QStringLiteral("a/b/c"));
    // Now Root, InA, InAB and InABC qualify; InX is still hidden.
    EXPECT_EQ(Keys(d.PageList()).size(), 4u);
    // The folder is written to the document at the moment of the pick, so there is nothing for
    // Cancel to undo.
    d.reject();
    EXPECT_EQ(doc.GetTemplateFolder(), QStringLiteral("a/b/c"));

    // "&all" lists everything and stores the option; a double click ends with OK and keeps
    // the folder, OK empties it.
    CCompositeDesignsDlg &all = Open(COMPOSITE_DESIGNS());
    ClickControl(Child<QRadioButton>(CCompositeDesignsDlg::IDC_ALL));
    // The fixture's own variable has changed, which shows that the click went through the option's
    // setter and not just into the dialog.
    EXPECT_FALSE(filter);
    EXPECT_FALSE(all.FolderBox()->isEnabled());
    EXPECT_EQ(Keys(all.PageList()).size(), 5u);
    EXPECT_EQ(Keys(all.BoardList()), (std::vector<QString>{QStringLiteral("Board")}));
    // InX was hidden under the filter, so picking it also shows that the full list is in use.
    DoubleClickKey(all.PageList(), QStringLiteral("InX"));
    EXPECT_EQ(all.result(), int(QDialog::Accepted));
    EXPECT_EQ(all.Designs().pageTemplate, QStringLiteral("InX"));
    // A double click accepts the dialog as OK does, but the two differ here: the folder survives
    // it, and the OK button further down clears it.
    EXPECT_EQ(doc.GetTemplateFolder(), QStringLiteral("a/b/c"));

    CCompositeDesignsDlg &ok = Open(COMPOSITE_DESIGNS());
    // A template that cannot be opened shows no picture.
    ClickKey(ok.PageList(), QStringLiteral("Root"));
    // The entry can be picked and listed although its file does not exist; just the picture is
    // missing, and no error ends the dialog.
    EXPECT_EQ(ok.Preview(0)->Image(), nullptr);
    QTest::mouseClick(ok.OkButton(), Qt::LeftButton);
    EXPECT_EQ(doc.GetTemplateFolder(), QString());
}

// Checks that Save as Default works from the dialog's current choices, with the same rules for
// board and main block as OK, and that it changes only the parts of the default word that are
// known.
TEST_F(CompositeTemplatesDlgTest, SaveAsDefaultGivesThePageDefaultsTheChoices)
{
    RealTemplates();
    // Starting from fixed defaults makes the results below independent of whatever was there.
    // TearDown brings the old ones back.
    PageDefaults().arrangement = 0x0101;
    PageDefaults().designs = COMPOSITE_DESIGNS();
    COMPOSITE_DESIGNS start;
    start.pageTemplate = QStringLiteral("Sized");
    start.pageSize = FormatPageSizeText(extraSizes[0]);
    start.blockTemplate = QStringLiteral("A");
    start.mainBlockTemplate = QStringLiteral("B");
    start.options = 0x6;
    CCompositeDesignsDlg &d = Open(start, 0, -1);
    // The start has no placement, so this pick also sets it to 2, which is why `expected` gets
    // both the board and the placement.
    ClickKey(d.BoardList(), QStringLiteral("Board"));
    // A and B differ, so the box opens checked and this click clears it; the saved main block
    // becomes A.
    ClickControl(d.DifferentMain());
    QTest::mouseClick(Child<QPushButton>(CCompositeDesignsDlg::IDC_SAVE_DEFAULT), Qt::LeftButton);
    // Saving the defaults does not end the dialog, so the operator can go on and save again, as
    // this test does below.
    EXPECT_TRUE(d.isVisible());
    // Everything not named below, including the page size and the options, must be saved as it was
    // given.
    COMPOSITE_DESIGNS expected = start;
    expected.mainBlockTemplate = QStringLiteral("A");
    expected.boardTemplate = QStringLiteral("Board");
    expected.boardPlacement = 2;
    EXPECT_EQ(PageDefaults().designs, expected);
    // No part of the word set: the default word stays; a radio sets its style only.
    EXPECT_EQ(PageDefaults().arrangement, 0x0101);
    ClickControl(Child<QRadioButton>(CCompositeDesignsDlg::IDC_THEATER));
    QTest::mouseClick(Child<QPushButton>(CCompositeDesignsDlg::IDC_SAVE_DEFAULT), Qt::LeftButton);
    // The style replaces the low byte of the stored default: 0x0101 becomes 0x0103, and its 0x0100
    // stays because that part is still mixed in the dialog.
    EXPECT_EQ(PageDefaults().arrangement, 0x0103);

    // A whole word given replaces the default's.
    Open(start, 0x1002, 0);
    // Here the dialog knows the full word, so 0x1002 is stored as it is. The 0x0100 of the earlier
    // default is gone, where merging would have kept it.
    QTest::mouseClick(Child<QPushButton>(CCompositeDesignsDlg::IDC_SAVE_DEFAULT), Qt::LeftButton);
    EXPECT_EQ(PageDefaults().arrangement, 0x1002);
}

TEST_F(CompositeTemplatesDlgTest, MainBlockListAndPreviewSitInsideTheirGroup)
{
    CCompositeDesignsDlg &d = Open(COMPOSITE_DESIGNS());
    // Asserted before use because the group's geometry is read next and a failed lookup would give
    // a null pointer.
    auto *group = Child<QGroupBox>(CCompositeDesignsDlg::IDC_MAIN_GROUP);
    ASSERT_NE(group, nullptr);
    // Inside the frame line on every side, so that no edge of the group is painted over.
    const QRect inside = group->geometry().adjusted(2, 2, -2, -2);
    const std::pair<QWidget *, const char *> parts[] = {{d.MainBlockList(), "list"}, {d.Preview(2), "preview"}};
    for (const auto &[part, name] : parts) {
        // geometry() is relative to a widget's parent, so this comparison holds only while the
        // group, the list and the preview share one parent. Making them children of the group
        // would need other coordinates.
        const QRect at = part->geometry();
        EXPECT_TRUE(inside.contains(at)) << name << " " << at.left() << ".." << at.right() << " in group "
                                         << inside.left() << ".." << inside.right();
    }
}

TEST_F(CompositeTemplatesDlgTest, ListsHaveHeadingsAndTheMainBlockBoxShowsItsWholeText)
{
    CCompositeDesignsDlg &d = Open(COMPOSITE_DESIGNS());
    // Returns the first label whose text matches exactly, or null. The callers' ASSERT turns a
    // renamed heading into a plain failure instead of a crash.
    const auto heading = [&](const QString &text) -> QLabel * {
        for (QLabel *label : d.findChildren<QLabel *>())
            if (label->text() == text)
                return label;
        return nullptr;
    };
    // Each heading sits over its own list, starts at its left edge, and shows its whole text.
    const std::pair<const char *, QWidget *> headings[] = {
        {"Page template", d.PageList()}, {"Subject block", d.BlockList()}, {"Board", d.BoardList()}};
    for (const auto &[text, list] : headings) {
        SCOPED_TRACE(text);
        QLabel *label = heading(QString::fromLatin1(text));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isVisible());
        const QRect at = label->geometry(), under = list->geometry();
        // Two bounds pin the heading: it must not overlap the list, and its gap may be at most 8
        // pixels. With a list starting at 40, a heading bottom from 32 to 40 passes.
        EXPECT_LE(at.bottom(), under.top());
        EXPECT_GE(at.bottom(), under.top() - 8) << "right over the list";
        EXPECT_EQ(at.left(), under.left());
        // Measured with the label's own font, so a heading that would be cut off fails even when
        // the label is well placed.
        EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), at.width());
    }
    // The main block list's heading is its group's title, above the list.
    auto *group = Child<QGroupBox>(CCompositeDesignsDlg::IDC_MAIN_GROUP);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("Main subject block"));
    EXPECT_LT(group->geometry().top(), d.MainBlockList()->geometry().top());

    // The box is wide enough for its indicator and its whole text, and clear of the group.
    QCheckBox *box = d.DifferentMain();
    EXPECT_EQ(box->text(), QStringLiteral("Different main subject block"));
    // sizeHint covers the indicator, the spacing and the text in the current style, which a
    // measurement of the text alone would miss.
    EXPECT_GE(box->width(), box->sizeHint().width());
    EXPECT_LT(box->geometry().bottom(), group->geometry().top());
    EXPECT_LE(box->geometry().right(), d.width());
}

// Grabs the preview as a picture and tests single pixels: inside the page, on its outline, just
// outside it and in the control's corner. A second pick then checks the empty state.
TEST_F(CompositeTemplatesDlgTest, PreviewIsAWhitePageInAGreyOutlineOnButtonFace)
{
    RealTemplates();
    GetPageDesignCatalog().Add(QStringLiteral("Broken"), dir.filePath(QStringLiteral("missing.cpt")), QString(),
                               QStringLiteral("Broken"), {}, {}, {});
    COMPOSITE_DESIGNS start;
    start.pageTemplate = QStringLiteral("Page");
    CCompositeDesignsDlg &d = Open(start);
    CCompositeDesignsDlg::CPreviewCtl *preview = d.Preview(0);
    ASSERT_NE(preview->Image(), nullptr);
    // RGB32 gives opaque pixel values, so they can be compared directly with qRgb and QColor::rgb,
    // which are opaque as well.
    const QImage shot = preview->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect client(QPoint(0, 0), shot.size());
    // TargetRect is asked with the rectangle of the grabbed picture, so the page rectangle and the
    // pixel positions share one set of coordinates.
    const QRect page = preview->TargetRect(client);
    ASSERT_FALSE(page.isEmpty());
    // 10 x 8 inches fitted: the page with its outline is as tall or as wide as the control.
    const QRect outline = page.adjusted(-1, -1, 1, 1);
    EXPECT_TRUE(outline.width() == client.width() || outline.height() == client.height());
    const QRgb face = ColorFromRef(GetSysColor(COLOR_BTNFACE)).rgb();
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    EXPECT_EQ(shot.pixel(page.center()), qRgb(255, 255, 255));
    // The corners of a QRect belong to it, so these two pixels are the outermost ones of the page.
    // An outline drawn one pixel too far in would turn them grey.
    EXPECT_EQ(shot.pixel(page.topLeft()), qRgb(255, 255, 255));
    EXPECT_EQ(shot.pixel(page.bottomRight()), qRgb(255, 255, 255));
    // The outline shows on all four sides: none lies outside the control.
    ASSERT_TRUE(client.contains(outline)) << outline.top() << ".." << outline.bottom() << " in 0.." << client.bottom();
    // Two opposite corners and the middle of each side: a missing side, or one shifted by a pixel,
    // fails at its own point, and the message names the position.
    for (const QPoint &p : {outline.topLeft(), outline.bottomRight(), QPoint(page.center().x(), outline.top()),
                            QPoint(page.center().x(), outline.bottom()), QPoint(outline.left(), page.center().y()),
                            QPoint(outline.right(), page.center().y())})
        EXPECT_EQ(shot.pixel(p), grey) << p.x() << "," << p.y();
    // Outside the outline: the button face.
    const QRect outside = outline.adjusted(-1, -1, 1, 1);
    // The outline touches the control's edges in at least one direction, so there may be no pixel
    // left beyond it there. Such points are skipped, because reading outside the picture gives no
    // valid colour.
    for (const QPoint &p : {QPoint(outside.left(), page.center().y()), QPoint(page.center().x(), outside.top())})
        if (client.contains(p)) {
            EXPECT_EQ(shot.pixel(p), face) << p.x() << "," << p.y();
        }
    EXPECT_EQ(shot.pixel(0, 0), face);

    // A catalogue that throws leaves the preview empty.
    ClickKey(d.PageList(), QStringLiteral("Broken"));
    // The same preview control goes from a picture to none, so the old page must be dropped and
    // not left standing.
    EXPECT_EQ(preview->Image(), nullptr);
    const QImage empty = preview->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(empty.pixel(empty.rect().center()), face);
    // A missing picture does not cancel the choice: the name picked is still what the dialog
    // reports.
    EXPECT_EQ(d.Designs().pageTemplate, QStringLiteral("Broken"));
}

// The Templates command through the real dialog.
class TemplatesTestPreview : public QWidget, public IFormPreviewPane
{
public:
    // The pane ignores what it is told to show. The frame needs some preview widget, and this one
    // keeps drawing out of the test.
    void SetComposites(const ID_LIST &) override {}
    void ClearAll() override {}
};

// Runs the command twice over the same two composites: once with OK and no change, once with a
// single box ticked, and compares what is stored for each composite.
TEST_F(CompositeTemplatesDlgTest, TemplatesOverTwoCompositesChangeOnlyWhatTheOperatorSet)
{
    RealTemplates();
    FORM_DIALOGS dialogs = FormsScreenDialogs(std::make_shared<CDesignerRealDialogs>(), FORMS_OPTIONS{{}, Filter()});
    ASSERT_TRUE(bool(dialogs.templates));
    // Replaces just the preview factory; the templates dialog stays the real one, which the line
    // above has made sure of.
    dialogs.preview = [](CTheDocument &, CCompositeFormFrame &, QWidget *) { return new TemplatesTestPreview; };
    const QString a = composites.AddComposite(QStringLiteral("A"), QString(), CItemsSet());
    const QString b = composites.AddComposite(QStringLiteral("B"), QString(), CItemsSet());
    COMPOSITE_DESIGNS da;
    da.pageTemplate = QStringLiteral("Page");
    da.blockTemplate = da.mainBlockTemplate = QStringLiteral("A");
    da.options = COMPOSITE_DESIGNS::KeepRotatedWithRest;
    // Copying first makes the page the one template name the two share. Block names, page size and
    // options then differ, so the dialog has to show those as mixed.
    COMPOSITE_DESIGNS db = da;
    db.blockTemplate = db.mainBlockTemplate = QStringLiteral("B");
    db.pageSize = QStringLiteral("21589:27939:1");
    db.options = 0;
    composites.SetCompositeDesigns(a, da);
    composites.SetCompositeDesigns(b, db);
    // 0x101 and 0x103 differ in the low byte alone, so the style is mixed while the bit 0x100 is
    // common to both.
    composites.SetCompositeFlags(a, 0x101);
    composites.SetCompositeFlags(b, 0x103);
    {
        // The window lives in its own block, so it and the frame inside it are destroyed before
        // the fixture's document.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *frame = new CCompositeFormFrame(doc, dialogs, &window);
        layout->addWidget(frame);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frame->SetSelection(ID_LIST(std::vector<QString>{a, b}));

        int opened = 0;
        // The handler is registered before the command runs, because the command does not return
        // until its modal dialog has been ended.
        HandleModals<CCompositeDesignsDlg>({[&](CCompositeDesignsDlg &d) {
            // The count is checked after the command. Without it, a dialog that never opened would
            // skip all the checks in here and the test would still pass.
            ++opened;
            // The common page is selected, but A and B give no common block, so that list has no
            // selection at all.
            EXPECT_EQ(SelectedKeys(d.PageList()), (std::vector<QString>{QStringLiteral("Page")}));
            EXPECT_TRUE(SelectedKeys(d.BlockList()).empty());
            EXPECT_EQ(d.SizeList()->GetCurrentKey(), -1);
            for (int id : {CCompositeDesignsDlg::IDC_ORIGINAL, CCompositeDesignsDlg::IDC_RECTANGULAR,
                           CCompositeDesignsDlg::IDC_THEATER})
                EXPECT_FALSE(d.findChild<QRadioButton *>(QString::number(id))->isChecked());
            // One composite has KeepRotatedWithRest in its options and the other has 0, which
            // gives the partial state.
            EXPECT_EQ(d.KeepRotatedBox()->checkState(), Qt::PartiallyChecked);
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        }});
        EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_TEMPLATES));
        EXPECT_EQ(opened, 1);
        // The composites must keep their different values byte for byte. A dialog that wrote its
        // display back would give both the same block, size or options.
        EXPECT_EQ(TemplatesDesignsBytes(composites.GetCompositeDesigns(a)), TemplatesDesignsBytes(da));
        EXPECT_EQ(TemplatesDesignsBytes(composites.GetCompositeDesigns(b)), TemplatesDesignsBytes(db));
        EXPECT_EQ(composites.GetCompositeFlags(a), 0x101);
        EXPECT_EQ(composites.GetCompositeFlags(b), 0x103);

        HandleModals<CCompositeDesignsDlg>({[&](CCompositeDesignsDlg &d) {
            // The dialog's controls are found by object name, which is the id written as a number.
            QCheckBox *names = d.findChild<QCheckBox *>(QString::number(CCompositeDesignsDlg::IDC_NAMES_SAME));
            // Clicks near the left edge at half height, where the indicator is. A point in the
            // empty space beside the text might not toggle the box.
            QTest::mouseClick(names, Qt::LeftButton, Qt::NoModifier, QPoint(6, names->height() / 2));
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        }});
        EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_TEMPLATES));
        // The ticked bit is added to each word by itself: 0x101 becomes 0x1101 and 0x103 becomes
        // 0x1103, so the two styles stay different.
        EXPECT_EQ(composites.GetCompositeFlags(a), 0x1101);
        EXPECT_EQ(composites.GetCompositeFlags(b), 0x1103);
        EXPECT_EQ(composites.GetCompositeDesigns(a), da);
        EXPECT_EQ(composites.GetCompositeDesigns(b), db);
    }
}

} // namespace

// A template saved again on disk, and one added, while the dialog is open: the watched folder
// is read again and the dialog shows the new picture and the new name without being reopened.
TEST_F(CompositeTemplatesDlgTest, ATemplateRewrittenOnDiskShowsInTheOpenDialog)
{
    const QString folder = dir.filePath(QStringLiteral("watched"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString page = folder + QStringLiteral("/Page.cpt");
    // The first template is on disk before the folder is chosen, so the dialog can open with Page
    // already listed.
    SaveTemplatesPage(page);
    // The folder choice and the watch live outside the fixture, and TearDown does not undo them.
    // The test therefore resets the choice at both ends and stops the watch itself.
    ResetTemplateFolderChoice();
    StartTemplateFolderWatch({});
    UseDefaultTemplateFolders(folder);
    COMPOSITE_DESIGNS start;
    start.pageTemplate = QStringLiteral("Page");
    CCompositeDesignsDlg &d = Open(start);
    ASSERT_NE(d.Preview(0)->Image(), nullptr);
    // Pins the starting width at 10, so that a width of 8 later can come only from the rewritten
    // file.
    EXPECT_EQ(d.Preview(0)->Image()->GetSize().width, 10);

    {
        // Saved again from the designer of another instance, upright now.
        auto other = OpenDesignFile(DESIGN_PATH{1, page}, true);
        // Width and height change places, 10 x 8 to 8 x 10, so the width alone tells the new
        // picture from the old.
        other->GetCurrentImage(true)->SetSize(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8, 10, 0));
        ASSERT_TRUE(other->Save(nullptr));
    }
    // A second change of another kind: the rewrite must refresh the picture, and this new file
    // must add a name to the list.
    SaveTemplatesPage(folder + QStringLiteral("/Added.cpt"));
    const bool shown = WaitUntil(
        [&] {
            // A local pointer keeps the image alive while it is examined and is tested for null
            // first, since the preview may be empty while the template is read again.
            const DesignImagePtr image = d.Preview(0)->Image();
            // Both changes have to be visible at once. The two files may be noticed at different
            // moments, so waiting for one alone could end too early.
            return image && image->GetSize().width == 8 && Keys(d.PageList()).size() == 2;
        },
        std::chrono::seconds(10));
    // The watch is stopped before the outcome is checked, so it is off even when an expectation
    // below fails.
    StopTemplateFolderWatch();
    ResetTemplateFolderChoice();
    EXPECT_TRUE(shown) << "the new picture and the added template are shown";
    // Added comes first although it was saved last, so the refreshed list is not in the order of
    // saving.
    EXPECT_EQ(Keys(d.PageList()), (std::vector<QString>{QStringLiteral("Added"), QStringLiteral("Page")}));
    EXPECT_EQ(SelectedKeys(d.PageList()), (std::vector<QString>{QStringLiteral("Page")})) << "the choice is kept";
}
