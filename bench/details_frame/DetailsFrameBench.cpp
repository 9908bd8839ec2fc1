// The Details list of a large job through the real Details frame, against Qt's own table filled
// with the same texts. Each side is a window with a folder tree and a table; a repetition clicks
// "All" in the tree, then the heading of a field column (a sort), then a folder (the folder listed
// right after every subject), each timed from the click to the first paint of the table:
//   - the frame: CDetailsFrame on a job made by the document's own operations (bench_make_job's
//     generator: a subject's last name, first name and id, about 30 subjects a folder);
//   - the anchor: a QTreeWidget beside a QTableView over a QStandardItemModel. The texts the frame's
//     table shows (every cell, headings included) are read from it once and kept as UTF-8; a click
//     makes a new model of them (an item per non-empty cell, its text made from the UTF-8 then), its
//     rows in the order of the heading's sort column, as the Details table sorts every listing, and
//     shows it in place of the last one; a heading click sorts the model (QStandardItemModel::sort,
//     what a sorting QTableView does). Qt 6.4 frees a model sorted that way in quadratic time, so
//     after the timed sort the anchor sets that model aside unfreed and shows a copy, untimed.
// Both sides run in the same rounds, taking turns; the figure of an operation is the median of the
// per-round ratios frame / anchor, on the process's CPU time (--clock=wall for the wall clock).
//
// Goals, at 100,000 subjects:
//   - time of "All", of the sort and of the folder <= 1.0 x the anchor's;
//   - memory added <= 1.0 x the anchor's, in bytes held in the heap (whatever pages the heap had
//     from before): by "All" from before the click to its paint, by the sort what it holds beyond
//     that, by the folder what is held after it beyond what was before "All". Each is measured in a
//     process of its own per side and size (the program runs itself), after the job, the windows
//     and the texts are made; below 1 MiB a figure counts as 1 MiB, where the allocator's rounding
//     decides more than the table;
//   - growth from 10,000 to 100,000 subjects, in time of each operation and in memory added by
//     "All", <= the anchor's growth (the ratio of the two growths <= 1.0).
// Exit code 1 when a goal is missed or a side failed (a paint that never came, a child that failed).
// Run a release build: bench_details_frame [harness options] [--rounds=N] [--subjects=N].

#include "bench/make_job/JobGenerator.h"
#include "bench/support/Harness.h"
#include "controls/GridCtrl.h"
#include "controls/MyTreeCtrl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/JobApplication.h"
#include "images/ImageStore.h"
#include "screens/details/DetailsDataItemsPage.h"
#include "screens/details/DetailsDataView.h"
#include "screens/details/DetailsFoldersView.h"
#include "screens/details/DetailsFrame.h"
#include "screens/details/DetailsServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

using benchharness::Stopwatch;
using benchharness::Summarise;
using benchharness::Summary;

constexpr int kSortColumn = 3; // the first subject field: the last name
constexpr double kMiB = 1024.0 * 1024.0;

enum Op { OpAll, OpSort, OpFolder, OpCount };
const char *const kOpNames[OpCount] = {"\"All\"", "sort by a heading", "a folder after \"All\""};

