#include "shell/BarRows.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QResizeEvent>
#include <QToolBar>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The top bars in the order they are laid out: row by row, left to right.
std::vector<QToolBar *> TopBarsInOrder(QMainWindow &frame)
{
    std::vector<QToolBar *> bars;
    for (QToolBar *bar : frame.findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isHidden() && !bar->isFloating() && frame.toolBarArea(bar) == Qt::TopToolBarArea)
            bars.push_back(bar);
    }
    std::sort(bars.begin(), bars.end(), [](const QToolBar *a, const QToolBar *b) {
        const QRect ra = a->geometry(), rb = b->geometry();
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    return bars;
}

void FitRowsTo(QMainWindow &frame, const QSize &size)
{
    QLayout *layout = frame.layout();
    if (!layout || size.width() <= 0)
        return;
    // Each pass lays the bars out at the size, then breaks the first row that holds a bar
    // that does not fit in full; a pass adds one break, so there are at most as many passes
    // as bars.
    const int spacing = std::max(0, layout->spacing());
    const int available = size.width();
    for (int pass = 0; pass < 64; ++pass) {
        layout->setGeometry(QRect(QPoint(0, 0), size));
        const std::vector<QToolBar *> bars = TopBarsInOrder(frame);
        QToolBar *breakBefore = nullptr;
        int rowTop = -1;
        int used = 0;
        for (QToolBar *bar : bars) {
            const int top = bar->geometry().top();
            if (top != rowTop) {
                rowTop = top;
                used = 0;
            }
            const bool firstInRow = used == 0;
            used += bar->sizeHint().width() + (firstInRow ? 0 : spacing);
            if (!firstInRow && used > available) {
                breakBefore = bar;
                break;
            }
        }
        if (!breakBefore)
            return;
        frame.insertToolBarBreak(breakBefore);
    }
}

class BarRowsWatcher : public QObject
{
public:
    BarRowsWatcher(QMainWindow &frame, std::function<void(int)> beforeFitting)
        : QObject(&frame), m_frame(frame), m_beforeFitting(std::move(beforeFitting))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &m_frame || m_fitting)
            return false;
        // The bars are laid out only once they are shown: a resize before the first show
        // waits for the show, which comes after the bars are shown and before any painting.
        if (event->type() == QEvent::Resize && m_frame.isVisible())
            Fit(static_cast<QResizeEvent *>(event)->size());
        else if (event->type() == QEvent::Show)
            Fit(m_frame.size());
        return false;
    }

private:
    void Fit(const QSize &size)
    {
        m_fitting = true;
        if (m_beforeFitting)
            m_beforeFitting(size.width());
        FitRowsTo(m_frame, size);
        m_fitting = false;
    }

public:

private:
    QMainWindow &m_frame;
    std::function<void(int)> m_beforeFitting;
    bool m_fitting = false;
};

} // namespace

void FitBarRows(QMainWindow &frame)
{
    FitRowsTo(frame, frame.size());
}

void WrapBarRows(QMainWindow &frame, std::function<void(int width)> beforeFitting)
{
    frame.installEventFilter(new BarRowsWatcher(frame, std::move(beforeFitting)));
}
