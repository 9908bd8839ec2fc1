// Unticking a folder in "Subjects to Include" must cost about as much as listing the
// remaining subjects once: in a job of 5,000 subjects in 200 folders with "All" ticked,
// unticking one folder and ticking it again (model update and refill of the ticked folders'
// grid, texts cached) costs at most 4 times filling a plain CGridCtrl twice with the same
// 5,000 rows and texts, the median of per-round ratios timed in alternating rounds
// (bench/support/Harness.h). Exit code 1 when the limit is missed. Run a release build:
// bench_form_subjects [harness options].

#include "bench/support/Harness.h"
#include "controls/GridCtrl.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "document/JobApplication.h"
#include "screens/forms/SubjectsIncludeDlg.h"

#include <QApplication>

#include <memory>

namespace {

constexpr int kSubjects = 5000;
constexpr int kFolders = 200;

struct FormSubjectsJob {
    HeadlessJobApplication app;
    std::unique_ptr<CTheDocument> doc;
    std::vector<QString> folders;

    FormSubjectsJob()
    {
        doc = std::make_unique<CTheDocument>(&app);
        doc->NewFile();
        for (int f = 0; f < kFolders; ++f)
            folders.push_back(doc->AddFolder(QString(), QStringLiteral("Class %1").arg(f), {}));
        const QString surname = doc->GetItemFields().GetAt(0).id;
        for (int s = 0; s < kSubjects; ++s) {
            CDetailsValues values;
            // Names out of id order, so the sort has work to do.
            values.SetValue(surname, Variant(QStringLiteral("Name %1").arg((s * 7919) % kSubjects)));
            const QString home = folders[std::size_t(s % kFolders)];
            const QString item = doc->AddItem(home, QString(), values);
            doc->AddItemToFolder(item, home);
        }
    }
};

// The plain grid laid out as the dialog's include grid: heading, fixed column, Include,
// Gets Copy and Copies.
void SetUpPlainGrid(CGridCtrl &grid)
{
    grid.SetEditable(TRUE);
    grid.SetListMode(TRUE);
    grid.SetColumnCount(4);
    grid.SetRowCount(1);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    GRIDITEM box;
    box.mask = GRID_MASK_TYPE;
    box.type = GRID_TYPE_CHECKBOX;
    grid.SetColumnDefaults(1, box);
    grid.SetColumnDefaults(2, box);
    grid.SetFillColumn(1);
}

void FillPlainGrid(CGridCtrl &grid, const std::vector<QString> &ids, const std::vector<QString> &texts)
{
    grid.SetRedraw(FALSE);
    grid.DeleteNonFixedRows();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int row = grid.InsertRow(QString());
        grid.SetRowValue(row, Variant(ids[i]));
        grid.SetItemText(row, 1, texts[i]);
    }
    grid.SetRedraw(TRUE, TRUE);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_form_subjects", argc, argv);
    benchharness::KeepFreedMemory();
    QApplication app(argc, argv);
    FormSubjectsJob job;

    CSubjectsIncludeDlg dialog(*job.doc, QString(), CItemsSet(), true, false, nullptr,
                               [](const QString &) { return std::int32_t(1); });
    dialog.ClickFolderBox(QString()); // "All" ticks every folder
    const QString folder = job.folders[std::size_t(kFolders / 2)];
    // Unticked then ticked: "All" goes with the first click, and each click lists the
    // subjects of the 199 or 200 ticked folders.
    dialog.ClickFolderBox(folder);
    dialog.ClickFolderBox(folder);
    if (dialog.Grid(CSubjectsIncludeDlg::GridKind::Checked)->GetRowCount() != kSubjects + 1) {
        std::fprintf(stderr, "the ticked folders' grid lists %d rows, not %d\n",
                     dialog.Grid(CSubjectsIncludeDlg::GridKind::Checked)->GetRowCount() - 1, kSubjects);
        return 1;
    }

    std::vector<QString> ids = job.doc->GetItemIds().Items();
    std::vector<QString> texts;
    for (const QString &id : ids)
        texts.push_back(job.doc->GetItemTagText(id));
    CGridCtrl plain;
    SetUpPlainGrid(plain);

    benchharness::Options options = bench.Defaults();
    options.roundSeconds = std::max(options.roundSeconds, 0.3);
    bench.Ratio({"untick and tick one folder of 200 (5,000 subjects)",
                 [&] {
                     dialog.ClickFolderBox(folder);
                     dialog.ClickFolderBox(folder);
                 }},
                {"fill a grid with 5,000 rows twice",
                 [&] {
                     FillPlainGrid(plain, ids, texts);
                     FillPlainGrid(plain, ids, texts);
                 }},
                4.0, options);
    return bench.Finish();
}
