// The order-code dialog driven by real keys under the offscreen platform: the worked
// example, the hints and preview, and the edge cases of copies, Tab, '/' and Enter.
#include "orders/Order.h"
#include "orders/OrderCodeDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends simulated key presses to a COrderCodeDlg and checks its mode, its label texts and the
// order code it returns once closed. Each test builds and shows its own dialog, types into the
// line edit found by Edit, and reads labels by their numeric id. The rule table of ORDER is shared
// by all orders and also shapes the dialog's preview, so it is emptied before and after each test.
class OrderCodeDialog : public ::testing::Test
{
protected:
    void SetUp() override { ORDER::ResetRules(); }
    void TearDown() override { ORDER::ResetRules(); }

    // Widgets are looked up by object name, which is the control id written in decimal. Type and
    // Key pass the result straight on, so the first test asserts that it is not null before it
    // sends a key.
    static QLineEdit *Edit(COrderCodeDlg &dlg) { return dlg.findChild<QLineEdit *>(QString::number(COrderCodeDlg::IDC_CODE)); }
    static QString Label(COrderCodeDlg &dlg, int id)
    {
        // A label that is not found yields "<missing>", so the comparison fails with a readable
        // text instead of dereferencing null.
        auto *label = dlg.findChild<QLabel *>(QString::number(id));
        return label ? label->text() : QStringLiteral("<missing>");
    }
    static void Type(COrderCodeDlg &dlg, const char *text) { QTest::keyClicks(Edit(dlg), QString::fromUtf8(text)); }
    static void Key(COrderCodeDlg &dlg, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Edit(dlg), key, mods);
    }
};

