// The Print command over the real file targets when nothing can be printed: a composite
// whose templates are not found is named in the closing box, and no target leaves a file
// behind (no empty PDF, no print-job file without pages).

#include "PrintTestSupport.h"

#include "composite/CompositeRecords.h"
#include "composite/JobComposites.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "images/ImageJobFixture.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintCommand.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

using namespace printtest;

namespace {

// Every file under the folder, however deep.
QStringList FilesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

struct FailedRunFiles : ::testing::Test
{
    imagejob::ImageJob job;
    ScopedPrintSettings settings;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    QTemporaryDir output;
    QWidget mainWindow;
    PrintChooser previousChooser;
    QString key;

    void SetUp() override
    {
        ASSERT_TRUE(output.isValid());
        CTheDocument &doc = *job.doc;
        const QString folder = doc.AddFolder(QString(), QStringLiteral("Class 3"), CDetailsValues());
        doc.AddItem(folder, QString(), CDetailsValues());
        CItemsSet items;
        items.foldersIn.Add(folder);
        key = JobComposites::Of(doc).AddComposite(QStringLiteral("Class 3 photo"), folder, items);
        // Templates that no catalogue lists: the page cannot be built.
        COMPOSITE_DESIGNS designs;
        designs.pageTemplate = QStringLiteral("Gone Page");
        designs.blockTemplate = QStringLiteral("Gone Block");
        JobComposites::Of(doc).SetCompositeDesigns(key, designs);
        previousChooser = SetPrintChooser([this](CTheDocument &, QWidget *) {
            PrintChoice choice;
            choice.wholeCopies[key] = 1;
            return std::optional<PrintChoice>(choice);
        });
        PrintSettings::Instance()->BitmapDPI = 20;
        mainWindow.show();
    }
    void TearDown() override { SetPrintChooser(previousChooser); }
};

TEST_F(FailedRunFiles, ACompositeThatCannotBeBuiltLeavesNoFileOnAnyFileTarget)
{
    const struct
    {
        int target;
        const char *name;
    } targets[] = {
        {PrintSettings::ToPdf, "PDF"},
        {PrintSettings::ToBitmapFiles, "bitmap files"},
        {PrintSettings::ToPrintJobFile, "print-job file"},
    };
    for (const auto &t : targets) {
        dialogs.messageBoxes.clear();
        PrintSettings &s = *PrintSettings::Instance();
        s.TargetType = t.target;
        s.SetFilenamePath(output.path()); // each target type has its own folder
        OnPrint(*job.doc, &mainWindow, PrintServices());
        const QStringList left = FilesUnder(output.path());
        EXPECT_TRUE(left.isEmpty()) << t.name << " left " << left.join(QStringLiteral(", ")).toStdString();
        ASSERT_EQ(dialogs.messageBoxes.size(), 1u) << t.name;
        const QString text = dialogs.messageBoxes[0].text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("These composites could not be built and were not printed:")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Class 3 photo"))) << text.toStdString();
        EXPECT_TRUE(mainWindow.isEnabled()) << t.name;
    }
}

} // namespace
