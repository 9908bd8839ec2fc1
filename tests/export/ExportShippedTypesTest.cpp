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

struct ShippedTypes : ::testing::Test {
    QTemporaryDir shared;
    ScopedAppSettings settings;

    void SetUp() override
    {
        settings.store().SetString(kSharedFolderSection, kCommonFilesValue, shared.path());
        ResetExportCatalogueForTests(true);
    }
    void TearDown() override { ResetExportCatalogueForTests(); }

    void WriteUserFile(const QString &name, const QByteArray &text)
    {
        ASSERT_TRUE(QDir().mkpath(GetExportDefinitionsFolder()));
        QFile file(QDir(GetExportDefinitionsFolder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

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

TEST_F(ShippedTypes, TheYearbookAndSimplePhotoCdsAreFoundBesideTheProgram)
{
    ASSERT_EQ(GetExportCategoryCount(), 1);
    EXPECT_EQ(GetExportCategory(0).GetName(), QStringLiteral("Yearbook"));
    EXPECT_EQ(TypeNames(QStringLiteral("Yearbook")),
              (std::vector<QString>{QStringLiteral("PSPA yearbook CD"), QStringLiteral("Simple photo CD")}));
    // The user's folder is read first, then the program's own.
    const QStringList folders = GetExportCatalogueFolders();
    ASSERT_GE(folders.size(), 2);
    EXPECT_EQ(folders.front(), GetExportDefinitionsFolder());
    EXPECT_TRUE(QFile::exists(QDir(folders[1]).filePath(QStringLiteral("pspa-yearbook.xml")))) << folders[1].toStdString();

    const CATEGORY &yearbook = GetExportCategory(0);
    auto book = std::dynamic_pointer_cast<YEARBOOK>(yearbook.GetType(0));
    auto simple = std::dynamic_pointer_cast<SIMPLEPHOTO>(yearbook.GetType(1));
    ASSERT_NE(book, nullptr);
    ASSERT_NE(simple, nullptr);
    EXPECT_TRUE(book->NeedsLabInfo());
    EXPECT_TRUE(book->AllowsLarger());
    EXPECT_TRUE(book->UsesSubjectId());
    EXPECT_FALSE(simple->NeedsGrouping());
}

TEST_F(ShippedTypes, AUsersFileOfAShippedNameReplacesIt)
{
    WriteUserFile(QStringLiteral("PSPA-Yearbook.xml"),
                  "<HarrowindExport><Export-PSPA category=\"Yearbook\" product=\"Our own CD\"/></HarrowindExport>");
    EXPECT_EQ(TypeNames(QStringLiteral("Yearbook")),
              (std::vector<QString>{QStringLiteral("Our own CD"), QStringLiteral("Simple photo CD")}));
}

TEST_F(ShippedTypes, TheTypePageOpensOnACategory)
{
    WizardJob w;
    const CExportCatalogueTypes catalogue;
    CExport::Settings().TypeCategory = -1;
    CExport::Settings().TypeIndex = -1;
    w.run = std::make_unique<CExport>(w.Doc());
    w.wizard = std::make_unique<CTheDocument::CWizard>(w.Doc(), *w.run, catalogue);
    w.wizard->show();
    auto *categories = w.Control<QComboBox>(TypePage::IDC_CATEGORY);
    ASSERT_EQ(categories->count(), 1);
    EXPECT_EQ(categories->currentText(), QStringLiteral("Yearbook"));
    auto *list = w.Control<QListWidget>(TypePage::IDC_TYPE);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentRow(), -1) << "no type is chosen for the user";
    w.ClickType(QStringLiteral("PSPA yearbook CD"));
    w.Next();
    EXPECT_EQ(w.Current(), LabPage::IDD);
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
        w.run = std::make_unique<CExport>(w.Doc());
        w.wizard = std::make_unique<CTheDocument::CWizard>(w.Doc(), *w.run, catalogue);
        w.wizard->show();
        w.ClickType(QString::fromLatin1(name));
        QStringList titles;
        for (int guard = 0; guard < 8 && w.Current() != SubjectsPage::IDD; ++guard) {
            w.Next();
            titles << w.wizard->windowTitle();
        }
        ASSERT_EQ(w.Current(), SubjectsPage::IDD) << titles.join(u'|').toStdString();
        EXPECT_EQ(w.wizard->windowTitle(), QStringLiteral("Export subjects"));
        EXPECT_EQ(titles.count(QStringLiteral("Export grouping")), std::string(name) == "PSPA yearbook CD" ? 1 : 0)
            << titles.join(u'|').toStdString();
        w.wizard.reset();
    }
}

TEST_F(ShippedTypes, WithNoTypeThePageNamesTheFoldersItRead)
{
    ResetExportCatalogueForTests(false);
    WizardJob w;
    const CExportCatalogueTypes catalogue;
    w.run = std::make_unique<CExport>(w.Doc());
    w.wizard = std::make_unique<CTheDocument::CWizard>(w.Doc(), *w.run, catalogue);
    w.wizard->show();
    EXPECT_EQ(w.Control<QComboBox>(TypePage::IDC_CATEGORY)->count(), 0);
    auto *note = w.wizard->findChild<QLabel *>(QStringLiteral("noTypes"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QDir::toNativeSeparators(GetExportDefinitionsFolder()))) << note->text().toStdString();
    EXPECT_FALSE(w.Control<QListWidget>(TypePage::IDC_TYPE)->isVisible());
    w.wizard.reset();
}

} // namespace
