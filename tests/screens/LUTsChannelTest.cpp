// The LUT editor's channel choice and the curve points it keeps: a colour LUT's curves are
// shaped one channel at a time, a master LUT offers its one curve, and a shaped curve comes
// back through its own points when the editor opens again.

#include "screens/images/LUTsDlg.h"

#include "controls/GridCtrl.h"
#include "engine/components/LutCurveControl.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace lutschannel_test {

using components::LutTable;

LUT ChannelEntry(const QString &name, std::uint8_t colour)
{
    LUT lut;
    lut.name = name;
    lut.description = name;
    lut.colour = colour;
    lut.GetObject();
    return lut;
}

// A failed read is recorded without stopping the test, as ASSERT_EQ cannot be used in a function
// that returns a value; the caller then compares whatever t holds, which starts as all zeros.
LutTable ChannelTable(const LUT &entry, int channel)
{
    LutTable t{};
    EXPECT_EQ(entry.object->GetChannelTable(channel, &t), S_OK);
    return t;
}

// A failed ASSERT leaves this helper only, so the calling test still runs on.
void ShowEditor(CLUTsDlg &dlg)
{
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
}

// Rows count from 1 here while the list counts from 0: row 2 is the entry at list index 1.
void ClickEditorRow(CLUTsDlg &dlg, int row)
{
    QRect r;
    ASSERT_TRUE(dlg.Grid().GetCellRect(row, 1, &r));
    QTest::mouseClick(dlg.Grid().viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Picks a channel with the keyboard, as the operator would.
void ChooseChannel(CLUTsDlg &dlg, int channel)
{
    QComboBox &choice = dlg.ChannelChoice();
    choice.setFocus();
    // Home goes to index 0 whatever was chosen before, so the number of Down presses equals the
    // channel: two presses reach index 2, green.
    QTest::keyClick(&choice, Qt::Key_Home);
    for (int i = 0; i < channel; ++i)
        QTest::keyClick(&choice, Qt::Key_Down);
}

// Presses on the diagonal, where an unshaped curve runs, moves halfway and releases at the target
// height. For x 128 and to 170 the heights are 128, 149 and 170. Each drag at a new x adds one
// point to the curve.
void DragUp(CLUTsDlg &dlg, int x, int to)
{
    auto &curve = dlg.Curve();
    QTest::mousePress(&curve, Qt::LeftButton, Qt::NoModifier, curve.WidgetPoint(x, x));
    QTest::mouseMove(&curve, curve.WidgetPoint(x, (x + to) / 2));
    QTest::mouseRelease(&curve, Qt::LeftButton, Qt::NoModifier, curve.WidgetPoint(x, to));
}

TEST(LUTsChannel, AColourLutIsShapedOneChannelAtATime)
{
    LUTList list;
    list.Add(ChannelEntry(QStringLiteral("colour"), 1));
    list.Add(ChannelEntry(QStringLiteral("master"), 0));
    CLUTsDlg dlg(list, 1, QStringLiteral("colour"));
    ShowEditor(dlg);
    QComboBox &choice = dlg.ChannelChoice();
    ASSERT_EQ(choice.count(), 4);
    EXPECT_EQ(choice.itemText(2), QStringLiteral("Green"));
    EXPECT_TRUE(choice.isEnabled());
    EXPECT_EQ(choice.currentIndex(), 0);

    ChooseChannel(dlg, 2);
    EXPECT_EQ(choice.currentIndex(), 2);
    EXPECT_EQ(dlg.Curve().Channel(), 2);
    DragUp(dlg, 128, 170);

    // The master LUT offers its one curve only; going back shows the colour LUT's green.
    ClickEditorRow(dlg, 2);
    EXPECT_EQ(dlg.CurrentRow(), 2);
    EXPECT_FALSE(choice.isEnabled());
    EXPECT_EQ(choice.currentIndex(), 0);
    EXPECT_EQ(dlg.Curve().Channel(), 0);
    ClickEditorRow(dlg, 1);
    EXPECT_TRUE(choice.isEnabled());
    ChooseChannel(dlg, 2);
    // Three points are the curve's two ends and the one dragged at 128.
    EXPECT_EQ(dlg.Curve().Points(2).size(), 3u) << "the green curve as it was shaped";

    QTest::mouseClick(dlg.Button(1), Qt::LeftButton);
    ASSERT_EQ(list.GetCount(), 2);
    const LUT colour = list.GetAt(0);
    const LutTable green = ChannelTable(colour, 2);
    // The drag aimed at 170; two levels less are allowed because the mouse works in whole widget
    // pixels.
    EXPECT_GE(green[128], 168);
    EXPECT_TRUE(std::is_sorted(green.begin(), green.end()));
    // The drag on green must leave the other three tables as they started, at identity.
    for (int c : {0, 1, 3})
        EXPECT_EQ(ChannelTable(colour, c), components::LutObject::Identity()) << "channel " << c;
}

TEST(LUTsChannel, ACurveComesBackThroughItsOwnPointsAfterSaving)
{
    LUTList list;
    list.Add(ChannelEntry(QStringLiteral("m"), 0));
    // Declared outside the block so that the points outlive the first dialog.
    std::vector<components::LutPoint> shaped;
    {
        CLUTsDlg dlg(list, 0, QStringLiteral("m"));
        ShowEditor(dlg);
        EXPECT_FALSE(dlg.ChannelChoice().isEnabled()) << "a master LUT has one curve";
        DragUp(dlg, 60, 100);
        DragUp(dlg, 190, 215);
        shaped = dlg.Curve().Points(0);
        // Two ends and the two dragged points, at 60 and 190.
        ASSERT_EQ(shaped.size(), 4u);
        QTest::mouseClick(dlg.Button(1), Qt::LeftButton);
    }
    // Through the stored form of the list, as the settings keep it.
    jvq::TArchiveMemory out;
    WriteLUTList(out, list);
    const QByteArray stored = out.ToByteArray();
    LUTList reread;
    {
        jvq::TArchiveMemory in(stored);
        ReadLUTList(in, reread);
    }
    ASSERT_EQ(reread.GetCount(), 1);
    CLUTsDlg dlg(reread, 0, QStringLiteral("m"));
    ShowEditor(dlg);
    // Points are compared, not tables: a table alone would not show which points shaped it.
    EXPECT_EQ(dlg.Curve().Points(0), shaped);
}

TEST(LUTsChannel, NoRowLeavesTheChoiceOff)
{
    LUTList list;
    CLUTsDlg dlg(list, 1, QString());
    ShowEditor(dlg);
    EXPECT_FALSE(dlg.ChannelChoice().isEnabled());
    QTest::mouseClick(dlg.Button(CLUTsDlg::IDC_NEW), Qt::LeftButton);
    EXPECT_TRUE(dlg.ChannelChoice().isEnabled()) << "New makes a colour LUT here";
    // This removes the only row, so the dialog is back to having nothing to choose a channel for.
    QTest::mouseClick(dlg.Button(CLUTsDlg::IDC_REMOVE), Qt::LeftButton);
    EXPECT_FALSE(dlg.ChannelChoice().isEnabled());
}

} // namespace lutschannel_test
