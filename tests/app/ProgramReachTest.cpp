// What the running program reaches once its services are installed as main installs them:
// File > "P&ackages ..." edits the open job's price list, an order barcode scanned in the
// Match screen lands in the job's orders, and the Details screen's graphic cells open the
// "Graphic value" dialog.
#include "ShellTestSupport.h"

#include "app/ProgramServices.h"
#include "app/ScreenFrames.h"
#include "document/Document.h"
#include "images/ImageJobFixture.h"
#include "images/JobImageOperations.h"
#include "images/JobStoredBitmaps.h"
#include "screens/details/DetailsServices.h"
#include "screens/match/MatchView.h"
#include "shell/MenuResources.h"
#include "support/Deadline.h"
#include "orders/JobOrders.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

class ProgramReach : public ProgramShellTest
{
protected:
    void Start()
    {
        auto env = ProgramEnvironment();
        env.wedge = &wedge;
        StartProgram(std::move(env));
        ASSERT_NE(frame, nullptr);
        frame->activateWindow();
        QApplication::setActiveWindow(frame);
    }
    // The program ends before the wedge it was given goes.
    ~ProgramReach() override { StopProgram(); }

    QMenu *Menu(const QString &title) const
    {
        for (QAction *action : frame->menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        return nullptr;
    }

    // Answers the next modal window with the function, from inside its loop: polls every 10 ms,
    // 200 times at most, each poll a copy of the one before with its count.
    struct PollForModal {
        std::function<void(QWidget *)> answer;
        int tries = 0;
        void operator()()
        {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                answer(modal);
                return;
            }
            if (++tries < 200)
                QTimer::singleShot(10, *this);
        }
    };
    static void OnModal(std::function<void(QWidget *)> answer)
    {
        QTimer::singleShot(10, PollForModal{std::move(answer)});
    }

    CBarcodeWedgeFilter wedge;
};

} // namespace

TEST_F(ProgramReach, FilePackagesEditsTheOpenJobsPackages)
{
    Start();
    QMenu *file = Menu(QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    QAction *packages = nullptr;
    QAction *options = nullptr;
    const QList<QAction *> actions = file->actions();
    for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->text() == QStringLiteral("Opt&ions ..."))
            options = actions[i];
        if (actions[i]->text() == QStringLiteral("P&ackages ..."))
            packages = actions[i];
    }
    ASSERT_NE(packages, nullptr) << "no Packages item in the File menu";
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(actions.indexOf(packages), actions.indexOf(options) + 1) << "beside Options";
    EXPECT_EQ(packages->toolTip(), QStringLiteral("Setup packages"));

    // Opened with the mouse: the packages dialog of the open job.
    QString shown;
    OnModal([&](QWidget *modal) {
        shown = modal->objectName() + QLatin1Char(' ') + modal->windowTitle();
        modal->close();
    });
    file->popup(frame->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    // Pointing at it shows its prompt.
    QTest::mouseMove(file, file->actionGeometry(packages).center());
    EXPECT_TRUE(WaitUntil([&] { return frame->statusBar()->currentMessage() == QStringLiteral("Setup the packages"); }))
        << frame->statusBar()->currentMessage().toStdString();
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(packages).center());
    EXPECT_TRUE(WaitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("690 "))) << shown.toStdString();
}

TEST_F(ProgramReach, AnOrderScannedInMatchIsRecordedInTheJobsOrders)
{
    Start();
    const QString subject = doc->AddItem(QString(), QStringLiteral("Ava"), CDetailsValues());
    const QString stored = JobStoredBitmaps::Of(*doc).CreateImageBitmaps(imagejob::Picture(8, 6), false, {}).id;
    JobImageOperations::Of(*doc).InsertImage(-1, stored, QStringLiteral("img1.jpg"), false, {});
    ASSERT_EQ(doc->GetMatchIds().size(), 1u);
    const QString row = doc->GetMatchIds().At(0);
    doc->MatchWithSubject(row, subject);

    QTest::keyClick(frame->ActiveFrame(), Qt::Key_F5, Qt::ShiftModifier);
    ASSERT_EQ(frame->CurrentMode(), ModeMatch);
    CMatchView *view = nullptr;
    for (QWidget *child : frame->ModeFrame(ModeMatch)->findChildren<QWidget *>())
        if (!view)
            view = dynamic_cast<CMatchView *>(child);
    ASSERT_NE(view, nullptr);
    view->SelectRow(row);
    view->setFocus();

    // The scanner types the order barcode into the window.
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view;
    QTest::keyClicks(target, QStringLiteral("/%O/P2Y"));
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_TRUE(JobOrders::Of(*doc).HasOrder(subject)) << "the scan was not recorded";
    EXPECT_FALSE(JobOrders::Of(*doc).FormatOrder(subject).isEmpty());
}

TEST_F(ProgramReach, TheDetailsGraphicCellsOpenTheGraphicValueDialog)
{
    Start();
    const auto graphics = MakeProgramServices().details.graphics;
    ASSERT_NE(graphics, nullptr);
    QString shown;
    OnModal([&](QWidget *modal) {
        shown = modal->objectName();
        modal->close();
    });
    IDetailsGraphics::Choice choice;
    EXPECT_FALSE(graphics->ChooseGraphic(*doc, graphics->LoadGraphic(*doc, QStringLiteral("G1")), frame, choice));
    EXPECT_EQ(shown, QStringLiteral("622"));
}
