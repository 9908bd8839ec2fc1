/*
 * Edits the shared import state and mirrors it back. Clicks write straight to globals such as
 * ImportingOn, ImportInsertMode and ImportPosition; a pause click also fires ImageImportGoEvent
 * through the document, and OnEvent then refreshes the check and radios from those globals. Create
 * must run first, since it makes the controls and attaches to the document. UpdateControls decides
 * what is enabled from the document, the pause state and the image selection.
 */
#include "images/import/ImagesImportPanelDlg.h"

#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "document/PropertiesEvents.h"
#include "images/ImageEvents.h"
#include "images/ImageSelectionEvents.h"
#include "images/ImportState.h"
#include "images/ImageViewRequests.h"
#include "images/JobImageAdjustments.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

namespace {

/// The pause check is a plain check box: a click reports the state it showed and leaves
/// it; the state comes back from ImportingOn through ImageImportGoEvent.
class PlainCheckBox : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // The base class would flip the check here, before clicked() is sent.
    void nextCheckState() override {}
};

} // namespace

CImagesImportPanelDlg::CImagesImportPanelDlg(CTheDocument *document) : m_document(document)
{
    setWindowTitle(QStringLiteral("Images Import Options Panel"));
    setObjectName(QString::number(IDD));
}

CImagesImportPanelDlg::~CImagesImportPanelDlg() = default;

bool CImagesImportPanelDlg::Create(QWidget *parent)
{
    // m_placement doubles as the mark that the controls exist: a second call is refused, and
    // Placement, UpdateControls and OnEvent do nothing before the first.
    if (m_placement)
        return false;
    setParent(parent, parent ? Qt::Widget : Qt::Tool);

    const ui::DialogLayout place(this);

    m_pause = new PlainCheckBox(QStringLiteral("&Pause importing"), this);
    place(m_pause, IDC_PAUSE, 7, 7, 90, 10);
    m_follow = place.Check(QStringLiteral("&Follow imported images"), IDC_FOLLOW, 7, 20, 100);
    m_incoming = new QGroupBox(QStringLiteral("Incoming images (for files with sequentially numbered images)"), this);
    place(m_incoming, IDC_INCOMING, 7, 34, 230, 40);
    m_placement = new QButtonGroup(this);
    // value becomes the button group id, and the handlers store that id unchanged in
    // ImportInsertMode.
    const struct
    {
        const char *text;
        int id;
        int value;
        int x;
    } radios[] = {{"To &end", IDC_TO_END, 0, 14}, {"&Insert", IDC_INSERT, 1, 64}, {"&Replace", IDC_REPLACE, 2, 114}};
    for (const auto &r : radios)
        place.Radio(m_placement, QString::fromUtf8(r.text), r.id, r.value, r.x, 46, 48);
    m_reverse = place.Check(QStringLiteral("Re&verse order"), IDC_REVERSE, 14, 59, 80);
    place.FixedSize(244, 80);

    // Connected to clicked signals, which setChecked does not send, so ShowState can refresh the
    // controls without writing to the shared state again.
    connect(m_pause, &QCheckBox::clicked, this, [this] { OnPauseImporting(); });
    connect(m_follow, &QCheckBox::clicked, this, [this] { OnFollowImages(); });
    connect(m_reverse, &QCheckBox::clicked, this, [this] { OnPlacementChanged(); });
    connect(m_placement, &QButtonGroup::idClicked, this, [this] { OnPlacementChanged(); });

    // These two are taken from the shared state only here; ShowState covers just the pause check
    // and the radios.
    m_follow->setChecked(ImportFollowImages);
    m_reverse->setChecked(ImportReverse);
    ShowState();
    UpdateControls();
    // Attached last, so that events find every control made.
    if (m_document)
        m_document->Attach(this);
    return true;
}

int CImagesImportPanelDlg::Placement() const
{
    if (!m_placement)
        return -1;
    const int id = m_placement->checkedId();
    return id >= 0 && id <= 2 ? id : 0;
}

