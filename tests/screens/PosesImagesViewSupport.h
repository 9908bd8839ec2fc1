/*
 * Sets up the document, pose set and recorders before each test but leaves the pane to MakeView,
 * so a test can first store poses, marks or pictures for the pane to read. After that a test
 * drives the pane as a user would, with mouse events sent to the list's viewport and commands sent
 * through the command routing, and checks the document, the pane or the recorders. Settings and
 * the pose list are process-wide, so they are reset both before and after each test.
 */
#pragma once
// A job for the Poses images pane's tests: dialog base units 8 × 16, a subject with images 1-3
// (and a second subject with image 4), the pose set "1"-"4" current, the pane inside a host
// window that answers the main window's Get next, the owner's reselections written down,
// beeps counted and message boxes answered by a recording double.

#include "images/ImageOperationsFixture.h"

#include "controls/ControlCommon.h"
#include "document/Document.h"
#include "platform/com/ProcessWide.h"
#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesAssignCtl.h"
#include "screens/poses/PosesImagesView.h"
#include "shell/CommandTarget.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace posesimages {

class RecordingOwner : public CPosesImagesViewOwner
{
public:
    // Each call is appended, repeats included, so tests can check the order and the number of
    // reselections.
    void ReselectSubject(const QString &subject) override { reselected.push_back(subject); }
    std::vector<QString> reselected;
};

/// The main window: a top-level widget whose routing answers Get next.
class MainWindowDouble : public QWidget, public CCmdTarget
{
public:
    MainWindowDouble()
    {
        // The count goes up before the optional hook runs, so a hook can already see its own call
        // counted.
        OnCommand(ID_GET_NEXT, [this] {
            ++getNext;
            if (onGetNext)
                onGetNext();
        });
    }
    int getNext = 0;
    std::function<void()> onGetNext;
};

struct PosesImagesJob : ::testing::Test {
    imageops::OpsJob job;
    RecordingOwner owner;
    std::unique_ptr<MainWindowDouble> host;
    // Not owned: the pane lives and dies with the host, so this pointer must not be used after
    // host is reset.
    CPosesImagesView *view = nullptr;
    QString subject, other;
    int beeps = 0;
    // Declared after beeps because the hook counts into it. The guard takes the hook away again
    // when the fixture is destroyed.
    ScopedProcessWide<std::function<void(unsigned)>> beepGuard{SetControlBeepHook, [this](unsigned) { ++beeps; }};
    ui::RecordingDialogs dialogs;
    std::unique_ptr<ui::ScopedDialogs> scopedDialogs;

    void SetUp() override
    {
        CPosesImagesView::SetBaseUnits(8, 16);
        CPosesAssignCtl::SetBaseUnits(8, 16);
        // Values left by an earlier run would otherwise be read when the pane is created.
        ClearSettings();
        ResetPosesForTest();
        scopedDialogs = std::make_unique<ui::ScopedDialogs>(dialogs);
        CPoses &poses = GetPoses();
        poses.RemoveAllSets();
        poses.AddSet({QStringLiteral("S1"), QStringLiteral("Std"), {"1", "2", "3", "4"}});
        poses.SetAssignFromSet();
        poses.SetCurrentSet(poses.Sets()[0]);
        // Moving on by itself would change the subject in the middle of a test, so tests that want
        // it switch it on.
        poses.SetAutoFindNext(false);
        job.Fill(4);
        subject = job.doc->AddItem(QString(), QStringLiteral("A"), CDetailsValues());
        other = job.doc->AddItem(QString(), QStringLiteral("B"), CDetailsValues());
        for (int n = 1; n <= 3; ++n)
            job.doc->MatchWithSubject(imageops::RowOf(job, n), subject);
        job.doc->MatchWithSubject(imageops::RowOf(job, 4), other);
    }

    void TearDown() override
    {
        // The host goes first because the pane writes its settings as it closes and still refers
        // to the pose list. Clearing the settings before this would leave the pane's values behind
        // for the next test.
        host.reset();
        scopedDialogs.reset();
        ResetPosesForTest();
        ClearSettings();
    }

    static void ClearSettings()
    {
        // Writing no value removes the entry, so the pane falls back to its defaults. A setting
        // newly kept by the pane needs its name added here, or it will leak between tests.
        for (const char *name : {"CellArrange", "CellNoAcross", "CellNoDown", "CellIsLocked", "CellLockedX", "CellLockedY",
                                 "View Image Nos", "View Image Tags"})
            WriteProfileString(CPosesImagesView::GetSettingsKey(), QString::fromLatin1(name), std::nullopt);
    }

    /// The pane, w × h, active, 3 × 1 cells, the subject chosen.
    void MakeView(int w = 660, int h = 320, bool chooseSubject = true)
    {
        host = std::make_unique<MainWindowDouble>();
        host->resize(w, h);
        view = new CPosesImagesView(*job.doc, GetPoses(), &owner, true, host.get());
        ASSERT_TRUE(view->Create());
        view->setGeometry(0, 0, w, h);
        // Overrides whatever the profile supplied. These are plain fields, so they take effect
        // only with the RelayoutCells call below.
        view->Arrangement().arrange = 1;
        view->Arrangement().across = 3;
        view->Arrangement().down = 1;
        view->Arrangement().locked = 0;
        view->RelayoutCells();
        host->show();
        // An inactive pane puts off filling its cells, so it must be active before the subject is
        // chosen for the cells to appear at once.
        view->SetActive(true);
        if (chooseSubject)
            view->SelectSubject(subject);
    }

    QString Image(int number) { return imageops::Id(job, number); }
    QString Row(int number) { return imageops::RowOf(job, number); }
    // The text holds each pose name followed by a tab, such as "1\t2\t", and is empty for an image
    // without poses.
    QString PoseText(int number) { return imageops::Poses(job, Row(number)); }
    QWidget *Viewport() { return view->List()->viewport(); }
    QRect Cell(int visible) { return view->List()->GetCellRect(visible); }
    void Click(int visible, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The position is in viewport coordinates, as are the cell rectangles, so the events must
        // go to the viewport and not to the list itself.
        QTest::mouseClick(Viewport(), Qt::LeftButton, mods, Cell(visible).center());
    }
    void DoubleClick(int visible, Qt::KeyboardModifiers mods)
    {
        // As the system sends it: press, release, then the double click and its release.
        const QPoint at = Cell(visible).center();
        QTest::mousePress(Viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, mods, at);
        QTest::mouseDClick(Viewport(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(Viewport(), Qt::LeftButton, mods, at);
    }
    CmdUI State(int id) { return QueryCommand(*view, id); }
    bool Run(int id) { return ExecuteCommand(*view, id); }
    int Selected() { return view->List()->GetFirstSelected().index; }
};

// Scaling may shift picture colours slightly, so each channel is compared on its own with a small
// tolerance. Flat colours drawn by the pane are compared exactly instead.
inline bool PosesNear(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace posesimages
