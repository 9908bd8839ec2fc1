// New page and New pages: the wizard loop over scripted first steps and the real templates
// step, what a run creates (page-default settings, the step's templates, word and
// keep-rotated bit), the order of New pages' composites, and the selection afterwards.
#include "screens/forms/NewPage.h"

#include "composite/CompositesList.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "controls/MyTreeCtrl.h"
#include "design/DesignCatalog.h"
#include "document/Document.h"
#include "document/FoldersList.h"
#include "document/ItemsSet.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/forms/CompositeTemplatesDlg.h"
#include "screens/forms/CompositesListView.h"
#include "screens/forms/FolderSelectDlg.h"
#include "screens/forms/SubjectsIncludeDlg.h"
#include "platform/ui/DialogSeam.h"
#include "shell/CommandTarget.h"
#include "support/DialogControls.h"
#include "tests/document/FakeJobApplication.h"
#include "tests/screens/FormsDialogDriver.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace formsdriver;

// Drives the two wizard commands through a live CCompositeFormFrame and then inspects the
// composites, the selection and the page defaults. The fixture routes the wizard's first steps to
// functions that a test assigns, records what they are handed, and puts a recording pane in place
// of the preview. Dialog handlers have to be queued with HandleModals before ExecuteCommand,
// because the command runs its dialogs modally and returns when the wizard is over. Two tests put
// the real first steps back, and one opens the folders dialog directly. The page defaults and the
// two template catalogues outlive a test, so SetUp and TearDown bracket the changes to them.
class NewPageTestPreview : public QWidget, public IFormPreviewPane
{
public:
    // Keeps each selection as its own entry, so a test can read back() for the final one and
    // ignore the calls that came while the list was still changing.
    void SetComposites(const ID_LIST &keys) override { shown.push_back(keys.Items()); }
    void ClearAll() override {}
    std::vector<std::vector<QString>> shown;
};

// The keys of the composites added, in order.
class NewPageAddedKeys : public EventSink
{
public:
    // Events of another type give a null cast and are passed over. Since keys are appended as the
    // events arrive, their order is the order of creation.
    int32_t OnEvent(EventSource *, Event *event) override
    {
        if (auto *added = dynamic_cast<AddCompositeEvent *>(event))
            keys.push_back(added->key);
        return 0;
    }
    std::vector<QString> keys;
};

// Member order matters: doc is initialised with the address of app and composites is a reference
// obtained from doc, so each has to be declared after the one it depends on and is destroyed
// before it.
class NewPageTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves SetUp early and gtest then skips the test body but still runs
    // TearDown, which is why frame starts as null: deleting null does nothing.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Set before NewFile, so that the job is already pointed at the temporary directory when
        // the document is created.
        app.filesPath = dir.path();
        ASSERT_TRUE(doc.NewFile());
        // A copy by value, because the tests write straight into the object that PageDefaults()
        // refers to.
        savedDefaults = PageDefaults();
        // Templates the lists show; they need not open.
        GetPageDesignCatalog().Add(QStringLiteral("Page"), QStringLiteral("/nonexistent/p.cpt"), QString(),
                                   QStringLiteral("Page"), {}, {}, {});
        // The key "A" is what the Finish test names as both its block template and its main block
        // template.
        GetBlockDesignCatalog().Add(QStringLiteral("A"), QStringLiteral("/nonexistent/a.cbt"), QString(),
                                    QStringLiteral("A"), {}, {}, {});
        FORM_DIALOGS dialogs = FormsScreenDialogs(std::make_shared<CDesignerRealDialogs>(), FORMS_OPTIONS());
        dialogs.preview = [this](CTheDocument &, CCompositeFormFrame &, QWidget *) {
            // The pointer is kept for reading what was shown; the fixture does not delete the pane
            // itself.
            preview = new NewPageTestPreview;
            return preview;
        };
        // The frame runs New page with the steps as the test has them when the command runs.
        dialogs.newPage = [this](CCompositeFormFrame &shown, bool pages) { RunNewPageCommand(shown, pages, steps); };
        // Starting from the screen's own set leaves the templates step real, which is why the
        // scripted tests still have to handle a CCompositeDesignsDlg.
        steps = NewPageScreenSteps(FormsOption());
        steps.subjects = [this](CTheDocument &, QString &name, CItemsSet &items, QWidget *) {
            // Recorded before the scripted step runs and stored as copies, so an entry shows what
            // the wizard passed in and not what the step then wrote through its references.
            subjectsCalls.push_back({name, items});
            return subjects(name, items);
        };
        steps.folders = [this](CTheDocument &, NewPageFolderSet &set, bool &copies, int &extra, QWidget *) {
            // Counted before the script is called, so a script sees 1 on its first visit and 2
            // when Back has reopened the step.
            ++foldersCalls;
            return folders(set, copies, extra);
        };

        auto *layout = new QVBoxLayout(&window);
        frame = new CCompositeFormFrame(doc, dialogs, &window);
        layout->addWidget(frame);
        window.resize(900, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        // The frame goes first, while the document and the catalogues it was set up with still
        // exist. Deleting it also takes it out of its parent window, so the window's destructor
        // does not delete it a second time.
        delete frame;
        GetPageDesignCatalog().Clear();
        GetBlockDesignCatalog().Clear();
        PageDefaults() = savedDefaults;
    }
    template <class T>
    static T *In(QDialog &d, int id)
    {
        return ControlOf<T>(d, id);
    }

    QTemporaryDir dir;
    FakeJobApplication app;
    CTheDocument doc{&app};
    JobComposites &composites = JobComposites::Of(doc);
    QWidget window;
    CCompositeFormFrame *frame = nullptr;
    NewPageTestPreview *preview = nullptr;
    PAGE_DEFAULTS savedDefaults;
    NEW_PAGE_STEPS steps;
    std::vector<std::pair<QString, CItemsSet>> subjectsCalls;
    int foldersCalls = 0;
    // Has to be assigned before a command reaches its step, and the same goes for folders: calling
    // an empty std::function throws std::bad_function_call.
    std::function<NewPageStepResult(QString &, CItemsSet &)> subjects;
    std::function<NewPageStepResult(NewPageFolderSet &, bool &, int &)> folders;
};

