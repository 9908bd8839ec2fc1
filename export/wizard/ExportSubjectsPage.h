#pragma once
// 773, the export wizard's subjects page: folders ticked in a tree headed by "All", the
// subjects of the ticked folders listed with an include box each, and the subjects of the
// folder selected in the tree on a second tab, where subjects of unticked folders can be
// added. The include states are the shared include model (document/ItemsInclude.h), so a
// subject switched off or added by hand keeps that choice whatever is ticked later. On
// leaving, the ticks and states become the export's subject selection.
//
// UI thread only.

#include "controls/GridCtrl.h"
#include "document/ItemsInclude.h"
#include "export/wizard/ExportWizard.h"

#include <QSize>

#include <memory>

class CMyTreeCtrl;
class QTabBar;
class QTreeWidgetItem;

class CExportItemsSetPpg : public CExportWizard::PAGE
{
public:
    /// The include list of one tab: a subject per row, column 1 its include box labelled with
    /// its identifying text.
    class CMyGridCtrl : public CGridCtrl
    {
    public:
        CMyGridCtrl(CExportItemsSetPpg &page, CItemsInclude::Grid grid, QWidget *parent);

        Variant GetItemValue(int row, int col) override;
        BOOL SetItemValue(int row, int col, const Variant &value) override;
        /// The row's subject (rows from 1); empty outside the list.
        QString RowItem(int row) const;

    private:
        CExportItemsSetPpg &m_page;
        CItemsInclude::Grid m_grid;
    };

    CExportItemsSetPpg();
    ~CExportItemsSetPpg() override;

    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnKillActive() override;

    /// The dialog base units the lists measure their heading row and box column with;
    /// {0, 0} (the default) takes the system's.
    static void SetBaseUnits(QSize units);

    CItemsInclude &Model() { return *m_model; }
    CMyTreeCtrl &Tree() { return *m_tree; }
    CMyGridCtrl &CheckedList() { return *m_checked; }
    CMyGridCtrl &SelectedList() { return *m_selected; }

protected:

private:
    void BuildFolderTree();
    void SetupSubjectGrid(CMyGridCtrl &grid);
    void FillSubjectGrid(CMyGridCtrl &grid, const std::vector<QString> &rows);
    void ToggleCheck(QTreeWidgetItem *node);
    void ShowTicks();
    void ShowSelectedFolder();
    void RedrawSubjectRows();
    void ShowTab(int tab);

    std::unique_ptr<CItemsInclude> m_model;
    QTabBar *m_tabs;        // 3189
    CMyTreeCtrl *m_tree;    // 3186
    CMyGridCtrl *m_checked; // 3187
    CMyGridCtrl *m_selected; // 3190
};
