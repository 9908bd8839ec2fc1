// Every registered dialog opened on the least screen the program runs on, 800 x 600, as the
// program opens it, at a device pixel ratio of 1 and of 1.25 (each in a fresh run of this
// program on an offscreen screen of that size): its whole frame lies on the screen, in Qt's
// pixels and in the screen's own; every control that does not scroll lies on the screen and
// shows its text; and the buttons that close it, and every push button that does not scroll,
// are shown whole and can be pressed. And the main window filling that screen in the Images
// mode: every filter of its filter bar shown whole and used with the mouse, and the import
// options panel opened by its command on the screen.
#include "app/AllWindows.h"
#include "app/MainFrame.h"
#include "platform/ui/ScreenPlacement.h"
#include "screens/images/ImageFilterDlg.h"
#include "screens/images/IndividualImagesFrame.h"
#include "shell/ChildFrame.h"
#include "shell/CommandTarget.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/ControlMetrics.h"
#include "platform/ui/DialogFit.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/LabelMnemonics.h"
#include "platform/ui/WindowRegistry.h"
#include "support/Deadline.h"
#include "support/GridHeadings.h"
#include "support/WindowFit.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

namespace {

const QSize kLeastScreenPixels(800, 600);

std::string Text(const QRect &r)
{
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

// The part of `w` shown on the screen: its rectangle cut by every scrolling view above it.
QRect ShownPart(const QWidget *w)
{
    QRect shown(w->mapToGlobal(QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (auto *scroll = qobject_cast<const QAbstractScrollArea *>(p))
            shown &= QRect(scroll->viewport()->mapToGlobal(QPoint(0, 0)), scroll->viewport()->size());
    return shown;
}

bool Scrolls(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (qobject_cast<const QAbstractScrollArea *>(p))
            return true;
    return false;
}

// The buttons that end a dialog: a template's OK (id 1), Cancel (2), Close (8) and Help (9),
// and those of a button box.
bool ClosesTheDialog(const QPushButton *button)
{
    static const QStringList ids = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("8"), QStringLiteral("9")};
    return ids.contains(button->objectName()) || qobject_cast<const QDialogButtonBox *>(button->parentWidget());
}

bool IsCancel(const QPushButton *button)
{
    if (button->objectName() == QStringLiteral("2"))
        return true;
    auto *box = qobject_cast<const QDialogButtonBox *>(button->parentWidget());
    return box && box->buttonRole(const_cast<QPushButton *>(button)) == QDialogButtonBox::RejectRole;
}

// The buttons the least screen cut off before, by window: each must be shown whole.
const std::multimap<QString, QString> kButtonsOnceCut = {
    {QStringLiteral("Images From Disk"), QStringLiteral("Stop")},
    {QStringLiteral("Images From Disk"), QStringLiteral("Hide")},
};

QStringList ButtonProblems(QWidget *window, const QRect &screen, const QString &name)
{
    QStringList problems;
    for (QPushButton *button : window->findChildren<QPushButton *>()) {
        if (!button->isVisibleTo(window))
            continue;
        const QString text = button->text().remove(QLatin1Char('&'));
        bool mustShow = ClosesTheDialog(button) || !Scrolls(button);
        for (auto [it, end] = kButtonsOnceCut.equal_range(name); it != end; ++it)
            mustShow = mustShow || it->second == text;
        if (!mustShow)
            continue;
        const QRect whole(button->mapToGlobal(QPoint(0, 0)), button->size());
        const QRect shown = ShownPart(button) & screen;
        if (shown != whole)
            problems << QStringLiteral("button \"%1\" (%2) is not shown whole: %3 of %4")
                            .arg(text, button->objectName(), QString::fromStdString(Text(shown)),
                                 QString::fromStdString(Text(whole)));
        if (IsCancel(button) && !button->isEnabled())
            problems << QStringLiteral("button \"%1\" cannot be pressed").arg(text);
    }
    return problems;
}

// The frame in the screen's own pixels, as the platform rounds the window's edges, when it
// does not lie on the screen; empty when it does.
QString PastTheEdge(const QRect &frame, qreal ratio)
{
    const QRectF inPixels(std::round(frame.x() * ratio), std::round(frame.y() * ratio), std::round(frame.width() * ratio),
                          std::round(frame.height() * ratio));
    if (QRectF(QPointF(0, 0), QSizeF(kLeastScreenPixels)).contains(inPixels))
        return QString();
    return QStringLiteral("the frame's %1 x %2 screen pixels at %3, %4 lie past the screen's edge")
        .arg(inPixels.width())
        .arg(inPixels.height())
        .arg(inPixels.x())
        .arg(inPixels.y());
}

class WindowsOnLeastScreen : public ::testing::Test
{
protected:
    // What the windows remember stays in memory for the run.
    static void SetUpTestSuite() { SetAppSettings(MakeMemorySettingsStore()); }

    static bool InChild() { return qEnvironmentVariableIsSet("QV_LEAST_SCREEN_CHILD"); }

    static void SetUpChild()
    {
        ui::InstallTemplateControlMetrics();
        ui::InstallLabelMnemonics();
        ui::InstallDialogFit();
        RegisterAllWindows();
        CheckGridHeadings();
    }

    /// Runs the named test of this program again on a screen of 800 x 600 at each ratio.
    static void RunOnLeastScreen(const char *test)
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("screen.json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(kLeastScreenPixels.width())
                       .arg(kLeastScreenPixels.height())
                       .toUtf8());
        file.close();
        for (const char *ratio : {"1", "1.25"}) {
            SCOPED_TRACE(ratio);
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
            env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QLatin1String(ratio));
            env.insert(QStringLiteral("QV_LEAST_SCREEN_CHILD"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
            const bool finished = child.waitForFinished(120000);
            const std::string output = child.readAll().toStdString();
            if (!finished) {
                child.kill();
                child.waitForFinished();
            }
            EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        output.find("[  PASSED  ] 1 test.") != std::string::npos)
                << output;
        }
    }

    ui::RecordingDialogs m_boxes;
    ui::ScopedDialogs m_scope{m_boxes};
};

} // namespace

TEST_F(WindowsOnLeastScreen, EveryDialogOpensOnTheScreenWithItsButtonsShown)
{
    if (InChild()) {
        SetUpChild();
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QRect area = screen->availableGeometry();
        const qreal ratio = screen->devicePixelRatio();
        ASSERT_FALSE(ui::RegisteredWindows().empty());
        for (const ui::RegisteredWindow &entry : ui::RegisteredWindows()) {
            if (entry.kind != ui::WindowKind::Dialog)
                continue;
            SCOPED_TRACE(entry.name.toStdString());
            ui::BuiltWindow built = entry.make();
            ASSERT_NE(built.window, nullptr);
            QWidget *window = built.window.get();
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
            QApplication::processEvents();
            const QRect frame = window->frameGeometry();
            QStringList problems = WindowFitProblems(window, area) + ButtonProblems(window, area, entry.name);
            if (const QString past = PastTheEdge(frame, ratio); !past.isEmpty())
                problems << past;
            EXPECT_TRUE(problems.isEmpty()) << "\"" << entry.name.toStdString() << "\" at " << ratio << ", frame "
                                            << Text(frame) << " on " << Text(area) << ":\n  "
                                            << problems.join(QStringLiteral("\n  ")).toStdString();
            window->hide();
        }
        return;
    }
    RunOnLeastScreen("WindowsOnLeastScreen.EveryDialogOpensOnTheScreenWithItsButtonsShown");
}

TEST_F(WindowsOnLeastScreen, EveryImagesFilterIsShownWholeAndWorksWithTheMouse)
{
    if (!InChild()) {
        RunOnLeastScreen("WindowsOnLeastScreen.EveryImagesFilterIsShownWholeAndWorksWithTheMouse");
        return;
    }
    SetUpChild();
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    ui::BuiltWindow built = ui::BuildRegisteredWindow(QStringLiteral("Main window, Images"));
    auto *frame = dynamic_cast<CMainFrame_Quorvantelle *>(built.window.get());
    ASSERT_NE(frame, nullptr);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // The window's frame on the whole screen, as a user makes it there.
    const QRect outer = frame->frameGeometry(), inner = frame->geometry();
    frame->setGeometry(area.marginsRemoved(QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                    outer.right() - inner.right(), outer.bottom() - inner.bottom())));
    QApplication::processEvents();
    auto *bar = frame->findChild<CImageFilterDlg *>(QStringLiteral("ImageFilterBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());

    const auto shownWhole = [&](QWidget *control) {
        const QRect whole(control->mapToGlobal(QPoint(0, 0)), control->size());
        const QRect barArea(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        return control->isVisible() && area.contains(whole) && barArea.contains(whole);
    };
    // Each filter in the bar's order, clicked as a user clicks it, and what the bar then shows.
    struct Step {
        int id;
        const char *text;
        bool checked;
    } steps[] = {
        {CImageFilterDlg::IDC_MATCHED, "matched", true},  {CImageFilterDlg::IDC_NOT, "(not)", true},
        {CImageFilterDlg::IDC_NOT, "(not)", false},       {CImageFilterDlg::IDC_USING, "using", true},
        {CImageFilterDlg::IDC_PRIMARY, "primary", true},  {CImageFilterDlg::IDC_POSES, "poses", true},
        {CImageFilterDlg::IDC_POSE, "pose", true},        {CImageFilterDlg::IDC_DUPLICATES, "duplicates", true},
        {CImageFilterDlg::IDC_RETOUCH, "retouch", true},  {CImageFilterDlg::IDC_ALL, "all", true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.text);
        QAbstractButton *button = bar->Button(step.id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(step.text));
        ASSERT_TRUE(shownWhole(button)) << "at " << Text(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()))
                                        << " in a bar of " << Text(bar->geometry()) << " on " << Text(area);
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
        QApplication::processEvents();
        EXPECT_EQ(button->isChecked(), step.checked);
        if (step.id == CImageFilterDlg::IDC_POSE) {
            EXPECT_TRUE(shownWhole(bar->PoseList()));
            EXPECT_TRUE(bar->PoseList()->isEnabled()) << "the pose list is chosen from in the pose mode";
        }
    }
    EXPECT_TRUE(shownWhole(bar->FolderList()));

    auto *images = dynamic_cast<CIndividualImagesFrame *>(frame->ModeFrame(ModeImages));
    ASSERT_NE(images, nullptr);

    // The import options panel, a floating panel, opens on the screen.
    ASSERT_TRUE(ExecuteCommand(*images, CIndividualImagesFrame::ID_IMPORT_PANEL));
    QDockWidget *panel = images->PanelDock();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    QApplication::processEvents();
    // Placed once it has its frame.
    EXPECT_TRUE(WaitUntil([&] { return area.contains(panel->frameGeometry()); }))
        << Text(panel->frameGeometry()) << " on " << Text(area);
    const QString past = PastTheEdge(panel->frameGeometry(), screen->devicePixelRatio());
    EXPECT_TRUE(past.isEmpty()) << past.toStdString();
    frame->hide();
}