// The run visits subjects, templates, subjects and templates, so two recorded calls and two dialog
// handlers are expected. The first recorded call shows the starting state and the second what Back
// carried over.
TEST_F(NewPageTest, NextBackNextCancelCreatesNothingAndBackKeepsEveryChoice)
{
    // With this word the templates step opens with IDC_ORIGINAL checked. The handler then picks
    // IDC_THEATER, so a cancelled run that leaked its choice would show up in the comparison with
    // before.
    PageDefaults().arrangement = 0x0101;
    const PAGE_DEFAULTS before = PageDefaults();
    subjects = [](QString &name, CItemsSet &items) {
        // The name is empty on the first visit alone. On the second the script touches nothing, so
        // the values recorded there must come from the wizard.
        if (name.isEmpty()) {
            name = QStringLiteral("Class 1");
            items.foldersIn.Add(QStringLiteral("F1"));
            items.copiesFromOrder = true;
        }
        return NewPageNext;
    };
    // One handler serves one dialog, in order: the first leaves with Back and the second with
    // Cancel. A wizard that opened the step a different number of times would not match this list.
    HandleModals<CCompositeDesignsDlg>({
        [](CCompositeDesignsDlg &d) {
            EXPECT_EQ(d.OkButton()->text(), QStringLiteral("Finish"));
            EXPECT_TRUE(In<QRadioButton>(d, CCompositeDesignsDlg::IDC_ORIGINAL)->isChecked());
            ClickKey(d.PageList(), QStringLiteral("Page"));
            ClickControl(In<QRadioButton>(d, CCompositeDesignsDlg::IDC_THEATER));
            QTest::mouseClick(d.BackButton(), Qt::LeftButton);
        },
        [](CCompositeDesignsDlg &d) {
            // Reopened with the templates and the word chosen before.
            EXPECT_EQ(SelectedKeys(d.PageList()), (std::vector<QString>{QStringLiteral("Page")}));
            EXPECT_TRUE(In<QRadioButton>(d, CCompositeDesignsDlg::IDC_THEATER)->isChecked());
            d.reject();
        },
    });
    // The result says that the frame handled the command, not that a page was made; it is true for
    // a cancelled run as well.
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGE));
    ASSERT_EQ(subjectsCalls.size(), 2u);
    EXPECT_EQ(subjectsCalls[0].first, QString());
    // Still false although the script sets it to true during this very call, since the entry was
    // copied before the script ran.
    EXPECT_EQ(subjectsCalls[0].second.copiesFromOrder, false);
    EXPECT_EQ(subjectsCalls[1].first, QStringLiteral("Class 1"));
    EXPECT_TRUE(IdListHolds(subjectsCalls[1].second.foldersIn, QStringLiteral("F1")));
    EXPECT_TRUE(subjectsCalls[1].second.copiesFromOrder);
    EXPECT_TRUE(composites.GetCompositeKeys().empty());
    EXPECT_EQ(PageDefaults().designs, before.designs);
    EXPECT_EQ(PageDefaults().arrangement, before.arrangement);
    EXPECT_EQ(PageDefaults().copiesFromOrder, before.copiesFromOrder);

    // Cancel on the first step: no templates step at all.
    subjects = [](QString &, CItemsSet &) { return NewPageCancel; };
    // No dialog handler is queued for this run, because the wizard has to end inside the subjects
    // step.
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGE));
    EXPECT_TRUE(composites.GetCompositeKeys().empty());
}