// Sees the first paint of a widget after Arm().
class PaintWatch : public QObject
{
public:
    void Arm() { m_painted = false; }
    bool Painted() const { return m_painted; }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

// Runs the events until the watched widget has painted; false when it did not within 30 s. A
// window's paint may wait for its platform's next frame, so this waits for events instead of
// spinning.
bool WaitForPaint(const PaintWatch &watch)
{
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;
    wake.start(10);
    while (!watch.Painted() && elapsed.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return watch.Painted();
}

void Click(QWidget *viewport, const QPoint &at)
{
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
}

// The bytes the program holds in its heap (small blocks and mapped ones): what a listing keeps,
// whatever the heap's history of freed pages.
double LiveBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// The texts of a listing as the table shows them, row by row (column 0 the numbers).
struct TableTexts {
    std::vector<std::string> headings;
    std::vector<std::string> cells;
    int rows = 0;
    int cols = 0;
};

TableTexts ReadTexts(CGridCtrl &table)
{
    TableTexts texts;
    texts.cols = table.GetColumnCount();
    for (int c = 0; c < texts.cols; ++c)
        texts.headings.push_back(table.GetItemText(0, c).toStdString());
    const int rows = table.GetRowCount(FALSE);
    for (int r = table.GetFixedRowCount(); r < rows; ++r, ++texts.rows)
        for (int c = 0; c < texts.cols; ++c)
            texts.cells.push_back(table.GetItemText(r, c).toStdString());
    return texts;
}

// One side of the comparison: a click on "All", on a heading, on a folder, each waiting for the
// table's paint. Each returns false when the paint did not come.
class Side
{
public:
    virtual ~Side() = default;
    virtual bool ClickAll() = 0;
    virtual bool ClickHeading() = 0;
    virtual bool ClickFolder() = 0;
    /// Untimed, after a timed sort.
    virtual void AfterSort() {}
    /// Bytes the side put aside untimed and keeps, not part of what a listing holds.
    virtual double SetAsideBytes() const { return 0; }
    bool Run(Op op)
    {
        switch (op) {
        case OpAll: return ClickAll();
        case OpSort: return ClickHeading();
        default: return ClickFolder();
        }
    }
};

// The real Details frame on a generated job.
class FrameSide : public Side
{
public:
    explicit FrameSide(int subjects)
    {
        m_doc = std::make_unique<CTheDocument>(&m_app);
        InstallImagesJobPart(*m_doc);
        if (!m_doc->NewFile())
            throw std::runtime_error("a new job could not be started");
        jobgen::FillJob(*m_doc, subjects, std::max(10, subjects / 30));
        m_frame = std::make_unique<CDetailsFrame>(m_doc.get(), DetailsServices());
        m_frame->resize(1200, 800);
        m_frame->ActivateMode();
        if (!QTest::qWaitForWindowExposed(m_frame.get()))
            throw std::runtime_error("the Details frame was not shown");
        FileNewEvent opened;
        m_doc->FireEvent(opened);
        QApplication::processEvents();
        m_tree = m_frame->FoldersView()->Tree();
        auto *page = dynamic_cast<CDetailsDataItemsPage *>(m_frame->DataView()->GetPage());
        if (!page)
            throw std::runtime_error("the Details data view has no subjects table");
        m_table = page->Table();
        m_table->viewport()->installEventFilter(&m_watch);
        // The first folder below the first top-level folder, where subjects have their home.
        QTreeWidgetItem *top = m_frame->FoldersView()->FoldersNode()->child(0);
        if (!top)
            throw std::runtime_error("the job has no folders");
        m_tree->expandItem(top);
        m_folder = top->childCount() > 0 ? top->child(0) : top;
        QApplication::processEvents();
    }

    bool ClickAll() override { return ClickNode(m_frame->FoldersView()->AllNode()); }
    bool ClickFolder() override { return ClickNode(m_folder); }
    bool ClickHeading() override
    {
        QRect cell;
        if (!m_table->GetCellRect(0, kSortColumn, &cell))
            return false;
        m_watch.Arm();
        Click(m_table->viewport(), cell.center());
        return WaitForPaint(m_watch);
    }

    CGridCtrl &Table() const { return *m_table; }

private:
    bool ClickNode(QTreeWidgetItem *node)
    {
        const QRect at = m_tree->visualItemRect(node);
        if (!at.isValid())
            return false;
        m_watch.Arm();
        Click(m_tree->viewport(), at.center());
        return WaitForPaint(m_watch) && m_tree->currentItem() == node;
    }

    HeadlessJobApplication m_app;
    std::unique_ptr<CTheDocument> m_doc;
    std::unique_ptr<CDetailsFrame> m_frame;
    CMyTreeCtrl *m_tree = nullptr;
    CGridCtrl *m_table = nullptr;
    QTreeWidgetItem *m_folder = nullptr;
    PaintWatch m_watch;
};

// Qt's table over a standard model of the same texts.
class AnchorSide : public Side
{
public:
    AnchorSide(TableTexts all, TableTexts folder) : m_all(std::move(all)), m_folderTexts(std::move(folder))
    {
        auto *layout = new QHBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_tree = new QTreeWidget(&m_window);
        m_tree->setHeaderHidden(true);
        m_tree->setFixedWidth(400);
        m_allNode = new QTreeWidgetItem(m_tree, QStringList(QStringLiteral("All")));
        auto *folders = new QTreeWidgetItem(m_tree, QStringList(QStringLiteral("Folders")));
        m_folderNode = new QTreeWidgetItem(folders, QStringList(QStringLiteral("Class")));
        m_tree->expandAll();
        m_view = new QTableView(&m_window);
        layout->addWidget(m_tree);
        layout->addWidget(m_view);
        QHeaderView *header = m_view->horizontalHeader();
        header->setSectionsClickable(true);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(1, Qt::AscendingOrder);
        // What a sorting view does on a heading click, without its sort on every new model.
        QObject::connect(header, &QHeaderView::sectionClicked, [this, header](int section) {
            const Qt::SortOrder order = section == header->sortIndicatorSection()
                    && header->sortIndicatorOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
            header->setSortIndicator(section, order);
            if (m_model)
                m_model->sort(section, order);
        });
        QObject::connect(m_tree, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem *now, QTreeWidgetItem *) {
            List(now == m_allNode ? &m_all : now == m_folderNode ? &m_folderTexts : nullptr);
        });
        m_view->viewport()->installEventFilter(&m_watch);
        m_window.resize(1200, 800);
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            throw std::runtime_error("the anchor's window was not shown");
        // A tree given the focus makes its first node current: start from "Folders", nothing listed.
        m_tree->setCurrentItem(folders);
        QApplication::processEvents();
    }

    bool ClickAll() override { return ClickNode(m_allNode); }
    bool ClickFolder() override { return ClickNode(m_folderNode); }
    bool ClickHeading() override
    {
        QHeaderView *header = m_view->horizontalHeader();
        const int x = header->sectionViewportPosition(kSortColumn) + header->sectionSize(kSortColumn) / 2;
        m_watch.Arm();
        Click(header->viewport(), QPoint(x, header->height() / 2));
        return WaitForPaint(m_watch);
    }

private:
    bool ClickNode(QTreeWidgetItem *node)
    {
        m_tree->scrollToItem(node);
        const QRect at = m_tree->visualItemRect(node);
        if (!at.isValid())
            return false;
        m_watch.Arm();
        Click(m_tree->viewport(), at.center());
        // The view's own request for a paint, made inside the tree's mouse handler, is lost under
        // the offscreen platform (nothing paints for seconds): ask again once the click is done.
        m_view->viewport()->update();
        return WaitForPaint(m_watch) && m_tree->currentItem() == node;
    }

    // Shows a new model of the texts in the order of the heading's sort column: the rows are put
    // in that order as they are made (a stable sort of the texts as QStandardItemModel compares
    // them), so the model is one Qt can free in linear time (see AfterSort).
    void List(const TableTexts *texts)
    {
        const int rows = texts ? texts->rows : 0;
        const int cols = texts ? texts->cols : 0;
        m_texts = texts;
        auto model = std::make_unique<QStandardItemModel>(rows, cols);
        if (texts)
            Fill(*model, *texts);
        Show(std::move(model));
    }

    void Fill(QStandardItemModel &model, const TableTexts &texts) const
    {
        const int cols = texts.cols;
        QStringList headings;
        for (const std::string &h : texts.headings)
            headings.push_back(QString::fromStdString(h));
        model.setHorizontalHeaderLabels(headings);
        std::vector<QString> cells;
        cells.reserve(texts.cells.size());
        for (const std::string &text : texts.cells)
            cells.push_back(QString::fromStdString(text));
        const QHeaderView *header = m_view->horizontalHeader();
        const int key = header->sortIndicatorSection();
        const bool descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
        std::vector<int> order(std::size_t(texts.rows));
        for (int r = 0; r < texts.rows; ++r)
            order[std::size_t(r)] = r;
        if (key >= 0 && key < cols)
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const int c = QString::compare(cells[std::size_t(a) * std::size_t(cols) + std::size_t(key)],
                                               cells[std::size_t(b) * std::size_t(cols) + std::size_t(key)]);
                return descending ? c > 0 : c < 0;
            });
        for (int r = 0; r < texts.rows; ++r)
            for (int c = 0; c < cols; ++c) {
                QString &text = cells[std::size_t(order[std::size_t(r)]) * std::size_t(cols) + std::size_t(c)];
                if (!text.isEmpty())
                    model.setItem(r, c, new QStandardItem(std::move(text)));
            }
    }

    void Show(std::unique_ptr<QStandardItemModel> model)
    {
        QItemSelectionModel *oldSelection = m_view->selectionModel();
        m_view->setModel(model.get());
        delete oldSelection;
        m_model = std::move(model);
    }

