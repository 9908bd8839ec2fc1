#pragma once
// The divisor a picture may be decoded at (JPEG decoders divide each side by 1, 2, 4 or 8)
// for a use that needs a given size of the part of the picture it shows.

#include <QRect>
#include <QSize>
#include <QSizeF>

#include <functional>

/// How the shown window of a picture must keep the wanted size at a divisor.
enum class DecodeFit {
    /// The whole window keeps at least the wanted pixels across and down, and the divisor
    /// divides both sides of the picture exactly (the decoded picture keeps its proportions to
    /// the pixel): a holder on a page, which may fit the picture inside, filling or stretched.
    WholeWindowExactly,
    /// The window cut to the wanted size's aspect (FitAspectInside, with the wanted size
    /// rounded to whole pixels) keeps at least the wanted pixels across and down: a file
    /// written at the wanted size from that cut.
    CutToWantedAspect,
};

/// The largest divisor (1, 2, 4 or 8) at which the window that windowOf gives for the picture
/// (in the pixels of a picture of the size it is given) keeps the wanted size by the fit,
/// whichever way up the picture lies (windowOf is asked for picture and for it turned, as a
/// picture may be turned upright after the decode). 1 for an empty picture, a wanted size not
/// above 0 either way, or an empty window.
int DecodeReduction(QSize picture, const std::function<QRect(QSize)> &windowOf, QSizeF wanted, DecodeFit fit);
