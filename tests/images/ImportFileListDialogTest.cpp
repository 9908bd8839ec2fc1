// The file list of the Images From Disk dialog, driven with real clicks: folders added
// twice, rows that failed and are checked again, check boxes toggled only while no import
// runs, the mask dialog's limits and the refusal of a mask without number width in an
// indexed job, and the Start button of a read-only job.

#include "ImportFromDiskFixture.h"
#include "controls/ControlCommon.h"
#include "platform/com/ProcessWide.h"
#include "images/import/ImagesFromDiskMaskedDlg.h"
#include "tests/support/ListOutline.h"
#include "support/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include <cstdlib>
#include <map>
#include <optional>

using namespace diskimport;

namespace {

QPoint CellCentre(CGridCtrl &grid, int row, int col)
{
    QRect rect;
    EXPECT_TRUE(grid.GetCellRect(row, col, &rect));
    return rect.center();
}

// Pixels of ink: those far from the cell's background (its most common grey), so a row drawn
// in the selection's highlight counts its light text as a plain row counts its dark text.
int InkPixels(const QImage &image)
{
    std::map<int, int> greys;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++greys[qGray(image.pixel(x, y))];
    int background = 0, most = -1;
    for (const auto &[grey, count] : greys)
        if (count > most) {
            most = count;
            background = grey;
        }
    int ink = 0;
    for (const auto &[grey, count] : greys)
        ink += std::abs(grey - background) > 64 ? count : 0;
    return ink;
}

} // namespace

TEST(ImportFileListDialog, FolderAddedTwiceKeepsOneRowPerFileAndAFailedRowStaysRed)
{
    DiskImport t;
    t.Jpeg("IMG_10.jpg");
    t.Jpeg("IMG_9.jpg");
    t.Bytes("notes.txt", "not a picture");
    t.AddFolder(t.files.path());
    EXPECT_EQ(t.Rows(), QStringList({"notes.txt", "IMG_9.jpg", "IMG_10.jpg"}));
    EXPECT_EQ(t.dlg->RowNumber(1), 9);
    EXPECT_EQ(t.dialogs.folderDialogs.back().caption, "Path to import images from");

    // Import only the text file: it fails without a question and turns red, unchecked; the
    // end of the import names it.
    t.List().SetItemValue(1, 0, Variant(false));
    t.List().SetItemValue(2, 0, Variant(false));
    ASSERT_TRUE(t.RunImport());
    ASSERT_EQ(t.dlg->FindFileRow(t.files.filePath("notes.txt")), 0);
    EXPECT_FALSE(t.dlg->IsRowChecked(0));
    EXPECT_EQ(t.RowText(0), CImagesFromDiskDlg::kFailedText);
    ASSERT_EQ(t.dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(t.dialogs.messageBoxes[0].text.contains(t.files.filePath("notes.txt") + ": The file is not a picture"))
        << t.dialogs.messageBoxes[0].text.toStdString();

    t.dlg->show();
    t.AddFolder(t.files.path());
    EXPECT_EQ(t.Rows(), QStringList({"notes.txt", "IMG_9.jpg", "IMG_10.jpg"}));
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(t.dlg->IsRowChecked(row)) << row;
    EXPECT_EQ(t.RowText(0), CImagesFromDiskDlg::kFailedText);
    EXPECT_EQ(t.RowText(1), CImagesFromDiskDlg::kRowText);
}

TEST(ImportFileListDialog, AnEmptyListStillShowsWhereItIs)
{
    DiskImport t;
    t.dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.dlg.get()));
    CGridCtrl &grid = t.List();
    ASSERT_EQ(grid.GetRowCount() - grid.GetFixedRowCount(), 0);
    ExpectListOutlineDrawn(*t.dlg, grid);
}

TEST(ImportFileListDialog, UnderscoresInNamesStayVisible)
{
    // Two names that differ only in underscores against spaces must look different: a row
    // of exactly one line of the font lost the underscores under the grid line. How low the
    // underscore sits depends on the font and its hinting, so the list gets a larger font
    // than the dialog unit's line.
    DiskImport t;
    QFont font = t.List().GetGridFont();
    font.setPixelSize(16);
    t.List().SetGridFont(font);
    // Wide enough for the whole path: elided, the underscores and the spaces, which are
    // narrower, would leave differing lengths of the random folder name visible.
    t.List().resize(3000, t.List().height());
    t.Jpeg("a__________.jpg");
    t.Jpeg("a          .jpg");
    t.AddFolder(t.files.path());
    const int underscores = t.dlg->FindFileRow(t.files.filePath("a__________.jpg"));
    const int spaces = t.dlg->FindFileRow(t.files.filePath("a          .jpg"));
    ASSERT_GE(underscores, 0);
    ASSERT_GE(spaces, 0);
    QRect a, b;
    ASSERT_TRUE(t.List().GetCellRect(underscores, 1, &a));
    ASSERT_TRUE(t.List().GetCellRect(spaces, 1, &b));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.width(), QFontMetrics(font).horizontalAdvance(t.files.filePath("a__________.jpg")));
    // Neither row current nor selected: a focus frame or a highlight around one row would add
    // more ink than the underscores and decide the comparison by which row has the focus.
    t.List().SetFocusCell(-1, -1);
    t.List().SetSelectedRange(GRID_RANGE());
    const QImage shot = t.List().viewport()->grab().toImage();
    // Ten underscores add well over 20 pixels of ink.
    EXPECT_GT(InkPixels(shot.copy(a)), InkPixels(shot.copy(b)) + 20);
}

