#pragma once
// Whether every band (tool bar) along the top of a frame is shown whole inside it: inside the
// frame's rectangle, at least as wide as the band wants, and with no button folded behind the
// band's overflow button.

#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

/// The bands of `frame` that are not shown whole, each with what is wrong; empty when all are.
inline std::vector<std::string> BandsNotShownWhole(QMainWindow &frame)
{
    std::vector<std::string> wrong;
    const QRect inside = frame.rect();
    for (QToolBar *bar : frame.findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisibleTo(&frame))
            continue;
        const std::string name = bar->windowTitle().toStdString() + " (" + bar->objectName().toStdString() + ")";
        const QRect at = bar->geometry();
        if (!inside.contains(at))
            wrong.push_back(name + " lies outside the frame");
        if (at.width() < bar->sizeHint().width())
            wrong.push_back(name + " is narrower than it wants");
        for (QToolButton *more : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
            if (more->isVisible())
                wrong.push_back(name + " folds buttons behind its overflow button");
    }
    return wrong;
}

/// The bands' rows: for each visible top band, the top of its row.
inline std::vector<int> BandRowTops(QMainWindow &frame)
{
    std::vector<int> tops;
    for (QToolBar *bar : frame.findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        if (bar->isVisibleTo(&frame))
            tops.push_back(bar->geometry().top());
    return tops;
}
