// Every registered dialog, property page, bar and mode frame opened under the offscreen
// platform at the default font and at 1.25 times its size (a mode frame at the size it has on
// a first start), and the main window showing each mode, made as large as the least screen
// the program runs on: each visible control lies inside its parent and the screen, overlaps
// no sibling, shows its whole text (column headings of header views and of the program's own
// grid included), and puts no mnemonic on a blank.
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

#include <QApplication>
#include <QTest>
#include <QWidget>

namespace {

// The smallest screen the program's dialogs are laid out for.
const QRect kSmallScreen(0, 0, 1024, 768);
// The least screen the program runs on; its main window fills it.
const QRect kLeastScreen(0, 0, 800, 600);

class WindowsFit : public ::testing::TestWithParam<double>
{
protected:
    static void SetUpTestSuite()
    {
        // What the windows remember (some of it only when the program ends) stays in memory
        // for the rest of the run: a settings file written after the application object is
        // gone cannot be written.
        SetAppSettings(MakeMemorySettingsStore());
        ui::InstallTemplateControlMetrics();
        ui::InstallLabelMnemonics();
        ui::InstallDialogFit();
        RegisterAllWindows();
        CheckGridHeadings();
    }

    void SetUp() override
    {
        m_font = QApplication::font();
        QFont scaled = m_font;
        if (scaled.pointSizeF() > 0)
            scaled.setPointSizeF(scaled.pointSizeF() * GetParam());
        else
            scaled.setPixelSize(int(scaled.pixelSize() * GetParam() + 0.5));
        QApplication::setFont(scaled);
    }
    void TearDown() override { QApplication::setFont(m_font); }

    QFont m_font;
    ui::RecordingDialogs m_boxes;
    ui::ScopedDialogs m_scope{m_boxes};
};

TEST_P(WindowsFit, EveryControlOfEveryWindowIsVisibleAndShowsItsWholeText)
{
    ASSERT_FALSE(ui::RegisteredWindows().empty());
    for (const ui::RegisteredWindow &entry : ui::RegisteredWindows()) {
        SCOPED_TRACE(entry.name.toStdString());
        ui::BuiltWindow built = entry.make();
        ASSERT_NE(built.window, nullptr);
        QWidget *window = built.window.get();
        const bool mainWindow = entry.kind == ui::WindowKind::MainWindow;
        const QRect screen = mainWindow ? kLeastScreen : kSmallScreen;
        window->move(screen.topLeft() + QPoint(8, 32));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        if (mainWindow) {
            // The window's frame on the whole screen, as a user makes it there.
            const QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                                 window->geometry().top() - window->frameGeometry().top(),
                                 window->frameGeometry().right() - window->geometry().right(),
                                 window->frameGeometry().bottom() - window->geometry().bottom());
            window->setGeometry(screen.marginsRemoved(frame));
        }
        QApplication::processEvents();
        const QStringList problems = WindowFitProblems(window, screen) + MnemonicProblems(window);
        EXPECT_TRUE(problems.isEmpty()) << ui::WindowKindName(entry.kind) << " \"" << entry.name.toStdString()
                                        << "\":\n  " << problems.join(QStringLiteral("\n  ")).toStdString();
        window->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, WindowsFit, ::testing::Values(1.0, 1.25),
                         [](const ::testing::TestParamInfo<double> &info) {
                             return info.param == 1.0 ? std::string("DefaultFont") : std::string("LargerFont");
                         });

} // namespace