TEST(ImportFileListDialog, ClicksToggleChecksOnlyWhileNoImportRuns)
{
    DiskImport t;
    t.Jpeg("IMG_1.jpg");
    t.Jpeg("IMG_2.jpg");
    t.AddFolder(t.files.path());
    CGridCtrl &grid = t.List();

    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, 0));
    EXPECT_FALSE(t.dlg->IsRowChecked(0));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, 1));
    EXPECT_TRUE(t.dlg->IsRowChecked(0));
    // A click on the path alone changes nothing.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 1, 1));
    EXPECT_TRUE(t.dlg->IsRowChecked(1));

    // Paused: the first file is held back and the import keeps running.
    t.Click(CImagesFromDiskDlg::IDC_PAUSE);
    ASSERT_FALSE(ImportingOn);
    t.Click(CImagesFromDiskDlg::IDC_START);
    ASSERT_TRUE(WaitUntil([&] { return t.dlg->WithheldFile() != nullptr; }));
    ASSERT_EQ(t.Rows(), QStringList({"IMG_2.jpg"}));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, 0));
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0, 1));
    EXPECT_TRUE(t.dlg->IsRowChecked(0));
    for (int id :
         {CImagesFromDiskDlg::IDC_EMPTY_LIST, CImagesFromDiskDlg::IDC_ADD_DIRECTORY, CImagesFromDiskDlg::IDC_ADD_MASKED,
          CImagesFromDiskDlg::IDC_ADD_SELECTED, CImagesFromDiskDlg::IDC_SETUP, CImagesFromDiskDlg::IDC_USE_EXIF,
          CImagesFromDiskDlg::IDC_CREATE_SUBJECTS, CImagesFromDiskDlg::IDC_START})
        EXPECT_FALSE(t.Control<QWidget>(id)->isEnabled()) << id;
    EXPECT_TRUE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_STOP)->isEnabled());
    t.Click(CImagesFromDiskDlg::IDC_STOP);
    ASSERT_TRUE(t.WaitEnd());
    EXPECT_TRUE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_START)->isEnabled());
}

TEST(ImportFileListDialog, ReadOnlyJobCannotStart)
{
    DiskImport t;
    const QString path = t.Save();
    ASSERT_TRUE(t.doc->CloseFile());
    EXPECT_FALSE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_START)->isEnabled());
    ASSERT_TRUE(t.doc->OpenFile(path, true));
    EXPECT_FALSE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_START)->isEnabled());
    EXPECT_TRUE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_ADD_DIRECTORY)->isEnabled());
    ASSERT_TRUE(t.doc->CloseFile());
    ASSERT_TRUE(t.doc->OpenFile(path, false));
    EXPECT_TRUE(t.Control<QWidget>(CImagesFromDiskDlg::IDC_START)->isEnabled());
}

