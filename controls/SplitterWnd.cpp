/*
 * Builds a grid of panes from one vertical QSplitter that holds a horizontal QSplitter per row,
 * and keeps the columns aligned by copying the sizes of the dragged row to the others. Ideal and
 * minimum sizes sit in vectors indexed by row and column; RecalcLayout turns the ideals into real
 * sizes. CreateStatic has to come first, as it makes the splitters and sizes the vectors. Drags,
 * resizes and recalculations end in Notify.
 */
#include "controls/SplitterWnd.h"

#include "platform/registry/Profile.h"

#include <QVBoxLayout>

CMySplitterWnd::CMySplitterWnd(QWidget *parent) : QWidget(parent) {}

bool CMySplitterWnd::CreateStatic(QWidget *parent, int rows, int columns, int id)
{
    // m_rows doubles as the mark that the panes exist, so a second call fails and leaves the first
    // grid alone.
    if (rows < 1 || columns < 1 || m_rows)
        return false;
    if (parent)
        setParent(parent);
    SetDlgCtrlID(this, id);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rows = new QSplitter(Qt::Vertical, this);
    m_rows->setChildrenCollapsible(false);
    layout->addWidget(m_rows);
    for (int r = 0; r < rows; ++r) {
        auto *row = new QSplitter(Qt::Horizontal, m_rows);
        row->setChildrenCollapsible(false);
        for (int c = 0; c < columns; ++c)
            row->addWidget(new QWidget(row));
        m_rows->addWidget(row);
        m_columns.push_back(row);
        // A dragged column edge is copied to the other rows before the parent is told, so the
        // parent sees the finished grid. A row edge has nothing to copy.
        QObject::connect(row, &QSplitter::splitterMoved, this, [this, row] {
            SyncColumns(row);
            Notify();
        });
    }
    QObject::connect(m_rows, &QSplitter::splitterMoved, this, [this] { Notify(); });
    m_rowIdeal.assign(size_t(rows), 0);
    m_rowMin.assign(size_t(rows), 0);
    m_colIdeal.assign(size_t(columns), 0);
    m_colMin.assign(size_t(columns), 0);
    return true;
}

void CMySplitterWnd::SetPane(int row, int column, QWidget *widget)
{
    QSplitter *s = m_columns.at(size_t(row));
    // replaceWidget lets go of the old pane and clears its parent, so it is deleted here or it
    // would leak.
    QWidget *old = s->widget(column);
    s->replaceWidget(column, widget);
    delete old;
}

QWidget *CMySplitterWnd::GetPane(int row, int column) const
{
    return m_columns.at(size_t(row))->widget(column);
}

void CMySplitterWnd::SetRowInfo(int row, int ideal, int minimum)
{
    m_rowIdeal.at(size_t(row)) = ideal;
    m_rowMin.at(size_t(row)) = minimum;
    m_columns[size_t(row)]->setMinimumHeight(std::max(0, minimum));
}

void CMySplitterWnd::GetRowInfo(int row, int &current, int &minimum) const
{
    current = m_rows->sizes().value(row);
    minimum = m_rowMin.at(size_t(row));
}

void CMySplitterWnd::SetColumnInfo(int column, int ideal, int minimum)
{
    m_colIdeal.at(size_t(column)) = ideal;
    m_colMin.at(size_t(column)) = minimum;
    // The minimum goes on the widgets now in the column, so a widget put in later by SetPane needs
    // another call. A row's minimum sits on its splitter and outlasts its panes.
    for (QSplitter *row : m_columns)
        if (QWidget *pane = row->widget(column))
            pane->setMinimumWidth(std::max(0, minimum));
}

void CMySplitterWnd::GetColumnInfo(int column, int &current, int &minimum) const
{
    current = m_columns.empty() ? 0 : m_columns.front()->sizes().value(column);
    minimum = m_colMin.at(size_t(column));
}

void CMySplitterWnd::SyncColumns(QSplitter *from)
{
    // Keeps a row that reacts to copied sizes from starting another copy; RecalcLayout raises the
    // same flag while it lays out.
    if (m_syncing)
        return;
    m_syncing = true;
    const QList<int> sizes = from->sizes();
    for (QSplitter *row : m_columns)
        if (row != from)
            row->setSizes(sizes);
    m_syncing = false;
}

void CMySplitterWnd::RecalcLayout()
{
    if (m_rows) {
        // Every row and column but the last gets its ideal size; the last takes what is left.
        auto apply = [](QSplitter *s, const std::vector<int> &ideal, int total) {
            QList<int> sizes;
            int used = 0;
            // The last ideal is not read: ideals of 200, 300 and 50 in a total of 1000 give 200,
            // 300 and 500. If the others use up the total, the last is given 0.
            for (size_t i = 0; i + 1 < ideal.size(); ++i) {
                const int v = std::max(0, ideal[i]);
                sizes << v;
                used += v;
            }
            sizes << std::max(0, total - used);
            // With stretch on the last pane alone, later resizes go to it and the others tend to
            // keep their sizes.
            for (int i = 0; i < s->count(); ++i)
                s->setStretchFactor(i, i + 1 == s->count() ? 1 : 0);
            s->setSizes(sizes);
        };
        m_syncing = true;
        apply(m_rows, m_rowIdeal, m_rows->height());
        for (QSplitter *row : m_columns)
            apply(row, m_colIdeal, row->width() > 0 ? row->width() : m_rows->width());
        m_syncing = false;
    }
    Notify();
}

void CMySplitterWnd::Notify()
{
    NMHDR hdr;
    SendNotifyRecord(this, NM_LAYOUT, &hdr);
}

void CMySplitterWnd::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Notify();
}

bool CMySplitterWnd::LoadLayout(const QString &section)
{
    // The value names are spelt as they have always been stored ("Minumum").
    for (int r = 0; r < GetRowCount(); ++r) {
        // -1 marks a missing value, so a stored -1 ends the load too.
        const int size = GetProfileInt(section, QStringLiteral("Row%1 Size").arg(r), -1);
        const int minimum = GetProfileInt(section, QStringLiteral("Row%1 Minumum").arg(r), -1);
        if (size == -1 || minimum == -1)
            return false;
        SetRowInfo(r, size, minimum);
    }
    for (int c = 0; c < GetColumnCount(); ++c) {
        const int size = GetProfileInt(section, QStringLiteral("Col%1 Size").arg(c), -1);
        const int minimum = GetProfileInt(section, QStringLiteral("Col%1 Minumum").arg(c), -1);
        if (size == -1 || minimum == -1)
            return false;
        SetColumnInfo(c, size, minimum);
    }
    return true;
}

void CMySplitterWnd::SaveLayout(const QString &section) const
{
    for (int r = 0; r < GetRowCount(); ++r) {
        int current = 0, minimum = 0;
        GetRowInfo(r, current, minimum);
        // The size on screen is saved, and LoadLayout brings it back as the ideal; RecalcLayout
        // then has to apply it.
        WriteProfileInt(section, QStringLiteral("Row%1 Size").arg(r), current);
        WriteProfileInt(section, QStringLiteral("Row%1 Minumum").arg(r), minimum);
    }
    for (int c = 0; c < GetColumnCount(); ++c) {
        int current = 0, minimum = 0;
        GetColumnInfo(c, current, minimum);
        WriteProfileInt(section, QStringLiteral("Col%1 Size").arg(c), current);
        WriteProfileInt(section, QStringLiteral("Col%1 Minumum").arg(c), minimum);
    }
}