// The new composite is assembled from three sources: the settings and block templates of the
// defaults, the name and items of the subjects step, and the page template and ticks of the
// templates step. Each source gets a distinct value so that a mix-up shows.
TEST_F(NewPageTest, FinishCreatesOneCompositeFromTheDefaultsAndTheStepsChoices)
{
    // Differs from the UnmatchedList given to the earlier composite below, so the later comparison
    // of settings tells which of the two was copied.
    PageDefaults().settings.unmatched = COMPOSITE_SETTINGS::UnmatchedIgnore;
    PageDefaults().designs.blockTemplate = QStringLiteral("A");
    PageDefaults().designs.mainBlockTemplate = QStringLiteral("A");
    PageDefaults().arrangement = 0x0101;
    // Starts as false while the step sets true, so the check at the end can tell that the run
    // stored the new value.
    PageDefaults().copiesFromOrder = false;
    // An earlier composite's settings never reach a new one.
    const QString earlier = composites.AddComposite(QStringLiteral("Earlier"), QString(), CItemsSet());
    COMPOSITE_SETTINGS other;
    other.unmatched = COMPOSITE_SETTINGS::UnmatchedList;
    composites.SetCompositeSettings(earlier, other);
    subjects = [](QString &name, CItemsSet &items) {
        name = QStringLiteral("Mine");
        items.itemsIn.Add(QStringLiteral("S1"));
        items.copiesFromOrder = true;
        return NewPageNext;
    };
    HandleModals<CCompositeDesignsDlg>({[](CCompositeDesignsDlg &d) {
        // The box starts clear, so the single click below turns it on; a box that opened ticked
        // would be turned off by the same click.
        EXPECT_EQ(d.KeepRotatedBox()->checkState(), Qt::Unchecked);
        ClickKey(d.PageList(), QStringLiteral("Page"));
        ClickControl(In<QCheckBox>(d, CCompositeDesignsDlg::IDC_NAMES_SAME));
        ClickControl(d.KeepRotatedBox());
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    }});
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGE));
    ASSERT_EQ(composites.GetCompositeKeys().size(), 2u);
    QString key;
    const ID_LIST keys = composites.GetCompositeKeys();
    // Picks the key that is not the earlier one, so the test does not depend on the order in which
    // GetCompositeKeys lists them.
    for (const QString &k : keys.Items())
        if (k != earlier)
            key = k;
    EXPECT_EQ(composites.GetCompositeName(key), QStringLiteral("Mine"));
    EXPECT_TRUE(IdListHolds(composites.GetCompositeItemsSet(key).itemsIn, QStringLiteral("S1")));
    EXPECT_EQ(composites.GetCompositeSettings(key), PageDefaults().settings);
    // Takes the block templates from the defaults and then adds just the two things chosen in the
    // dialog: the page template and the keep-rotated bit.
    COMPOSITE_DESIGNS expected = PageDefaults().designs;
    expected.pageTemplate = QStringLiteral("Page");
    expected.options |= COMPOSITE_DESIGNS::KeepRotatedWithRest;
    EXPECT_EQ(composites.GetCompositeDesigns(key), expected);
    // The default word 0x0101 with 0x1000 added during the run gives 0x1101. The default itself is
    // still 0x0101, as the last check of this test shows.
    EXPECT_EQ(composites.GetCompositeFlags(key), 0x1101);
    // Selected in the list and shown in the preview; the copies flag becomes the default.
    EXPECT_EQ(frame->Selection().Items(), (std::vector<QString>{key}));
    EXPECT_EQ(frame->GetListView()->List()->SelectedKeys().Items(), (std::vector<QString>{key}));
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(preview->shown.empty());
    EXPECT_EQ(preview->shown.back(), (std::vector<QString>{key}));
    EXPECT_TRUE(PageDefaults().copiesFromOrder);
    EXPECT_EQ(PageDefaults().arrangement, 0x0101);
}