TEST_F(OrderCodeDialog, WorkedExampleBuildsTheCode)
{
    COrderCodeDlg dlg(true);
    dlg.show();
    ASSERT_NE(Edit(dlg), nullptr);
    EXPECT_EQ(Label(dlg, 3620), QStringLiteral("Set package code"));
    Type(dlg, "A");
    Key(dlg, Qt::Key_Tab);
    Type(dlg, "12");
    Key(dlg, Qt::Key_Tab);
    Type(dlg, "2");
    Key(dlg, Qt::Key_Period);
    Type(dlg, "3");
    // The 3 typed before this belongs to the portrait pack. Ctrl+C commits it as ".3", opens a
    // composite group in the same entry and puts the edit on that group's copies.
    Key(dlg, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(dlg.Mode(), COrderCodeDlg::CompositeCopies);
    // The new group's copies start at 1, and a count of 1 is not written, which is why the final
    // code ends in "/C" and not "/C.1".
    EXPECT_EQ(Edit(dlg)->text(), QStringLiteral("1"));
    // The preview shows a middle dot where the code has '%': "pp(12·2).3" here is "/P12%2.3" in
    // the returned code.
    EXPECT_EQ(Label(dlg, 3623), QStringLiteral("[A] pp(12") + QChar(0xB7) + QStringLiteral("2).3 cmp"));
    Key(dlg, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetOrderCode(), QStringLiteral("A/P12%2.3/C"));
}

TEST_F(OrderCodeDialog, HintsOfALayoutBeingTyped)
{
    // With false the dialog opens on the layout; with true it opens on the package code, as the
    // test above shows.
    COrderCodeDlg dlg(false);
    dlg.show();
    EXPECT_EQ(dlg.Mode(), COrderCodeDlg::Layout);
    Type(dlg, "12");
    EXPECT_EQ(Label(dlg, 3620), QStringLiteral("Set portrait pack layout"));
    EXPECT_EQ(Label(dlg, 3622), QStringLiteral("Tab to set item, dot to set copies\n"
                                               "Ctrl+P to add another portrait pack\n"
                                               "Ctrl+C to add composite group\n"
                                               "Ctrl+G to add traditional group\n"
                                               "/ to set package code\n"
                                               "Esc to cancel"));
    // With nothing typed, only the group keys, the package code and Esc are offered.
    Key(dlg, Qt::Key_Backspace);
    // "12" has two characters, so the second Backspace is the one that empties the edit and
    // shortens the hints.
    Key(dlg, Qt::Key_Backspace);
    EXPECT_EQ(Label(dlg, 3622), QStringLiteral("Ctrl+C to add composite group\n"
                                               "Ctrl+G to add traditional group\n"
                                               "/ to set package code\n"
                                               "Esc to cancel"));
}

TEST_F(OrderCodeDialog, EdgeCases)
{
    // Each case lists keys and the code expected after a closing Enter; the flag picks the mode
    // the dialog opens in.
    const struct
    {
        const char *name;
        bool package;
        std::function<void(COrderCodeDlg &)> keys;
        const char *code;
    } cases[] = {
        {"enterAtOnce", false, [](COrderCodeDlg &) {}, ""},
        {"oneAndZeroCopiesNotWritten", false,
         [](COrderCodeDlg &d) {
             Type(d, "12");
             Key(d, Qt::Key_Period);
             Key(d, Qt::Key_C, Qt::ControlModifier);
             Key(d, Qt::Key_Backspace); // consumed: copies take digits only
             // The 'x' is dropped and the 0 takes the place of the starting 1. Had it been
             // appended, the count would be 10 and the code would hold "/C.10" rather than "/C".
             Type(d, "x0");
             Key(d, Qt::Key_G, Qt::ControlModifier);
             Type(d, "5");
         },
         "/P12/C/G.5"},
        {"slashCommitsTheLayoutFirst", false,
         [](COrderCodeDlg &d) {
             Type(d, "12");
             // The slash stores 12 as a portrait pack before the edit changes to the package code.
             // B is typed last yet comes first in "B/P12".
             Key(d, Qt::Key_Slash);
             EXPECT_EQ(d.Mode(), COrderCodeDlg::PackageCode);
             Type(d, "B");
         },
         "B/P12"},
        {"keypadSlashEditsThePackage", true,
         [](COrderCodeDlg &d) {
             Type(d, "A");
             Key(d, Qt::Key_Tab);
             // The slash brings the stored package back into the edit, so the text must be
             // selected for Z to replace A rather than follow it. The layout was left empty and
             // adds no item to the code.
             Key(d, Qt::Key_Slash, Qt::KeypadModifier);
             EXPECT_EQ(Edit(d)->text(), QStringLiteral("A"));
             Edit(d)->selectAll();
             Type(d, "Z");
         },
         "Z"},
        {"tabOnEmptyItemWritesNoPercent", false,
         [](COrderCodeDlg &d) {
             Type(d, "12");
             // The first Tab goes from layout to item, the second from the empty item to the
             // copies. The code must stay "/P12" without a trailing '%'.
             Key(d, Qt::Key_Tab);
             Key(d, Qt::Key_Tab);
             EXPECT_EQ(d.Mode(), COrderCodeDlg::PackCopies);
         },
         "/P12"},
        {"percentIsConsumed", false, [](COrderCodeDlg &d) { Type(d, "1%2"); }, "/P12"},
        {"ctrlPAddsAnotherPack", false,
         [](COrderCodeDlg &d) {
             Type(d, "12");
             // The second pack joins the same entry, hence one slash between the packs and not the
             // "//" that would begin a new entry.
             Key(d, Qt::Key_P, Qt::ControlModifier);
             Type(d, "13");
         },
         "/P12/P13"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        COrderCodeDlg dlg(c.package);
        dlg.show();
        c.keys(dlg);
        // Enter also commits what is still in the edit: the "13" of the last case is followed by
        // no other key.
        Key(dlg, Qt::Key_Return);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetOrderCode(), QString::fromUtf8(c.code));
    }
}

TEST_F(OrderCodeDialog, EscapeCancelsAndRulesApplyToThePreview)
{
    ORDER scratch;
    // Parse returns false for a "$/" rule even when it stores it, so this is the expected result
    // and not a failure. The scratch order only carries the call; the rule then turns the dialog's
    // 12 into 12%X.
    EXPECT_FALSE(scratch.Parse(QStringLiteral("$/P2X")));
    COrderCodeDlg dlg(false);
    dlg.show();
    Type(dlg, "12");
    Key(dlg, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Label(dlg, 3623), QStringLiteral("pp(12") + QChar(0xB7) + QStringLiteral("X) cmp"));
    Key(dlg, Qt::Key_Escape);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

} // namespace
