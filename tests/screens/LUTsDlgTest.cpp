/*
 * Drives the LUT list dialog with clicks, typed keys and curve drags, and checks what reaches the
 * caller's LUTList. Edits stay inside the dialog until OK, so the tests act through Button, Grid
 * and Curve and then read the list and ChosenName. Three supplies the entries and Dump turns a
 * list into text that can be compared before and after. Grid row 0 is the header, so list entry n
 * sits in grid row n + 1, and a current row of -1 means that none is chosen.
 */
#include "screens/images/LUTsDlg.h"

#include "controls/GridCtrl.h"
#include "engine/components/LutCurveControl.h"
#include "platform/ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace lutsdlg_test {

using components::LutTable;

// With a lift of 0 no table is set at all. Any other lift fills channel 0 only, so a lift of 10
// turns input 128 into 138.
LUT Entry(const QString &name, const QString &description, int lift)
{
    LUT lut;
    lut.name = name;
    lut.description = description;
    if (lift) {
        LutTable t{};
        // The clamp keeps the table ascending: with a lift of 20, input 236 gives 255, where a
        // bare cast of 256 would wrap to 0.
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = std::uint8_t(std::min(255, i + lift));
        lut.GetObject()->SetChannelTable(0, t);
    }
    return lut;
}

LUTList Three()
{
    LUTList list;
    list.Add(Entry(QStringLiteral("a"), QStringLiteral("First"), 0));
    list.Add(Entry(QStringLiteral("b"), QStringLiteral("Second"), 10));
    list.Add(Entry(QStringLiteral("c"), QStringLiteral("Third"), 20));
    return list;
}

// What a list holds, tables included, to compare before and after.
QStringList Dump(const LUTList &list)
{
    QStringList out;
    for (int i = 0; i < list.GetCount(); ++i) {
        LUT e = list.GetAt(i);
        QString tables;
        // An entry without an object adds no table text, so an entry that gains one during a test
        // also shows as a difference.
        if (e.object)
            for (int c = 0; c < 4; ++c) {
                LutTable t{};
                e.object->GetChannelTable(c, &t);
                tables += QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(t.data()), 256).toHex());
            }
        out << e.name + QLatin1Char('|') + e.description + QLatin1Char('|') + tables;
    }
    return out;
}