// Four ids go in and three composites come out, because the empty id stands for the root and gets
// no page. The expected order is B, 9, 10, which is neither the order of insertion nor plain text
// order (10, 9, B), so the result can only match if the set's own ordering is followed.
TEST_F(NewPageTest, NewPagesMakesOnePerFolderInIdOrderAllSelected)
{
    for (const auto &[id, name] : {std::pair{"10", "Ten"}, std::pair{"9", "Nine"}, std::pair{"B", "Bee"}}) {
        CFoldersList::FOLDER folder;
        folder.id = QString::fromLatin1(id);
        folder.name = QString::fromLatin1(name);
        doc.InsertFolder(folder, QString());
    }
    PageDefaults().copiesFromOrder = false;
    folders = [this](NewPageFolderSet &set, bool &copies, int &extra) {
        if (foldersCalls == 1) {
            EXPECT_TRUE(set.empty());
            // The ids are listed in another order than the one expected back; NewPageFolderSet
            // does the sorting.
            set = {QString(), QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("B")};
            copies = true;
            extra = 2;
        } else {
            // Back reopened the step with what was chosen.
            EXPECT_EQ(set.size(), 4u);
            EXPECT_TRUE(copies);
            EXPECT_EQ(extra, 2);
        }
        return NewPageNext;
    };
    // The first dialog goes Back without choosing anything, which makes the folders step run a
    // second time; the second dialog picks the page template and finishes.
    HandleModals<CCompositeDesignsDlg>({
        [](CCompositeDesignsDlg &d) { QTest::mouseClick(d.BackButton(), Qt::LeftButton); },
        [](CCompositeDesignsDlg &d) {
            ClickKey(d.PageList(), QStringLiteral("Page"));
            QTest::mouseClick(d.OkButton(), Qt::LeftButton);
        },
    });
    NewPageAddedKeys recorder;
    // Attached just for the command, and detached again before the local recorder goes out of
    // scope, so the document is not left with a pointer to a dead object.
    doc.Attach(&recorder);
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGES));
    doc.Detach(&recorder);
    EXPECT_EQ(foldersCalls, 2);
    const std::vector<QString> added = recorder.keys;
    // Fatal, because the loop below indexes three entries.
    ASSERT_EQ(added.size(), 3u);
    const std::vector<QString> order = {QStringLiteral("B"), QStringLiteral("9"), QStringLiteral("10")};
    const std::vector<QString> names = {QStringLiteral("Bee"), QStringLiteral("Nine"), QStringLiteral("Ten")};
    for (std::size_t i = 0; i < 3; ++i) {
        const CItemsSet items = composites.GetCompositeItemsSet(added[i]);
        EXPECT_EQ(composites.GetCompositeName(added[i]), names[i]);
        // The whole list is compared, so a composite that also took in a neighbour's folder would
        // fail.
        EXPECT_EQ(items.foldersIn.Items(), (std::vector<QString>{order[i]}));
        EXPECT_TRUE(items.copiesFromOrder);
        EXPECT_EQ(items.extraCopies, 2);
        EXPECT_EQ(composites.GetCompositeDesigns(added[i]).pageTemplate, QStringLiteral("Page"));
    }
    // The frame keeps its selection in creation order, so it is compared with added directly.
    EXPECT_EQ(frame->Selection().Items(), added);
    ID_LIST selected = frame->GetListView()->List()->SelectedKeys();
    std::vector<QString> rows = selected.Items();
    // The list reports its selected keys in an order of its own, so both sides are sorted and only
    // membership is compared.
    std::sort(rows.begin(), rows.end());
    std::vector<QString> sortedAdded = added;
    std::sort(sortedAdded.begin(), sortedAdded.end());
    EXPECT_EQ(rows, sortedAdded);
    EXPECT_EQ(preview->shown.back(), added);
    EXPECT_TRUE(PageDefaults().copiesFromOrder);

    // Only the root chosen: nothing is made and the defaults stay.
    PageDefaults().copiesFromOrder = false;
    foldersCalls = 0;
    folders = [](NewPageFolderSet &set, bool &copies, int &) {
        set = {QString()};
        copies = true;
        return NewPageNext;
    };
    HandleModals<CCompositeDesignsDlg>({[](CCompositeDesignsDlg &d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }});
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGES));
    // These are the three pages of the first run; the second run added none.
    EXPECT_EQ(composites.GetCompositeKeys().size(), 3u);
    EXPECT_FALSE(PageDefaults().copiesFromOrder);
}

