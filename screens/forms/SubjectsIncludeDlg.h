#pragma once
// "Subjects to Include": which subjects a composite page shows. Whole folders are ticked in a
// folder tree headed by "All"; single subjects are excluded or added by hand in two include
// grids (the ticked folders' subjects, the subjects of the folder selected in the tree);
// subjects can be told not to get a copy, or the copies can come from each subject's order;
// extra copies are set, labels overridden and the description edited. The dialog works on
// a copy of the composite's subject selection and hands it back on OK only; the caller
// stores it. The model behind it is CItemsInclude (document/ItemsInclude.h).
//
// UI thread only.

#include "controls/GridCtrl.h"
#include "document/ItemsInclude.h"
#include "document/ItemsSet.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <vector>

class CMyTreeCtrl;
class CTheDocument;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTreeWidgetItem;

/// Reads an extra-copies field: a whole number from 0 to 65535. Otherwise the message
/// ("Please enter an integer." or "Please enter an integer between 0 and 65535.") is shown,
/// the field focused with its text selected, and false returned so the dialog stays open.
bool ReadExtraCopiesField(QLineEdit *field, std::uint16_t &copies, QWidget *parent);

/// Fills a tick-box tree with the folder tree of ticks ("All" at its root), each box ticked
/// or empty as ticks has it.
void FillFolderTicksTree(CMyTreeCtrl *tree, const CFolderTicks &ticks);
/// Shows the boxes of these folders (those a toggle changed) ticked or empty as ticks has them.
void ShowFolderTicks(CMyTreeCtrl *tree, const CFolderTicks &ticks, const std::vector<QString> &folders);

class CSubjectsIncludeDlg : public QDialog
{
public:
    enum : int {
        IDD = 632,
        IDC_DESCRIPTION = 3185,
        IDC_TREE = 3186,
        IDC_CHECKED_GRID = 3187,
        IDC_TAB = 3189,
        IDC_SELECTED_GRID = 3190,
        IDC_LABELS_GRID = 3191,
        IDC_GRID_PLACE = 3192,
        IDC_COPIES_FROM_ORDER = 3395,
        IDC_EXTRA_COPIES_LABEL = 3546,
        IDC_EXTRA_COPIES = 3547,
    };
    enum class GridKind { Checked, Selected, Labels };

    /// One of the dialog's three grids; the include grids read and write the dialog's model
    /// instead of their cells.
    class CMyGridCtrl : public CGridCtrl
    {
    public:
        CMyGridCtrl(CSubjectsIncludeDlg &dialog, GridKind kind, QWidget *parent);
        GridKind Kind() const { return m_kind; }
        /// The subject a row lists.
        QString RowItem(int row) const;

        Variant GetItemValue(int row, int col) override;
        BOOL SetItemValue(int row, int col, const Variant &value) override;
        BOOL DrawCell(QPainter *painter, int row, int col, QRect rect, BOOL erase) override;

    protected:
        void OnEditCell(int row, int col, int startChar) override;
        void OnEndEditText(int row, int col, const QString &text) override;

    private:
        CSubjectsIncludeDlg &m_dialog;
        GridKind m_kind;
    };

    /// copies: the number of copies a subject's order asks for; without it there is no
    /// "Copies" column and the copies controls are hidden.
    CSubjectsIncludeDlg(CTheDocument &doc, const QString &description, const CItemsSet &items, bool getsCopy,
                        bool wizard, QWidget *parent = nullptr, CItemsInclude::CopiesSource copies = {});
    ~CSubjectsIncludeDlg() override;

    /// After OK: the description and the subject selection.
    const QString &Description() const { return m_description; }
    const CItemsSet &Items() const { return m_items; }

    CItemsInclude &Model() { return m_model; }
    CMyTreeCtrl *Tree() const { return m_tree; }
    CMyGridCtrl *Grid(GridKind kind) const;
    QTabBar *Tabs() const { return m_tabs; }
    QLineEdit *DescriptionEdit() const { return m_descriptionEdit; }
    QCheckBox *CopiesFromOrderBox() const { return m_copiesFromOrder; }
    QLineEdit *ExtraCopiesEdit() const { return m_extraCopies; }
    QPushButton *OkButton() const { return m_ok; }
    bool AutomaticDescription() const { return m_autoDescription; }

    /// What a click on the folder's box does: the box inverted with its cascade, the ticked
    /// folders' grid rebuilt.
    void ClickFolderBox(const QString &folder);

    /// The dialog base units the grids are measured in (tests); 0 measures the font.
    static void SetBaseUnits(int x, int y);

    void accept() override;

protected:

private:
    friend class CMyGridCtrl;
    void Build(bool wizard);
    void SetUpIncludeGrid(CMyGridCtrl *grid);
    void SetUpLabelsGrid();
    void ApplyCopiesColumns();
    void ToggleFolder(QTreeWidgetItem *node);
    void RebuildCheckedGrid();
    void FillIncludeGrid(CMyGridCtrl *grid, const std::vector<QString> &rows);
    void FillLabelsGrid();
    void ShowLabel(int row);
    void OnTreeSelection();
    void OnTab(int index);
    void RedrawItemRows(const QString &item);
    int BaseX() const;
    int BaseY() const;

    CItemsInclude m_model;
    bool m_getsCopy;
    QString m_description;
    CItemsSet m_items;
    bool m_autoDescription = false;

    CMyTreeCtrl *m_tree = nullptr;
    QTabBar *m_tabs = nullptr;
    CMyGridCtrl *m_checkedGrid = nullptr;
    CMyGridCtrl *m_selectedGrid = nullptr;
    CMyGridCtrl *m_labelsGrid = nullptr;
    QLineEdit *m_descriptionEdit = nullptr;
    QCheckBox *m_copiesFromOrder = nullptr;
    QLabel *m_extraCopiesLabel = nullptr;
    QLineEdit *m_extraCopies = nullptr;
    QPushButton *m_ok = nullptr;
    std::vector<QString> m_labelRows;
};

/// Opens the dialog over a composite's name and subjects as the Subjects command does
/// ("Gets Copy" shown, copies from the composite items of each subject's order); true on
/// OK, with the name and the set replaced.
bool RunSubjectsInclude(CTheDocument &doc, QString &name, CItemsSet &items, bool wizard, QWidget *parent);
