#pragma once
// Cut marks: where a printed sheet is cut. A set runs along one axis in one units kind; a
// hard mark cuts the sheet into separate pieces, a soft mark is only passed on to the
// printer. Every design template owns one set and keeps it in its "@CutMarks" stream; pages
// hand theirs to the print targets, which cut sheets with Split.
//
// Value types; UI thread only.

#include "common/SharedContainers.h"
#include "common/geometry/JvqFrame.h"
#include "platform/storage/Storage.h"

#include <memory>

namespace jvq {
class Archive;
}

struct CUTMARK {
    double offset = 0;   // from the left edge (horizontal set) or top edge, in the set's units
    bool hard = false;   // cut into separate pieces here
    bool endFlag = false; // stored per mark; carried into the piece the mark ends

    friend bool operator==(const CUTMARK &, const CUTMARK &) = default;
};

struct CUTMARKS {
    struct SOFT_CUTS {
        /// Distance of each soft mark from the piece's start edge, in the units asked of Split.
        TSharedVector<float> positions;
        /// 1: positions run along x (horizontal set); 2: along y.
        int orientation = 1;
    };
    struct PIECE {
        jvqImage::TJvqFrame<> frame;
        SOFT_CUTS softCuts;
        bool endFlag = false;

        PIECE() = default;
        // A copied piece owns its positions: print targets keep pieces after the set goes.
        PIECE(const PIECE &other);
        PIECE &operator=(const PIECE &other);
    };
    using PIECE_LIST = TSharedVector<PIECE>;
    using SPLIT_RESULT = PIECE_LIST;

    /// Set by CDesignTemplate::SetCutMarks; cleared once the stream is written.
    bool changed = false;
    bool horizontal = true;
    TSharedVector<CUTMARK> marks;
    /// 3 inch or 4 mm (5, twip, is understood by Split).
    int units = 3;

    /// The defaults: horizontal, no marks, the user's units.
    CUTMARKS();

    /// Back to the defaults; `changed` stays as it is.
    void Reset();
    bool IsEmpty() const { return marks.empty(); }
    /// Axis, units and every mark; `changed` is not compared.
    bool operator==(const CUTMARKS &other) const;

    /// The sheet of width x height (in units u) cut at the hard marks, in order along the axis.
    SPLIT_RESULT Split(int u, float width, float height) const;
};

/// The whole "@CutMarks" record: version 0x0100, axis byte, u32 units, u32 count, then per
/// mark a double offset and a flags byte (bit 0 hard, bit 1 endFlag).
void WriteCutMarks(jvq::Archive &ar, const CUTMARKS &set);
/// Replaces axis, units and marks; BadSchema for another major version, EndOfFile when cut short.
void ReadCutMarks(jvq::Archive &ar, CUTMARKS &set);

/// The template stream "@CutMarks": written only when the set changed or `force` is set (the
/// stream is opened read-only for a read-only template, so the write then fails).
void WriteCutMarksToStorage(IStorage &storage, CUTMARKS &set, bool readOnly, bool force);
/// A storage without the stream gives the default set.
void ReadCutMarksFromStorage(IStorage &storage, CUTMARKS &set);
