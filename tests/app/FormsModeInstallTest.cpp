// The program's frame factory installs the Form pages frame for mode 5 with the program's
// services, whose preview and templates dialog keep "PagePopup" and "FilterTemplates" in the
// program's options.
#include "ShellTestSupport.h"

#include "app/Options.h"
#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "composite/CompositeRecords.h"
#include "composite/JobComposites.h"
#include "images/ImageOperationsFixture.h"
#include "screens/forms/CompositeFormFrame.h"
#include "screens/forms/CompositeTemplatesDlg.h"
#include "screens/forms/PagePreviewView.h"
#include "shell/MenuResources.h"

#include <QApplication>
#include <QButtonGroup>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Builds the Form pages frame through the program's own factory, over a real job that
// FormsJobDocument presents as the shell's document. The test then checks two program-wide options
// in both directions: an option set in code must show in the command or dialog, and a command or
// click must change the option. FormsJobDocument keeps a reference to the job's document, so the
// job has to outlive it and the frame.
class FormsJobDocument : public FakeDocument
{
public:
    explicit FormsJobDocument(CTheDocument &doc) : m_doc(doc) {}
    CTheDocument *Document() override { return &m_doc; }

private:
    CTheDocument &m_doc;
};

// Puts the two options back as they were.
struct FormsOptionsKept
{
    // Runs on every way out of the test, including the early return of a failed ASSERT, so changed
    // options do not reach later tests.
    ~FormsOptionsKept()
    {
        GetOptions().pagePopup = popup;
        GetOptions().filterTemplates = filter;
    }
    // These initialisers take the values when the object is made, so it must exist before the
    // first option is changed.
    bool popup = GetOptions().pagePopup;
    bool filter = GetOptions().filterTemplates;
};

} // namespace

TEST(FormsModeInstall, TheProgramsFactoryMakesTheFormPagesFrameWithMenu599AndItsOptions)
{
    FormsOptionsKept kept;
    imageops::OpsJob job;
    FormsJobDocument document(*job.doc);
    QWidget parent;
    const ModeFrameFactory factory = MakeProgramFrameFactory(MakeProgramServices());
    std::unique_ptr<CChildFrame> frame(factory(ModeForms, document, &parent));
    ASSERT_TRUE(frame);
    auto *forms = dynamic_cast<CCompositeFormFrame *>(frame.get());
    ASSERT_TRUE(forms);
    EXPECT_EQ(forms->GetMenuId(), IDR_FORMS_MENU);
    ASSERT_TRUE(FindMenuResource(IDR_FORMS_MENU));
    EXPECT_EQ(FindMenuResource(IDR_FORMS_MENU)->popups.size(), 3u) << "File, Edit and View; the shell appends Mode and Help";
    ASSERT_TRUE(FindAcceleratorResource(IDR_FORMS_MENU));
    EXPECT_TRUE(QueryCommand(*forms, CCompositeFormFrame::ID_NEW_PAGE).enabled);

    // "PagePopup": the preview's pop-up command shows and flips the program's option.
    auto *preview = dynamic_cast<CCompositeFormImagesView *>(forms->GetImagesView());
    ASSERT_TRUE(preview);
    // The order matters: the loop ends with the option off, so the single command after it must
    // turn it on.
    for (bool on : {true, false}) {
        GetOptions().pagePopup = on;
        EXPECT_EQ(QueryCommand(*forms, CCompositeFormImagesView::ID_DESCRIPTION_POPUP).checked, on);
    }
    EXPECT_TRUE(ExecuteCommand(*forms, CCompositeFormImagesView::ID_DESCRIPTION_POPUP));
    EXPECT_TRUE(GetOptions().pagePopup);

    // "FilterTemplates": the frame's "Templates" dialog opens on the option's radio, and a
    // click on the other one writes the option.
    const QString key = JobComposites::Of(*job.doc).AddComposite(QStringLiteral("A"), QString(), CItemsSet());
    forms->SetSelection(ID_LIST(std::vector<QString>{key}));
    for (bool on : {true, false}) {
        GetOptions().filterTemplates = on;
        bool shown = false;
        // Queued before the command runs, because ExecuteCommand does not return while the modal
        // dialog is open; the dialog's own event loop calls this. If another window or none is
        // active, shown stays false and the check below fails.
        QTimer::singleShot(0, [&] {
            auto *dialog = dynamic_cast<CCompositeDesignsDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            shown = true;
            auto *folder = dialog->findChild<QRadioButton *>(QString::number(CCompositeDesignsDlg::IDC_FOLDER));
            auto *all = dialog->findChild<QRadioButton *>(QString::number(CCompositeDesignsDlg::IDC_ALL));
            if (folder && all) {
                EXPECT_EQ(folder->isChecked(), on);
                EXPECT_EQ(all->isChecked(), !on);
                QRadioButton *other = on ? all : folder;
                // Clicks near the left edge at mid-height, where the radio's indicator is; a radio
                // button wider than its text need not react to a click at its centre.
                QTest::mouseClick(other, Qt::LeftButton, Qt::NoModifier, QPoint(6, other->height() / 2));
            }
            // The dialog is cancelled, yet the option is expected to have changed, so the click
            // itself must write it. With on true, "all" is clicked and filterTemplates ends false.
            dialog->reject();
        });
        EXPECT_TRUE(ExecuteCommand(*forms, CCompositeFormFrame::ID_TEMPLATES));
        EXPECT_TRUE(shown);
        EXPECT_EQ(GetOptions().filterTemplates, !on);
    }
}
