/*
 * Works out which paper and orientation to write into the printer settings for a page, without
 * touching a device. One path searches the printer's list, converted to inches, for the smallest
 * paper that holds the page. The other asks for a custom size, after FixCutSheet has pinned one
 * side for sheets with cuts. Both may put a try to the caller's acceptsCuts callback and move on
 * to another when it refuses. Page sizes come in as inches, while custom sizes are written in
 * tenths of a millimetre as 16-bit numbers, hence the clamping.
 */
#include "print/PaperChoice.h"

#include "platform/printing/PrinterDriver.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kInchesPerTenthMm = 0.003937008f;
// 129 in is 32766 tenths of a millimetre, the last whole inch that fits a signed 16-bit field.
constexpr float kMaxCustomInches = 129.0f;
constexpr std::int16_t kFirstOwnPaperId = 256;

// A better choice among equal-fitting papers: smaller area, then height, then width.
bool SmallerPaper(const PAPER &a, const PAPER &b)
{
    const float areaA = a.width * a.height;
    const float areaB = b.width * b.height;
    if (areaA != areaB)
        return areaA < areaB;
    if (a.height != b.height)
        return a.height < b.height;
    return a.width < b.width;
}

// One way to use a paper: its place in the list and whether the page lies along the swapped sides.
// An index of -1 means none.
struct Candidate
{
    int index = -1;
    bool turned = false;
};

// Tries each paper upright, then turned, and returns the smallest that holds the page, or the
// largest paper when none does. An 11 x 8.5 in page does not fit an 8.5 x 11 in paper upright but
// does turned. The result has index -1 when nothing is left to try.
Candidate SearchPaper(const std::vector<PAPER> &papers, float w, float h, bool customSizesOnly,
                      const std::vector<Candidate> &excluded)
{
    const bool pageLandscape = w > h;
    Candidate bestFit;
    Candidate largest;
    float largestArea = 0;
    for (int i = 0; i < int(papers.size()); ++i) {
        const PAPER &paper = papers[std::size_t(i)];
        if (customSizesOnly && paper.id < kFirstOwnPaperId)
            continue;
        for (const bool turned : {false, true}) {
            if (std::any_of(excluded.begin(), excluded.end(),
                            [&](const Candidate &c) { return c.index == i && c.turned == turned; }))
                continue;
            const float availW = turned ? paper.height : paper.width;
            const float availH = turned ? paper.width : paper.height;
            if (w <= availW && h <= availH) {
                // The comparison is strict, so a paper that fits both ways stays upright, and of
                // two papers of the same size the first listed wins.
                if (bestFit.index < 0 || SmallerPaper(paper, papers[std::size_t(bestFit.index)]))
                    bestFit = {i, turned};
                continue;
            }
            // Once something fits, the largest paper is no longer needed as a fallback.
            if (bestFit.index >= 0)
                continue;
            if (largest.index == i) {
                // The same paper the other way: lie it the way the page lies.
                largest.turned = (paper.width > paper.height) != pageLandscape;
                continue;
            }
            const float area = paper.width * paper.height;
            const PAPER *current = largest.index >= 0 ? &papers[std::size_t(largest.index)] : nullptr;
            // Equal areas go to the lower height, then the smaller width, so the result does not
            // hang on the order of the list unless the sizes are the same.
            if (!current || area > largestArea ||
                (area == largestArea &&
                 (paper.height < current->height || (paper.height == current->height && paper.width < current->width)))) {
                largest = {i, turned};
                largestArea = area;
            }
        }
    }
    return bestFit.index >= 0 ? bestFit : largest;
}

// Needs a candidate with a valid index; callers check for -1 first.
void WriteChoice(DEVMODE &dm, const std::vector<PAPER> &papers, const Candidate &c)
{
    dm.dmPaperSize = papers[std::size_t(c.index)].id;
    dm.dmOrientation = c.turned ? DEVMODE::DMORIENT_LANDSCAPE : DEVMODE::DMORIENT_PORTRAIT;
}

// Paper sides in tenths of a millimetre; ok is false when a side had to be cut down to fit.
struct CustomOption
{
    std::int16_t width = 0;
    std::int16_t length = 0;
    bool ok = false;
};

CustomOption MakeOption(float width, float length, QSize maxExtent)
{
    CustomOption option;
    option.ok = ClampCustomPaper(width, length, maxExtent, option.width, option.length);
    return option;
}

void WriteCustom(DEVMODE &dm, const CustomOption &option, std::int16_t orientation)
{
    dm.dmPaperWidth = option.width;
    dm.dmPaperLength = option.length;
    dm.dmOrientation = orientation;
}

} // namespace