// Clicks the tick box of a folder's node (the empty id: "All").
void NewPageClickTreeBox(CMyTreeCtrl *tree, const QString &folder)
{
    // A failed ASSERT returns from this helper alone and the caller carries on, so a test that
    // misses its node reports it here and goes on to its own checks.
    QTreeWidgetItem *node = tree->FindNode(folder);
    ASSERT_NE(node, nullptr);
    // The rectangle is used in viewport coordinates, which is why the click is sent to the
    // viewport and not to the tree widget.
    const QRect box = tree->NodeImageRect(node);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// Two runs in a row over the same document: the first is cancelled after a round trip through
// Back, the second is finished. The second also proves that the first left nothing behind for its
// dialogs to open with.
TEST_F(NewPageTest, NewPageWithTheRealDialogsBackReopensSubjectsWithNameAndItems)
{
    // Takes effect although the frame already exists, because the frame's newPage function reads
    // the fixture's steps when the command runs.
    steps = NewPageScreenSteps(FormsOption());
    ASSERT_TRUE(steps.Complete());
    // The returned id serves both to find the tree node and as the expected folder. Room 6 stays
    // unticked, so taking in too many folders would be seen.
    const QString room = doc.AddFolder(QString(), QStringLiteral("Room 5"), {});
    doc.AddFolder(QString(), QStringLiteral("Room 6"), {});
    PageDefaults().copiesFromOrder = false;
    const PAGE_DEFAULTS before = PageDefaults();
    // Takes a plain QDialog and finds the button by its object name, so it does not depend on the
    // class of the step it cancels.
    auto clickCancel = [](QDialog &d) {
        auto *cancel = d.findChild<QPushButton *>(QStringLiteral("2"));
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    // Next, Back, Next, Cancel: nothing made, the defaults as they were.
    HandleModals<QDialog>({
        [&](QDialog &d) {
            // A cast to a reference throws std::bad_cast if another dialog is showing, so each
            // handler also checks the order of the steps.
            auto &subjectsDlg = dynamic_cast<CSubjectsIncludeDlg &>(d);
            NewPageClickTreeBox(subjectsDlg.Tree(), room);
            // Aims 6 pixels from the left edge at half height, where the tick box is. The default
            // target is the centre of the widget, which can lie beyond the label when the control
            // is wide.
            QTest::mouseClick(subjectsDlg.CopiesFromOrderBox(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, subjectsDlg.CopiesFromOrderBox()->height() / 2));
            QTest::mouseClick(subjectsDlg.OkButton(), Qt::LeftButton);
        },
        [](QDialog &d) { QTest::mouseClick(dynamic_cast<CCompositeDesignsDlg &>(d).BackButton(), Qt::LeftButton); },
        [](QDialog &d) { QTest::mouseClick(dynamic_cast<CSubjectsIncludeDlg &>(d).OkButton(), Qt::LeftButton); },
        clickCancel,
    });
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGE));
    EXPECT_TRUE(composites.GetCompositeKeys().empty());
    // The copies box was ticked in the cancelled run, so this would differ if the step wrote to
    // the defaults before Finish.
    EXPECT_EQ(PageDefaults().copiesFromOrder, before.copiesFromOrder);
    EXPECT_EQ(PageDefaults().designs, before.designs);
    EXPECT_EQ(PageDefaults().arrangement, before.arrangement);

    // Hides the fixture member of the same name for the rest of the test: here it counts dialogs,
    // while the frame's function still reads the member.
    int steps = 0;
    HandleModals<QDialog>({
        [&](QDialog &d) {
            ++steps;
            auto &subjectsDlg = dynamic_cast<CSubjectsIncludeDlg &>(d);
            EXPECT_EQ(subjectsDlg.OkButton()->text(), QStringLiteral("Next >"));
            // The cancelled run had ticked this box, so finding it clear shows that a new run
            // starts from the defaults.
            EXPECT_FALSE(subjectsDlg.CopiesFromOrderBox()->isChecked());
            NewPageClickTreeBox(subjectsDlg.Tree(), room);
            // Selects the proposed text first, so that the typed name replaces it instead of being
            // added to it.
            subjectsDlg.DescriptionEdit()->selectAll();
            QTest::keyClicks(subjectsDlg.DescriptionEdit(), QStringLiteral("Class photo"));
            QTest::mouseClick(subjectsDlg.CopiesFromOrderBox(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(6, subjectsDlg.CopiesFromOrderBox()->height() / 2));
            QTest::mouseClick(subjectsDlg.OkButton(), Qt::LeftButton);
        },
        [&](QDialog &d) {
            ++steps;
            auto &templates = dynamic_cast<CCompositeDesignsDlg &>(d);
            // Chosen before Back; the last handler expects to find this selection again.
            ClickKey(templates.PageList(), QStringLiteral("Page"));
            QTest::mouseClick(templates.BackButton(), Qt::LeftButton);
        },
        [&](QDialog &d) {
            ++steps;
            auto &subjectsDlg = dynamic_cast<CSubjectsIncludeDlg &>(d);
            EXPECT_EQ(subjectsDlg.DescriptionEdit()->text(), QStringLiteral("Class photo"));
            EXPECT_EQ(CMyTreeCtrl::NodeState(subjectsDlg.Tree()->FindNode(room)), CMyTreeCtrl::StateChecked);
            EXPECT_TRUE(subjectsDlg.CopiesFromOrderBox()->isChecked());
            QTest::mouseClick(subjectsDlg.OkButton(), Qt::LeftButton);
        },
        [&](QDialog &d) {
            ++steps;
            auto &templates = dynamic_cast<CCompositeDesignsDlg &>(d);
            EXPECT_EQ(SelectedKeys(templates.PageList()), (std::vector<QString>{QStringLiteral("Page")}));
            QTest::mouseClick(templates.OkButton(), Qt::LeftButton);
        },
    });
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGE));
    // Subjects, templates, subjects, templates: the count shows that no handler was left unused.
    EXPECT_EQ(steps, 4);
    const ID_LIST keys = composites.GetCompositeKeys();
    ASSERT_EQ(keys.size(), 1u);
    const QString key = keys.At(0);
    EXPECT_EQ(composites.GetCompositeName(key), QStringLiteral("Class photo"));
    EXPECT_EQ(composites.GetCompositeItemsSet(key).foldersIn.Items(), (std::vector<QString>{room}));
    EXPECT_EQ(composites.GetCompositeDesigns(key).pageTemplate, QStringLiteral("Page"));
    EXPECT_EQ(frame->Selection().Items(), (std::vector<QString>{key}));
    // The tick made in the subjects step reaches the defaults once the wizard finishes, unlike in
    // the cancelled run above.
    EXPECT_TRUE(PageDefaults().copiesFromOrder);
}

