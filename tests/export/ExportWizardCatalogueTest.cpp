// The export wizard over the program's catalogue read from definition files: categories in
// name order, and a lab type without a group column skipping the grouping page while a
// yearbook type brings in the lab, grouping and school-field pages.

#include "tests/export/ExportWizardFixture.h"

#include "common/PathUtils.h"
#include "export/wizard/ExportCatalogue.h"
#include "platform/registry/SettingsStore.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace exportwizard;

namespace {

// Writes a definition file into a temporary shared folder, opens the wizard on the catalogue read
// from it, and walks each category's single type forward to the paths page and back. The settings,
// the catalogue reset and the file have to be in place before the catalogue object is made.
TEST(ExportWizardCatalogue, DefinitionFilesDecideTheTypesAndPages)
{
    QTemporaryDir shared;
    ScopedAppSettings settings;
    settings.store().SetString(kSharedFolderSection, kCommonFilesValue, shared.path());
    // The reset comes after the shared folder is set and before anything is read, so no catalogue
    // from an earlier test is used.
    ResetExportCatalogueForTests();
    ASSERT_TRUE(QDir().mkpath(GetExportDefinitionsFolder()));
    QFile file(QDir(GetExportDefinitionsFolder()).filePath(QStringLiteral("types.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<HarrowindExport>"
               "<Export category=\"Labs\" company=\"Lab\" comment=\"Plain\"><Images size=\"10 20\"/>"
               "<TextFile filename=\"i.txt\"><Add field=\"id\"/></TextFile></Export>"
               "<Export-PSPA category=\"Books\" product=\"Book\"/>"
               "</HarrowindExport>");
    // Closing flushes the text to disk before the catalogue reads it.
    file.close();

    WizardJob w;
    // Declared after the job, so it is destroyed first, although the wizard refers to it. That is
    // why the wizard is reset by hand at the end.
    const CExportCatalogueTypes catalogue;
    w.Open(catalogue);
    auto *categories = w.Control<QComboBox>(TypePage::IDC_CATEGORY);
    ASSERT_EQ(categories->count(), 2);
    // The file lists Labs first, so this order comes from sorting by name.
    EXPECT_EQ(categories->itemText(0), QStringLiteral("Books"));
    EXPECT_EQ(categories->itemText(1), QStringLiteral("Labs"));

    struct Case {
        int category;
        std::vector<int> pages;
    } cases[] = {{1, {TypePage::IDD, NamePage::IDD, SubjectsPage::IDD, PathsPage::IDD}},
                 {0,
                  {TypePage::IDD, LabPage::IDD, NamePage::IDD, GroupingPage::IDD, SubjectsPage::IDD, SchoolPage::IDD,
                   PathsPage::IDD}}};
    for (const Case &c : cases) {
        // From no selection (-1), two Downs reach category 1; the second case then needs one Up to
        // reach 0. The guard stops the loop if the keys have no effect.
        for (int guard = 0; guard < 4 && categories->currentIndex() != c.category; ++guard)
            QTest::keyClick(categories, categories->currentIndex() < c.category ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(categories->currentIndex(), c.category);
        auto *list = w.Control<QListWidget>(TypePage::IDC_TYPE);
        ASSERT_EQ(list->count(), 1);
        w.ClickType(list->item(0)->text());
        std::vector<int> pages{w.Current()};
        while (w.Current() != PathsPage::IDD && pages.size() < 10) {
            w.Next();
            pages.push_back(w.Current());
        }
        // Compared before walking back, because the loop below appends to the same vector.
        EXPECT_EQ(pages, c.pages) << c.category;
        while (w.Current() != TypePage::IDD && pages.size() < 20) {
            w.Back();
            pages.push_back(w.Current());
        }
        categories = w.Control<QComboBox>(TypePage::IDC_CATEGORY);
    }
    w.wizard.reset();
    // Later tests must not see types read from this temporary folder.
    ResetExportCatalogueForTests();
}

} // namespace
