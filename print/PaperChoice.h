#pragma once
// How a page finds its paper: the choices the page contexts make for every printed page,
// as plain functions over the device settings block, the driver's papers and extents, and
// the driver's answer to whether it takes a sheet's cuts. Sizes of pages and papers are in
// inches; extents and the block's paper sizes in tenths of a millimetre.

#include "platform/printing/DevMode.h"

#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace printing {
struct DevicePaper;
}

/// One of the driver's papers, in inches.
struct PAPER
{
    float width = 0;
    float height = 0;
    std::int16_t id = 0;
    bool operator==(const PAPER &) const = default;
};

/// The driver's papers in inches (tenths of a millimetre × 0.003937008), in its order.
std::vector<PAPER> PapersInInches(const std::vector<printing::DevicePaper> &papers);

/// Whether the driver takes cuts of the kind on a sheet with these settings.
using AcceptsCutsFn = std::function<bool(const DEVMODE &devMode, int kind)>;

/// What every page writes into the block first: the copies (with DM_COPIES) and, unless
/// printDpi is -1, the print quality.
void SetPageCopies(DEVMODE &devMode, int copies, int printDpi);

/// The orientation turned for a device that lies the other way: 1 and 2 swap when the block
/// carries an orientation; any other case gives 1 on a landscape device, else 2.
std::int16_t TurnOrientation(const DEVMODE &devMode, bool deviceLandscape);

/// The turn a printed file needs when the "(Z)" driver prints against the orientation the
/// operator chose in it (driverOrientation, 0 when not that family): 0.75 or 0.
float OutputRotation(const DEVMODE &devMode, int driverOrientation);
/// The custom sizer's turn: unchanged without a driver orientation; 0.75 only when the block
/// does not carry a custom size.
float CustomOutputRotation(const DEVMODE &devMode, int driverOrientation, float current);

/// The best of the papers for a page of w × h inches: the smallest that holds it (either way
/// round), else the largest; a paper the driver refuses for the cut kind is passed over
/// (all refused: the first choice). Writes the paper and orientation into the block;
/// nothing (and those fields cleared) when no paper can be had.
std::optional<PAPER> ChoosePaper(DEVMODE &devMode, const std::vector<PAPER> &papers, float w, float h, int cutKind,
                                  bool customSizesOnly, const AcceptsCutsFn &acceptsCuts);

/// The paper dimension a cut sheet fixes on a custom-size device.
struct CutSheet
{
    float fixedWidth = 0;  // inches, 0 none
    float fixedLength = 0; // inches, 0 none
    bool swap = false;     // the page lies turned on the paper
};
/// A sheet of w × h inches cut across (kind 1) or down (kind 2); maxExtent in tenths of a
/// millimetre; driverOrientation 1 makes the device narrow, 2 wide.
CutSheet FixCutSheet(float w, float h, int cutKind, QSize maxExtent, int driverOrientation);

/// A custom paper W × L inches in tenths of a millimetre, at most 129 inches a side and the
/// device's maximum extent; true when nothing had to be cut down.
bool ClampCustomPaper(float width, float length, QSize maxExtent, std::int16_t &outWidth, std::int16_t &outLength);

/// The exact paper for a page of w × h inches: the block's paper size cleared, its custom
/// width, length and orientation written.
void SizeCustomPaper(DEVMODE &devMode, const CutSheet &sheet, float w, float h, int cutKind, QSize maxExtent,
                     const AcceptsCutsFn &acceptsCuts);

/// Tenths of a millimetre above 32767 read as 32767, as the driver's extents are read.
QSize ClampExtent(QSize extent);
