/*
 * Builds the filter bar, lays its controls out in as many rows as the width needs, and keeps them
 * in step with the filter in the options store. A user's choice goes through OnControl, which
 * changes the stored filter and fires ImageFilterEvent; on that event UpdateControls sets the
 * buttons from the store, so the store and not the buttons holds the truth. The pose and folder
 * lists are refilled on document events, but a refill waits while the bar is inactive or a bulk
 * change is running.
 */
#include "screens/images/ImageFilterDlg.h"

#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/DocumentFoldersEvents.h"
#include "document/MatchEvents.h"
#include "images/JobImageLinks.h"
#include "platform/ui/DialogUnits.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesOptions.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>

#include <algorithm>
#include <map>

namespace {

// Used both for measuring in TemplateSize and for the bar itself, so the row height fits the text
// that is drawn.
QFont FilterBarFont()
{
    QFont font(DefaultControlFaceName());
    font.setPixelSize(11);
    return font;
}

// Folder paths ordered ignoring case.
struct FilterPathLess {
    bool operator()(const QString &a, const QString &b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};

} // namespace

CImageFilterDlg::CImageFilterDlg(CTheDocument &doc, CImagesOptionsStore &options) : m_doc(doc), m_options(options)
{
}

CImageFilterDlg::~CImageFilterDlg() = default;

QSize CImageFilterDlg::TemplateSize() const
{
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(FilterBarFont());
    return QSize(ui::DialogUnitsToPixelsX(678, units), ui::DialogUnitsToPixelsY(17, units));
}

// The controls are made in the order in which Flow places them. Both lists are left empty here;
// RefillPoses and RefillFolders fill them.
bool CImageFilterDlg::Create(QWidget *parent)
{
    setParent(parent);
    setObjectName(QStringLiteral("ImageFilterBar"));
    setFont(FilterBarFont());
    // The controls in groups that stay together on a row: the folder choice, each mode with
    // what belongs to it ("using" with its bracketed check boxes, "pose" with its list).
    std::vector<QWidget *> group;
    auto endGroup = [&] {
        if (!group.empty())
            m_groups.push_back(group);
        group.clear();
    };
    auto add = [&](QWidget *control) { group.push_back(control); };
    auto *folderLabel = new QLabel(QStringLiteral("Folder"), this);
    add(folderLabel);
    m_folderList = new CMenuListCtl(this);
    SetDlgCtrlID(m_folderList, IDC_FOLDER_LIST);
    m_folderList->setMinimumWidth(120);
    add(m_folderList);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    add(line);
    endGroup();

    auto radio = [&](int id, const QString &text) {
        auto *button = new QRadioButton(text, this);
        // Qt refuses to uncheck the checked button of an exclusive group, which UpdateControls
        // must be able to do. Without exclusivity, a click on the checked radio unchecks it, but
        // the event that OnControl fires makes UpdateControls check it again.
        button->setAutoExclusive(false);
        SetDlgCtrlID(button, id);
        m_buttons[id] = button;
        add(button);
        // The signal is clicked and not toggled: setChecked in UpdateControls does not raise it,
        // so showing the filter never changes the filter.
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id] { OnControl(id); });
    };
    auto check = [&](int id, const QString &text) {
        auto *button = new QCheckBox(text, this);
        SetDlgCtrlID(button, id);
        m_buttons[id] = button;
        add(button);
        QObject::connect(button, &QAbstractButton::clicked, this, [this, id] { OnControl(id); });
    };
    radio(IDC_ALL, QStringLiteral("all"));
    endGroup();
    check(IDC_NOT, QStringLiteral("(not)"));
    endGroup();
    radio(IDC_MATCHED, QStringLiteral("matched"));
    endGroup();
    radio(IDC_USING, QStringLiteral("using"));
    m_open = new QLabel(QStringLiteral("("), this);
    SetDlgCtrlID(m_open, IDC_OPEN);
    add(m_open);
    check(IDC_PRIMARY, QStringLiteral("primary"));
    check(IDC_POSES, QStringLiteral("poses"));
    m_close = new QLabel(QStringLiteral(")"), this);
    SetDlgCtrlID(m_close, IDC_CLOSE);
    add(m_close);
    endGroup();
    radio(IDC_POSE, QStringLiteral("pose"));
    m_poseList = new CMenuListCtl(this);
    SetDlgCtrlID(m_poseList, IDC_POSE_LIST);
    m_poseList->setMinimumWidth(80);
    add(m_poseList);
    endGroup();
    radio(IDC_DUPLICATES, QStringLiteral("duplicates"));
    endGroup();
    radio(IDC_RETOUCH, QStringLiteral("retouch"));
    endGroup();
    radio(IDC_ORDERED_FROM, QStringLiteral("ordered from"));
    endGroup();
    radio(IDC_SUBJECTS_ORDERED, QStringLiteral("subjects ordered"));
    endGroup();
    // Flow gives a hidden control no room. The button must still exist, as UpdateControls uses the
    // m_buttons entry of each mode without a null check.
    m_buttons[IDC_SUBJECTS_ORDERED]->setEnabled(false);
    m_buttons[IDC_SUBJECTS_ORDERED]->hide();
    m_bottomLine = new QFrame(this);
    SetDlgCtrlID(m_bottomLine, IDC_BOTTOM_LINE);
    m_bottomLine->setFrameShape(QFrame::HLine);
    m_bottomLine->setFrameShadow(QFrame::Sunken);

    m_folderList->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            OnControl(IDC_FOLDER_LIST);
        return 0;
    });
    m_poseList->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            OnControl(IDC_POSE_LIST);
        return 0;
    });

    m_buttons[IDC_ORDERED_FROM]->hide();
    // OnEvent can run from here on, so attaching comes after the controls it updates have been
    // made.
    m_doc.Attach(this);
    UpdateControls();
    return true;
}