TEST(ImportFileListDialog, SubjectsSetupIsEnabledOnlyWithItsDialogAndTheCheck)
{
    // "Setu&p ..." does nothing until the application installs its dialog, so until then it
    // must not be clickable, whatever the subject-creation check says.
    DiskImport t;
    auto *setup = t.Control<QAbstractButton>(CImagesFromDiskDlg::IDC_CREATE_SUBJECTS_SETUP);
    auto *create = t.Control<QCheckBox>(CImagesFromDiskDlg::IDC_CREATE_SUBJECTS);
    ASSERT_TRUE(setup && create);
    QTest::mouseClick(create, Qt::LeftButton, {}, QPoint(6, create->height() / 2));
    ASSERT_TRUE(create->isChecked());
    EXPECT_FALSE(setup->isEnabled());

    int shown = 0;
    t.dlg->SetSetupDialogs(nullptr, [&shown](QWidget *) { ++shown; });
    EXPECT_TRUE(setup->isEnabled());
    QTest::mouseClick(setup, Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    QTest::mouseClick(create, Qt::LeftButton, {}, QPoint(6, create->height() / 2));
    EXPECT_FALSE(setup->isEnabled());
    ImportCreateSubject = false;
}

namespace {

// Runs steps on the mask dialog once it is shown modally.
void WhenMaskDialogShows(std::function<void(CImagesFromDiskMaskedDlg &)> steps)
{
    QTimer::singleShot(0, [steps] {
        auto *mask = dynamic_cast<CImagesFromDiskMaskedDlg *>(QApplication::activeModalWidget());
        ASSERT_NE(mask, nullptr);
        steps(*mask);
    });
}

QLineEdit *Field(QWidget &dialog, int id)
{
    return ControlOf<QLineEdit>(dialog, id);
}

void Type(QWidget &dialog, int id, const QString &text)
{
    QLineEdit *field = Field(dialog, id);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

void ClickOk(QWidget &dialog)
{
    QTest::mouseClick(dialog.findChild<QAbstractButton *>(QString::number(IDOK)), Qt::LeftButton);
}

} // namespace

TEST(ImportFileListDialog, MaskAddsNamesWithTheirNumbers)
{
    DiskImport t;
    t.Jpeg("IMG_0003.jpg");
    t.Jpeg("IMG_A12.jpg");
    t.Jpeg("DSC_0001.jpg");
    QString example;
    WhenMaskDialogShows([&](CImagesFromDiskMaskedDlg &mask) {
        Type(mask, CImagesFromDiskMaskedDlg::IDC_PATH, t.files.path());
        Type(mask, CImagesFromDiskMaskedDlg::IDC_PREFIX, "IMG_");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_WIDTH, "4");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_EXTENSION, "jpg");
        example = mask.findChild<QLabel *>(QString::number(CImagesFromDiskMaskedDlg::IDC_EXAMPLE))->text();
        ClickOk(mask);
    });
    t.Click(CImagesFromDiskDlg::IDC_ADD_MASKED);
    EXPECT_EQ(example, "IMG_0003.jpg");
    EXPECT_EQ(t.Rows(), QStringList({"IMG_A12.jpg", "IMG_0003.jpg"}));
    EXPECT_EQ(t.dlg->RowNumber(0), 0);
    EXPECT_EQ(t.dlg->RowNumber(1), 3);
    EXPECT_EQ(CImageFromDiskSettings::Get().Path, t.files.path() + "/");
}

TEST(ImportFileListDialog, MaskWithoutWidthAndAFromLimitAddsNothing)
{
    DiskImport t;
    t.Jpeg("IMG_0003.jpg");
    WhenMaskDialogShows([&](CImagesFromDiskMaskedDlg &mask) {
        Type(mask, CImagesFromDiskMaskedDlg::IDC_PATH, t.files.path());
        Type(mask, CImagesFromDiskMaskedDlg::IDC_PREFIX, "IMG_");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_WIDTH, "");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_EXTENSION, "jpg");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_FROM, "1");
        ClickOk(mask);
    });
    t.Click(CImagesFromDiskDlg::IDC_ADD_MASKED);
    EXPECT_TRUE(t.Rows().isEmpty());
}

TEST(ImportFileListDialog, CrossedLimitsBeepFocusTheUpperLimitAndStoreNothing)
{
    DiskImport t;
    int beeps = 0;
    std::optional<ScopedProcessWide<std::function<void(unsigned)>>> beepGuard;
    beepGuard.emplace(SetControlBeepHook, [&](unsigned) { ++beeps; });
    bool stayedOpen = false;
    QString focused;
    WhenMaskDialogShows([&](CImagesFromDiskMaskedDlg &mask) {
        Type(mask, CImagesFromDiskMaskedDlg::IDC_PREFIX, "X_");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_FROM, "20");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_TO, "10");
        ClickOk(mask);
        stayedOpen = mask.isVisible();
        focused = mask.focusWidget() ? mask.focusWidget()->objectName() : QString();
        mask.reject();
    });
    t.Click(CImagesFromDiskDlg::IDC_ADD_MASKED);
    beepGuard.reset();
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(focused, QString::number(CImagesFromDiskMaskedDlg::IDC_TO));
    const CImageFromDiskSettings &s = CImageFromDiskSettings::Get();
    EXPECT_EQ(s.FromNumber, 0);
    EXPECT_EQ(s.ToNumber, 0);
    EXPECT_EQ(s.FilenamePre, "");
}

TEST(ImportFileListDialog, IndexedJobRefusesAMaskWithoutNumberWidth)
{
    DiskImport t;
    t.doc->SetImagesIndexed(true);
    t.Jpeg("IMG_3.jpg");
    WhenMaskDialogShows([&](CImagesFromDiskMaskedDlg &mask) {
        Type(mask, CImagesFromDiskMaskedDlg::IDC_PATH, t.files.path());
        Type(mask, CImagesFromDiskMaskedDlg::IDC_PREFIX, "IMG_");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_WIDTH, "");
        Type(mask, CImagesFromDiskMaskedDlg::IDC_EXTENSION, "jpg");
        ClickOk(mask);
    });
    t.Click(CImagesFromDiskDlg::IDC_ADD_MASKED);
    ASSERT_EQ(t.dialogs.messageBoxes.size(), 1u);
    EXPECT_TRUE(t.dialogs.messageBoxes[0].text.startsWith(
        "Cannot import to an file with indexed images when you have not specified a filename image number width."));
    EXPECT_EQ(t.dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(t.Rows().isEmpty());
}
