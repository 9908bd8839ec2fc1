#pragma once
// The find bar of the Images mode ("Image Find"): finds images by number or file-name tag,
// by the subject or folder they are matched with (typed into a field, picked from a list
// that pops up under it, then stepped through with Next and Previous), and by a scanned
// subject id. It finds match rows and raises MatchSelectEvent for the one to show; the
// match view selects that row and announces its image, which the images view selects. An
// image in no match row is announced directly with ImageSelectEvent. Nothing in the job
// changes; failed finds beep.
//
// UI thread only.

#include "shell/CommandIds.h"
#include "common/Events.h"
#include "screens/images/IndividualImagesFrame.h"
#include "shell/ObjectPickList.h"
#include "shell/PreTranslate.h"

#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class CMenuListCtl;
class CTheDocument;
class QButtonGroup;
class QLineEdit;
class QPushButton;

class CImageFindDlg : public QWidget, public EventSink, public IImagesBar, public IPreTranslateKeys
{
public:
    static constexpr int IDD = 193;

    using CObjectPickList = ::CObjectPickList;

    enum Control : int {
        IDC_OF = 3033,
        IDC_FOLDER = 3034,
        IDC_SUBJECT = 3035,
        IDC_FOLDER_FIELD = 3038,
        IDC_SUBJECT_FIELD = 3039,
        IDC_NEXT = 3237,
        IDC_PREVIOUS = 3238,
        IDC_WITH_NUMBER = 1201,
        IDC_WITH_TAG = 1202,
    };
    enum Command : int {
    };

    explicit CImageFindDlg(CTheDocument &doc);
    ~CImageFindDlg() override;

    /// Builds the controls of template 193 as a child of parent and follows the application's
    /// and the document's events; the bar shows the job as closed until one is open.
    bool Create(QWidget *parent);
    QWidget *Widget() override { return this; }
    /// Commands reach the bar only while it is active.
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;

    QLineEdit *Field(int id) const;
    CMenuListCtl *LookupList(bool folders) const { return folders ? m_folders.menu : m_subjects.menu; }
    CObjectPickList *PickList(bool folders) const { return folders ? m_folderList : m_subjectList; }
    QString LookupField(bool folders) const { return folders ? m_folders.field : m_subjects.field; }
    const std::vector<QString> &FoundRows() const { return m_found.rows; }
    int FoundIndex() const { return m_found.index; }
    QPushButton *NextButton() const { return m_next; }
    QPushButton *PreviousButton() const { return m_previous; }

    void OnJobOpened();
    void OnJobClosed();
    void RefillLookupList(bool folders);
    void ApplyLookupField(bool folders);
    void TypeAhead(bool folders);
    void Pick(bool folders);
    void FindByNumberOrTag();
    void SelectFound(int index);
    void OnSubjectScan(const QString &text);

    /// How long a failed scan waits before its beep (tests shorten it).
    static void SetScanBeepDelay(int milliseconds);

    int32_t OnEvent(EventSource *source, Event *event) override;
    bool PreTranslateKey(QKeyEvent *event) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    using SIDE = CLookupSide;
    SIDE &Side(bool folders) { return folders ? m_folders : m_subjects; }
    void RebuildIndex(bool folders);
    void FindImagesOf(const QString &object);
    void UpdateButtons();
    void HidePickLists();

    CTheDocument &m_doc;
    bool m_jobOpen = false;
    bool m_attached = false;
    std::map<int, QLineEdit *> m_fields;
    QButtonGroup *m_findBy = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_previous = nullptr;
    CObjectPickList *m_folderList = nullptr;
    CObjectPickList *m_subjectList = nullptr;
    SIDE m_folders;
    SIDE m_subjects;
    CFoundRows m_found;
};