// Ticking the "All" node has to give one page for each of the two folders and none for the root
// itself.
TEST_F(NewPageTest, NewPagesWithTheRealDialogsMakesAPagePerTickedFolder)
{
    steps = NewPageScreenSteps(FormsOption());
    const QString a = doc.AddFolder(QString(), QStringLiteral("Alpha"), {});
    const QString b = doc.AddFolder(QString(), QStringLiteral("Beta"), {});
    HandleModals<QDialog>({
        [&](QDialog &d) {
            auto &foldersDlg = dynamic_cast<CCompositeFoldersSelectDlg &>(d);
            // Next is held back while nothing is ticked.
            EXPECT_FALSE(foldersDlg.NextButton()->isEnabled());
            // The empty id finds the "All" node. Neither folder is clicked itself, so the two
            // pages made later depend on this tick reaching the nodes below it.
            NewPageClickTreeBox(foldersDlg.Tree(), QString());
            EXPECT_TRUE(foldersDlg.NextButton()->isEnabled());
            foldersDlg.ExtraCopiesEdit()->selectAll();
            QTest::keyClicks(foldersDlg.ExtraCopiesEdit(), QStringLiteral("3"));
            QTest::mouseClick(foldersDlg.NextButton(), Qt::LeftButton);
        },
        [&](QDialog &d) {
            auto &templates = dynamic_cast<CCompositeDesignsDlg &>(d);
            QTest::mouseClick(templates.OkButton(), Qt::LeftButton);
        },
    });
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGES));
    const ID_LIST keys = composites.GetCompositeKeys();
    ASSERT_EQ(keys.size(), 2u);
    std::vector<QString> names, folderIds;
    // Walks the frame's selection and not GetCompositeKeys, because the selection is in creation
    // order and can be lined up with the folder order.
    for (const QString &key : frame->Selection().Items()) {
        names.push_back(composites.GetCompositeName(key));
        const CItemsSet items = composites.GetCompositeItemsSet(key);
        EXPECT_EQ(items.extraCopies, 3);
        ASSERT_EQ(items.foldersIn.size(), 1u);
        folderIds.push_back(items.foldersIn.At(0));
    }
    // The document hands out these ids, so the expected order is taken from the set type itself
    // instead of being written down.
    NewPageFolderSet expected{a, b};
    EXPECT_EQ(folderIds, std::vector<QString>(expected.begin(), expected.end()));
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(names[i], doc.GetFolderName(folderIds[i]));
}

