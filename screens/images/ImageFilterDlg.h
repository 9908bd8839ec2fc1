#pragma once
// The filter bar: the strip above the Images mode's cells that chooses which images are
// shown: a folder restriction and one filter mode, optionally negated. Every change is
// kept (the options keep all but the folder) and announced with ImageFilterEvent on the
// document; the bar keeps its pose and folder lists in step with the job, refilling them once
// after a bulk change and only while its mode is shown. Its controls lie on one row when the
// view is wide enough; on a narrower view (the least screen, scaled) they wrap onto further
// rows, a mode never parted from what belongs to it, so every filter can be reached.
//
// UI thread only.

#include "common/Events.h"

#include <QSize>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class CImagesOptionsStore;
class CMenuListCtl;
class CTheDocument;
class QAbstractButton;
class QFrame;
class QLabel;

class CImageFilterDlg : public QWidget, public EventSink
{
public:
    static constexpr int IDD = 748;
    enum Control : int {
        IDC_ALL = 3688,
        IDC_USING = 3689,
        IDC_PRIMARY = 3690,
        IDC_POSES = 3691,
        IDC_MATCHED = 3692,
        IDC_NOT = 3693,
        IDC_BOTTOM_LINE = 3694,
        IDC_OPEN = 3695,
        IDC_CLOSE = 3696,
        IDC_POSE = 3697,
        IDC_POSE_LIST = 3698,
        IDC_ORDERED_FROM = 3699,
        IDC_DUPLICATES = 3740,
        IDC_FOLDER_LIST = 3766,
        IDC_SUBJECTS_ORDERED = 3767,
        IDC_RETOUCH = 3768,
    };

    /// options keeps the filter; it outlives the bar.
    CImageFilterDlg(CTheDocument &doc, CImagesOptionsStore &options);
    ~CImageFilterDlg() override;

    /// Builds the controls as a child of parent, shows the filter and follows the document.
    bool Create(QWidget *parent);
    /// The template's size in pixels (678 × 17 dialog units of its font).
    QSize TemplateSize() const;
    /// The bar's height at `width`: as many template rows as its controls need there.
    int HeightForWidth(int width) const;

    void SetActive(bool active);
    bool IsActive() const { return m_active; }

    /// Shows the filter in the controls.
    void UpdateControls();
    void RefillPoses();
    void RefillFolders();
    bool IsPoseRefillPending() const { return m_posesPending; }
    bool IsFolderRefillPending() const { return m_foldersPending; }
    /// How many times each list was filled (a bulk change fills once).
    int PoseRefills() const { return m_poseRefills; }
    int FolderRefills() const { return m_folderRefills; }

    QAbstractButton *Button(int id) const;
    CMenuListCtl *PoseList() const { return m_poseList; }
    CMenuListCtl *FolderList() const { return m_folderList; }

    int32_t OnEvent(EventSource *source, Event *event) override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void OnControl(int id);
    void Announce();

    CTheDocument &m_doc;
    CImagesOptionsStore &m_options;
    bool m_active = false;
    std::map<int, QAbstractButton *> m_buttons;
    QLabel *m_open = nullptr;
    QLabel *m_close = nullptr;
    CMenuListCtl *m_poseList = nullptr;
    CMenuListCtl *m_folderList = nullptr;
    QFrame *m_bottomLine = nullptr;
    static constexpr int kBottomLine = 2;
    int RowHeight() const;
    /// Lays the groups out in rows at `width` (moves them when `place`); gives the rows.
    int Flow(int width, bool place) const;
    // The controls, in groups that stay on one row.
    std::vector<std::vector<QWidget *>> m_groups;
    bool m_matchBulk = false;
    bool m_posesPending = false;
    bool m_folderBulk = false;
    bool m_foldersPending = false;
    std::vector<QString> m_folderIds;
    int m_poseRefills = 0;
    int m_folderRefills = 0;
};
