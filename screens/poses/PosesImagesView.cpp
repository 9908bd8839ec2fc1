// The Poses images pane's model: the current subject's cells, the snapshots behind Undo and
// Previous/Next, pose assignment, the primary and retouch marks, auto assign and auto get
// next, and the document's events.
#include "screens/poses/PosesImagesView.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/MatchEvents.h"
#include "images/EditImage.h"
#include "images/ImageEvents.h"
#include "images/ImageLinkEvents.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImageLinks.h"
#include "images/JobImageOperations.h"
#include "platform/ui/MessageBox.h"
#include "screens/poses/Poses.h"
#include "screens/poses/PosesAssignCtl.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace {

// The wait cursor while auto assign walks the job.
class PosesBusyCursor
{
public:
    PosesBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~PosesBusyCursor() { QApplication::restoreOverrideCursor(); }
    PosesBusyCursor(const PosesBusyCursor &) = delete;
    PosesBusyCursor &operator=(const PosesBusyCursor &) = delete;
};

// A subject's poses in pose-name order, where "7" and "07" name one pose.
CTheDocument::POSE_SET PoseSetOfSubject(CTheDocument &doc, const QString &subject)
{
    return doc.GetItemPoses(subject);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Subject and cells.

void CPosesImagesView::ResetAll()
{
    m_previous.Clear();
    m_current.Clear();
    m_next.Clear();
    m_index.clear();
    m_clickAnchor.clear();
    if (m_list) {
        m_list->DeleteAllItems();
        m_list->setEnabled(false);
    }
}

void CPosesImagesView::OnJobOpened()
{
    RefreshImages(false);
    if (m_list)
        m_list->setEnabled(true);
}

void CPosesImagesView::SetActive(bool active)
{
    m_active = active;
    if (active && m_refreshPending) {
        // A subject chosen while the mode was hidden is loaded now, with its undo state.
        const bool snapshot = m_snapshotPending;
        m_refreshPending = m_snapshotPending = false;
        RefreshImages(snapshot);
    }
}

void CPosesImagesView::SelectSubject(const QString &subject)
{
    if (m_current.changed) {
        m_previous = m_current;
        m_current.Clear();
    }
    LoadSubject(subject, true);
}

void CPosesImagesView::ClearSubject()
{
    SelectSubject(QString());
}

void CPosesImagesView::LoadSubject(const QString &subject, bool snapshot)
{
    m_index.clear();
    if (m_list)
        m_list->DeleteAllItems();
    m_clickAnchor.clear();
    m_subject = subject;
    RefreshImages(snapshot);
    if (m_assign)
        m_assign->ResetCurrentPose();
}

void CPosesImagesView::RefreshImages(bool snapshot)
{
    if (!m_active) {
        m_refreshPending = true;
        m_snapshotPending = m_snapshotPending || snapshot;
        return;
    }
    if (!m_list)
        return;
    ReportExceptions([&] {
        if (snapshot) {
            m_current.Clear();
            m_current.subjectId = m_subject;
        }
        if (snapshot && !m_subject.isEmpty()) {
            const ID_LIST rows = m_doc.GetMatchIdsFor(m_subject);
            const std::vector<QString> &items = rows.Items();
            auto take = [&](const QString &row) {
                if (m_doc.IsMatchPrimary(row)) {
                    m_current.primaryImageId = m_doc.GetMatchImageId(row);
                    return true;
                }
                return false;
            };
            if (m_doc.IsPrimaryImageFirst()) {
                for (auto it = items.begin(); it != items.end() && !take(*it); ++it) {
                }
            } else {
                for (auto it = items.rbegin(); it != items.rend() && !take(*it); ++it) {
                }
            }
        }
        std::set<QString> wanted;
        if (!m_subject.isEmpty()) {
            const ID_LIST images = m_doc.GetItemImageIds(m_subject);
            for (const QString &image : images.Items()) {
                wanted.insert(image);
                if (IndexOfImage(image) < 0) {
                    m_list->InsertSorted(new QString(image));
                    RebuildIndex();
                }
                if (snapshot)
                    m_current.poses[image] = JobImageLinks::Of(m_doc).GetImagePoses(image);
            }
        }
        for (int i = m_list->GetItemCount() - 1; i >= 0; --i)
            if (!wanted.count(IdOfIndex(i)))
                m_list->DeleteItem(ITEMREF(i));
        RelayoutCells();
    });
    RebuildIndex();
    UpdateStatus();
}

void CPosesImagesView::RebuildIndex()
{
    m_index.clear();
    for (int i = 0; m_list && i < m_list->GetItemCount(); ++i)
        m_index[IdOfIndex(i)] = i;
}

QString CPosesImagesView::IdOfIndex(int index) const
{
    if (!m_list || index < 0 || index >= m_list->GetItemCount())
        return QString();
    const auto *id = static_cast<const QString *>(m_list->GetItemData(ITEMREF(index)));
    return id ? *id : QString();
}

int CPosesImagesView::IndexOfImage(const QString &id) const
{
    for (int i = 0; m_list && i < m_list->GetItemCount(); ++i)
        if (IdOfIndex(i) == id)
            return i;
    return -1;
}

std::vector<QString> CPosesImagesView::CellIds() const
{
    std::vector<QString> out;
    for (int i = 0; m_list && i < m_list->GetItemCount(); ++i)
        out.push_back(IdOfIndex(i));
    return out;
}

std::vector<QString> CPosesImagesView::SelectedIds() const
{
    std::vector<QString> out;
    for (int i = 0; m_list && i < m_list->GetItemCount(); ++i)
        if (m_list->IsItemSelected(i))
            out.push_back(IdOfIndex(i));
    return out;
}

void CPosesImagesView::DeleteCell(const QString &id)
{
    const int index = IndexOfImage(id);
    if (index < 0)
        return;
    m_list->DeleteItem(ITEMREF(index));
    RebuildIndex();
}

void CPosesImagesView::InvalidateImage(const QString &id)
{
    const auto it = m_index.find(id);
    if (it != m_index.end() && m_list)
        m_list->InvalidateItem(ITEMREF(it->second));
    UpdateStatus();
}

void CPosesImagesView::RedrawList()
{
    if (m_list)
        m_list->Redraw();
}

// ---------------------------------------------------------------------------------------------
// Pose names and the subject's state.

void CPosesImagesView::RebuildPoseNames()
{
    m_poseNames.clear();
    switch (m_poses.GetEffectiveAssignMode()) {
    case CPoses::AssignFromSet:
        for (const CPoses::POSE_SET &set : m_poses.Sets())
            if (set.name == m_poses.GetCurrentSetName()) {
                m_poseNames = set.poses;
                break;
            }
        break;
    case CPoses::AssignNumbered:
        for (int n = 1; n <= m_poses.GetAssignToNumber(); ++n)
            m_poseNames.push_back(QString::number(n));
        break;
    default:
        if (m_assign)
            m_assign->ClearPoses();
        UpdateStatus();
        return;
    }
    if (m_assign) {
        m_assign->SetPoses(m_poseNames);
        m_assign->SelectNextPose();
    }
    UpdateStatus();
}

CPosesImagesView::SUBJECT_STATE CPosesImagesView::GetSubjectState() const
{
    SUBJECT_STATE state;
    if (m_subject.isEmpty())
        return state;
    const CTheDocument::ITEM_IMAGE_STATS stats = m_doc.GetItemImageStats(m_subject);
    state.count = stats.count;
    state.primary = stats.hasPrimary;
    state.blank = stats.hasBlank;
    state.poses = PoseSetOfSubject(m_doc, m_subject);
    state.missingPoses = std::any_of(m_poseNames.begin(), m_poseNames.end(),
                                     [&](const QString &name) { return !state.poses.count(name); });
    state.retouch = m_doc.GetItemRetouch(m_subject);
    return state;
}

void CPosesImagesView::UpdateStatus()
{
    if (!m_status || !m_assign)
        return;
    if (m_subject.isEmpty() || !m_doc.IsOpen()) {
        m_status->ClearState();
        m_status->setEnabled(false);
        m_assign->ClearUsed();
        m_assign->setEnabled(false);
        return;
    }
    SUBJECT_STATE state;
    if (!ReportExceptions([&] { state = GetSubjectState(); }))
        return;
    const int primary = state.blank ? 3 : state.count == 0 ? 0 : (state.count < 2 || state.primary) ? 1 : 2;
    m_status->SetState(primary, state.missingPoses, state.retouch);
    m_assign->SetUsed(state.poses);
    m_status->setEnabled(true);
    m_assign->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Marks.

void CPosesImagesView::AssignPoseToImage(const QString &image)
{
    if (m_poses.GetEffectiveAssignMode() == CPoses::AssignOff || !m_assign || !m_assign->HasCurrentPose())
        return;
    JobImageLinks::Of(m_doc).AddImagePose(image, m_assign->GetCurrentPose());
    m_current.changed = true;
    m_assign->SelectNextPose();
    CheckAutoGetNext();
}

void CPosesImagesView::MakePrimaryImage(const QString &image)
{
    const QString target = m_doc.GetMatchIdForImage(image);
    if (!m_subject.isEmpty()) {
        const ID_LIST rows = m_doc.GetMatchIdsFor(m_subject);
        for (const QString &row : rows.Items())
            m_doc.SetMatchPrimary(row, false);
    }
    if (!target.isEmpty())
        m_doc.SetMatchPrimary(target, true);
    m_current.changed = true;
    RedrawList();
    CheckAutoGetNext();
}

void CPosesImagesView::ToggleRetouch()
{
    if (!m_subject.isEmpty())
        m_doc.SetItemRetouch(m_subject, !m_doc.GetItemRetouch(m_subject));
    m_current.changed = true;
    CheckAutoGetNext();
}

void CPosesImagesView::RemovePoses()
{
    if (!m_list || m_list->GetSelectedCount() != 1)
        return;
    const QString image = IdOfIndex(m_list->GetFirstSelected().index);
    JobImageLinks::Of(m_doc).RemoveImagePoses(image);
    InvalidateImage(image);
}

void CPosesImagesView::Undo()
{
    QString primaryRow;
    if (!m_current.primaryImageId.isEmpty())
        primaryRow = m_doc.GetMatchIdForImage(m_current.primaryImageId);
    if (!m_current.subjectId.isEmpty()) {
        const ID_LIST rows = m_doc.GetMatchIdsFor(m_current.subjectId);
        for (const QString &row : rows.Items())
            m_doc.SetMatchPrimary(row, false);
    }
    if (!primaryRow.isEmpty())
        m_doc.SetMatchPrimary(primaryRow, true);
    for (const auto &[image, names] : m_current.poses) {
        JobImageLinks::Of(m_doc).RemoveImagePoses(image);
        for (const QString &name : names)
            JobImageLinks::Of(m_doc).AddImagePose(image, name);
    }
    RedrawList();
    UpdateStatus();
    if (m_assign)
        m_assign->ResetCurrentPose();
}

void CPosesImagesView::PreviousSubject()
{
    m_next = m_current;
    m_current = m_previous;
    const QString subject = m_previous.subjectId;
    if (m_owner)
        m_owner->ReselectSubject(subject);
    LoadSubject(subject, false);
}

void CPosesImagesView::NextSubject()
{
    m_previous = m_current;
    m_current = m_next;
    const QString subject = m_next.subjectId;
    if (m_owner)
        m_owner->ReselectSubject(subject);
    LoadSubject(subject, false);
}

void CPosesImagesView::OnSubjectRemoved(const QString &subject)
{
    for (SUBJECT_SNAPSHOT *snapshot : {&m_previous, &m_current, &m_next})
        if (snapshot->subjectId == subject)
            snapshot->Clear();
}

void CPosesImagesView::AutoAssignPoses()
{
    if (ShowMessageBox(QStringLiteral("Are you sure you want to assign a pose to all images?"), QString(),
                       MB_YESNO | MB_ICONQUESTION, this) != IDYES)
        return;
    PosesBusyCursor busy;
    const ID_LIST subjects = m_doc.GetItemIds();
    for (const QString &subject : subjects.Items()) {
        const CTheDocument::POSE_SET used = PoseSetOfSubject(m_doc, subject);
        int counter = 1;
        const ID_LIST images = m_doc.GetItemImageIds(subject);
        for (const QString &image : images.Items()) {
            if (!JobImageLinks::Of(m_doc).GetImagePoses(image).empty())
                continue;
            QString text;
            do
                text = QString::number(counter++);
            while (used.count(text));
            JobImageLinks::Of(m_doc).AddImagePose(image, text);
        }
    }
}

void CPosesImagesView::CheckAutoGetNext()
{
    if (!m_poses.GetAutoFindNext())
        return;
    const SUBJECT_STATE state = GetSubjectState();
    if (m_poses.GetFindRequiresPrimary() && state.count > 1 && !state.primary)
        return;
    if (m_poses.GetFindRequiresRetouching() && state.retouch)
        return;
    if (m_poses.GetFindRequiresPose() && state.missingPoses)
        return;
    repaint();
    PostGetNext();
}

void CPosesImagesView::PostGetNext()
{
    // Queued: the subjects pane selects the next subject after this click is done with.
    QPointer<QWidget> main(window());
    QMetaObject::invokeMethod(
        main.data(),
        [main] {
            if (auto *commands = dynamic_cast<CCmdTarget *>(main.data()))
                ExecuteCommand(*commands, ID_GET_NEXT);
        },
        Qt::QueuedConnection);
}

void CPosesImagesView::EditImage()
{
    if (!m_list)
        return;
    QString image;
    if (m_list->GetItemCount() == 1)
        image = IdOfIndex(0);
    else if (m_list->GetSelectedCount() > 0)
        image = IdOfIndex(m_list->GetFirstSelected().index);
    if (image.isEmpty())
        return;
    m_imageReplaced = false;
    ReportExceptions([&] { ::EditImage(m_doc, image); });
    if (m_imageReplaced && !m_subject.isEmpty() && m_doc.GetItemRetouch(m_subject))
        m_doc.SetItemRetouch(m_subject, false);
}

void CPosesImagesView::RemoveSelectedImages()
{
    if (!ListFocused() || !m_doc.IsOpen() || m_list->GetSelectedCount() == 0)
        return;
    const ID_LIST ids(SelectedIds());
    if (ShowMessageBox(QStringLiteral("Are you sure you want to delete these images?"), QString(), MB_YESNO, this) != IDYES)
        return;
    ReportExceptions([&] { JobImageOperations::Of(m_doc).RemoveImages(ids); });
}

// ---------------------------------------------------------------------------------------------
// Events.

int32_t CPosesImagesView::OnEvent(EventSource *, Event *event)
{
    ReportExceptions([&] {
        if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
            OnJobOpened();
        } else if (IsEventOf<FileCloseEvent>(event)) {
            ResetAll();
        } else if (auto *removed = EventAs<ImageRemovedEvent>(event)) {
            DeleteCell(removed->id);
        } else if (auto *replaced = EventAs<ImageReplacedEvent>(event)) {
            InvalidateImage(replaced->id);
            m_imageReplaced = true;
        } else if (IsEventOf<ImageChangedEvent>(event) || IsEventOf<ImageStatusEvent>(event) ||
                   IsEventOf<ImageCropScaleChangeEvent>(event) || IsEventOf<ImageColorCorrectChangeEvent>(event)) {
            InvalidateImage(static_cast<ImageEvent *>(event)->id);
        } else if (auto *gone = EventAs<RemoveItemEvent>(event)) {
            OnSubjectRemoved(gone->id);
        } else if (auto *changed = EventAs<ChangeItemEvent>(event)) {
            if (!m_subject.isEmpty() && changed->id == m_subject)
                UpdateStatus();
        } else if (IsEventOf<AspectRatiosChangeEvent>(event) || IsEventOf<MonitorChangeEvent>(event)) {
            RedrawList();
        } else if (auto *with = EventAs<MatchedWithEvent>(event)) {
            if (m_doc.IsMatchedWithSubject(with->id) && !m_subject.isEmpty() &&
                m_doc.GetMatchedSubjectId(with->id) == m_subject)
                RefreshImages(false);
        } else if (auto *unmatching = EventAs<UnmatchingWithEvent>(event)) {
            if (m_doc.IsMatchedWithSubject(unmatching->id))
                m_refreshOnMatchChange = !m_subject.isEmpty() && m_doc.GetMatchedSubjectId(unmatching->id) == m_subject;
        } else if (auto *match = EventAs<MatchChangedEvent>(event)) {
            if (m_refreshOnMatchChange) {
                RefreshImages(false);
                m_refreshOnMatchChange = false;
            } else if (!m_matchMoving && m_doc.IsMatchedWithSubject(match->id)) {
                if (!m_subject.isEmpty() && m_doc.GetMatchedSubjectId(match->id) == m_subject)
                    RefreshImages(false);
                if (m_doc.MatchHasImage(match->id))
                    InvalidateImage(m_doc.GetMatchImageId(match->id));
            }
        } else if (IsEventOf<MatchMovingEvent>(event)) {
            m_matchMoving = true;
        } else if (IsEventOf<MatchMovedEvent>(event)) {
            m_matchMoving = false;
            RefreshImages(false);
        } else if (IsEventOf<PosesFindReqChange>(event)) {
            OnFindRequirementsChanged();
        } else if (IsEventOf<PosesAssignChange>(event) || IsEventOf<PosesCurrentSetChange>(event) ||
                   IsEventOf<PosesToNumberChange>(event)) {
            RebuildPoseNames();
        }
    });
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Cell input.

void CPosesImagesView::OnItemReleased(COwnerCellCtl *, void *data)
{
    delete static_cast<QString *>(data);
}

int CPosesImagesView::CompareItems(COwnerCellCtl *, int, void *dataA, int, void *dataB)
{
    const auto *a = static_cast<const QString *>(dataA);
    const auto *b = static_cast<const QString *>(dataB);
    if (!a || !b)
        return -1;
    // Never equal: of two equal numbers the first counts as the smaller.
    return JobImageAdjustments::Of(m_doc).GetImageNumber(*a) <= JobImageAdjustments::Of(m_doc).GetImageNumber(*b) ? -1
                                                                                                                  : 1;
}

void CPosesImagesView::ClickSelect(COwnerCellCtl *ctl, unsigned flags, int index)
{
    if (index < 0)
        return;
    m_clickAnchor = IdOfIndex(index);
    if (!(flags & (MK_SHIFT | MK_CONTROL)))
        COwnerCellCtlOwner::ClickSelect(ctl, flags, index);
}

void CPosesImagesView::CellLButtonDown(COwnerCellCtl *, int index, const QRect &, unsigned flags, int, int)
{
    const QString image = IdOfIndex(index);
    if (image.isEmpty())
        return;
    ReportExceptions([&] {
        if (flags & MK_CONTROL)
            MakePrimaryImage(image);
        else if (flags & MK_SHIFT)
            AssignPoseToImage(image);
    });
}

void CPosesImagesView::CellLButtonDblClk(COwnerCellCtl *, int index, const QRect &, unsigned flags, int, int)
{
    const QString image = IdOfIndex(index);
    if (image.isEmpty() || image != m_clickAnchor)
        return;
    ReportExceptions([&] {
        if (flags & MK_CONTROL)
            m_list->SelectItem(ITEMREF(index), true);
        else if (flags & MK_SHIFT)
            AssignPoseToImage(image);
    });
}

void CPosesImagesView::CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags)
{
    ctl->OnCellKeyDown(key, repeatCount, flags);
}

void CPosesImagesView::CellChar(COwnerCellCtl *, unsigned, unsigned, unsigned)
{
}

void CPosesImagesView::SelectionChanged(COwnerCellCtl *ctl, int)
{
    const QString image = IdOfIndex(ctl->GetFocusItem());
    if (image.isEmpty())
        return;
    ImageSelectEvent select(ImageSelectEvent::Single, image, ID_LIST());
    m_doc.Fire(&select);
    RefreshToolBar();
}
