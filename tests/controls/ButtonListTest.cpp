// The button list: registration order, selection reports to the owner, nothing to the parent.

#include "controls/ButtonListCtl.h"
#include "grid_TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the list's owner. Keys are kept in order of arrival, so the back of the vector is
// the latest selection report, while clicks and double clicks are counted apart.
struct Owner : CButtonListCtlOwner {
    std::vector<QString> selected;
    int clicks = 0;
    int doubleClicks = 0;
    void OnButtonSelected(CButtonListCtl *, const QString &key) override { selected.push_back(key); }
    void OnButtonClick(CButtonListCtl *) override { ++clicks; }
    void OnButtonDoubleClick(CButtonListCtl *) override { ++doubleClicks; }
};

/// A parent that counts every notification that reaches it.
struct Parent : QWidget, INotifyReceiver {
    std::vector<int> codes;
    // Records the code whatever it is and answers 0, so the test can check afterwards which
    // notifications got through.
    LRESULT OnControlNotify(QWidget *, int code, void *) override
    {
        codes.push_back(code);
        return 0;
    }
};

} // namespace

TEST(ButtonList, RegistrationNeedsTheGridClassFirst)
{
    // Registration outlasts a single test, so the registry is emptied first; a grid class left by
    // an earlier test would let the next call succeed.
    ResetControlClassRegistryForTests();
    EXPECT_FALSE(CButtonListCtl::RegisterWindowClass());
    // The refused call must leave no entry behind.
    EXPECT_FALSE(IsControlClassRegistered(QStringLiteral("jvqButtonListCtl")));
    EXPECT_TRUE(CGridCtrl::RegisterWindowClass());
    EXPECT_TRUE(CButtonListCtl::RegisterWindowClass());
    EXPECT_TRUE(IsControlClassRegistered(QStringLiteral("jvqButtonListCtl")));
    // Registering again when the class is already there also reports success.
    EXPECT_TRUE(CButtonListCtl::RegisterWindowClass());
}

TEST(ButtonList, SizesFromTheDialogBaseHeight)
{
    // Fixed results for a base height of 16; the checks below use the base units of the running
    // system, which vary with its font.
    EXPECT_EQ(CButtonListCtl::CaptionFontHeight(16), 15);
    EXPECT_EQ(CButtonListCtl::RowHeightFor(16), 22);
    CButtonListCtl list;
    EXPECT_EQ(list.GetDefaultRowHeight(), CButtonListCtl::RowHeightFor(CGridCtrl::DialogBaseUnits().height()));
    list.AddButton(QStringLiteral("Pages"), QStringLiteral("p"), false);
    EXPECT_EQ(list.GetItemFont(0, 0).weight(), QFont::Bold);
    EXPECT_EQ(list.GetItemFont(0, 0).pixelSize(), CButtonListCtl::CaptionFontHeight(CGridCtrl::DialogBaseUnits().height()));
    EXPECT_EQ(list.GetColumnCount(), 1);
    list.PreSubclassWindow(); // a second set-up changes nothing
    EXPECT_EQ(list.GetColumnCount(), 1);
    EXPECT_EQ(list.GetRowCount(), 1);
}

// The steps share one list and build on each other: rows 0 to 3 are added first, then row 2 is
// clicked, then row 1.
TEST(ButtonList, ClickSelectsTheRowAloneAndReportsItsKeyWhileTheParentHearsNothing)
{
    Owner owner;
    Parent parent;
    auto *list = new CButtonListCtl(&owner);
    list->Create(QRect(0, 0, 200, 200), &parent, 42);
    parent.resize(200, 200);
    parent.show();
    QApplication::setActiveWindow(&parent);
    (void)QTest::qWaitForWindowExposed(&parent);
    list->AddButton(QStringLiteral("Pages"), QStringLiteral("pages"), true);
    list->AddButton(QStringLiteral("Blocks"), QStringLiteral("blocks"), false);
    list->AddButton(QStringLiteral("Boards"), QStringLiteral("boards"), false);
    // A repeated key is accepted and gets its own row 3. The lookup then finds this later row, no
    // longer row 1.
    EXPECT_EQ(list->AddButton(QStringLiteral("Again"), QStringLiteral("blocks"), false), 3);
    EXPECT_EQ(list->RowOfKey(QStringLiteral("blocks")), 3);
    EXPECT_EQ(list->GetRowCount(), 4);

    QRect r;
    list->GetCellRect(2, 0, &r);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_EQ(owner.clicks, 1);
    // Stops the test here if nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(owner.selected.empty());
    EXPECT_EQ(owner.selected.back(), QStringLiteral("boards"));
    EXPECT_EQ(list->GetSelectedRowCount(), 1);
    EXPECT_TRUE(list->IsRowSelected(2));
    list->GetCellRect(1, 0, &r);
    // a double click arrives after the press and release of its first click
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    EXPECT_EQ(owner.doubleClicks, 1);
    EXPECT_TRUE(list->IsRowSelected(1));
    EXPECT_FALSE(list->IsRowSelected(2));

    // a row-selection notification naming no row reports an empty key
    GRIDNOTIFY none;
    none.hdr.code = GRIDN_ROWSELCHANGED;
    none.row = -1;
    // Row -1 has no key. The last entry was a real key, so an empty one at the back proves that
    // this call was reported.
    list->SendGridNotify(-1, -1, GRIDN_ROWSELCHANGED);
    EXPECT_EQ(owner.selected.back(), QString());

    // nothing filtered reaches the parent; the key notification is not filtered
    for (int code : parent.codes)
        EXPECT_TRUE(code == GRIDN_KEYDOWN || code == GRIDN_BUTTONDRAWN) << code;
    // Also shows that the parent is connected, so its silence above comes from filtering.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_NE(std::find(parent.codes.begin(), parent.codes.end(), int(GRIDN_KEYDOWN)), parent.codes.end());

    list->DeselectAll();
    EXPECT_EQ(list->GetSelectedRowCount(), 0);
    list->RemoveAllButtons();
    EXPECT_EQ(list->GetRowCount(), 0);
    // Row 0 held this key, so the lookup must forget keys along with their rows.
    EXPECT_EQ(list->RowOfKey(QStringLiteral("pages")), -1);
}
