#pragma once
// The two dialogs over the workspace list: "Workspaces" edits the list and the prompt flag,
// "Select Workspace" picks one workspace (or none) for a new job. Both show the workspaces in
// a table whose rows each own a copy of a record (held in the row's pointer-sized data); the
// list itself changes only when "Workspaces" is accepted.
//
// Dialogs are laid out in dialog units at their templates' rectangles; every control is named
// by its id. UI thread only.

#include "app/ApplicationServices.h"
#include "shell/Workspaces.h"
#include "controls/GridCtrl.h"

#include <QDialog>

#include <functional>
#include <map>

class QCheckBox;
class QLineEdit;
class QPushButton;

/// The workspace table: rows from 1, each owning a WORKSPACE; columns 1 and 2 are the code and
/// the description of the row's record, so editing a cell writes into the record.
class CWorkspaceTable : public CGridCtrl
{
public:
    explicit CWorkspaceTable(QWidget *parent = nullptr);
    ~CWorkspaceTable() override;
    /// The columns, header and rows of the list; editable or read-only.
    void SetUp(const std::list<WORKSPACE> &list, bool editable);
    int AppendRecord(WORKSPACE *record);
    WORKSPACE *Record(int row) const;
    void RemoveRecordRow(int row);
    /// Current (focus) row, or -1 without one (or on the header).
    int CurrentRow() const;
    void FreeRecords();

    QString GetItemText(int row, int col) override;
    BOOL SetItemText(int row, int col, const QString *text) override;
    using CGridCtrl::SetItemText;
};

/// "Workspaces" (726). A record's aspect ratios are edited with the given dialog; without one
/// the "Set" of the aspect ratios stays off.
class CWorkspacesDlg : public QDialog
{
public:
    enum {
        IDD = 726,
        IDC_ENABLE = 3516,
        IDC_TABLE = 3517,
        IDC_UP = 3518,
        IDC_DOWN = 3519,
        IDC_NEW = 3520,
        IDC_REMOVE = 3521,
        IDC_ASPECT_DEFAULT = 3522,
        IDC_ASPECT_SET = 3523,
        IDC_DETAILS_DEFAULT = 3524,
        IDC_DETAILS_SET = 3525,
        IDC_TEMPLATES_DEFAULT = 3526,
        IDC_TEMPLATES_SET = 3527,
    };
    CWorkspacesDlg(CWorkspaces &workspaces, AspectRatiosEditor aspectRatios, QWidget *parent = nullptr);
    ~CWorkspacesDlg() override;
    void accept() override;

    CWorkspaceTable *Table() const { return m_table; }

private:
    void RefreshButtons();
    void RefreshSettings();
    void OnNew();
    void OnRemove();
    void OnMove(int step);
    void OnUseDefault();
    void OnSetAspectRatios();
    void OnSetDetails();
    void OnSetTemplates();

    CWorkspaces &m_workspaces;
    AspectRatiosEditor m_aspectRatios;
    CWorkspaceTable *m_table = nullptr;
    QCheckBox *m_enable = nullptr;
    QCheckBox *m_useDefault[3] = {};
    QPushButton *m_set[3] = {};
    QPushButton *m_new = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
};

/// "Select Workspace" (728). On OK the result holds the chosen code, or is empty for "&No
/// workspace"; a double-click without a current row ends with OK and leaves it as given.
class CWorkspaceSelectDlg : public QDialog
{
public:
    enum { IDD = 728, IDC_CODE = 3534, IDC_NO_WORKSPACE = 3264, IDC_TABLE = 3517 };
    CWorkspaceSelectDlg(CWorkspaces &workspaces, QString &result, QWidget *parent = nullptr);
    ~CWorkspaceSelectDlg() override;
    void accept() override;

    CWorkspaceTable *Table() const { return m_table; }
    QLineEdit *CodeEdit() const { return m_code; }

private:
    void OnCodeChanged();
    void RefreshOk();

    QString &m_result;
    CWorkspaceTable *m_table = nullptr;
    QLineEdit *m_code = nullptr;
    QPushButton *m_ok = nullptr;
    std::map<QString, int, WorkspaceCodeLess> m_index;
    bool m_settingCode = false;
};
