#pragma once
// The images pane of the Poses mode: the current subject's images as a grid of owner-drawn
// cells. Shift+click hands the image the assignment strip's current pose, Ctrl+click makes it
// the subject's primary image, Ctrl+R marks the subject for retouching. The pane remembers how
// the subject was when it was loaded, so one Undo puts its pose texts and primary mark back,
// and the subject changed before it, so Previous subject returns there.
//
// Above the cells: the status strip (primary state, missing poses, retouching) and the
// assignment strip; below them the cell layout bar. Every pose, primary and retouch mark lives
// in the job document; the pane keeps only its display settings ("Settings\PosesImageList").
//
// UI thread only.

#include "screens/poses/PosesCommands.h"
#include "shell/CommandIds.h"
#include "common/ObjectID.h"
#include "controls/OwnerCtl.h"
#include "document/Document.h"
#include "shell/CellListView.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class CPoses;
class CPosesAssignCtl;

/// What the images pane asks of the Poses frame.
class CPosesImagesViewOwner
{
public:
    virtual ~CPosesImagesViewOwner() = default;
    /// Selects the subject in the subjects pane without announcing the choice back.
    virtual void ReselectSubject(const QString &subject) = 0;
};

class CPosesImagesView : public CCellListView
{
public:
    /// The cell list: single selection, drawn at once; its focus shows the view's marker.
    class CListCtl : public COwnerCellCtl
    {
    public:
        CListCtl(CPosesImagesView &view, QWidget *parent);
    };

    /// The strip left of the assignment strip: the primary state and, when the search asks
    /// for them, the missing-poses and retouching icons.
    class CStatusCtl : public COwnerCtl
    {
    public:
        explicit CStatusCtl(QWidget *parent = nullptr);
        int GetIdealWidth();
        void SetIconsShown(bool poses, bool retouch);
        void ClearState();
        void SetState(int primary, bool missingPoses, bool retouch);

        bool IsShown() const { return m_shown; }
        int PrimaryState() const { return m_primary; }
        bool MissingPoses() const { return m_missing; }
        bool Retouch() const { return m_retouch; }
        bool PosesIconShown() const { return m_showPoses; }
        bool RetouchIconShown() const { return m_showRetouch; }
        /// One 16 × 16 picture of the strip's image list (0 empty ... 6 tag).
        static QImage Icon(int index);

    protected:
        void Paint(QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;

    private:
        bool m_shown = false;
        bool m_showPoses = false;
        bool m_showRetouch = false;
        int m_primary = 0;
        bool m_missing = false;
        bool m_retouch = false;
        int m_width = -1;
    };

    /// A subject as it was when loaded: the undo state of the current subject, and the
    /// subjects Previous and Next return to.
    struct SUBJECT_SNAPSHOT
    {
        bool changed = false;
        QString subjectId;
        QString primaryImageId;
        std::map<QString, CTheDocument::POSE_SET, ObjectIDLess> poses;
        void Clear() { *this = SUBJECT_SNAPSHOT(); }
    };

    /// The current subject's state as the status strip and Get next see it.
    struct SUBJECT_STATE
    {
        int count = 0;
        bool primary = false;
        bool blank = false;
        CTheDocument::POSE_SET poses;
        bool missingPoses = false;
        bool retouch = false;
    };

    enum Command : int {
        ID_AUTO_ASSIGN = 35303,
        ID_REMOVE_POSES = 35289,
        ID_PREVIOUS_SUBJECT = 35287,
        ID_NEXT_SUBJECT = 35288,
        ID_VIEW_NUMBERS = 35256,
        ID_VIEW_TAGS = 35257,
    };
    enum : int { IDC_STATUS = 100, IDC_ASSIGN = 101 };

    /// Dialog-unit metrics; the program sets the base units once at start, tests their own.
    struct GEOMETRY
    {
        int dbuX = 0, dbuY = 0;
        int H(double units) const { return int(dbuX * units / 4); }
        int V(double units) const { return int(dbuY * units / 8); }
    };
    static void SetBaseUnits(int dbuX, int dbuY);
    static const GEOMETRY &Geometry();
    /// Where the picture and the pose label of a cell go.
    static QRect GetImageArea(const QRect &cell);
    static QRect GetLabelStrip(const QRect &cell);
    /// The settings section of the layout and the display switches.
    static QString GetSettingsKey();
    /// tagExtension: whether file-name tags show the extension (the program's option as the
    /// frame was made).
    CPosesImagesView(CTheDocument &doc, CPoses &poses, CPosesImagesViewOwner *owner, bool tagExtension, QWidget *parent);
    ~CPosesImagesView() override;

