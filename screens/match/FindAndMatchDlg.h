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

#include "shell/CommandTarget.h"
#include "shell/FindBar.h"

#include <QDialog>
#include <QString>

class CFindAndMatchDlg : public CFindBar, public CCmdTarget
{
public:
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

    /// Builds the controls of template 544, attaches to the events; the bar starts empty and
    /// disabled until a job opens.
    bool Create();
    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }

    QLineEdit *Edit(int id) const { return Field(id); }
    CMenuListCtl *FolderFieldMenu() const { return LookupList(true); }
    CObjectPickList *FolderPickList() const { return PickList(true); }
    CObjectPickList *SubjectPickList() const { return PickList(false); }
    QString FolderLookupField() const { return LookupField(true); }

    void OnFolderFieldChosen() { ApplyLookupField(true); }
    void MatchWithMiscText();
    void ChangeMiscText();
    void FindImage();
    void OnSubjectScan(const QString &text) override;

    /// How long a failed match waits before its beep (tests shorten it).
    static void SetBeepDelay(int milliseconds);

    int32_t OnEvent(EventSource *source, Event *event) override;

protected:
    CCmdTarget &Commands() override { return *this; }
    bool OnFieldEnter(int id, QKeyEvent *event) override;
    void OnPickListChosen(bool folders) override;
    void EnableLookupFields(bool folders, bool enable) override;
    void StepPickList(bool folders, int direction) override;

private:
    void Build();
    void RegisterCommands();
    /// Matches the selected row with the object chosen in a side's pick list.
    void MatchSelectedRowWith(bool folders);
    bool AskSelectedRow(QString &row);
    bool TableLocked() const;

    bool m_active = false;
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
