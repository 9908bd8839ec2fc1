#pragma once
// The subjects pane of the Poses mode: one row per subject in scope (all subjects, or those
// filed in the folders chosen in the folders pane), each showing its tag text. Choosing a row
// hands the subject to the images pane through the owner; "Get next" walks the rows for the
// next subject that still needs work.

#include "screens/poses/PosesCommands.h"
#include "shell/CommandIds.h"
#include "common/Events.h"
#include "shell/CommandTarget.h"

#include <QString>
#include <QWidget>

#include <map>
#include <unordered_map>
#include <set>
#include <vector>

class CGridCtrl;
class CPoses;
class CTheDocument;

/// What the subjects pane tells the Poses frame.
class CPosesItemsViewOwner
{
public:
    virtual ~CPosesItemsViewOwner() = default;
    /// A fill that waited for the mode to become active ran: no subject is selected now.
    virtual void OnSubjectCleared() = 0;
    virtual void OnSubjectSelected(const QString &subject) = 0;
};

class CPosesItemsView : public QWidget, public EventSink, public CCmdTarget
{
public:
    enum : int { IDC_GRID = 101 };
    enum Scope : int { ScopeNone = 0, ScopeAll = 1, ScopeFolders = 2 };

    CPosesItemsView(CTheDocument &doc, CPoses &poses, CPosesItemsViewOwner *owner, QWidget *parent = nullptr);
    ~CPosesItemsView() override;

    void SetActive(bool active);
    void ShowNone();
    void ShowAllSubjects();
    void ShowFolders(const std::set<QString> &folders);
    /// Selects the subject's row alone and scrolls to it; without notify the owner is not told.
    void SelectSubject(const QString &subject, bool notify);
    /// The Get next command: false (after a beep) when no subject needs work.
    bool GetNext(bool skipCurrent);

    int32_t OnEvent(EventSource *source, Event *event) override;

    CGridCtrl *Grid() const { return m_grid; }
    Scope GetScope() const { return m_scope; }
    int SearchPosition() const { return m_searchPosition; }
    /// The subject id of each row, in row order ("" for a removed subject's row).
    std::vector<QString> RowIds() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Refill();
    int AddRow(const QString &subject);
    void FillTexts();
    void RefreshRows();
    void OnSubjectAdded(const QString &subject);
    void OnSubjectRemoved(const QString &subject);
    void OnSubjectFiled(const QString &subject, const QString &folder);
    void OnRowSelected(int row);
    QString RowId(int row) const;
    // Runs the work with the grid's drawing suspended, then redraws.
    template <class F>
    void Quietly(F &&work);

    CTheDocument &m_doc;
    CPoses &m_poses;
    CPosesItemsViewOwner *m_owner;
    CGridCtrl *m_grid = nullptr;
    Scope m_scope = ScopeAll;
    std::set<QString> m_folders;
    std::unordered_map<QString, int> m_index; // row of each subject shown
    int m_searchPosition = -1;
    bool m_active = false;
    bool m_refillPending = false;
    bool m_updatePending = false;
    bool m_quietSelection = false;
};
