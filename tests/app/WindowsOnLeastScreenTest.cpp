// Every registered dialog opened on the least screen the program runs on, 800 x 600, as the
// program opens it, at a device pixel ratio of 1 and of 1.25 (each in a fresh run of this
// program on an offscreen screen of that size): its whole frame lies on the screen, in Qt's
// pixels and in the screen's own; every control that does not scroll lies on the screen and
// shows its text; and the buttons that close it, and every push button that does not scroll,
// are shown whole and can be pressed.
#include "app/AllWindows.h"
#include "platform/registry/SettingsStore.h"
#include "platform/ui/ControlMetrics.h"
#include "platform/ui/DialogFit.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/LabelMnemonics.h"
#include "platform/ui/WindowRegistry.h"
#include "support/GridHeadings.h"
#include "support/WindowFit.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialogButtonBox>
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

class WindowsOnLeastScreen : public ::testing::Test
{
protected:
    // What the windows remember stays in memory for the run.
    static void SetUpTestSuite() { SetAppSettings(MakeMemorySettingsStore()); }

    ui::RecordingDialogs m_boxes;
    ui::ScopedDialogs m_scope{m_boxes};
};

} // namespace

TEST_F(WindowsOnLeastScreen, EveryDialogOpensOnTheScreenWithItsButtonsShown)
{
    if (qEnvironmentVariableIsSet("QV_LEAST_SCREEN_CHILD")) {
        ui::InstallTemplateControlMetrics();
        ui::InstallLabelMnemonics();
        ui::InstallDialogFit();
        RegisterAllWindows();
        CheckGridHeadings();
        const QScreen *screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
        const QRect area = screen->availableGeometry();
        const qreal ratio = screen->devicePixelRatio();
        const QRectF pixels(QPointF(0, 0), QSizeF(kLeastScreenPixels));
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
            // In the screen's own pixels, as the platform rounds the window's edges.
            const QRectF inPixels(std::round(frame.x() * ratio), std::round(frame.y() * ratio),
                                  std::round(frame.width() * ratio), std::round(frame.height() * ratio));
            QStringList problems = WindowFitProblems(window, area) + ButtonProblems(window, area, entry.name);
            if (!pixels.contains(inPixels))
                problems << QStringLiteral("the frame's %1 x %2 screen pixels at %3, %4 lie past the screen's edge")
                                .arg(inPixels.width())
                                .arg(inPixels.height())
                                .arg(inPixels.x())
                                .arg(inPixels.y());
            EXPECT_TRUE(problems.isEmpty()) << "\"" << entry.name.toStdString() << "\" at " << ratio << ", frame "
                                            << Text(frame) << " on " << Text(area) << ":\n  "
                                            << problems.join(QStringLiteral("\n  ")).toStdString();
            window->hide();
        }
        return;
    }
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
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=WindowsOnLeastScreen.EveryDialogOpensOnTheScreenWithItsButtonsShown")});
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