TEST_F(NewPageTest, FoldersStepTicksTheCurrentFolderWithSpace)
{
    const QString a = doc.AddFolder(QString(), QStringLiteral("Alpha"), {});
    doc.AddFolder(QString(), QStringLiteral("Beta"), {});
    // Opened without the wizard and with show(), so the test keeps control and can send keys
    // directly. It starts with no folder ticked, no copies from the order and no extra copies.
    CCompositeFoldersSelectDlg dialog(doc, {}, false, 0);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidgetItem *node = dialog.Tree()->FindNode(a);
    ASSERT_NE(node, nullptr);
    dialog.Tree()->setFocus();
    // Making the node current gives Space its target but must not tick it, which the disabled Next
    // button confirms on the following line.
    dialog.Tree()->setCurrentItem(node);
    ASSERT_FALSE(dialog.NextButton()->isEnabled());
    QTest::keyClick(dialog.Tree(), Qt::Key_Space);
    EXPECT_TRUE(dialog.IsTicked(a));
    EXPECT_EQ(CMyTreeCtrl::NodeState(node), CMyTreeCtrl::StateChecked);
    EXPECT_TRUE(dialog.NextButton()->isEnabled());
    // A second Space takes the tick away again, and Next must follow it back to disabled.
    QTest::keyClick(dialog.Tree(), Qt::Key_Space);
    EXPECT_FALSE(dialog.IsTicked(a));
    EXPECT_FALSE(dialog.NextButton()->isEnabled());
    dialog.reject();
}

// New pages is not undone as a whole: a page made before the failure stays, the run stops, and the
// user is told through a message box.
TEST_F(NewPageTest, ACompositeThatCannotBeMadeEndsNewPagesAndKeepsTheOnesBefore)
{
    CFoldersList::FOLDER folder;
    folder.id = QStringLiteral("5");
    folder.name = QStringLiteral("Five");
    doc.InsertFolder(folder, QString());
    // "7" is no folder of the job: naming its composite fails after "5" was made.
    folders = [](NewPageFolderSet &set, bool &, int &) {
        set = {QStringLiteral("5"), QStringLiteral("7")};
        return NewPageNext;
    };
    // Collects message boxes instead of showing them, so the failure cannot block the test. It is
    // declared before the ScopedDialogs that refers to it and so outlives it.
    ui::RecordingDialogs boxes;
    ui::ScopedDialogs scoped(boxes);
    HandleModals<CCompositeDesignsDlg>({[](CCompositeDesignsDlg &d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); }});
    // Still true: the failure is told through the message box, not through the command's result.
    EXPECT_TRUE(ExecuteCommand(*frame, CCompositeFormFrame::ID_NEW_PAGES));
    const ID_LIST keys = composites.GetCompositeKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(composites.GetCompositeName(keys.At(0)), QStringLiteral("Five"));
    EXPECT_FALSE(boxes.messageBoxes.empty());
}

} // namespace