public:
    // Qt 6.4 frees a model sorted by QStandardItemModel::sort in quadratic time (each item looks
    // for its place from where it was before the sort: minutes for 100,000 rows). After a timed
    // heading sort the model is set aside for good, never freed, and one made in the same order
    // takes its place, untimed; its bytes count as set aside, not as held.
    void AfterSort() override
    {
        if (!m_model || !m_texts)
            return;
        const double before = LiveBytes();
        auto fresh = std::make_unique<QStandardItemModel>(m_texts->rows, m_texts->cols);
        Fill(*fresh, *m_texts);
        m_setAsideBytes += LiveBytes() - before;
        QStandardItemModel *sorted = m_model.release();
        Show(std::move(fresh));
        m_setAside.push_back(sorted);
    }
    double SetAsideBytes() const override { return m_setAsideBytes; }

private:
    const TableTexts *m_texts = nullptr;
    std::vector<QStandardItemModel *> m_setAside; // never freed
    double m_setAsideBytes = 0;
    TableTexts m_all;
    TableTexts m_folderTexts;
    QWidget m_window;
    QTreeWidget *m_tree = nullptr;
    QTableView *m_view = nullptr;
    QTreeWidgetItem *m_allNode = nullptr;
    QTreeWidgetItem *m_folderNode = nullptr;
    std::unique_ptr<QStandardItemModel> m_model;
    PaintWatch m_watch;
};

