// The program's Images frame gives the import dialog's "Setu&p ..." (3552) the dialog that
// forms subjects from unmatched images, over the job's subject fields; a real click opens it,
// its OK stores the choices, and the subjects the import makes for its images take them.
#include "ShellTestSupport.h"

#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "controls/MenuListCtl.h"
#include "exchange/FromImagesSettings.h"
#include "exchange/FromImagesSetupDlg.h"
#include "images/ImageOperationsFixture.h"
#include "images/JobImageAdjustments.h"
#include "images/import/ImagesFromDiskDlg.h"
#include "images/ImportState.h"
#include "screens/images/IndividualImagesFrame.h"
#include "shell/CommandTarget.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// The plain double has no job document. This one hands out a real one that it does not own, so the
// job must outlive it.
class SubjectsSetupJob : public FakeDocument
{
public:
    explicit SubjectsSetupJob(CTheDocument &doc) : m_doc(doc) {}
    CTheDocument *Document() override { return &m_doc; }

private:
    CTheDocument &m_doc;
};

} // namespace

TEST(SubjectsSetupInstall, ImportDialogsSetupButtonOpensTheFromImagesDialogOfTheJob)
{
    // These settings are shared by the whole process. They start from their defaults here and
    // return to them at the end, so the choices made below do not reach other tests.
    GetDetailsFromImagesSettings() = DetailsFromImagesSettings();
    imageops::OpsJob job;
    DETAILSDEF def = job.doc->GetDetailsDef();
    // Leaves the job with a single subject field, so the length of the dialog's list and the field
    // picked in it are known.
    def.itemFields.RemoveAll();
    def.itemFields.Add({QStringLiteral("F-1"), QStringLiteral("Student Tag"), DetailFieldText, {}, {}, 0});
    job.doc->SetDetailsDef(def);
    SubjectsSetupJob doc(*job.doc);

    // The frame comes from the program's own factory and services, so the test fails if the setup
    // dialog is not installed there, even when the dialog itself works.
    const ModeFrameFactory factory = MakeProgramFrameFactory(MakeProgramServices());
    QWidget parent;
    std::unique_ptr<CChildFrame> frame(factory(ModeImages, doc, &parent));
    auto *images = dynamic_cast<CIndividualImagesFrame *>(frame.get());
    ASSERT_NE(images, nullptr);
    ASSERT_TRUE(ExecuteCommand(*images, ID_IMPORT_FROM_DISK));
    CImagesFromDiskDlg *disk = images->DiskDialog();
    ASSERT_TRUE(disk && disk->isVisible());
    auto *create = disk->findChild<QCheckBox *>(QString::number(CImagesFromDiskDlg::IDC_CREATE_SUBJECTS));
    auto *setup = disk->findChild<QPushButton *>(QString::number(CImagesFromDiskDlg::IDC_CREATE_SUBJECTS_SETUP));
    ASSERT_TRUE(create && setup);
    // The box may already be ticked, and another click would clear it. The click lands near the
    // left edge, on the box itself rather than on empty space beside its text.
    if (!create->isChecked())
        QTest::mouseClick(create, Qt::LeftButton, {}, QPoint(6, create->height() / 2));
    ASSERT_TRUE(create->isChecked());
    EXPECT_TRUE(setup->isEnabled());

    // In the dialog: tick "Use the image tag", choose the job's field, OK.
    QString title;
    int listed = 0;
    // Queued before the click on the setup button, because that click does not return until the
    // modal dialog has closed.
    QTimer::singleShot(0, [&] {
        auto *dialog = dynamic_cast<CItemsDetailsFromImagesSetupDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        auto *tag = dialog->findChild<QCheckBox *>(QString::number(CItemsDetailsFromImagesSetupDlg::IDC_USE_TAG));
        auto *list = dialog->findChild<CMenuListCtl *>(QString::number(CItemsDetailsFromImagesSetupDlg::IDC_TAG_LIST));
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("1"));
        ASSERT_TRUE(tag && list && ok);
        listed = list->GetItemCount();
        QTest::mouseClick(tag, Qt::LeftButton, {}, QPoint(4, tag->height() / 2));
        // Ticking the box is not enough: OK stays disabled until a field has been chosen.
        EXPECT_FALSE(ok->isEnabled());
        list->SelectKey(1);
        NMHDR hdr;
        // Selecting the key in code is followed by the notification sent by hand, so the dialog
        // hears of the choice and enables OK.
        list->SendNotifyRecord(list, CMenuListCtl::NM_CHOSEN, &hdr);
        EXPECT_TRUE(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QTest::mouseClick(setup, Qt::LeftButton);

    EXPECT_EQ(title, QStringLiteral("Form subjects from unmatched images"));
    EXPECT_EQ(listed, 2);
    EXPECT_TRUE(GetDetailsFromImagesSettings().UseImageTag);
    // The field's name is stored in capitals, although the job spells it "Student Tag".
    EXPECT_EQ(GetDetailsFromImagesSettings().ImageTagField, QStringLiteral("STUDENT TAG"));

    // The import's subjects for images without a key take those choices: the image's name
    // goes into the chosen field.
    job.Fill(1);
    const QString image = imageops::Id(job, 1);
    // The empty key makes this an image that matches no subject, the kind that the setup dialog's
    // choices are for.
    disk->Matching().AddImportedKey(image, QString(), {});
    disk->Matching().CreateSubjectsForImages();
    // The new subject is reached through the match: from the image to its match id, and from there
    // to the subject.
    const QString subject = job.doc->GetMatchedSubjectId(job.doc->GetMatchIdForImage(image));
    ASSERT_FALSE(subject.isEmpty());
    EXPECT_EQ(job.doc->GetItemValue(subject, QStringLiteral("F-1")).Text(),
              JobImageAdjustments::Of(*job.doc).GetImageDisplayName(image, false));

    // The dialog is hidden and the shared import choices are cleared again for later tests.
    disk->hide();
    ImportCreateSubject = false;
    GetDetailsFromImagesSettings() = DetailsFromImagesSettings();
}