std::vector<PAPER> PapersInInches(const std::vector<printing::DevicePaper> &papers)
{
    std::vector<PAPER> out;
    out.reserve(papers.size());
    for (const printing::DevicePaper &p : papers)
        out.push_back({float(p.size.width()) * kInchesPerTenthMm, float(p.size.height()) * kInchesPerTenthMm, p.id});
    return out;
}

void SetPageCopies(DEVMODE &dm, int copies, int printDpi)
{
    // Clamped so the 16-bit field cannot wrap: 40000 copies become 32767.
    dm.dmCopies = std::int16_t(std::clamp(copies, 0, 32767));
    dm.dmFields |= DEVMODE::DM_COPIES;
    // -1 leaves the print quality already in the settings.
    if (printDpi != -1)
        dm.dmPrintQuality = std::int16_t(std::clamp(printDpi, -32768, 32767));
}

// Swaps a valid orientation. When the settings carry none, the device's present shape stands for
// it: a landscape device gives portrait, and the reverse.
std::int16_t TurnOrientation(const DEVMODE &dm, bool deviceLandscape)
{
    if (dm.dmFields & DEVMODE::DM_ORIENTATION) {
        if (dm.dmOrientation == DEVMODE::DMORIENT_PORTRAIT)
            return DEVMODE::DMORIENT_LANDSCAPE;
        if (dm.dmOrientation == DEVMODE::DMORIENT_LANDSCAPE)
            return DEVMODE::DMORIENT_PORTRAIT;
    }
    return deviceLandscape ? DEVMODE::DMORIENT_PORTRAIT : DEVMODE::DMORIENT_LANDSCAPE;
}

float OutputRotation(const DEVMODE &dm, int driverOrientation)
{
    if (!(dm.dmFields & DEVMODE::DM_ORIENTATION))
        return 0.0f;
    // Any difference between the driver's orientation and the page's gives 0.75, whichever of the
    // two is landscape.
    if ((driverOrientation == 1 && dm.dmOrientation == 2) || (driverOrientation == 2 && dm.dmOrientation == 1))
        return 0.75f;
    return 0.0f;
}

float CustomOutputRotation(const DEVMODE &dm, int driverOrientation, float current)
{
    if (driverOrientation == 0)
        return current;
    const std::uint32_t custom = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH;
    // A true custom size has both lengths and the orientation set and no listed paper. It gets no
    // rotation, even when the orientations differ.
    const bool carriesCustomSize =
        (dm.dmFields & custom) == custom && !(dm.dmFields & DEVMODE::DM_PAPERSIZE);
    return carriesCustomSize ? 0.0f : OutputRotation(dm, driverOrientation);
}

std::optional<PAPER> ChoosePaper(DEVMODE &dm, const std::vector<PAPER> &papers, float w, float h, int cutKind,
                                  bool customSizesOnly, const AcceptsCutsFn &acceptsCuts)
{
    // A block the driver keeps a form name or custom size in would override the paper.
    dm.dmFields &= ~std::uint32_t(DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH);
    dm.dmFields |= DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE;
    std::vector<Candidate> excluded;
    std::optional<Candidate> first;
    Candidate choice;
    // Every refusal excludes one (paper, turn) pair, so the search ends.
    for (;;) {
        choice = SearchPaper(papers, w, h, customSizesOnly, excluded);
        // Remembered in case every candidate is refused: the best paper is then used despite the
        // cuts.
        if (!first)
            first = choice;
        if (choice.index < 0)
            break;
        WriteChoice(dm, papers, choice);
        if (cutKind == 0 || !acceptsCuts || acceptsCuts(dm, cutKind))
            break;
        // Two papers make four pairs, so after four refusals the fifth search finds nothing and
        // the loop ends.
        excluded.push_back(choice);
    }
    if (choice.index < 0)
        choice = *first;
    // Reached when the list is empty or the custom-only rule leaves nothing. The flags are cleared
    // so the settings do not claim a paper or orientation.
    if (choice.index < 0) {
        dm.dmFields &= ~std::uint32_t(DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE);
        dm.dmPaperSize = 0;
        dm.dmOrientation = 0;
        return std::nullopt;
    }
    // Written again because the settings may still hold the last refused try.
    WriteChoice(dm, papers, choice);
    return papers[std::size_t(choice.index)];
}

QSize ClampExtent(QSize extent)
{
    return QSize(std::min(extent.width(), 32767), std::min(extent.height(), 32767));
}

