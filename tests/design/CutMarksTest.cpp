// Cut-mark sets: split geometry, the record, the template's set and the dialog.
#include "DesignFixtures.h"

#include "common/Archive.h"
#include "controls/GridCtrl.h"
#include "controls/MenuListCtl.h"
#include "design/DesignDialogs.h"
#include "support/DialogControls.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace design_fixtures;

namespace {

// Keeps the marks in the order given, without sorting, so a test can hand over an unsorted set and
// see who puts it in order.
CUTMARKS MarkSet(int units, bool horizontal, std::initializer_list<CUTMARK> marks)
{
    CUTMARKS s;
    s.units = units;
    s.horizontal = horizontal;
    for (const CUTMARK &m : marks)
        s.marks.push_back(m);
    return s;
}

// One expected piece. The soft offsets count from the start of the piece, not of the page: a soft
// mark at 5 in the piece from 2 to 6 is expected as 3.
struct PieceRow {
    // Given in the units passed to Split, not in those of the set, so a mark at 50.8 mm is
    // expected at 2 when the split is in inches.
    double from, to; // along the axis
    std::vector<float> soft;
    bool endFlag;
};

} // namespace

TEST(CutMarksSplit, PiecesAlongTheAxis)
{
    const struct {
        const char *name;
        CUTMARKS set;
        int units;
        // A horizontal set is cut along the width, any other along the height. That is why the
        // vertical row ends its last piece at 8 and the horizontal rows end at 10.
        float width, height;
        // Only hard marks strictly inside the length part the page. Marks at 0 and at 10 would
        // otherwise give pieces of no size, so that row still expects one piece from 0 to 10.
        std::vector<PieceRow> pieces;
    } rows[] = {
        {"2 hard 5 soft 6 hard", MarkSet(3, true, {{2, true, false}, {5, false, false}, {6, true, false}}), 3, 10, 8,
         {{0, 2, {}, false}, {2, 6, {3}, false}, {6, 10, {}, false}}},
        {"no marks", MarkSet(3, true, {}), 3, 10, 8, {{0, 10, {}, false}}},
        {"hard at 0 and at the length", MarkSet(3, true, {{0, true, false}, {10, true, false}}), 3, 10, 8,
         {{0, 10, {}, false}}},
        {"soft at the length is not listed", MarkSet(3, true, {{4, true, false}, {7, false, false}, {10, false, true}}), 3,
         10, 8, {{0, 4, {}, false}, {4, 10, {3}, true}}},
        {"end flag of the ending mark", MarkSet(3, false, {{3, true, true}}), 3, 10, 8, {{0, 3, {}, true}, {3, 8, {}, false}}},
        {"set in mm, split in inch", MarkSet(4, true, {{50.8, true, false}}), 3, 10, 8, {{0, 2, {}, false}, {2, 10, {}, false}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        const auto pieces = r.set.Split(r.units, r.width, r.height);
        // Stops the test on a wrong count, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(pieces.size(), r.pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const auto &p = pieces[i];
            const PieceRow &want = r.pieces[i];
            // From here the checks speak of "along" and "across", so one set of expectations
            // serves both directions.
            const double along = r.set.horizontal ? p.frame.cx : p.frame.cy;
            const double size = r.set.horizontal ? p.frame.width : p.frame.height;
            const double across = r.set.horizontal ? p.frame.height : p.frame.width;
            const double acrossCentre = r.set.horizontal ? p.frame.cy : p.frame.cx;
            // A frame holds its centre, not its edge: the piece from 2 to 6 has its centre at 4
            // and a size of 4.
            EXPECT_NEAR(along, (want.from + want.to) / 2, 1e-4) << i;
            EXPECT_NEAR(size, want.to - want.from, 1e-4) << i;
            EXPECT_NEAR(across, r.set.horizontal ? r.height : r.width, 1e-6);
            // Across the cuts each piece spans the whole page, so its centre lies at half that
            // size: 4 for a height of 8.
            EXPECT_NEAR(acrossCentre, across / 2, 1e-6);
            EXPECT_EQ(p.frame.units, r.units);
            EXPECT_EQ(p.softCuts.orientation, r.set.horizontal ? 1 : 2);
            // Exact comparison works here because the expected offsets are small whole numbers,
            // which a float holds without rounding.
            EXPECT_EQ(std::vector<float>(p.softCuts.positions.begin(), p.softCuts.positions.end()), want.soft) << i;
            EXPECT_EQ(p.endFlag, want.endFlag) << i;
        }
    }
}

TEST(CutMarksRecord, BytesFlagsAndSchema)
{
    const CUTMARKS set = MarkSet(3, true, {{2, true, false}, {5, false, false}});
    jvq::TArchiveMemory ar;
    WriteCutMarks(ar, set);
    // The record opens with 00 01 for the schema, 01 for horizontal, then units 3 and count 2 as
    // little-endian 32-bit numbers. Each mark follows as an 8-byte double and one flag byte, so
    // 2.0 hard ends in 40 01 and 5.0 soft in 14 40 00.
    EXPECT_EQ(ar.ToByteArray().toHex(' ').toStdString(),
              QByteArray::fromHex("0001010300000002000000" "000000000000004001" "000000000000144000").toHex(' ').toStdString());

    // One vertical mark at 3.0 whose flag byte 03 joins hard (1) and the end flag (2). The two ff
    // bytes lie after the counted mark and must not disturb the read.
    jvq::TArchiveMemory flags3(QByteArray::fromHex("00010003000000010000000000000000000840" "03" "ffff"));
    CUTMARKS read;
    ReadCutMarks(flags3, read);
    ASSERT_EQ(read.marks.size(), 1u);
    EXPECT_TRUE(read.marks[0].hard);
    EXPECT_TRUE(read.marks[0].endFlag);
    EXPECT_FALSE(read.horizontal);
    jvq::TArchiveMemory again;
    WriteCutMarks(again, read);
    // Byte 19 is the first mark's flag byte: 11 bytes of heading plus 8 of offset come before it.
    // Both flags have to survive the round trip.
    EXPECT_EQ(quint8(again.ToByteArray().at(19)), 3u);

    // Differs from a valid empty record in its second byte, 02 instead of 01, so the schema alone
    // must cause the refusal.
    jvq::TArchiveMemory major2(QByteArray::fromHex("0002010300000000000000"));
    try {
        ReadCutMarks(major2, read);
        ADD_FAILURE() << "major 2 read";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QLatin1String("CutMarks(80)"))) << e.what();
    }
    // The count promises two marks but the bytes run out before both are complete, which has to
    // raise an error and not yield a shorter set.
    jvq::TArchiveMemory cut(QByteArray::fromHex("00010103000000020000000000000000000040"));
    try {
        ReadCutMarks(cut, read);
        ADD_FAILURE() << "a cut record read";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
    }
}

