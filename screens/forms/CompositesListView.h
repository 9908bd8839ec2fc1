#pragma once
// The Form pages mode's left pane: the job's composites, one row each, sorted by their row
// text. The control reports the user's selection and double clicks to its owner; the view
// keeps the rows in step with the job and hands the selection to the frame.
//
// UI thread only.

#include "common/Events.h"
#include "common/SharedContainers.h"
#include "shell/CommandTarget.h"

#include <QString>
#include <QWidget>

class CGridCtrl;
class CTheDocument;
class CCompositeFormFrame;

class CCompositesListCtlOwner
{
public:
    virtual ~CCompositesListCtlOwner() = default;
    /// The keys of all selected rows, in row order (multi-select control).
    virtual void OnSelectionChanged(const ID_LIST &) {}
    /// The focus row's key (single-select control).
    virtual void OnCurrentChanged(const QString &) {}
    /// A row was double-clicked.
    virtual void OnOpen() {}
};

/// "folder, parent - name", or the name alone for a composite outside any folder.
QString FormatCompositeRowText(CTheDocument &doc, const QString &key);

class CCompositesListCtl : public QWidget
{
public:
    static constexpr int IDC_GRID = 2720;

    CCompositesListCtl(CCompositesListCtlOwner *owner, bool multiSelect, QWidget *parent = nullptr);

    /// Brings the rows in line with the job's composites: rows of kept composites stay (with
    /// their selection), new ones are added, and the rows are sorted by their text.
    void Refresh(CTheDocument &doc);
    /// Makes the key's row the only selected one and the focus row, without telling the
    /// owner; false when no row holds the key.
    bool SelectKey(const QString &key);
    /// Selects exactly the rows of the keys, without telling the owner or moving the focus.
    void SelectKeys(const ID_LIST &keys);
    /// Removes every row.
    void Clear();

    /// The keys of the rows, top to bottom, and of the selected rows.
    ID_LIST RowKeys() const;
    ID_LIST SelectedKeys() const;
    CGridCtrl *Grid() const { return m_grid; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString RowKey(int row) const;
    void OnGridSelectionChanged();

    CCompositesListCtlOwner *m_owner;
    bool m_multiSelect;
    bool m_suppress = false;
    CGridCtrl *m_grid = nullptr;
};

/// The pane in column 0 of the form pages frame.
class CCompositeFormListView : public QWidget, public CCmdTarget, public CCompositesListCtlOwner, public EventSink
{
public:
    CCompositeFormListView(CTheDocument &doc, CCompositeFormFrame *frame, QWidget *parent = nullptr);
    ~CCompositeFormListView() override;

    bool SelectComposite(const QString &key) { return m_list->SelectKey(key); }
    void SelectComposites(const ID_LIST &keys) { m_list->SelectKeys(keys); }
    void Refresh();
    void Clear() { m_list->Clear(); }
    CCompositesListCtl *List() const { return m_list; }

    void OnSelectionChanged(const ID_LIST &keys) override;
    void OnOpen() override;
    int32_t OnEvent(EventSource *source, Event *event) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    CTheDocument &m_doc;
    CCompositeFormFrame *m_frame;
    CCompositesListCtl *m_list = nullptr;
};
