// The export types the program ships: the PSPA yearbook CD and the simple-photo CD are found
// beside the program (the build tree lays them out as an installation does), a user's own
// file of the same name replaces a shipped one, the type page opens on a category, and with
// no type at all it names the folders it read.

#include "tests/export/ExportWizardFixture.h"

#include "common/PathUtils.h"
#include "export/wizard/ExportCatalogue.h"
#include "export/wizard/ExportTypes.h"
#include "platform/registry/SettingsStore.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

using namespace exportwizard;

namespace {

// Runs the export type catalogue and the wizard built on it against real definition files. The
// fixture points the common-files setting at a temporary folder and resets the catalogue before a
// test body runs, so the user's folder starts without definitions. The first tests query the
// catalogue directly or step through wizard pages by key and click. The lab tests at the end build
// a small job, run the whole export command through its modal dialog, and compare the files
// written and the closing message.
struct ShippedTypes : ::testing::Test {
    QTemporaryDir shared;
    // Members are destroyed in reverse order, so the settings go before the temporary folder whose
    // path they were given.
    ScopedAppSettings settings;

    void SetUp() override
    {
        // Stored before the reset, so that a catalogue read afterwards already sees the temporary
        // folder.
        settings.store().SetString(kSharedFolderSection, kCommonFilesValue, shared.path());
        // True includes the program's own folders; the test that passes false ends up with no
        // categories.
        ResetExportCatalogueForTests(true);
    }
    void TearDown() override { ResetExportCatalogueForTests(); }

