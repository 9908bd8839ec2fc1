#pragma once
// Sizes of design templates: the default size each kind of new template gets (one table for
// the whole run, kept in the profile section "Design"), the page-size text that a composite
// stores for its chosen size, the captions that show a size, and a template's extra sizes
// (alternative page sizes, each with a fitting mode) with their "@ExtraSizes" stream.
//
// UI thread only.

#include "common/geometry/JvqFrame.h"
#include "platform/storage/Storage.h"

#include <QString>

#include <vector>

namespace jvq {
class Archive;
}

/// How a template takes a page size: stretched over it, fitted inside it, or filling it.
enum PageSizeMode : int { PageSizeResize = 0, PageSizeFit = 1, PageSizeFill = 2 };

/// One page size with its fitting mode (a PageSizeMode).
struct PAGE_SIZE {
    jvqImage::TJvqSize size{jvqImage::UNITS_PARENT, 1, 1, 0};
    int mode = PageSizeResize;
};

struct EXTRA_SIZES {
    /// The set differs from what the template file holds.
    bool changed = false;
    std::vector<PAGE_SIZE> sizes;

    /// Same count and, entry by entry, the other's sides converted into this entry's units
    /// equal exactly, equal rotations and modes; `changed` and the units are not compared.
    bool operator==(const EXTRA_SIZES &other) const;
};

/// The user's units, "UseMetricUnits" of the program's "Settings" as the settings store holds
/// it (the Options sheet's OK writes it there at once): millimetres when true, inches when
/// false or never set. Read at each call, so new cut marks, default sizes and the designer's
/// rulers and grid follow a change of the option.
bool DesignUsesMetricUnits();
/// 4 (millimetre) with metric units, else 3 (inch).
int DesignUserUnits();

void LoadDesignDefaultSizes();
void SaveDesignDefaultSizes();
/// The kind's default size in the user's units (abstract sizes unchanged); a kind never
/// given one is 1 x 1.
jvqImage::TJvqSize GetDesignDefaultSize(int kind);
void SetDesignDefaultSize(int kind, const jvqImage::TJvqSize &size);
/// One profile value "Size<kind>" of "Design"; a value that does not scan into units, width
/// and height, has units 0, or turns an abstract size measured (or the reverse) gives fallback.
jvqImage::TJvqSize ReadDesignDefaultSize(int kind, const jvqImage::TJvqSize &fallback);
void WriteDesignDefaultSize(int kind, const jvqImage::TJvqSize &size);
/// Empties the process-wide table (tests start from a clean run).
void ResetDesignDefaultSizes();

/// "width:height:mode" in hundredths of a millimetre, truncated; empty for the unit size.
QString FormatPageSizeText(const PAGE_SIZE &size);
/// The empty text is the unit size (mode left 0).
PAGE_SIZE ParsePageSizeText(const QString &text);
/// "254mm x 203.2mm · fit"; inches with the inch sign; other units have no size part.
QString FormatSizeCaption(const PAGE_SIZE &size);

void WriteExtraSizes(jvq::Archive &ar, const EXTRA_SIZES &set);
/// BadSchema ("Design" 263) for another major version; EndOfFile when cut short.
void ReadExtraSizes(jvq::Archive &ar, EXTRA_SIZES &set);
/// The template stream "@ExtraSizes", written only when changed or forced; clears `changed`.
void WriteExtraSizesStream(IStorage &storage, EXTRA_SIZES &set, bool readOnly, bool force);
/// A storage without the stream gives no extra sizes.
void ReadExtraSizesStream(IStorage &storage, EXTRA_SIZES &set);
