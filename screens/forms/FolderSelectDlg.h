#pragma once
// "Folders To Create Pages For": the first step of New pages. The operator ticks the folders
// to make composite pages for in a tree of the job's folders headed by "All" (which ticks
// every folder but is no folder itself), and sets whether each page's copies come from the
// subjects' orders and how many extra copies to add. The caller passes the folders ticked
// last time and the two copy settings and takes them back after "Next >".
//
// UI thread only.

#include "document/ItemsInclude.h"

#include <QDialog>

#include <cstdint>

class CMyTreeCtrl;
class CTheDocument;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

class CCompositeFoldersSelectDlg : public QDialog
{
public:
    enum : int { IDD = 774, IDC_TREE = 3016, IDC_COPIES_FROM_ORDER = 3395, IDC_EXTRA_COPIES_LABEL = 3546,
                 IDC_EXTRA_COPIES = 3547 };

    CCompositeFoldersSelectDlg(CTheDocument &doc, const CFolderTicks::FolderSet &folders, bool copiesFromOrder,
                               int extraCopies, QWidget *parent = nullptr);

    /// After "Next >": the chosen folders and the two copy settings.
    const CFolderTicks::FolderSet &Folders() const { return m_ticks.Chosen(); }
    bool CopiesFromOrder() const { return m_copiesFromOrder; }
    std::uint16_t ExtraCopies() const { return m_extraCopies; }

    CMyTreeCtrl *Tree() const { return m_tree; }
    QCheckBox *CopiesFromOrderBox() const { return m_copiesBox; }
    QLineEdit *ExtraCopiesEdit() const { return m_extraEdit; }
    QPushButton *NextButton() const { return m_next; }
    /// Whether the node shows a ticked box.
    bool IsTicked(const QString &folder) const { return m_ticks.IsTicked(folder); }

    void accept() override;

protected:

private:
    void Build();
    void Toggle(QTreeWidgetItem *node);

    CFolderTicks m_ticks{CFolderTicks::RootId::LeftOut};
    bool m_copiesFromOrder = false;
    std::uint16_t m_extraCopies = 0;
    CMyTreeCtrl *m_tree = nullptr;
    QCheckBox *m_copiesBox = nullptr;
    QLineEdit *m_extraEdit = nullptr;
    QPushButton *m_next = nullptr;
};
