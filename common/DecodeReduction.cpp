#include "common/DecodeReduction.h"

#include "common/Utilities.h"

#include <algorithm>

int DecodeReduction(QSize picture, const std::function<QRect(QSize)> &windowOf, QSizeF wanted, DecodeFit fit)
{
    if (picture.isEmpty() || !(wanted.width() > 0) || !(wanted.height() > 0))
        return 1;
    int best = 8;
    for (const QSize size : {picture, picture.transposed()}) {
        QRect shown = windowOf(size);
        if (shown.isEmpty())
            return 1;
        if (fit == DecodeFit::CutToWantedAspect)
            shown = FitAspectInside(QRect(QPoint(0, 0), shown.size()), qRound(wanted.width()), qRound(wanted.height()));
        const bool exactly = fit == DecodeFit::WholeWindowExactly;
        // Each condition that fails at a divisor fails at every larger one, so the first that
        // holds going down is the largest for this way up, and no larger than the other's.
        int d = best;
        while (d > 1
               && ((exactly && (size.width() % d != 0 || size.height() % d != 0))
                   || double(shown.width()) / d < wanted.width() || double(shown.height()) / d < wanted.height()))
            d /= 2;
        best = d;
    }
    return best;
}