// The frame and its anchor on a job of one size; the anchor's texts are the frame's.
struct Pair {
    std::unique_ptr<FrameSide> frame;
    std::unique_ptr<AnchorSide> anchor;
};

Pair MakePair(int subjects)
{
    Pair pair;
    pair.frame = std::make_unique<FrameSide>(subjects);
    if (!pair.frame->ClickAll())
        throw std::runtime_error("the frame's list of every subject never painted");
    TableTexts all = ReadTexts(pair.frame->Table());
    if (all.rows != subjects)
        throw std::runtime_error("the frame listed " + std::to_string(all.rows) + " of " + std::to_string(subjects)
                                 + " subjects");
    if (!pair.frame->ClickFolder())
        throw std::runtime_error("the frame's list of a folder never painted");
    TableTexts folder = ReadTexts(pair.frame->Table());
    pair.anchor = std::make_unique<AnchorSide>(std::move(all), std::move(folder));
    return pair;
}

// ---- memory, in a process of its own -----------------------------------------------------------------

int Failed(const char *side, Op op)
{
    std::fprintf(stderr, "the %s's %s never painted\n", side, kOpNames[op]);
    return 1;
}

// The child: makes the pair, then on the side asked lists "All", sorts and lists the folder,
// printing the memory each added.
int MemoryChild(const char *side, int subjects)
{
    Pair pair = MakePair(subjects);
    Side &s = std::strcmp(side, "frame") == 0 ? static_cast<Side &>(*pair.frame) : *pair.anchor;
    QApplication::processEvents();
    const double before = LiveBytes();
    if (!s.ClickAll())
        return Failed(side, OpAll);
    const double all = LiveBytes() - before;
    if (!s.ClickHeading())
        return Failed(side, OpSort);
    const double sort = LiveBytes() - before - all;
    s.AfterSort();
    if (!s.ClickFolder())
        return Failed(side, OpFolder);
    const double folder = LiveBytes() - before - s.SetAsideBytes();
    std::printf("memory %.0f %.0f %.0f\n", all, sort, folder);
    return 0;
}

struct MemoryFigures {
    bool ok = false;
    double added[OpCount] = {};
};

MemoryFigures RunMemoryChild(const char *program, const char *side, int subjects)
{
    MemoryFigures figures;
    const std::string command = std::string("'") + program + "' --memory-child " + side + " "
        + std::to_string(subjects) + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return figures;
    char line[256];
    bool read = false;
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "memory %lf %lf %lf", &figures.added[0], &figures.added[1], &figures.added[2]) == 3)
            read = true;
    figures.ok = pclose(pipe) == 0 && read;
    return figures;
}

