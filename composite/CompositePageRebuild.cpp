// The per-subject bitmap budgets and the arrangements of a composite page: starting them
// after a rebuild, asking whether they are done, waiting and cancelling.
#include "composite/CompositePageLayout.h"

#include "common/MyException.h"
#include "platform/com/HResult.h"

#include <algorithm>

namespace composite {

BITMAP_BUDGETS SubjectBitmapBudgets(std::size_t subjects)
{
    BITMAP_BUDGETS budgets;
    if (subjects == 0)
        return budgets;
    // Screen images share 2 MB and print blocks 1 MB over the page, within 4 KB to 512 KB each.
    const long long n = static_cast<long long>(subjects);
    budgets.load = int(std::clamp(2097152LL / n, 4096LL, 524288LL));
    budgets.block = int(std::clamp(1048576LL / n, 4096LL, 524288LL));
    return budgets;
}

void CancelPageArrangements(const PAGE_ARRANGEMENTS &set)
{
    set.main.Cancel();
    set.page.Cancel();
    for (auto &entry : set.subjects)
        if (entry.second)
            entry.second->Cancel();
}

void StartPageArrangements(const PAGE_ARRANGEMENTS &set, const ARRANGEMENT::LAYOUT &layout0,
                           const ARRANGEMENT::LAYOUT &layout1, const jvqImage::TJvqSize &cellSize, int subjects,
                           bool multiPage, bool keepFeatured, int options, const jvqImage::TJvqSize &boardSize)
{
    set.main.StartWithoutCategories(layout0, cellSize, subjects, options, boardSize);
    if (!multiPage)
        return;
    // The featured subject has the page's main block; it keeps a grid cell only when asked.
    const int others = keepFeatured ? subjects : std::max(subjects - 1, 0);
    set.page.StartWithoutCategories(layout1, cellSize, others, options, boardSize);
    for (const auto &[labels, category] : layout1.categories) {
        std::unique_ptr<ARRANGEMENT> &arrangement = set.subjects[category.number];
        if (!arrangement)
            arrangement = std::make_unique<ARRANGEMENT>();
        arrangement->StartWithCategories(layout1, cellSize, others, options, labels, boardSize);
    }
}

BITMAP_BUDGETS RebuildPageArrangements(const PAGE_ARRANGEMENTS &set, const PAGE_REBUILD &page)
{
    CancelPageArrangements(set);
    if (!page.blockTemplate)
        throw CMyException(E_FAIL, "E_FAIL", "CompositePage", 1178);
    if (page.boardPosition != 0 && !page.boardTemplate)
        throw CMyException(E_FAIL, "E_FAIL", "CompositePage", 1184);
    ARRANGEMENT::LAYOUT layout0, layout1;
    page.buildLayout(layout0, 0);
    page.buildLayout(layout1, 1);
    const BITMAP_BUDGETS budgets = SubjectBitmapBudgets(std::size_t(std::max(page.subjects, 0)));
    const jvqImage::TJvqSize cellSize = page.blockTemplate->GetSize();
    const jvqImage::TJvqSize boardSize = page.boardPosition != 0 ? page.boardTemplate->GetSize()
                                                                 : jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1, 0);
    // With no placed subject the arrangements still run, over no subject: the page then
    // shows its template, board and list, and can be printed.
    StartPageArrangements(set, layout0, layout1, cellSize, page.subjects, page.multiPage(), page.keepFeatured,
                          page.options, boardSize);
    return budgets;
}

bool PageArrangementsDone(const PAGE_ARRANGEMENTS &set, bool multiPage, bool requireSuccess)
{
    auto ready = [requireSuccess](const ARRANGEMENT &a) { return a.IsDone() && (!requireSuccess || a.Succeeded()); };
    if (!ready(set.main))
        return false;
    if (!multiPage)
        return true;
    if (!ready(set.page))
        return false;
    for (const auto &entry : set.subjects)
        if (entry.second && !entry.second->IsDone())
            return false;
    if (!requireSuccess)
        return true;
    for (const auto &entry : set.subjects)
        if (entry.second && !entry.second->Succeeded())
            return false;
    return true;
}

void WaitPageArrangements(const PAGE_ARRANGEMENTS &set, bool multiPage)
{
    set.main.Wait();
    if (!multiPage)
        return;
    set.page.Wait();
    for (const auto &entry : set.subjects)
        if (entry.second)
            entry.second->Wait();
}

} // namespace composite
