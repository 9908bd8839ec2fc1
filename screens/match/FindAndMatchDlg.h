#pragma once
// The "Find & Match" bar of the Match mode: type the start of a subject's or folder's lookup
// text and Enter matches the match view's selected row with the chosen candidate; it also
// matches with a miscellaneous text, changes such a text, finds the row of an image by number
// or tag, and steps through the rows matched with a subject or folder. A subject scan matches
// the selected row with the subject of that unique id.
//
// The bar never touches the view: it asks for the selected row with
// MatchSelectionRequestEvent, tells the view what to select with MatchSelectEvent and
// announces a matched subject with ItemSelectEvent, all on the document.
//
// UI thread only.

#include "shell/CommandIds.h"
#include "common/Events.h"
#include "common/SharedContainers.h"
#include "shell/CommandTarget.h"
#include "shell/ObjectPickList.h"
#include "shell/PreTranslate.h"

#include <QString>
#include <QDialog>
#include <QWidget>

#include <map>
#include <vector>

class CMenuListCtl;
class CTheDocument;
class QButtonGroup;
class QLineEdit;
class QPushButton;

class CFindAndMatchDlg : public QWidget, public EventSink, public CCmdTarget, public IPreTranslateKeys
{
public:
    using CObjectPickList = ::CObjectPickList;

    enum : int {
        IDD_BAR = 544, // the bar's id, under which its state is kept
        IDC_IMAGE_KEY = 3033,
        IDC_FIND_FOLDER = 3034,
        IDC_FIND_SUBJECT = 3035,
        IDC_MATCH_FOLDER = 3036,
        IDC_MATCH_SUBJECT = 3037,
        IDC_FOLDER_FIELD = 3038,
        IDC_SUBJECT_FIELD = 3039,
        IDC_NEXT = 3237,
        IDC_PREVIOUS = 3238,
        IDC_BY_NUMBER = 1201,
        IDC_BY_TAG = 1202,
        IDC_FOLDER_LIST = 101,
        IDC_SUBJECT_LIST = 102,
    };
    enum Command : int {
        ID_CTRL_SHIFT_I = 33728, // bound to Ctrl+Shift+I; nothing in the mode handles it
        ID_MATCH_MISC = 33714,
        ID_CHANGE_MISC = 33715,
        ID_MATCH_FOLDER = 33716,
        ID_MATCH_SUBJECT = 33717,
    };

    explicit CFindAndMatchDlg(CTheDocument &doc, QWidget *parent = nullptr);
    ~CFindAndMatchDlg() override;

    /// Builds the controls of template 544, attaches to the events; the bar starts empty and
    /// disabled until a job opens.
    bool Create();
    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }

    QLineEdit *Edit(int id) const;
    CMenuListCtl *FolderFieldMenu() const { return m_folderMenu; }
    CMenuListCtl *SubjectFieldMenu() const { return m_subjectMenu; }
    CObjectPickList *FolderPickList() const { return m_folderList; }
    CObjectPickList *SubjectPickList() const { return m_subjectList; }
    QString FolderLookupField() const { return m_folders.field; }
    QString SubjectLookupField() const { return m_subjects.field; }
    const std::vector<QString> &FoundRows() const { return m_found.rows; }
    int FoundIndex() const { return m_found.index; }

    void OnJobOpened();
    void OnJobClosed();
    void RefreshFolderFieldMenu();
    void RefreshSubjectFieldMenu();
    void OnFolderFieldChosen();
    void OnSubjectFieldChosen();
    void ListFolderCandidates(QLineEdit *edit);
    void ListSubjectCandidates(QLineEdit *edit);
    void MatchSelectedRowWithFolder();
    void MatchSelectedRowWithSubject();
    void MatchWithMiscText();
    void ChangeMiscText();
    void FindFolder();
    void FindSubject();
    void FindImage();
    void ShowFoundRow(int index);
    void OnSubjectBarcode(const QString &text);
    void OnPickListChoice(int listId);

    /// How long a failed match waits before its beep (tests shorten it).
    static void SetBeepDelay(int milliseconds);

    int32_t OnEvent(EventSource *source, Event *event) override;
    bool PreTranslateKey(QKeyEvent *event) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *e) override;

private:
    using SIDE = CLookupSide;
    void Build();
    void RegisterCommands();
    void RefreshFieldMenu(SIDE &side, bool folders);
    void OnFieldChosen(SIDE &side, bool folders);
    void BuildKeys(SIDE &side, bool folders);
    void ListCandidates(SIDE &side, bool folders, QLineEdit *edit);
    bool AskSelectedRow(QString &row);
    void FindRowsMatchedWith(const QString &object);
    void FindObject(bool folders);
    void BeepLater();
    void UpdateButtons();
    bool TableLocked() const;

    CTheDocument &m_doc;
    bool m_active = false;
    bool m_jobOpen = false;
    std::map<int, QLineEdit *> m_edits;
    CMenuListCtl *m_folderMenu = nullptr;
    CMenuListCtl *m_subjectMenu = nullptr;
    QButtonGroup *m_keyKind = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_previous = nullptr;
    CObjectPickList *m_folderList = nullptr;
    CObjectPickList *m_subjectList = nullptr;
    SIDE m_folders;
    SIDE m_subjects;
    CFoundRows m_found;
};

/// Asks for the miscellaneous text a row is matched with (template 641); any text is
/// accepted, the empty one included.
class CMatchWithMiscDlg : public QDialog
{
public:
    enum : int { IDD = 641, IDC_TEXT = 3241 };
    CMatchWithMiscDlg(const QString &text, QWidget *parent);
    QString Text() const { return m_text; }

protected:
    void accept() override;

private:
    QString m_text;
    QLineEdit *m_edit = nullptr;
};