TEST(CutMarksTemplate, EqualSetLeavesModifiedAndChangedAlone)
{
    auto t = CreateDesignOfKind(5);
    ASSERT_TRUE(t->New());
    // Cleared so that a modified flag seen later can only come from SetCutMarks.
    t->SetModifiedFlag(false);
    // A copy, so adding a mark to it below leaves the template's own set as it was until
    // SetCutMarks is called.
    CUTMARKS same = t->GetCutMarks();
    t->SetCutMarks(same);
    EXPECT_FALSE(t->IsModified());
    EXPECT_FALSE(t->GetCutMarks().changed);
    same.marks.push_back(CUTMARK{1, true, false});
    t->SetCutMarks(same);
    EXPECT_TRUE(t->IsModified());
    EXPECT_TRUE(t->GetCutMarks().changed);
}

namespace {

QPushButton *Button(QWidget *dialog, int id)
{
    return ControlOf<QPushButton>(*dialog, id);
}

// Clicks the cell at the centre of (row, col) in the table's viewport.
void ClickCell(CGridCtrl *grid, int row, int col)
{
    QRect rect;
    // A failed ASSERT returns from this helper only; the calling test records the failure and
    // carries on.
    ASSERT_TRUE(grid->GetCellRect(row, col, &rect));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

TEST(CutMarksDialog, EmptySetShowsHeadingRowOnlyAndNewOkAddsHardMarkAtZero)
{
    CUTMARKS none;
    none.units = 3;
    CDesignCutMarksDlg dlg(none);
    dlg.show();
    // The heading counts as row 0, so one row means an empty set and the first mark sits in row 1.
    EXPECT_EQ(dlg.Table()->GetRowCount(), 1);
    EXPECT_EQ(dlg.Table()->GetItemText(0, 1), QStringLiteral("Offset"));
    EXPECT_EQ(dlg.Table()->GetItemText(0, 2), QStringLiteral("Hard"));
    // The two value columns share the table's width: each is wider than its heading.
    const QFontMetrics metrics(dlg.Table()->font());
    EXPECT_GE(dlg.Table()->GetColumnWidth(1), metrics.horizontalAdvance(QStringLiteral("Offset")));
    EXPECT_GE(dlg.Table()->GetColumnWidth(2), metrics.horizontalAdvance(QStringLiteral("Hard")));
    EXPECT_TRUE(dlg.findChild<QRadioButton *>(QString::number(CDesignCutMarksDlg::IDC_HORIZONTAL))->isChecked());
    EXPECT_FALSE(Button(&dlg, CDesignCutMarksDlg::IDC_REMOVE)->isEnabled()) << "no row is current";
    QTest::mouseClick(Button(&dlg, CDesignCutMarksDlg::IDC_NEW), Qt::LeftButton);
    EXPECT_EQ(dlg.Table()->GetRowCount(), 2);
    // The new row's Hard cell shows a ticked box: more dark pixels than an empty cell has.
    dlg.Table()->EndEditing();
    const QImage picture = dlg.Table()->RenderToImage();
    QRect hardCell;
    ASSERT_TRUE(dlg.Table()->GetCellRect(1, 2, &hardCell));
    int dark = 0;
    // Leaves out a two-pixel border, so that grid lines are not counted as part of the box, and
    // stays within the picture so that pixel() is never asked for a point outside it.
    const QRect inner = hardCell.adjusted(2, 2, -2, -2).intersected(picture.rect());
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            dark += qGray(picture.pixel(x, y)) < 128;
    EXPECT_GT(dark, 4) << "a check box is drawn";
    EXPECT_TRUE(Button(&dlg, CDesignCutMarksDlg::IDC_REMOVE)->isEnabled());
    // Button 1 accepts the dialog and button 2, used further down, rejects it.
    QTest::mouseClick(Button(&dlg, 1), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(dlg.Marks().marks.size(), 1u);
    EXPECT_EQ(dlg.Marks().marks[0].offset, 0.0);
    EXPECT_TRUE(dlg.Marks().marks[0].hard);
}

TEST(CutMarksDialog, UnitSwitchSortEndFlagsRemoveAndCancel)
{
    CUTMARKS set = MarkSet(3, false, {{1, true, true}});
    {
        CDesignCutMarksDlg dlg(set);
        dlg.show();
        auto *units = dlg.findChild<CMenuListCtl *>(QString::number(CDesignCutMarksDlg::IDC_UNITS));
        ASSERT_NE(units, nullptr);
        // The units list notifies on a choice; choose mm, then inch again.
        units->SelectKey(4);
        units->SendNotifyRecord(units, CMenuListCtl::NM_CHOSEN, std::make_unique<NMHDR>().get());
        // 1 inch is 25.4 mm, and the cell holds it as the whole number 25.
        EXPECT_EQ(dlg.Table()->GetItemValue(1, 1).ChangedType(VT_I4).lVal(), 25);
        units->SelectKey(3);
        units->SendNotifyRecord(units, CMenuListCtl::NM_CHOSEN, std::make_unique<NMHDR>().get());
        QTest::mouseClick(Button(&dlg, 1), Qt::LeftButton);
        ASSERT_EQ(dlg.Marks().marks.size(), 1u);
        // Switching back converts the rounded cell, not the original inch: 25 / 25.4 = 0.98425. A
        // round trip through mm therefore does not return the 1 that went in.
        EXPECT_DOUBLE_EQ(dlg.Marks().marks[0].offset, 0.984251968503937);
        // The mark went in with its end flag set; accepting the dialog drops it.
        EXPECT_FALSE(dlg.Marks().marks[0].endFlag);
        EXPECT_FALSE(dlg.Marks().horizontal);
        EXPECT_EQ(dlg.Marks().units, 3);
    }
    {
        CDesignCutMarksDlg dlg(MarkSet(4, true, {{5, true, true}, {2, false, false}, {8, true, false}}));
        dlg.show();
        QTest::mouseClick(Button(&dlg, 1), Qt::LeftButton);
        std::vector<double> offsets;
        for (const CUTMARK &m : dlg.Marks().marks) {
            offsets.push_back(m.offset);
            EXPECT_FALSE(m.endFlag);
        }
        // The marks went in as 5, 2, 8 and come out of OK in ascending order.
        EXPECT_EQ(offsets, (std::vector<double>{2, 5, 8}));
    }
    {
        CUTMARKS before = MarkSet(4, true, {{5, true, false}, {2, false, false}});
        CDesignCutMarksDlg dlg(before);
        dlg.show();
        // Remove acts on the current row, so a cell must be clicked before the button is enabled.
        ClickCell(dlg.Table(), 1, 1);
        EXPECT_TRUE(Button(&dlg, CDesignCutMarksDlg::IDC_REMOVE)->isEnabled());
        QTest::mouseClick(Button(&dlg, CDesignCutMarksDlg::IDC_REMOVE), Qt::LeftButton);
        // The heading and the one mark left of two.
        EXPECT_EQ(dlg.Table()->GetRowCount(), 2);
        QTest::mouseClick(Button(&dlg, 2), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_TRUE(dlg.Marks() == before) << "Cancel reads nothing";
    }
}
