// How the owner-drawn cell list scales: painting a page must not depend on how many items the list holds,
// and filling the list must grow linearly with the items. The program checks
//   paint of a page in 10,000 items   <= 1.5 x the same page in 100 items
//   SetItems of 20,000 items          <= 2.5 x SetItems of 10,000
// each the median of per-round ratios timed in alternating rounds (bench/support/Harness.h), and exits
// with 1 when either is exceeded. Run a release build: bench_cell_list_bench [harness options].
#include "bench/support/Harness.h"
#include "controls/OwnerCellCtl.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <vector>

namespace {

// Draws every cell with a fill and the cell border, as a thumbnail owner draws a cell whose picture is not loaded yet.
class BenchOwner : public COwnerCellCtlOwner
{
public:
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &cell, const QRect &, int) override
    {
        dc->fillRect(cell.adjusted(1, 1, -1, -1), index < 0 ? Qt::white : QColor(index % 256, 80, 160));
        COwnerCellCtl::DrawCellBorder(dc, cell, index >= 0, index >= 0 && ctl->IsItemSelected(index));
        return true;
    }
};

std::vector<void *> Data(int count)
{
    std::vector<void *> data(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        data[size_t(i)] = reinterpret_cast<void *>(intptr_t(i + 1));
    return data;
}

// A list of count items with a page in the middle of it on screen, a few items there selected.
struct PagedList
{
    BenchOwner owner;
    COwnerCellCtl ctl;
    std::vector<void *> data;
    QImage target;

    explicit PagedList(int count) : ctl(8, 6, COwnerCellCtl::OCS_MULTISELECT, &owner), data(Data(count))
    {
        ctl.Create(COwnerCtl::WS_VSCROLL, QRect(0, 0, 800, 600), nullptr, 1);
        ctl.SetItems(count, data.data());
        ctl.SetTopIndex(count / 2);
        for (int i = 0; i < 5; ++i)
            ctl.SetItemSelected(ctl.GetTopIndex() + i * 3, true);
        target = QImage(ctl.GetClientRect().size(), QImage::Format_ARGB32_Premultiplied);
    }
    void Paint()
    {
        QPainter p(&target);
        ctl.Paint(&p, ctl.GetClientRect(), ctl.GetClientRect());
    }
};

// Fills one list again and again with the same count of items.
struct FilledList
{
    BenchOwner owner;
    COwnerCellCtl ctl;
    std::vector<void *> data;

    explicit FilledList(int count) : ctl(8, 6, 0, &owner), data(Data(count))
    {
        ctl.Create(COwnerCtl::WS_VSCROLL, QRect(0, 0, 800, 600), nullptr, 1);
    }
    void Fill()
    {
        if (ctl.SetItems(int(data.size()), data.data()) != int(data.size()))
            std::abort();
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_cell_list_bench", argc, argv);
    QApplication app(argc, argv);

    PagedList small(100), large(10000);
    bench.Ratio({"paint a page of 10,000 items", [&] { large.Paint(); }},
                {"paint a page of 100 items", [&] { small.Paint(); }}, 1.5);
    FilledList ten(10000), twenty(20000);
    bench.Ratio({"SetItems of 20,000", [&] { twenty.Fill(); }}, {"SetItems of 10,000", [&] { ten.Fill(); }}, 2.5);
    return bench.Finish();
}