// Pins the paper side that stays the same for the whole cut sheet; SizeCustomPaper takes the other
// from each page. On a tall extent, cut kind 1 with h = 36 in fixes the width at 36 and sets swap,
// so a page 24 in wide gets length 24 in landscape. Without cuts both sides stay 0, meaning
// nothing is fixed.
CutSheet FixCutSheet(float w, float h, int cutKind, QSize maxExtent, int driverOrientation)
{
    CutSheet sheet;
    if (cutKind == 0)
        return sheet;
    const QSize max = ClampExtent(maxExtent);
    bool wide = max.width() > max.height();
    // A known driver orientation outranks the shape of the largest extent.
    if (driverOrientation == 1)
        wide = false;
    else if (driverOrientation == 2)
        wide = true;
    if (!wide) {
        if (cutKind == 1) {
            sheet.fixedWidth = h;
            sheet.swap = true;
        } else if (cutKind == 2) {
            sheet.fixedWidth = w;
        }
    } else {
        if (cutKind == 1) {
            sheet.fixedLength = h;
        } else if (cutKind == 2) {
            sheet.fixedLength = w;
            sheet.swap = true;
        }
    }
    return sheet;
}

// Converts both sides and reports whether they fitted. 8.5 in gives 2159; 130 in is cut to 129,
// gives at most 32766, and returns false. An empty extent of -1 x -1 yields 0 for both sides and
// false.
bool ClampCustomPaper(float width, float length, QSize maxExtent, std::int16_t &outWidth, std::int16_t &outLength)
{
    const QSize max = ClampExtent(maxExtent);
    bool ok = true;
    auto tenths = [&](float inches, int maxTenths) {
        if (inches > kMaxCustomInches) {
            inches = kMaxCustomInches;
            ok = false;
        }
        int value = int(double(inches) * 254.0 + 0.5);
        if (value > maxTenths) {
            value = maxTenths;
            ok = false;
        }
        return std::int16_t(std::max(value, 0));
    };
    outWidth = tenths(width, max.width());
    outLength = tenths(length, max.height());
    return ok;
}

void SizeCustomPaper(DEVMODE &dm, const CutSheet &sheet, float w, float h, int cutKind, QSize maxExtent,
                     const AcceptsCutsFn &acceptsCuts)
{
    dm.dmPaperSize = 0;
    dm.dmFields &= ~std::uint32_t(DEVMODE::DM_PAPERSIZE);
    dm.dmFields |= DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH;
    const QSize max = ClampExtent(maxExtent);
    // A fixed side settles the orientation too, so acceptsCuts is not asked on this path.
    if (sheet.fixedWidth != 0 || sheet.fixedLength != 0) {
        float width, length;
        if (sheet.fixedWidth != 0) {
            width = sheet.fixedWidth;
            length = sheet.swap ? w : h;
        } else {
            width = sheet.swap ? h : w;
            length = sheet.fixedLength;
        }
        WriteCustom(dm, MakeOption(width, length, max),
                    sheet.swap ? DEVMODE::DMORIENT_LANDSCAPE : DEVMODE::DMORIENT_PORTRAIT);
        return;
    }
    const bool wide = max.width() > max.height();
    // Option a lays the page upright, b on its side. With a largest extent of 6100 x 32000, a 36 x
    // 24 in page is 9144 wide as a and gets cut, but 6096 wide as b, so b wins.
    const CustomOption a = MakeOption(w, h, max);
    const CustomOption b = MakeOption(h, w, max);
    bool chooseB;
    // When both fit, the one shorter along the extent's long side wins: on a tall extent a 12 x 20
    // in page takes length 3048 turned instead of 5080. Ties stay upright.
    if (a.ok && b.ok)
        chooseB = wide ? b.width < a.width : b.length < a.length;
    else if (a.ok != b.ok)
        chooseB = b.ok;
    else
        chooseB = wide ? b.width > a.width : b.length > a.length;
    WriteCustom(dm, chooseB ? b : a, chooseB ? DEVMODE::DMORIENT_LANDSCAPE : DEVMODE::DMORIENT_PORTRAIT);
    // The other option is final: it is not put to acceptsCuts, and it may be one that was cut
    // down.
    if (cutKind != 0 && acceptsCuts && !acceptsCuts(dm, cutKind))
        WriteCustom(dm, chooseB ? a : b, chooseB ? DEVMODE::DMORIENT_PORTRAIT : DEVMODE::DMORIENT_LANDSCAPE);
}