void Click(QPushButton *b)
{
    // An ASSERT ends this helper only, not the calling test; a null button is recorded as a
    // failure and never clicked.
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

void ClickRow(CLUTsDlg &dlg, int row)
{
    QRect r;
    ASSERT_TRUE(dlg.Grid().GetCellRect(row, 1, &r));
    QTest::mouseClick(dlg.Grid().viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// Takes the curve's point at input 128 up to 160, still below its right neighbour's output
// in the tables of Three().
void DragMidpointUp(CLUTsDlg &dlg)
{
    // The press has to land on the curve. Output 138 is 128 plus the lift of 10, so this drag fits
    // entry "b" and no other entry of Three.
    auto &curve = dlg.Curve();
    QTest::mousePress(&curve, Qt::LeftButton, Qt::NoModifier, curve.WidgetPoint(128, 138));
    QTest::mouseMove(&curve, curve.WidgetPoint(128, 150));
    QTest::mouseRelease(&curve, Qt::LeftButton, Qt::NoModifier, curve.WidgetPoint(128, 160));
}

TEST(LUTsDlg, EmptyListOffersNewWhichStartsADescription)
{
    LUTList list;
    CLUTsDlg dlg(list, 1, QString());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    for (int id : {int(CLUTsDlg::IDC_NEW), IDOK, IDCANCEL})
        EXPECT_TRUE(dlg.Button(id)->isEnabled()) << id;
    for (int id : {CLUTsDlg::IDC_REMOVE, CLUTsDlg::IDC_UP, CLUTsDlg::IDC_DOWN})
        EXPECT_FALSE(dlg.Button(id)->isEnabled()) << id;
    EXPECT_FALSE(dlg.Curve().isEnabled());

    Click(dlg.Button(CLUTsDlg::IDC_NEW));
    EXPECT_EQ(dlg.Grid().GetRowCount(), 2);
    EXPECT_EQ(dlg.CurrentRow(), 1);
    EXPECT_TRUE(dlg.Grid().IsEditing());
    EXPECT_TRUE(dlg.Button(CLUTsDlg::IDC_REMOVE)->isEnabled());
    EXPECT_TRUE(dlg.Curve().isEnabled());

    QTest::keyClicks(dlg.Grid().GetEditor(), QStringLiteral("Warm"));
    // No Enter was typed, so OK is clicked while the cell editor is still open and has to take
    // over the pending text.
    Click(dlg.Button(IDOK));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0).description, QStringLiteral("Warm"));
    EXPECT_EQ(list.GetAt(0).colour, 1);
    EXPECT_FALSE(list.GetAt(0).name.isEmpty());
    EXPECT_EQ(dlg.ChosenName(), list.GetAt(0).name);
}

TEST(LUTsDlg, MovesStopAtTheEndsAndDownLeavesTheMovedRowCurrent)
{
    LUTList list = Three();
    CLUTsDlg dlg(list, 0, QStringLiteral("a"));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.CurrentRow(), 1);
    EXPECT_FALSE(dlg.Button(CLUTsDlg::IDC_UP)->isEnabled());
    EXPECT_TRUE(dlg.Button(CLUTsDlg::IDC_DOWN)->isEnabled());
    Click(dlg.Button(CLUTsDlg::IDC_DOWN));
    EXPECT_EQ(dlg.CurrentRow(), 2);
    EXPECT_EQ(dlg.Grid().GetItemText(1, 1), QStringLiteral("Second"));
    EXPECT_EQ(dlg.Grid().GetItemText(2, 1), QStringLiteral("First"));
    ClickRow(dlg, 3);
    EXPECT_EQ(dlg.CurrentRow(), 3);
    EXPECT_FALSE(dlg.Button(CLUTsDlg::IDC_DOWN)->isEnabled());
    EXPECT_TRUE(dlg.Button(CLUTsDlg::IDC_UP)->isEnabled());
    Click(dlg.Button(IDOK));
    ASSERT_EQ(list.GetCount(), 3);
    // Down swapped "a" with "b", giving b, a, c. The later click on row 3 changed only the choice,
    // hence "c" below.
    EXPECT_EQ(list.GetAt(0).name, QStringLiteral("b"));
    EXPECT_EQ(list.GetAt(1).name, QStringLiteral("a"));
    EXPECT_EQ(dlg.ChosenName(), QStringLiteral("c"));
}

TEST(LUTsDlg, OkChangesTheEditedEntryOnlyAndCancelNothing)
{
    LUTList list = Three();
    const QStringList before = Dump(list);
    {
        CLUTsDlg dlg(list, 0, QStringLiteral("b"));
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        DragMidpointUp(dlg);
        Click(dlg.Button(CLUTsDlg::IDC_NEW));
        Click(dlg.Button(IDCANCEL));
    }
    EXPECT_EQ(Dump(list), before);

    CLUTsDlg dlg(list, 0, QStringLiteral("b"));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    DragMidpointUp(dlg);
    Click(dlg.Button(IDOK));
    const QStringList after = Dump(list);
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    LutTable t{};
    list.GetAt(1).object->GetChannelTable(0, &t);
    // The drag ends at 160. The margin of 2 allows for the rounding between widget pixels and
    // table values.
    EXPECT_GE(t[128], 158);
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
}

TEST(LUTsDlg, UnmatchedNameGivesNoCurrentRowAndAnEmptyChoice)
{
    LUTList list = Three();
    CLUTsDlg dlg(list, 0, QStringLiteral("zzz"));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.CurrentRow(), -1);
    EXPECT_FALSE(dlg.Button(CLUTsDlg::IDC_REMOVE)->isEnabled());
    Click(dlg.Button(IDOK));
    EXPECT_EQ(dlg.ChosenName(), QString());
    EXPECT_EQ(list.GetCount(), 3);

    CLUTsDlg removing(list, 0, QStringLiteral("c"));
    removing.show();
    Click(removing.Button(CLUTsDlg::IDC_REMOVE));
    // Removing the last row does not pass the choice to the row above. The three grid rows left
    // are the header and two entries.
    EXPECT_EQ(removing.CurrentRow(), -1);
    EXPECT_EQ(removing.Grid().GetRowCount(), 3);
    Click(removing.Button(IDOK));
    EXPECT_EQ(list.GetCount(), 2);
}

} // namespace lutsdlg_test