void CImagesImportPanelDlg::ShowState()
{
    m_pause->setChecked(!ImportingOn);
    // A mode other than insert or replace is shown as "To &end", so button() is not asked for an
    // id the group lacks.
    const int mode = ImportInsertMode == ImportInsertAt || ImportInsertMode == ImportReplaceFrom ? ImportInsertMode : int(ImportAtEnd);
    m_placement->button(mode)->setChecked(true);
}

QString CImagesImportPanelDlg::SingleSelectedImage()
{
    if (!m_document)
        return QString();
    // The event carries both question and answer: a listener fills in kind and id during
    // FireEvent, and they are read as soon as it returns.
    ImageSelectionRequestEvent request;
    m_document->FireEvent(request);
    return request.kind == SelectionOne ? request.id : QString();
}

void CImagesImportPanelDlg::UpdateControls()
{
    if (!m_placement)
        return;
    const bool usable = m_document && m_document->IsOpen() && !m_document->IsReadOnly() &&
                        !m_document->AreImagesIndexed();
    const bool placing = usable && !ImportingOn;
    // The selection is asked for only when placing is possible, as && stops early; otherwise no
    // request is fired.
    const bool one = placing && !SingleSelectedImage().isEmpty();
    m_incoming->setEnabled(placing);
    m_reverse->setEnabled(placing);
    m_placement->button(0)->setEnabled(placing);
    m_placement->button(1)->setEnabled(one);
    m_placement->button(2)->setEnabled(one);
    // Pausing and following act on the shared state alone, so they stay available without a usable
    // job.
    m_pause->setEnabled(true);
    m_follow->setEnabled(true);
}

// Runs for both pausing and resuming. The click leaves the check as it was, so pausedAsShown is
// the state before it: with the check on, ImportingOn goes from false to true and the event
// carries true. The placement is taken over before the event is fired, so listeners find mode and
// position already set.
void CImagesImportPanelDlg::OnPauseImporting()
{
    const bool pausedAsShown = m_pause->isChecked();
    ImportingOn = !ImportingOn;
    ImportReverse = m_reverse->isChecked();
    ImportInsertMode = Placement();
    if (ImportInsertMode > 0) {
        const QString image = SingleSelectedImage();
        // Image numbers count from 1 and positions from 0: image 5 gives position 4. Without
        // exactly one selected image the earlier position stays, and the test below turns a
        // negative one into "to end".
        if (!image.isEmpty() && m_document)
            ImportPosition = JobImageAdjustments::Of(*m_document).GetImageNumber(image) - 1;
    }
    // A replace run that passed the last image leaves the position at -1 while the radio
    // still shows the old choice; taking that choice again would place images at -1.
    if (ImportInsertMode > 0 && ImportPosition < 0)
        ImportInsertMode = 0;
    UpdateControls();
    if (m_document) {
        ImageImportGoEvent go(pausedAsShown);
        m_document->FireEvent(go);
    } else {
        // Without a document no event comes back to OnEvent, so the controls are refreshed here.
        ShowState();
    }
}

void CImagesImportPanelDlg::OnFollowImages()
{
    ImportFollowImages = m_follow->isChecked();
    UpdateControls();
}

// Stores the mode but not ImportPosition, which OnPauseImporting takes from the selection at the
// time of its click.
void CImagesImportPanelDlg::OnPlacementChanged()
{
    ImportReverse = m_reverse->isChecked();
    ImportInsertMode = Placement();
    UpdateControls();
}

int32_t CImagesImportPanelDlg::OnEvent(EventSource *, Event *event)
{
    if (!m_placement)
        return 0;
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event) || IsEventOf<FileCloseEvent>(event) ||
        IsEventOf<PropertiesChangeEvent>(event)) {
        UpdateControls();
    } else if (IsEventOf<ImageSelectionChangeEvent>(event)) {
        // While importing runs the placement controls are disabled whatever is selected, so a
        // selection change matters only when paused.
        if (!ImportingOn)
            UpdateControls();
    } else if (IsEventOf<ImageImportGoEvent>(event)) {
        // Whichever window paused or resumed, the radios follow the state, so a replace
        // run that ended by itself shows "To &end" and is not taken up again at -1.
        if (ImportInsertMode > 0 && ImportPosition < 0)
            ImportInsertMode = 0;
        ShowState();
        UpdateControls();
    }
    return 0;
}
