// The worker hands loaded files to the dialog without waiting for each to be stored, so
// several may wait in the dialog's queue behind an insertion under way. A stop then keeps
// exactly the files inserted (and counts those), a pause holds the queued ones back and
// its release inserts them in file order, and the error boxes of failing insertions come
// one at a time, even when a box lets the worker's later calls run.

#include "ImportFromDiskFixture.h"

#include <chrono>
#include <thread>

using namespace diskimport;

namespace {

/// Six files prepared four ahead, the UI thread busy inside the first insertion long enough
/// for the worker to hand over what it may meanwhile: then `inside` runs, still inside it.
void ImportBusyOnTheFirst(DiskImport &t, const std::function<void()> &inside)
{
    for (int i = 1; i <= 6; ++i)
        t.Jpeg(QStringLiteral("IMG_%1.jpg").arg(i));
    t.AddFolder(t.files.path());
    t.dlg->SetWorkerFactory([](CImagesFromDiskDlg &dialog, const IMPORT_SNAPSHOT &snapshot) {
        auto worker = std::make_unique<CImagesFromDiskDlg::CThread>(dialog, snapshot);
        worker->SetLookAhead(4);
        return worker;
    });
    t.log->onAdded = [first = true, inside]() mutable {
        if (!first)
            return;
        first = false;
        // No event runs here: the worker's calls pile up behind this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        inside();
    };
    t.Click(CImagesFromDiskDlg::IDC_START);
}

} // namespace

TEST(ImportFromDiskHandOver, AStopWithFilesQueuedKeepsAndCountsExactlyTheInsertedOnes)
{
    DiskImport t;
    ImportBusyOnTheFirst(t, [&] { t.Click(CImagesFromDiskDlg::IDC_STOP); });
    ASSERT_TRUE(t.WaitEnd());
    EXPECT_EQ(t.lines(), QStringList({"start", "added 1 IMG_1", "stop 0"}));
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1"}));
    // The count shown is the job's, the file whose insertion the stop came inside included.
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Stopped, 1 imported");
    EXPECT_EQ(t.dlg->WithheldFile(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !t.dlg->IsImporting(); }));
    // Nothing handed over after the stop turns up later either.
    ASSERT_TRUE(LetTimersDueWithinFire(100));
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1"}));
    // The files behind the stop are still listed, and a new import takes them, numbered on.
    EXPECT_EQ(t.Rows().size(), 5);
    t.log->onAdded = {};
    ASSERT_TRUE(t.RunImport());
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1", "2:IMG_2", "3:IMG_3", "4:IMG_4", "5:IMG_5", "6:IMG_6"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 5 imported");
}

TEST(ImportFromDiskHandOver, APauseWithFilesQueuedHoldsThemAndTheReleaseInsertsThemInOrder)
{
    DiskImport t;
    ImportBusyOnTheFirst(t, [&] { t.Click(CImagesFromDiskDlg::IDC_PAUSE); });
    ASSERT_TRUE(WaitUntil([&] { return t.dlg->WithheldFile() != nullptr; }));
    // Give the worker time to run on if it wrongly would.
    ASSERT_TRUE(LetTimersDueWithinFire(150));
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1"}));
    EXPECT_TRUE(t.dlg->IsImporting());
    // At most the two files the dialog may hold have left the list.
    EXPECT_GE(t.Rows().size(), 3);

    t.Click(CImagesFromDiskDlg::IDC_PAUSE);
    ASSERT_TRUE(ImportingOn);
    ASSERT_TRUE(t.WaitEnd());
    EXPECT_EQ(t.Images(), QStringList({"1:IMG_1", "2:IMG_2", "3:IMG_3", "4:IMG_4", "5:IMG_5", "6:IMG_6"}));
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 6 imported");
    EXPECT_EQ(t.dlg->WithheldFile(), nullptr);
}

TEST(ImportFromDiskHandOver, FailedInsertionsShowOneBoxEachNeverOneInsideAnother)
{
    DiskImport t;
    for (int i = 1; i <= 5; ++i)
        t.Jpeg(QStringLiteral("IMG_%1.jpg").arg(i));
    t.AddFolder(t.files.path());
    const QString path = t.Save();
    ASSERT_TRUE(t.doc->CloseFile());
    // A job opened read-only cannot take images: each insertion throws.
    ASSERT_TRUE(t.doc->OpenFile(path, true));
    int open = 0, deepest = 0;
    t.dialogs.answer = [&](const ui::MessageBoxRequest &) {
        deepest = std::max(deepest, ++open);
        // An open box runs the event loop, and with it the worker's later calls.
        LetTimersDueWithinFire(50);
        --open;
        return IDOK;
    };
    ASSERT_TRUE(t.dlg->StartWorker());
    ASSERT_TRUE(t.WaitEnd());
    EXPECT_EQ(t.dialogs.messageBoxes.size(), 5u);
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(t.Text(CImagesFromDiskDlg::IDC_PREVIOUS), "Finished, 5 imported");
    EXPECT_TRUE(t.Images().isEmpty());
    EXPECT_TRUE(t.Rows().isEmpty());
}
