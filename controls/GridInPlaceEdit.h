#pragma once
/// The grid's in-place editors. Each opens over (or, for lists, below) a cell, takes the keyboard, and
/// when it ends (a key that ends editing, or a loss of focus other than to a context menu) reports once
/// to its grid with the new text or value and the key that ended it, then deletes itself later.
/// CGridCtrl::EndEditing commits at once. UI thread only.

#include "controls/GridCtrl.h"
#include "controls/PickList.h"

#include <QLineEdit>
#include <QPointer>

/// Common ending of every editor kind.
class IGridInPlaceEditor {
public:
    virtual ~IGridInPlaceEditor() = default;
    /// Reports to the grid (unless already done) and schedules deletion.
    virtual void Commit() = 0;
    virtual bool IsCommitted() const = 0;
};

/// Text, string, integer and decimal cells.
class CGridInPlaceEdit : public QLineEdit, public IGridInPlaceEditor {
    Q_OBJECT
public:
    enum InputMode { FreeText = 0, Integer = 1, Decimal = 2 };

    CGridInPlaceEdit(CGridCtrl *grid, const QRect &rect, unsigned format, int row, int col, const QString &text,
                     InputMode inputMode, bool multiLine, int startChar);

    void Commit() override;
    bool IsCommitted() const override { return m_committed; }
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    bool LeavesOnArrows() const { return m_leaveOnArrows; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

    /// The text sent to the grid at the end.
    virtual QString ResultText() const;
    /// Restores the text shown when the edit began (Esc).
    virtual void RestoreInitial();
    /// Whether a typed character is taken.
    virtual bool AcceptsChar(QChar ch) const;
    virtual bool SupportsLineBreaks() const { return m_multiLine; }
    /// Applies the start character after the editor is shown.
    void ApplyStartChar(int startChar);
    /// Ends the edit with key: the grid gets the focus, which commits.
    void EndWithKey(int key, bool shift);
    /// A typed character (as WM_CHAR carried it).
    void TypeChar(int ch);

    QPointer<CGridCtrl> m_grid;
    int m_row;
    int m_col;
    int m_key = 0;
    bool m_shift = false;
    QRect m_cellRect;
    bool m_leaveOnArrows = false;
    QString m_initialText;
    InputMode m_inputMode = FreeText;
    bool m_multiLine = false;
    bool m_committed = false;

private:
    void grow();
};

/// Currency cells: shows the local currency text; the typed text is sent as it is, so a text the parser
/// refuses is refused by the cell rather than stored as empty.
class CGridInPlaceCurrency : public CGridInPlaceEdit {
    Q_OBJECT
public:
    CGridInPlaceCurrency(CGridCtrl *grid, const QRect &rect, unsigned format, int row, int col, const Variant &value,
                         int startChar);

protected:
    bool AcceptsChar(QChar) const override { return true; }
    bool SupportsLineBreaks() const override { return false; }
};

/// Date cells, as the currency editor with the local date text.
class CGridInPlaceDate : public CGridInPlaceEdit {
    Q_OBJECT
public:
    CGridInPlaceDate(CGridCtrl *grid, const QRect &rect, unsigned format, int row, int col, const Variant &value,
                     int startChar);

protected:
    bool AcceptsChar(QChar) const override { return true; }
    bool SupportsLineBreaks() const override { return false; }
};

/// The drop-down list of choice cells (GridChoiceList::Values) and of Ctrl+click on text cells
/// (GridChoiceList::Texts).
class CGridInPlaceList : public CPickList, public IGridInPlaceEditor {
    Q_OBJECT
public:
    CGridInPlaceList(CGridCtrl *grid, const QRect &cellRect, int row, int col, GridChoiceList kind,
                     const Variant &current, const QString &currentText);

    void Commit() override;
    bool IsCommitted() const override { return m_committed; }
    int InitialSelection() const { return m_initialSel; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void ItemClicked(int index) override;

private:
    void EndWithKey(int key, bool shift);

    QPointer<CGridCtrl> m_grid;
    int m_row;
    int m_col;
    GridChoiceList m_kind;
    int m_initialSel = -1;
    int m_key = 0;
    bool m_shift = false;
    bool m_cancelled = false;
    bool m_committed = false;
};
