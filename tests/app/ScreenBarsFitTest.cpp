// The screens' bars and mode frames in the window registry: each one builds, and shown as
// the program opens it (a mode frame at its first-start size on a 1024-pixel screen) it shows
// every control and every text whole.
#include "app/AllWindows.h"
#include "platform/ui/WindowRegistry.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

TEST(ScreenBarsFit, EachBarAndModeFrameOfTheScreensShowsItsControlsWhole)
{
    RegisterAllWindows();
    const char *names[] = {"Designer tools bar", "Cell layout bar",   "Chroma-key bar", "Image correction bar",
                           "Template designer",  "Form pages",        "Tweak Page"};
    const QRect screen(0, 0, 1024, 768);
    for (const char *name : names) {
        SCOPED_TRACE(name);
        ui::BuiltWindow built = ui::BuildRegisteredWindow(QString::fromLatin1(name));
        ASSERT_NE(built.window, nullptr);
        QWidget *window = built.window.get();
        if (!screen.contains(window->frameGeometry()))
            window->move(screen.topLeft());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::processEvents();
        const QStringList problems = WindowFitProblems(window, screen);
        EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
        built.window.reset();
        built.context.reset();
    }
}
