#pragma once
// A splitter of rows by columns that can keep its pane sizes in the settings (a section the caller names)
// and tells its parent (notification code 1) every time its layout has been recalculated, so frames can
// re-fit their views. Rows are a vertical splitter of horizontal splitters whose columns move together.
// UI thread only.

#include "controls/ControlCommon.h"

#include <QSplitter>
#include <QWidget>

#include <vector>

class CMySplitterWnd : public QWidget, public NotifySender
{
public:
    static constexpr int NM_LAYOUT = 1;

    explicit CMySplitterWnd(QWidget *parent = nullptr);

    /// Makes rows x columns empty panes.
    bool CreateStatic(QWidget *parent, int rows, int columns, int id = 0);
    int GetRowCount() const { return int(m_rowIdeal.size()); }
    int GetColumnCount() const { return int(m_colIdeal.size()); }
    /// Puts widget in a pane (the pane takes it over).
    void SetPane(int row, int column, QWidget *widget);
    QWidget *GetPane(int row, int column) const;

    void SetRowInfo(int row, int ideal, int minimum);
    /// The row's current height and its minimum.
    void GetRowInfo(int row, int &current, int &minimum) const;
    void SetColumnInfo(int column, int ideal, int minimum);
    void GetColumnInfo(int column, int &current, int &minimum) const;

    /// Lays the panes out from the ideal sizes (the last row and column take what is left), then notifies.
    void RecalcLayout();

    /// Reads "Row%d Size" and "Row%d Minumum" for each row, then the "Col%d" values; stops with false at
    /// the first one missing (rows already read keep their new sizes). Does not lay out.
    bool LoadLayout(const QString &section);
    void SaveLayout(const QString &section) const;

    QSplitter *GetRowSplitter() const { return m_rows; }
    QSplitter *GetColumnSplitter(int row) const { return m_columns[size_t(row)]; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void Notify();
    void SyncColumns(QSplitter *from);

    QSplitter *m_rows = nullptr;
    std::vector<QSplitter *> m_columns;
    std::vector<int> m_rowIdeal, m_rowMin, m_colIdeal, m_colMin;
    bool m_syncing = false;
};