    /// Builds the children, reads the settings and attaches to the application, the
    /// document and the pose settings. False when the cell list cannot be made.
    bool Create();

    // What the Poses frame calls.
    void SetActive(bool active);
    void SelectSubject(const QString &subject);
    void ClearSubject();

    // The commands (each also runs through the command table).
    void AutoAssignPoses();
    void RemovePoses();
    void Undo();
    void ToggleRetouch();
    void PreviousSubject();
    void NextSubject();
    void EditImage();
    void RemoveSelectedImages();

    // Cell operations.
    void AssignPoseToImage(const QString &image);
    void MakePrimaryImage(const QString &image);
    void RefreshImages(bool snapshot);
    void OnFindRequirementsChanged();
    void RebuildPoseNames();
    void UpdateStatus();
    SUBJECT_STATE GetSubjectState() const;

    // What tests and the frame look at.
    CTheDocument &Document() const { return m_doc; }
    bool TagExtension() const { return m_tagExtension; }
    CListCtl *List() const { return static_cast<CListCtl *>(m_list); }
    CStatusCtl *StatusStrip() const { return m_status; }
    CPosesAssignCtl *AssignStrip() const { return m_assign; }
    const QString &Subject() const { return m_subject; }
    const SUBJECT_SNAPSHOT &Previous() const { return m_previous; }
    const SUBJECT_SNAPSHOT &Current() const { return m_current; }
    const SUBJECT_SNAPSHOT &Next() const { return m_next; }
    const std::vector<QString> &PoseNames() const { return m_poseNames; }
    bool IsRefreshPending() const { return m_refreshPending; }
    bool ShowNumbers() const { return m_showNumbers; }
    bool ShowTags() const { return m_showTags; }
    /// The image ids of the cells in list order.
    std::vector<QString> CellIds() const;
    std::vector<QString> SelectedIds() const;
    int IndexOfImage(const QString &id) const;

    // Painting of one cell (off-screen).
    bool DrawImageCell(QPainter *dc, const QRect &area, const QString &image, bool quick);
    void DrawPoseLabel(QPainter *dc, const QRect &strip, const QString &image);
    /// The text of a pose label: the names in their order, joined by " · ".
    static QString PoseLabelText(const CTheDocument::POSE_SET &names);

    // COwnerCellCtlOwner.
    void OnItemReleased(COwnerCellCtl *ctl, void *data) override;
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state) override;
    int CompareItems(COwnerCellCtl *ctl, int indexA, void *dataA, int indexB, void *dataB) override;
    void CellLButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellLButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags) override;
    void CellChar(COwnerCellCtl *ctl, unsigned character, unsigned repeatCount, unsigned flags) override;
    void ClickSelect(COwnerCellCtl *ctl, unsigned flags, int index) override;
    void SelectionChanged(COwnerCellCtl *ctl, int index) override;

    int32_t OnEvent(EventSource *source, Event *event) override;
    /// Select all, Remove images and Delete belong to the view only while its cells have
    /// the focus; otherwise the next command target answers them.
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;

protected:
    void RunCommand(int id) override;
    /// The status and assignment strips along the top, the cells below them.
    void LayoutChildren(int cx, int cy) override;

private:
    void RegisterCommands();
    void ResetAll();
    void OnJobOpened();
    void LoadSubject(const QString &subject, bool snapshot);
    void RebuildIndex();
    void InvalidateImage(const QString &id);
    void OnSubjectRemoved(const QString &subject);
    void CheckAutoGetNext();
    void PostGetNext();
    void DeleteCell(const QString &id);
    QString IdOfIndex(int index) const;
    bool ListFocused() const;
    void RedrawList();
    void SaveSettings() const;
    void LoadSettings();

    CTheDocument &m_doc;
    CPoses &m_poses;
    CPosesImagesViewOwner *m_owner;
    const bool m_tagExtension;
    std::map<QString, int> m_index;
    CStatusCtl *m_status = nullptr;
    CPosesAssignCtl *m_assign = nullptr;
    bool m_showNumbers = false;
    bool m_showTags = false;
    bool m_refreshPending = false;
    bool m_snapshotPending = false;
    std::vector<QString> m_poseNames;
    SUBJECT_SNAPSHOT m_previous;
    SUBJECT_SNAPSHOT m_current;
    SUBJECT_SNAPSHOT m_next;
    QString m_subject;
    bool m_refreshOnMatchChange = false;
    bool m_matchMoving = false;
    bool m_imageReplaced = false;
    QString m_clickAnchor;
};