// Null for an id without a button, which includes the two lists.
QAbstractButton *CImageFilterDlg::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// The template height covers one row and the bottom line, and the line is drawn only once however
// many rows there are.
int CImageFilterDlg::RowHeight() const { return TemplateSize().height() - kBottomLine; }

// A dry run of Flow: three rows need three row heights plus one bottom line.
int CImageFilterDlg::HeightForWidth(int width) const { return Flow(width, false) * RowHeight() + kBottomLine; }

// Returns the number of rows and moves the controls only if place is set. Measuring and placing
// share this one walk, so the height asked for fits the layout that resizeEvent makes.
int CImageFilterDlg::Flow(int width, bool place) const
{
    // As a row of the template lays them out: a margin at either end, a gap between controls,
    // each control as wide as it asks and centred in the row's height.
    const int margin = 4, gap = 6, rowHeight = RowHeight();
    int rows = 1, x = margin;
    for (const std::vector<QWidget *> &group : m_groups) {
        int groupWidth = 0;
        // isHidden is false for a child that only waits for its parent to be shown, so the bar can
        // be measured before it appears. The gap is counted only between shown controls.
        for (QWidget *control : group)
            if (!control->isHidden())
                groupWidth += (groupWidth ? gap : 0) + std::max(control->sizeHint().width(), control->minimumWidth());
        // A group with nothing shown takes no room and cannot start a row.
        if (!groupWidth)
            continue;
        // A group that does not fit what is left of the row begins the next one.
        if (x > margin && x + groupWidth + margin > width) {
            // In a width of 300, a single control 100 wide moves x from 4 to 110; a group of 190
            // would then need 110 + 190 + 4 = 304 and goes to the next row. A group wider than the
            // whole bar stays at the start of its row, since wrapping there would only leave an
            // empty row.
            ++rows;
            x = margin;
        }
        for (QWidget *control : group) {
            if (control->isHidden())
                continue;
            const int w = std::max(control->sizeHint().width(), control->minimumWidth());
            const int h = std::min(control->sizeHint().height(), rowHeight);
            // In a row height of 24, a control 16 high in the second row gets y = 24 + 4 = 28.
            if (place)
                control->setGeometry(x, (rows - 1) * rowHeight + (rowHeight - h) / 2, w, h);
            x += w + gap;
        }
    }
    return rows;
}

void CImageFilterDlg::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Flow(width(), true);
    // Create makes the line after the other controls, so a resize that comes earlier has none to
    // place.
    if (m_bottomLine)
        m_bottomLine->setGeometry(0, height() - kBottomLine, width(), kBottomLine);
}

// Call this after the filter is stored: the event carries no filter, and UpdateControls reads it
// from the store.
void CImageFilterDlg::Announce()
{
    ImageFilterEvent changed;
    m_doc.FireEvent(changed);
}