double FloorMiB(double bytes)
{
    return std::max(bytes, kMiB);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0) {
        QApplication app(argc, argv);
        try {
            return MemoryChild(argv[2], std::atoi(argv[3]));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const std::string program = argv[0];
    benchharness::Harness bench("bench_details_frame", argc, argv);
    int rounds = 7;
    int large = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--subjects=", 11) == 0)
            large = std::max(100, std::atoi(argv[i] + 11));
    }
    const int small = large / 10;
    const int sizes[2] = {small, large};

    // Memory first, each side and size in a process of its own.
    MemoryFigures memory[2][2]; // [size][frame, anchor]
    bool memoryOk = true;
    for (int s = 0; s < 2; ++s)
        for (int k = 0; k < 2; ++k) {
            memory[s][k] = RunMemoryChild(program.c_str(), k == 0 ? "frame" : "anchor", sizes[s]);
            if (!memory[s][k].ok) {
                bench.Fail(std::string("the memory run of the ") + (k == 0 ? "frame" : "anchor") + " at "
                           + std::to_string(sizes[s]) + " subjects failed");
                memoryOk = false;
            }
        }

    benchharness::KeepFreedMemory();
    QApplication app(argc, argv);
    Stopwatch::UseCpuClock() = bench.Defaults().clock == benchharness::Timing::Cpu;
    Pair pairs[2];
    try {
        for (int s = 0; s < 2; ++s)
            pairs[s] = MakePair(sizes[s]);
    } catch (const std::exception &e) {
        bench.Fail(e.what());
        return bench.Finish();
    }

    // Per round and size: each side runs "All", the sort, the folder; the sides take turns first.
    std::vector<double> times[2][2][OpCount]; // [size][frame, anchor][op]
    bool failed = false;
    for (int r = -1; r < rounds && !failed; ++r) {
        for (int s = 0; s < 2 && !failed; ++s) {
            for (int turn = 0; turn < 2 && !failed; ++turn) {
                const int k = (r + s + turn) % 2;
                Side &side = k == 0 ? static_cast<Side &>(*pairs[s].frame) : *pairs[s].anchor;
                for (int op = 0; op < OpCount; ++op) {
                    const Stopwatch watch;
                    if (!side.Run(Op(op))) {
                        bench.Fail(std::string(k == 0 ? "the frame's " : "the anchor's ") + kOpNames[op] + " at "
                                   + std::to_string(sizes[s]) + " subjects never painted");
                        failed = true;
                        break;
                    }
                    const double seconds = watch.Seconds();
                    if (r >= 0) // round -1 warms both sides up
                        times[s][k][op].push_back(seconds);
                    if (op == OpSort)
                        side.AfterSort();
                }
            }
        }
    }
    if (failed)
        return bench.Finish();

    const char *clock = bench.Defaults().clock == benchharness::Timing::Cpu ? "CPU time" : "wall time";
    for (int op = 0; op < OpCount; ++op) {
        std::vector<double> ratio[2], growth;
        for (int r = 0; r < rounds; ++r) {
            for (int s = 0; s < 2; ++s)
                ratio[s].push_back(times[s][0][op][r] / times[s][1][op][r]);
            growth.push_back((times[1][0][op][r] / times[0][0][op][r]) / (times[1][1][op][r] / times[0][1][op][r]));
        }
        char baseline[256];
        std::snprintf(baseline, sizeof baseline, "frame %s, anchor %s at %d subjects (medians, %s)",
                      benchharness::FormatSeconds(Summarise(times[1][0][op]).median).c_str(),
                      benchharness::FormatSeconds(Summarise(times[1][1][op]).median).c_str(), large, clock);
        bench.Check(std::string("time of ") + kOpNames[op] + " of " + std::to_string(large) + " subjects, frame/anchor",
                    Summarise(ratio[1]), 1.0, "", baseline);
        std::snprintf(baseline, sizeof baseline, "frame %s, anchor %s at %d subjects",
                      benchharness::FormatSeconds(Summarise(times[0][0][op]).median).c_str(),
                      benchharness::FormatSeconds(Summarise(times[0][1][op]).median).c_str(), small);
        std::printf("bench_details_frame: time of %s of %d subjects, frame/anchor = %.4g (not judged) | %s\n",
                    kOpNames[op], small, Summarise(ratio[0]).median, baseline);
        bench.Check(std::string("growth in time of ") + kOpNames[op] + " from " + std::to_string(small) + " to "
                        + std::to_string(large) + ", frame's/anchor's",
                    Summarise(growth), 1.0, "", "the same rounds");
    }
    if (memoryOk) {
        for (int op = 0; op < OpCount; ++op) {
            char baseline[160];
            std::snprintf(baseline, sizeof baseline, "frame %.1f MiB, anchor %.1f MiB (%d subjects: %.1f, %.1f)",
                          memory[1][0].added[op] / kMiB, memory[1][1].added[op] / kMiB, small,
                          memory[0][0].added[op] / kMiB, memory[0][1].added[op] / kMiB);
            bench.Check(std::string("memory added by ") + kOpNames[op] + " of " + std::to_string(large)
                            + " subjects, frame/anchor",
                        FloorMiB(memory[1][0].added[op]) / FloorMiB(memory[1][1].added[op]), 1.0, "", baseline);
        }
        const double frameGrowth = FloorMiB(memory[1][0].added[OpAll]) / FloorMiB(memory[0][0].added[OpAll]);
        const double anchorGrowth = FloorMiB(memory[1][1].added[OpAll]) / FloorMiB(memory[0][1].added[OpAll]);
        char baseline[120];
        std::snprintf(baseline, sizeof baseline, "frame's growth %.3g, anchor's %.3g", frameGrowth, anchorGrowth);
        bench.Check(std::string("growth in memory added by \"All\" from ") + std::to_string(small) + " to "
                        + std::to_string(large) + ", frame's/anchor's",
                    frameGrowth / anchorGrowth, 1.0, "", baseline);
    }
    return bench.Finish();
}
