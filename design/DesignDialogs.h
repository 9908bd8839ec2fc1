#pragma once
// The small dialogs of the design templates: the template properties (the four header
// texts), the template paths (an ordered list of folders held as one TAB-separated text) and
// the cut marks of a template. The folder list of the template paths is a widget of its own,
// which the options dialog's paths page shows too.
//
// Dialogs are laid out in dialog units at their templates' rectangles; every control is named
// by its id. UI thread only.

#include "design/CutMarks.h"

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

class CDesignTemplate;
class CGridCtrl;
class CMenuListCtl;
class QButtonGroup;
class QLineEdit;
class QPushButton;

/// "Design Properties" (590): description, key, price code and size code of a template. OK
/// copies them into the template; its modified flag is left as it is.
class CDesignPropertiesDlg : public QDialog {
public:
    enum { IDD = 590, IDC_DESCRIPTION = 3091, IDC_KEY = 3092, IDC_PRICE_CODE = 3093, IDC_SIZE_CODE = 3376 };

    CDesignPropertiesDlg(CDesignTemplate &design, QWidget *parent = nullptr);
    void accept() override;

private:
    CDesignTemplate &m_design;
    QLineEdit *m_edits[4] = {};
};

/// The ordered folder list: a table of folders with "&New", "&Remove", "...", move up and
/// move down. Rows are edited in place; the buttons follow the current row.
class CTemplateFolderList : public QWidget {
public:
    enum { IDC_GRID = 3528, IDC_NEW = 3529, IDC_REMOVE = 3530, IDC_BROWSE = 3531, IDC_UP = 3532, IDC_DOWN = 3533 };
    /// The list's size in dialog units (its children are laid out inside it).
    static constexpr int kWidthDu = 246, kHeightDu = 112;

    explicit CTemplateFolderList(QWidget *parent = nullptr);

    /// Rows from the TAB-separated text, each trimmed of spaces (an empty field is an empty row).
    void SetText(const QString &text);
    /// The rows joined by TABs, empty rows included.
    QString Text() const;
    void SetFolders(const QStringList &folders);
    QStringList Folders() const;
    CGridCtrl *Grid() const { return m_grid; }
    void UpdateButtons();

private:
    int CurrentRow() const;
    void OnNew();
    void OnRemove();
    void OnMove(int step);
    void OnBrowse();

    CGridCtrl *m_grid = nullptr;
    QPushButton *m_new = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
};

/// "Template Paths" (727): the folder list on the caller's text, written back only on OK.
class CTemplatePathsDlg : public QDialog {
public:
    enum { IDD = 727 };
    CTemplatePathsDlg(QString &folders, QWidget *parent = nullptr);
    void accept() override;
    CTemplateFolderList *List() const { return m_list; }

private:
    QString &m_folders;
    CTemplateFolderList *m_list = nullptr;
};

/// "Cut Marks" (633): the marks of a set in a table, offsets in inch or whole millimetres.
/// After OK, Marks() holds the edited set, sorted by offset.
class CDesignCutMarksDlg : public QDialog {
public:
    enum {
        IDD = 633,
        IDC_HORIZONTAL = 3193,
        IDC_VERTICAL = 3194,
        IDC_TABLE = 3195,
        IDC_NEW = 3196,
        IDC_REMOVE = 3197,
        IDC_UNITS = 3198
    };

    CDesignCutMarksDlg(const CUTMARKS &set, QWidget *parent = nullptr);
    const CUTMARKS &Marks() const { return m_marks; }
    CGridCtrl *Table() const { return m_table; }
    void accept() override;

private:
    void SetUpTable();
    void FillTable(const CUTMARKS &set);
    CUTMARKS ReadTable() const;
    void OnNew();
    void OnRemove();
    void OnUnitsChanged();
    void UpdateRemove();

    CUTMARKS m_marks;
    int m_shownUnits = 3;
    CGridCtrl *m_table = nullptr;
    CMenuListCtl *m_units = nullptr;
    QButtonGroup *m_axis = nullptr;
    QPushButton *m_remove = nullptr;
};

/// The pictures DesignDialogIcon draws: the move buttons and the cut axes.
enum DesignDialogPictureId : int {
    IDB_MOVE_DOWN = 102,
    IDB_MOVE_UP = 103,
    IDB_CUT_HORIZONTAL = 635,
    IDB_CUT_VERTICAL = 636,
};
/// Our own pictures of the move buttons (IDB_MOVE_UP, IDB_MOVE_DOWN) and of the cut axes.
QIcon DesignDialogIcon(int resource);