// Starts from the stored filter and changes one field, so choosing a mode keeps the folder, the
// pose and "(not)". The check boxes flip the stored value and do not read the button. An unknown
// id stores and announces nothing.
void CImageFilterDlg::OnControl(int id)
{
    IMAGE_FILTER filter = m_options.GetImageFilter();
    switch (id) {
    case IDC_ALL: filter.mode = ImageFilterAll; break;
    case IDC_MATCHED: filter.mode = ImageFilterMatched; break;
    case IDC_USING: filter.mode = ImageFilterUsing; break;
    case IDC_POSE: filter.mode = ImageFilterPose; break;
    case IDC_ORDERED_FROM: filter.mode = ImageFilterOrderedFrom; break;
    case IDC_DUPLICATES: filter.mode = ImageFilterDuplicates; break;
    case IDC_SUBJECTS_ORDERED: filter.mode = ImageFilterSubjectsOrdered; break;
    case IDC_RETOUCH: filter.mode = ImageFilterRetouch; break;
    case IDC_PRIMARY: filter.usingPrimary = !filter.usingPrimary; break;
    case IDC_POSES: filter.usingPoses = !filter.usingPoses; break;
    case IDC_NOT: filter.invert = !filter.invert; break;
    case IDC_POSE_LIST: filter.pose = m_poseList->GetItemText(m_poseList->GetCurrentKey()); break;
    case IDC_FOLDER_LIST: {
        const int key = m_folderList->GetCurrentKey();
        // Key 0 is "[All]" and key k stands for m_folderIds[k - 1], so key 3 reads index 2. A key
        // outside the list gives an empty folder, which means no restriction.
        filter.folder = key > 0 && key <= int(m_folderIds.size()) ? m_folderIds[std::size_t(key - 1)] : QString();
        break;
    }
    default: return;
    }
    m_options.SetImageFilter(filter);
    Announce();
}

void CImageFilterDlg::UpdateControls()
{
    const IMAGE_FILTER filter = m_options.GetImageFilter();
    const std::pair<int, int> modes[] = {{IDC_ALL, ImageFilterAll},
                                         {IDC_MATCHED, ImageFilterMatched},
                                         {IDC_USING, ImageFilterUsing},
                                         {IDC_POSE, ImageFilterPose},
                                         {IDC_ORDERED_FROM, ImageFilterOrderedFrom},
                                         {IDC_DUPLICATES, ImageFilterDuplicates},
                                         {IDC_SUBJECTS_ORDERED, ImageFilterSubjectsOrdered},
                                         {IDC_RETOUCH, ImageFilterRetouch}};
    // Each button is set on its own, so exactly the one for the stored mode ends up checked, and
    // none if the mode is not in the table.
    for (const auto &[id, mode] : modes)
        m_buttons[id]->setChecked(filter.mode == mode);
    m_buttons[IDC_PRIMARY]->setChecked(filter.usingPrimary);
    m_buttons[IDC_POSES]->setChecked(filter.usingPoses);
    m_buttons[IDC_NOT]->setChecked(filter.invert);
    const bool usingMode = filter.mode == ImageFilterUsing;
    m_open->setEnabled(usingMode);
    m_close->setEnabled(usingMode);
    m_buttons[IDC_PRIMARY]->setEnabled(usingMode);
    m_buttons[IDC_POSES]->setEnabled(usingMode);
    m_poseList->setEnabled(filter.mode == ImageFilterPose);
}

void CImageFilterDlg::RefillPoses()
{
    // The request is only noted while the bar is inactive; SetActive carries it out.
    if (!m_active) {
        m_posesPending = true;
        return;
    }
    ++m_poseRefills;
    IMAGE_FILTER filter = m_options.GetImageFilter();
    m_poseList->RemoveAllItems();
    // Keys start at 1, so that 0 or less can be read below as no pose chosen.
    int key = 0;
    for (const QString &pose : JobImageLinks::Of(m_doc).GetAllImagePoses())
        m_poseList->AddItem(++key, pose, pose == filter.pose);
    // Only in pose mode does the list decide the filter: if the stored pose is gone, the list's
    // current item or an empty pose replaces it. In other modes the stored pose is left alone, and
    // nothing is announced because the shown images do not depend on it.
    if (filter.mode == ImageFilterPose) {
        const int current = m_poseList->GetCurrentKey();
        filter.pose = current > 0 ? m_poseList->GetItemText(current) : QString();
        m_options.SetImageFilter(filter);
        Announce();
    }
    m_posesPending = false;
}

