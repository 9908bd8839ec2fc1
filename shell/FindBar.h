#pragma once
// The frame of the screens' find bars: two lookup sides (a menu of lookup fields over the
// subjects or the folders, its index and the pick list that pops up under its fields), an
// image-key field read as a number or a tag, the match rows found for an object stepped
// through with Next and Previous, and the keys, events and focus handling all of them share.
// A bar adds its controls and what its fields do.
//
// UI thread only.

#include "common/Events.h"
#include "shell/ObjectPickList.h"
#include "shell/PreTranslate.h"

#include <QString>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class CCmdTarget;
class CMenuListCtl;
class CTheDocument;
class QButtonGroup;
class QKeyEvent;
class QLineEdit;
class QPushButton;

class CFindBar : public QWidget, public EventSink, public IPreTranslateKeys
{
public:
    using CObjectPickList = ::CObjectPickList;
    ~CFindBar() override;

    QLineEdit *Field(int id) const;
    CMenuListCtl *LookupList(bool folders) const { return folders ? m_folders.menu : m_subjects.menu; }
    CObjectPickList *PickList(bool folders) const { return (folders ? m_folderList : m_subjectList).get(); }
    QString LookupField(bool folders) const { return folders ? m_folders.field : m_subjects.field; }
    const std::vector<QString> &FoundRows() const { return m_found.rows; }
    int FoundIndex() const { return m_found.index; }
    QPushButton *NextButton() const { return m_next; }
    QPushButton *PreviousButton() const { return m_previous; }

    /// Fills the lookup menus from the job, chooses "[name]" on both and enables the controls.
    void OnJobOpened();
    /// Empties the menus, indexes and found rows and disables every control.
    void OnJobClosed();
    /// Fills a side's menu again after the job's fields changed.
    void RefillLookupList(bool folders);
    /// Takes the chosen lookup field of a side: its index is built anew and its fields enabled;
    /// with no field chosen the side's fields are disabled.
    void ApplyLookupField(bool folders);
    /// Makes found row index the current one (the match view selects it).
    void SelectFound(int index);

    int32_t OnEvent(EventSource *source, Event *event) override;
    bool PreTranslateKey(QKeyEvent *event) override;

protected:
    using SIDE = CLookupSide;

    /// keyFieldId names the image-key field: Enter in it finds, the list keys pass it by.
    CFindBar(CTheDocument &doc, int keyFieldId, QWidget *parent = nullptr);

    /// The bar's command table (Next and Previous are registered in it).
    virtual CCmdTarget &Commands() = 0;
    /// Enter in field id; true consumes the key.
    virtual bool OnFieldEnter(int id, QKeyEvent *event) = 0;
    /// A click on an item of a pick list.
    virtual void OnPickListChosen(bool folders) = 0;
    /// A subject's unique id was scanned.
    virtual void OnSubjectScan(const QString &text) = 0;
    /// Enables or disables the fields of a side after its lookup field was applied.
    virtual void EnableLookupFields(bool folders, bool enable);
    /// Up (-1) or Down (1) in a lookup field moves the selection of its pick list.
    virtual void StepPickList(bool folders, int direction);

    // ---- Building ----
    /// Commands ID_FIND_NEXT and ID_FIND_PREVIOUS step through the found rows.
    void RegisterFoundStepping();
    QLineEdit *AddField(int id, QLineEdit *edit);
    /// A lookup field of a side: changed (textChanged or textEdited) lists the side's objects
    /// under it, and the bar's keys and focus handling see it.
    void WatchLookupField(int id, bool folders, void (QLineEdit::*changed)(const QString &));
    /// The two pick lists, under their ids; a click calls OnPickListChosen.
    void CreatePickLists(int folderListId, int subjectListId);
    /// Flat buttons that never take the focus and run Next and Previous.
    void SetUpStepButtons(QPushButton *previous, QPushButton *next);
    /// Choosing in a lookup menu applies its field.
    void WatchLookupMenus();
    /// Follows the application's and the document's events and the application's presses; the
    /// bar shows the job as closed until one is open.
    void StartFollowing();

    // ---- Working ----
    SIDE &Side(bool folders) { return folders ? m_folders : m_subjects; }
    /// The side's lookup menu, which the bar makes in its layout.
    CMenuListCtl *&LookupMenu(bool folders) { return Side(folders).menu; }
    bool IsFolderField(int id) const;
    /// The id of the bar's field with the focus; 0 for none.
    int FocusedField() const;
    /// Lists the side's objects whose lookup text starts with edit's text under edit.
    void ListCandidates(bool folders, QLineEdit *edit);
    /// The object chosen in a side's pick list, the list hidden; empty (the list left as it is)
    /// when nothing is chosen.
    QString TakeChosenObject(bool folders);
    /// Finds the rows of the object chosen in a side's pick list and selects the field's text;
    /// beeps when nothing is chosen.
    void FindFromList(bool folders, QLineEdit *field);
    void FindRowsMatchedWith(const QString &object);
    /// The image the key field names, or empty after a beep.
    QString ImageOfKeyField();
    /// The one subject with the scanned unique id; empty, and a beep after beepDelay
    /// milliseconds, when there is none or more than one.
    QString ScannedSubject(const QString &text, int beepDelay);
    static void BeepLater(int milliseconds);
    void UpdateButtons();
    void HidePickLists();

    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *e) override;

    CTheDocument &m_doc;
    bool m_jobOpen = false;
    QButtonGroup *m_findBy = nullptr; // the key field's "number" (0) and "tag" (1)
    QPushButton *m_next = nullptr;
    QPushButton *m_previous = nullptr;
    CFoundRows m_found;

private:
    int m_keyFieldId;
    bool m_attached = false;
    std::map<int, QLineEdit *> m_fields;
    std::vector<int> m_lookupFields[2]; // [folders]
    // Owned here: a list becomes a child window of the bar only once it is first filled.
    std::unique_ptr<CObjectPickList> m_folderList;
    std::unique_ptr<CObjectPickList> m_subjectList;
    SIDE m_folders;
    SIDE m_subjects;
};
