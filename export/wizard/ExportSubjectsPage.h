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
    /// The page's template and its controls; the two include lists take turns in the place
    /// the template keeps for them.
    enum : int {
        IDD = 773,
        IDC_FOLDER_TREE = 3186,
        IDC_CHECKED_LIST = 3187,
        IDC_TABS = 3189,
        IDC_SELECTED_LIST = 3190,
        IDC_LIST_PLACE = 3192,
    };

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
    QTabBar *m_tabs;         // IDC_TABS
    CMyTreeCtrl *m_tree;     // IDC_FOLDER_TREE
    CMyGridCtrl *m_checked;  // IDC_CHECKED_LIST
    CMyGridCtrl *m_selected; // IDC_SELECTED_LIST
};
