// "Form subjects from unmatched images" offscreen with real clicks: the lists, which rows
// are enabled, when OK is allowed, and what OK stores.
#include "exchange/FromImagesSettings.h"
#include "exchange/FromImagesSetupDlg.h"

#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "tests/exchange/SetupDlgDriver.h"
#include "tests/images/ImageOperationsFixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives the setup dialog of the details taken from images and compares its controls with the
// shared settings object. A test sets the job's fields and any stored settings first, then builds
// and shows the dialog, clicks, and reads the settings after OK or Cancel. Button 1 is OK and
// button 2 is Cancel. In the field lists key 0 is "[undefined]" and the job's fields follow from
// key 1 in their own order.
struct FromImagesDlg : ::testing::Test {
    imageops::OpsJob job;
    void SetUp() override { GetDetailsFromImagesSettings() = DetailsFromImagesSettings(); }
    void TearDown() override { GetDetailsFromImagesSettings() = DetailsFromImagesSettings(); }
    void Fields(std::initializer_list<const char *> names) { setupdlg::SetItemFields(*job.doc, names); }
    using D = CItemsDetailsFromImagesSetupDlg;
};

TEST_F(FromImagesDlg, NoFieldsOnlyUndefinedAndTickingDisablesOk)
{
    Fields({});
    D dlg(*job.doc);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Form subjects from unmatched images"));
    auto *ok = ControlOf<QPushButton>(dlg, 1);
    for (int id : {D::IDC_NO_LIST, D::IDC_TAG_LIST, D::IDC_FILENAME_LIST}) {
        auto *list = ControlOf<CMenuListCtl>(dlg, id);
        EXPECT_EQ(list->GetItemCount(), 1);
        EXPECT_EQ(list->GetItemText(0), QStringLiteral("[undefined]"));
        EXPECT_FALSE(list->isEnabled());
    }
    // With no box ticked there is nothing to choose, so the undefined lists don't hold OK back.
    EXPECT_TRUE(ok->isEnabled());
    auto *tag = ControlOf<QCheckBox>(dlg, D::IDC_USE_TAG);
    // The click goes near the left edge, onto the box itself. The middle of a wide check box can
    // lie beyond its text, where a click does nothing.
    QTest::mouseClick(tag, Qt::LeftButton, {}, QPoint(4, tag->height() / 2));
    EXPECT_TRUE(tag->isChecked());
    EXPECT_TRUE(ControlOf<CMenuListCtl>(dlg, D::IDC_TAG_LIST)->isEnabled());
    EXPECT_TRUE(ControlOf<QLabel>(dlg, D::IDC_TAG_LABEL)->isEnabled());
    // A ticked box needs a chosen field. This job has none to offer, so OK stays disabled.
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(FromImagesDlg, StoredUpperCaseNameSelectsTheFieldAndOkStoresUpperCase)
{
    Fields({"Roll No", "Photo Tag"});
    // Refers to the shared object, so the checks after OK see what the dialog stored.
    DetailsFromImagesSettings &s = GetDetailsFromImagesSettings();
    s.UseImageNo = true;
    s.ImageNoField = QStringLiteral("ROLL NO");
    D dlg(*job.doc);
    dlg.show();
    auto *noList = ControlOf<CMenuListCtl>(dlg, D::IDC_NO_LIST);
    // The stored "ROLL NO" finds the field "Roll No", the first one and so key 1. The case of the
    // name doesn't matter.
    EXPECT_EQ(noList->GetCurrentKey(), 1);
    EXPECT_TRUE(noList->isEnabled());

    auto *tag = ControlOf<QCheckBox>(dlg, D::IDC_USE_TAG);
    QTest::mouseClick(tag, Qt::LeftButton, {}, QPoint(4, tag->height() / 2));
    auto *ok = ControlOf<QPushButton>(dlg, 1);
    // The number row is complete, but the tag row is now ticked and still undefined. One
    // incomplete row is enough to disable OK.
    EXPECT_FALSE(ok->isEnabled());
    // Key 2 is "Photo Tag", the second field.
    setupdlg::ChooseKey(ControlOf<CMenuListCtl>(dlg, D::IDC_TAG_LIST), 2);
    EXPECT_TRUE(ok->isEnabled());

    // Unticking the number keeps its choice but disables the list; OK stores flag 0 and the
    // name still shown.
    auto *no = ControlOf<QCheckBox>(dlg, D::IDC_USE_NO);
    QTest::mouseClick(no, Qt::LeftButton, {}, QPoint(4, no->height() / 2));
    EXPECT_FALSE(noList->isEnabled());
    EXPECT_EQ(noList->GetCurrentKey(), 1);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    EXPECT_FALSE(s.UseImageNo);
    EXPECT_EQ(s.ImageNoField, QStringLiteral("ROLL NO"));
    EXPECT_TRUE(s.UseImageTag);
    EXPECT_EQ(s.ImageTagField, QStringLiteral("PHOTO TAG"));
    EXPECT_FALSE(s.UseImageFilename);
    // The filename list was left at "[undefined]", which is stored as an empty name.
    EXPECT_EQ(s.ImageFilenameField, QString());
}

TEST_F(FromImagesDlg, CancelChangesNothing)
{
    Fields({"Roll No"});
    D dlg(*job.doc);
    dlg.show();
    auto *no = ControlOf<QCheckBox>(dlg, D::IDC_USE_NO);
    QTest::mouseClick(no, Qt::LeftButton, {}, QPoint(4, no->height() / 2));
    // A field is chosen as well, so the dialog holds a complete choice that differs from the
    // settings when Cancel discards it.
    setupdlg::ChooseKey(ControlOf<CMenuListCtl>(dlg, D::IDC_NO_LIST), 1);
    // After this click both the flag and the name must still be the defaults from SetUp.
    QTest::mouseClick(ControlOf<QPushButton>(dlg, 2), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));
    EXPECT_FALSE(GetDetailsFromImagesSettings().UseImageNo);
    EXPECT_TRUE(GetDetailsFromImagesSettings().ImageNoField.isEmpty());
}

} // namespace
