#pragma once
// Layouts built by hand for the arrangement tests, a run to its end, and checks that hold
// for every arrangement: one cell per subject, inside its area, no two cells overlapping.
#include "composite/arrangement/Arrangement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <thread>

namespace arrangement_fixtures {

using composite::ARRANGEMENT;
using composite::ArrangeFrame;
using composite::ArrangeSize;
using composite::LabelSet;
using jvqImage::UNITS_INCH;

/// A one-inch cell, and the board size of a page without a board.
inline const ArrangeSize kInchCell(UNITS_INCH, 1, 1);
inline const ArrangeSize kNoBoard(jvqImage::UNITS_PARENT, 1, 1, 0);

inline LabelSet Labels(std::initializer_list<const char *> texts)
{
    LabelSet set;
    for (const char *t : texts)
        set.insert(QString::fromUtf8(t));
    return set;
}

/// An unrotated area in inches given by its left, top, width and height.
inline ARRANGEMENT::AREA AreaAt(double left, double top, double width, double height, std::int32_t units = UNITS_INCH)
{
    ARRANGEMENT::AREA area;
    area.frame = ArrangeFrame(units, left + width / 2, top + height / 2, width, height, 0);
    return area;
}

/// A frame by its left, top, width and height.
inline ArrangeFrame BoxAt(double left, double top, double width, double height, double rotation = 0,
                          std::int32_t units = UNITS_INCH)
{
    return ArrangeFrame(units, left + width / 2, top + height / 2, width, height, rotation);
}

/// The layout with its categories as the page layout makes them: the empty set's entry
/// always there; every area whose labels are in force joins the entry of its labels (an
/// area grouped with no labels joins the empty set's); subject counts by label set.
inline ARRANGEMENT::LAYOUT LayoutOf(std::vector<ARRANGEMENT::AREA> areas,
                                    const std::vector<std::pair<LabelSet, int>> &counts = {})
{
    ARRANGEMENT::LAYOUT layout;
    layout.areas = std::move(areas);
    layout.categoryNumbers[-1] = LabelSet();
    layout.categories[LabelSet()].number = -1;
    int counter = 0;
    for (std::size_t w = 0; w < layout.areas.size(); ++w) {
        const ARRANGEMENT::AREA &area = layout.areas[w];
        if (!area.grouped && !area.labels.empty())
            continue; // lost to a conflict
        auto it = layout.categories.find(area.labels);
        if (it == layout.categories.end()) {
            it = layout.categories.emplace(area.labels, ARRANGEMENT::CATEGORY{++counter, 0, {}}).first;
            layout.categoryNumbers[counter] = area.labels;
        }
        it->second.areaIndices.push_back(static_cast<int>(w));
        layout.areaCategories[static_cast<int>(w)] = it->second.number;
    }
    for (const auto &[labels, count] : counts)
        layout.categories[labels].subjectCount = count;
    return layout;
}

struct Outcome
{
    bool succeeded = false;
    std::vector<ARRANGEMENT::RESULT> results;

    int CellCount() const
    {
        int n = 0;
        for (const auto &r : results)
            n += static_cast<int>(r.cells.size());
        return n;
    }
};

inline Outcome Arrange(const ARRANGEMENT::LAYOUT &layout, const ArrangeSize &cell, int subjects, int option = 0,
                       const LabelSet &categorySet = LabelSet(),
                       const ArrangeSize &board = ArrangeSize(jvqImage::UNITS_PARENT, 1, 1, 0))
{
    ARRANGEMENT arrangement;
    arrangement.StartWithCategories(layout, cell, subjects, option, categorySet, board);
    arrangement.Wait();
    return {arrangement.Succeeded(), arrangement.Results()};
}

inline double Left(const ArrangeFrame &f) { return f.cx - f.width / 2; }
inline double Right(const ArrangeFrame &f) { return f.cx + f.width / 2; }
inline double Top(const ArrangeFrame &f) { return f.cy - f.height / 2; }
inline double Bottom(const ArrangeFrame &f) { return f.cy + f.height / 2; }

/// Every cell lies inside its (unrotated) area, and no two cells of the page overlap.
inline void ExpectCellsApartInsideAreas(const ARRANGEMENT::LAYOUT &layout, const Outcome &outcome)
{
    const double eps = 1e-9;
    std::vector<ArrangeFrame> all;
    for (std::size_t k = 0; k < outcome.results.size(); ++k) {
        const ArrangeFrame &area = layout.areas[k].frame;
        for (const ArrangeFrame &c : outcome.results[k].cells) {
            EXPECT_GE(Left(c), Left(area) - eps);
            EXPECT_LE(Right(c), Right(area) + eps);
            EXPECT_GE(Top(c), Top(area) - eps);
            EXPECT_LE(Bottom(c), Bottom(area) + eps);
            all.push_back(c);
        }
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const bool apart = Right(all[i]) <= Left(all[j]) + eps || Right(all[j]) <= Left(all[i]) + eps
                || Bottom(all[i]) <= Top(all[j]) + eps || Bottom(all[j]) <= Top(all[i]) + eps;
            EXPECT_TRUE(apart) << "cells " << i << " and " << j << " overlap";
        }
    }
}

/// Waits for a condition another thread makes true; false when it has not held in time.
template <typename Condition>
bool WaitForCondition(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace arrangement_fixtures
