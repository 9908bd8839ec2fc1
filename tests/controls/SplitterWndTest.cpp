/*
 * Checks that a splitter's row and column sizes survive a save and a load through the profile
 * settings, and that its owner hears about layout changes. A helper frame builds a shown 2 x 2
 * splitter and counts its notifications. The tests write or read single profile keys next to
 * SaveLayout and LoadLayout, which pins down the exact key names. After a load, RecalcLayout is
 * called before current sizes are compared.
 */
#include "controls/SplitterWnd.h"

#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString kSection = QStringLiteral("Details\\Splitter");

// The handler captures this, so the frame must not be moved. It is installed before the splitter
// gets its geometry, so layouts made while the frame is being shown already raise the count.
struct Frame
{
    static constexpr int kSplitterId = 59648; // the id the frame gives its splitter
    QWidget frame;
    CMySplitterWnd *splitter;
    int notifications = 0;
    explicit Frame(int rows = 2, int columns = 2)
    {
        splitter = new CMySplitterWnd;
        EXPECT_TRUE(splitter->CreateStatic(&frame, rows, columns, kSplitterId));
        splitter->SetNotifyHandler([this](QWidget *from, int code, void *record) -> LRESULT {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(static_cast<NMHDR *>(record)->idFrom, kSplitterId);
            ++notifications;
            return 0;
        });
        splitter->setGeometry(0, 0, 400, 300);
        frame.resize(400, 300);
        frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
    }
};

} // namespace

TEST(SplitterWnd, NothingStoredLoadsNothing)
{
    // Declared ahead of the frame so that it is destroyed after it; the splitter lives entirely
    // within the scope of these settings.
    ScopedAppSettings settings;
    Frame f;
    f.splitter->SetRowInfo(0, 120, 10);
    EXPECT_FALSE(f.splitter->LoadLayout(kSection));
    int current = 0, minimum = 0;
    f.splitter->GetRowInfo(0, current, minimum);
    // A load that finds nothing must leave the earlier settings alone, so the minimum of 10 set
    // above is still there.
    EXPECT_EQ(minimum, 10);
}

TEST(SplitterWnd, MissingColumnAppliesRowsAndFails)
{
    ScopedAppSettings settings;
    WriteProfileInt(kSection, "Row0 Size", 90);
    // This spelling is the key name that LoadLayout reads and SaveLayout writes. Changing it in
    // one place would make stored layouts unreadable.
    WriteProfileInt(kSection, "Row0 Minumum", 20);
    WriteProfileInt(kSection, "Row1 Size", 150);
    WriteProfileInt(kSection, "Row1 Minumum", 25);
    WriteProfileInt(kSection, "Col0 Size", 100);
    WriteProfileInt(kSection, "Col0 Minimum", 5); // the correct spelling is not what is read
    Frame f;
    // Rows are read and applied before columns. The column minimum is not found under its expected
    // key, so the load returns false, yet the row values stay in effect and the column minimum
    // remains 0.
    EXPECT_FALSE(f.splitter->LoadLayout(kSection));
    f.splitter->RecalcLayout();
    int current = 0, minimum = 0;
    f.splitter->GetRowInfo(0, current, minimum);
    EXPECT_EQ(current, 90);
    EXPECT_EQ(minimum, 20);
    f.splitter->GetRowInfo(1, current, minimum);
    EXPECT_EQ(minimum, 25);
    f.splitter->GetColumnInfo(0, current, minimum);
    EXPECT_EQ(minimum, 0);
}

TEST(SplitterWnd, SaveAndLoadRoundTrip)
{
    ScopedAppSettings settings;
    {
        Frame f;
        f.splitter->SetRowInfo(0, 110, 30);
        f.splitter->SetColumnInfo(0, 170, 40);
        f.splitter->RecalcLayout();
        f.splitter->SaveLayout(kSection);
    }
    EXPECT_EQ(GetProfileInt(kSection, "Row0 Size", -1), 110);
    EXPECT_EQ(GetProfileInt(kSection, "Row0 Minumum", -1), 30);
    EXPECT_EQ(GetProfileInt(kSection, "Col0 Size", -1), 170);
    EXPECT_EQ(GetProfileInt(kSection, "Col0 Minumum", -1), 40);
    // The -1 is the default returned for a missing key, so these two checks show that the last row
    // and column are stored as well, whatever their values.
    EXPECT_NE(GetProfileInt(kSection, "Row1 Size", -1), -1);
    EXPECT_NE(GetProfileInt(kSection, "Col1 Minumum", -1), -1);

    Frame g;
    EXPECT_TRUE(g.splitter->LoadLayout(kSection));
    g.splitter->RecalcLayout();
    int current = 0, minimum = 0;
    g.splitter->GetRowInfo(0, current, minimum);
    EXPECT_EQ(current, 110);
    EXPECT_EQ(minimum, 30);
    g.splitter->GetColumnInfo(0, current, minimum);
    EXPECT_EQ(current, 170);
    // Column splitter 1 belongs to another row than splitter 0, and its first pane has to match
    // the restored width of 170.
    EXPECT_EQ(g.splitter->GetColumnSplitter(1)->sizes().value(0), 170); // columns move together
}

TEST(SplitterWnd, EveryRelayoutNotifies)
{
    ScopedAppSettings settings;
    Frame f;
    // Showing the frame has already caused layouts, so the count restarts here to make the exact
    // check for one notification possible.
    f.notifications = 0;
    f.splitter->RecalcLayout();
    EXPECT_EQ(f.notifications, 1);
    f.splitter->resize(380, 280);
    QCoreApplication::processEvents();
    EXPECT_GE(f.notifications, 2);

    // Dragging a bar with the mouse.
    const int before = f.notifications;
    // QSplitter keeps handle 0 hidden; handle 1 is the bar between the first and second panes.
    QSplitterHandle *handle = f.splitter->GetColumnSplitter(0)->handle(1);
    ASSERT_NE(handle, nullptr);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(-30, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-30, 0));
    EXPECT_GT(f.notifications, before);
    // The drag touches the bar of one row only. Equal sizes in both rows show that the move was
    // passed on to the other.
    EXPECT_EQ(f.splitter->GetColumnSplitter(0)->sizes(), f.splitter->GetColumnSplitter(1)->sizes());
}