    // Call this before the test first queries the catalogue. The QFile destructor closes the file
    // on return, so the text is on disk by then. A failed ASSERT leaves only this helper, not the
    // calling test.
    void WriteUserFile(const QString &name, const QByteArray &text)
    {
        ASSERT_TRUE(QDir().mkpath(GetExportDefinitionsFolder()));
        QFile file(QDir(GetExportDefinitionsFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Names come back in catalogue order, which lets callers compare position as well as content.
    // An unknown category gives an empty vector.
    static std::vector<QString> TypeNames(const QString &category)
    {
        std::vector<QString> names;
        for (const CATEGORY &c : GetExportCatalogue()) {
            if (c.GetName() == category)
                for (int i = 0; i < c.GetCount(); ++i)
                    names.push_back(c.GetType(i)->GetName());
        }
        return names;
    }
};

/// Picks the category on the type page with the arrow keys, as a user would.
void ChooseCategory(WizardJob &w, const QString &name)
{
    // The keys only move down, so the wanted category must be at or below the current one. The
    // guard stops after four presses, and a name that was not reached fails at the assert instead
    // of looping forever.
    auto *categories = w.Control<QComboBox>(TypePage::IDC_CATEGORY);
    for (int guard = 0; guard < 4 && categories->currentText() != name; ++guard)
        QTest::keyClick(categories, Qt::Key_Down);
    ASSERT_EQ(categories->currentText(), name);
}

TEST_F(ShippedTypes, TheYearbookAndSimplePhotoCdsAreFoundBesideTheProgram)
{
    // An ASSERT, because the lines below index categories 0 and 1.
    ASSERT_EQ(GetExportCategoryCount(), 2);
    EXPECT_EQ(GetExportCategory(0).GetName(), QStringLiteral("Lab"));
    EXPECT_EQ(GetExportCategory(1).GetName(), QStringLiteral("Yearbook"));
    EXPECT_EQ(TypeNames(QStringLiteral("Lab")),
              (std::vector<QString>{QStringLiteral("Lab orders - a line per order entry"),
                                    QStringLiteral("Lab portraits - pictures named by id")}));
    EXPECT_EQ(TypeNames(QStringLiteral("Yearbook")),
              (std::vector<QString>{QStringLiteral("PSPA yearbook CD"), QStringLiteral("Simple photo CD")}));
    // The user's folder is read first, then the program's own.
    const QStringList folders = GetExportCatalogueFolders();
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders.front(), GetExportDefinitionsFolder());
    EXPECT_TRUE(QFile::exists(QDir(folders[1]).filePath(QStringLiteral("pspa-yearbook.xml")))) << folders[1].toStdString();

    const CATEGORY &yearbook = GetExportCategory(1);
    // The cast yields null when the definition produced another class, so the two asserts check
    // the type built from each file as well as guarding the calls below.
    auto book = std::dynamic_pointer_cast<YEARBOOK>(yearbook.GetType(0));
    auto simple = std::dynamic_pointer_cast<SIMPLEPHOTO>(yearbook.GetType(1));
    ASSERT_NE(book, nullptr);
    ASSERT_NE(simple, nullptr);
    EXPECT_TRUE(book->NeedsLabInfo());
    EXPECT_TRUE(book->AllowsLarger());
    EXPECT_TRUE(book->UsesSubjectId());
    // Matches the wizard test below, where the simple CD never shows the grouping page.
    EXPECT_FALSE(simple->NeedsGrouping());
}

TEST_F(ShippedTypes, AUsersFileOfAShippedNameReplacesIt)
{
    // The name differs from pspa-yearbook.xml in case only, so this also checks that file names
    // are matched without regard to case. If both files were loaded, the category would hold three
    // types, not two.
    WriteUserFile(QStringLiteral("PSPA-Yearbook.xml"),
                  "<HarrowindExport><Export-PSPA category=\"Yearbook\" product=\"Our own CD\"/></HarrowindExport>");
    EXPECT_EQ(TypeNames(QStringLiteral("Yearbook")),
              (std::vector<QString>{QStringLiteral("Our own CD"), QStringLiteral("Simple photo CD")}));
}

TEST_F(ShippedTypes, TheTypePageOpensOnACategory)
{
    WizardJob w;
    const CExportCatalogueTypes catalogue;
    // Both remembered choices are cleared before the wizard opens; the page must still land on a
    // category, while the type stays unselected.
    CExport::Settings().TypeCategory = -1;
    CExport::Settings().TypeIndex = -1;
    w.Open(catalogue);
    auto *categories = w.Control<QComboBox>(TypePage::IDC_CATEGORY);
    ASSERT_EQ(categories->count(), 2);
    EXPECT_EQ(categories->currentText(), QStringLiteral("Lab"));
    ChooseCategory(w, QStringLiteral("Yearbook"));
    auto *list = w.Control<QListWidget>(TypePage::IDC_TYPE);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), -1) << "no type is chosen for the user";
    w.ClickType(QStringLiteral("PSPA yearbook CD"));
    w.Next();
    EXPECT_EQ(w.Current(), LabPage::IDD);
    // The catalogue is declared after w and so is destroyed first. Resetting here takes the wizard
    // down while the catalogue it was opened on still exists.
    w.wizard.reset();
}

// Each page is titled for what it asks: the subjects page is "Export subjects" on every
// type, the grouping page (yearbook only) "Export grouping".
TEST_F(ShippedTypes, TheSubjectsPageHasItsOwnTitleOnEveryType)
{
    for (const char *name : {"PSPA yearbook CD", "Simple photo CD"}) {
        SCOPED_TRACE(name);
        WizardJob w;
        const CExportCatalogueTypes catalogue;
        w.Open(catalogue);
        ChooseCategory(w, QStringLiteral("Yearbook"));
        w.ClickType(QString::fromLatin1(name));
        QStringList titles;
        // Titles are recorded after each Next, so the opening page's title is not in the list and
        // the subjects page's is the last entry. The guard ends the walk if a page refuses to
        // advance.
        for (int guard = 0; guard < 8 && w.Current() != SubjectsPage::IDD; ++guard) {
            w.Next();
            titles << w.wizard->windowTitle();
        }
        ASSERT_EQ(w.Current(), SubjectsPage::IDD) << titles.join(u'|').toStdString();
        EXPECT_EQ(w.wizard->windowTitle(), QStringLiteral("Export subjects"));
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        EXPECT_EQ(titles.count(QStringLiteral("Export grouping")), std::string(name) == "PSPA yearbook CD" ? 1 : 0)
            << titles.join(u'|').toStdString();
        w.wizard.reset();
    }
}

TEST_F(ShippedTypes, WithNoTypeThePageNamesTheFoldersItRead)
{
    // Replaces the reset done in SetUp. With the program's folders left out and nothing written to
    // the user's folder, no type can be found.
    ResetExportCatalogueForTests(false);
    WizardJob w;
    const CExportCatalogueTypes catalogue;
    w.Open(catalogue);
    EXPECT_EQ(w.Control<QComboBox>(TypePage::IDC_CATEGORY)->count(), 0);
    auto *note = w.wizard->findChild<QLabel *>(QStringLiteral("noTypes"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    // The page shows the path with the platform's separators, so the expected text is converted
    // the same way.
    EXPECT_TRUE(note->text().contains(QDir::toNativeSeparators(GetExportDefinitionsFolder()))) << note->text().toStdString();
    EXPECT_FALSE(w.Control<QListWidget>(TypePage::IDC_TYPE)->isVisible());
    w.wizard.reset();
}

} // namespace

#include "tests/export/ExportWizardWritersFixture.h"

#include <QImage>
#include <QLineEdit>
#include <QTimer>

namespace shippedlab {

// A job for the two lab types: names and an id by their roles (the wizard's name page takes
// its defaults from them), a home folder, orders, a subject without a picture.
struct LabJob : exportwriters::WriterJob {
    LabJob()
    {
        // Clears the fields already in the document, so that the three added here are the only
        // ones holding a name or id role.
        doc->ItemFields().RemoveAll();
        doc->ItemFields().Add(imageexport::Field("L", "Lastname", DetailRoleLastName));
        doc->ItemFields().Add(imageexport::Field("F", "Firstname", DetailRoleFirstName));
        doc->ItemFields().Add(imageexport::Field("I", "Student ID", DetailRoleUniqueId));
        const QString five = Folder(QStringLiteral("Grade 5"));
        Image(Pupil(QStringLiteral("Adams"), QStringLiteral("Ann"), QStringLiteral("17"), five), 60, 75);
        Image(Pupil(QStringLiteral("Baker"), QStringLiteral("Bea"), QStringLiteral("18"), five), 60, 75);
        // Cole has a picture but no id, so the export has to find another file name: 0001.jpg in
        // the results below.
        Image(Pupil(QStringLiteral("Cole"), QStringLiteral("Cy"), QString(), five), 60, 75);
        // No Image call for Dunn. The returned id is kept only to attach an order.
        const QString dunn = Pupil(QStringLiteral("Dunn"), QStringLiteral("Di"), QStringLiteral("20"), five);
        // The first item is Adams. The double slash separates order entries, so this text gives
        // two: "1A" and "2B x2".
        orders->texts[doc->GetItemIds().Items().front()] = QStringLiteral("1A//2B x2");
        orders->texts[dunn] = QStringLiteral("3C");
    }

    /// The export command over the program's catalogue: the wizard driven by clicks and keys
    /// to the type, then Next to the paths page, the path typed, Finish; the real run.
    void ExportThroughTheWizard(const QString &type)
    {
        const CExportCatalogueTypes catalogue;
        // Queued before the command starts, because RunExportCommand blocks in the dialog's modal
        // event loop; that loop is what runs this lambda. The captured locals stay alive for as
        // long as the call lasts.
        QTimer::singleShot(0, [&] {
            auto *sheet = dynamic_cast<CExportWizard *>(QApplication::activeModalWidget());
            ASSERT_NE(sheet, nullptr);
            auto *page = sheet->GetActivePage();
            auto *combo = ControlOf<QComboBox>(*page, exportwizard::TypePage::IDC_CATEGORY);
            // Moves up, unlike ChooseCategory, because Lab is the first category.
            for (int guard = 0; guard < 4 && combo->currentText() != QStringLiteral("Lab"); ++guard)
                QTest::keyClick(combo, Qt::Key_Up);
            ASSERT_EQ(combo->currentText(), QStringLiteral("Lab"));
            auto *list = ControlOf<QListWidget>(*page, exportwizard::TypePage::IDC_TYPE);
            const auto found = list->findItems(type, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << type.toStdString();
            // The click goes to the viewport, since visualItemRect is given in its coordinates.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
            for (int guard = 0; guard < 8 && sheet->GetActivePage()->GetTemplateId() != exportwizard::PathsPage::IDD;
                 ++guard)
                QTest::mouseClick(ControlOf<QPushButton>(*sheet, CExportWizard::IdNext), Qt::LeftButton);
            ASSERT_EQ(sheet->GetActivePage()->GetTemplateId(), exportwizard::PathsPage::IDD);
            auto *path = ControlOf<QLineEdit>(*sheet->GetActivePage(), exportwizard::PathsPage::IDC_PATH);
            // Selecting first makes the typed text replace the default instead of adding to it.
            path->selectAll();
            QTest::keyClicks(path, out.path());
            auto *folder = ControlOf<QLineEdit>(*sheet->GetActivePage(), exportwizard::PathsPage::IDC_FOLDER);
            folder->selectAll();
            QTest::keyClicks(folder, QStringLiteral("Out"));
            QTest::mouseClick(ControlOf<QPushButton>(*sheet, CExportWizard::IdFinish), Qt::LeftButton);
            // If Finish leaves the sheet open, rejecting it ends the modal loop and lets
            // RunExportCommand return.
            if (sheet->isVisible())
                sheet->reject();
        });
        EXPECT_TRUE(RunExportCommand(*doc, catalogue, nullptr, &RunExportDialog));
    }

    // A missing or unreadable file loads as a null image of size 0 by 0, so a size check on it
    // fails plainly.
    QSize PictureSize(const QString &relative) const { return QImage(out.filePath(relative)).size(); }
};

// The shipped lab types run through the wizard, over the same catalogue.
struct ShippedLabTypes : ShippedTypes {};

TEST_F(ShippedLabTypes, TheStandardLabTypeNamesPicturesByIdAndWritesAQuotedIndex)
{
    LabJob job;
    job.ExportThroughTheWizard(QStringLiteral("Lab portraits - pictures named by id"));
    // Dunn has no picture: a standard type leaves the subject out, and the count says so.
    EXPECT_EQ(job.Written(), QStringList({"Out/Lab/Images/0001.jpg", "Out/Lab/Images/17.jpg", "Out/Lab/Images/18.jpg",
                                          "Out/Lab/index.csv"}));
    // Every field is quoted and rows end in CRLF. Cole's id stays empty in the index even though
    // the picture was named 0001.jpg, and the last column is the home folder's name.
    EXPECT_EQ(job.Bytes("Out/Lab/index.csv"), QByteArray("\"17.jpg\",\"17\",\"Adams\",\"Ann\",\"Grade 5\"\r\n"
                                                         "\"18.jpg\",\"18\",\"Baker\",\"Bea\",\"Grade 5\"\r\n"
                                                         "\"0001.jpg\",\"\",\"Cole\",\"Cy\",\"Grade 5\"\r\n"));
    // The 60 by 75 source comes out ten times larger on each side, in the same 4:5 shape.
    EXPECT_EQ(job.PictureSize("Out/Lab/Images/17.jpg"), QSize(600, 750));
    ASSERT_FALSE(job.dialogs.messageBoxes.empty());
    EXPECT_EQ(job.dialogs.messageBoxes.back().text,
              QStringLiteral("Finished, 3 exported, 1 skipped\n1 skipped: no picture (Dunn, Di, 20)"))
        << job.dialogs.messageBoxes.back().text.toStdString();
}

TEST_F(ShippedLabTypes, TheMspLabTypeWritesALinePerOrderEntryAndKeepsSubjectsWithoutPictures)
{
    LabJob job;
    job.ExportThroughTheWizard(QStringLiteral("Lab orders - a line per order entry"));
    EXPECT_EQ(job.Written(), QStringList({"Out/Orders/Images/0001.jpg", "Out/Orders/Images/17.jpg",
                                          "Out/Orders/Images/18.jpg", "Out/Orders/orders.txt"}));
    // Five rows for four subjects: Adams has one per order entry, Baker and Cole have no order but
    // keep a row with an empty last field, and Dunn's picture field is empty.
    EXPECT_EQ(job.Bytes("Out/Orders/orders.txt"), QByteArray("17\tAdams\tAnn\t17.jpg\t1A\r\n"
                                                             "17\tAdams\tAnn\t17.jpg\t2B x2\r\n"
                                                             "18\tBaker\tBea\t18.jpg\t\r\n"
                                                             "\tCole\tCy\t0001.jpg\t\r\n"
                                                             "20\tDunn\tDi\t\t3C\r\n"));
    EXPECT_EQ(job.PictureSize("Out/Orders/Images/18.jpg"), QSize(600, 750));
    ASSERT_FALSE(job.dialogs.messageBoxes.empty());
    // The count is of subjects, not rows, and Dunn is included, so there is no skipped part.
    EXPECT_EQ(job.dialogs.messageBoxes.back().text, QStringLiteral("Finished, 4 exported"));
}

} // namespace shippedlab