// Unlike the pose, the folder restricts the images in every mode, so each refill that runs stores
// the filter and announces it.
void CImageFilterDlg::RefillFolders()
{
    if (!m_active) {
        m_foldersPending = true;
        return;
    }
    ++m_folderRefills;
    IMAGE_FILTER filter = m_options.GetImageFilter();
    std::map<QString, QString> paths; // id → path, computed once per refill
    // Joins the names from the top folder down: "B" inside "A" gives "A/B". Paths already worked
    // out are reused for the folders below them, and a folder that is its own parent counts as a
    // top one.
    std::function<QString(const QString &)> pathOf = [&](const QString &folder) -> QString {
        const auto known = paths.find(folder);
        if (known != paths.end())
            return known->second;
        const QString parent = m_doc.GetParentFolderId(folder);
        QString path = m_doc.GetFolderName(folder);
        if (!parent.isEmpty() && parent != folder)
            path = pathOf(parent) + QLatin1Char('/') + path;
        paths[folder] = path;
        return path;
    };
    std::map<QString, QString, FilterPathLess> ordered;
    const ID_LIST folders = m_doc.GetFolderIds();
    for (const QString &folder : folders.Items())
        ordered.emplace(pathOf(folder), folder); // a path equal to an earlier one, case aside, stays out
    m_folderList->RemoveAllItems();
    m_folderIds.clear();
    m_folderList->AddItem(0, QStringLiteral("[All]"), filter.folder.isEmpty());
    int key = 0;
    for (const auto &[path, id] : ordered) {
        // Pushed in the same order as the keys are given out, which keeps key k at index k - 1 for
        // OnControl and for the lookup below.
        m_folderIds.push_back(id);
        m_folderList->AddItem(++key, path, id == filter.folder);
    }
    // If no item matched the stored folder, because it was removed or its path was left out as a
    // repeat, the choice falls back to "[All]" and the restriction is dropped from the store.
    if (m_folderList->GetCurrentKey() < 0)
        m_folderList->SelectKey(0);
    const int current = m_folderList->GetCurrentKey();
    filter.folder = current > 0 ? m_folderIds[std::size_t(current - 1)] : QString();
    m_options.SetImageFilter(filter);
    Announce();
    m_foldersPending = false;
}

void CImageFilterDlg::SetActive(bool active)
{
    // Set before the refills, which would otherwise only mark themselves pending again.
    m_active = active;
    if (!active)
        return;
    if (m_posesPending)
        RefillPoses();
    if (m_foldersPending)
        RefillFolders();
}

int32_t CImageFilterDlg::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event)) {
        RefillPoses();
        RefillFolders();
    } else if (IsEventOf<ImageFilterEvent>(event)) {
        // Only shows the stored filter and fires nothing, so the bar's own announcement does not
        // loop.
        UpdateControls();
    } else if (IsEventOf<MatchMultipleBeginEvent>(event)) {
        m_matchBulk = true;
    } else if (IsEventOf<MatchMultipleEndEvent>(event)) {
        // The flag only postpones: fifty match changes between begin and end cause one refill
        // here. If the bar is inactive, RefillPoses leaves the request pending for SetActive.
        // Folder changes work the same way with their own flag.
        m_matchBulk = false;
        if (m_posesPending)
            RefillPoses();
    } else if (IsEventOf<MatchChangedEvent>(event)) {
        if (m_matchBulk)
            m_posesPending = true;
        else
            RefillPoses();
    } else if (IsEventOf<FolderMultipleBeginEvent>(event)) {
        m_folderBulk = true;
    } else if (IsEventOf<FolderMultipleEndEvent>(event)) {
        m_folderBulk = false;
        if (m_foldersPending)
            RefillFolders();
    } else if (IsEventOf<AddFolderEvent>(event) || IsEventOf<RemoveFolderEvent>(event) ||
               IsEventOf<RenameFolderEvent>(event) || IsEventOf<MoveFolderEvent>(event)) {
        if (m_folderBulk)
            m_foldersPending = true;
        else
            RefillFolders();
    }
    return 0;
}
