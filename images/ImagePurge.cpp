// The purge command: which images go, chosen in dialog 744 and confirmed, then removed with
// the gaps in the numbers closed.

#include "images/ImagePurge.h"

#include "document/Document.h"
#include "document/JobApplication.h"
#include "document/MatchTable.h"
#include "images/ImageLinkEvents.h"
#include "images/JobImageOperations.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <map>
#include <vector>

namespace {

// The runner is a local static, so it is built on first use whatever the order in which other
// statics start. The reference lets SetPurgeDialogRunner replace what OnPurgeImages later reads.
PurgeDialogRunner &InstalledRunner()
{
    static PurgeDialogRunner runner;
    return runner;
}

// Any way of closing the dialog other than OK counts as IDCANCEL. After IDOK the chosen mode is
// already stored in the application.
int RunRealPurgeDialog(IJobApplication &app, QWidget *parent)
{
    CImagesPurgeDlg dlg(app, parent);
    return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Raises the end of the bracket on every way out, so views that froze at the begin event
// refresh even when a removal fails part way.
class MultipleImagesBracket
{
public:
    explicit MultipleImagesBracket(CTheDocument &doc) : m_doc(doc)
    {
        ImageMultipleBeginEvent begin;
        m_doc.FireEvent(begin);
    }
    ~MultipleImagesBracket()
    {
        // A destructor may not let an exception out: during unwinding that would end the program.
        try {
            ImageMultipleEndEvent end;
            m_doc.FireEvent(end);
        } catch (...) {
            // A sink's failure must not replace the error that is already on its way.
        }
    }
    // A copy would raise a second end event for one begin.
    MultipleImagesBracket(const MultipleImagesBracket &) = delete;
    MultipleImagesBracket &operator=(const MultipleImagesBracket &) = delete;

private:
    CTheDocument &m_doc;
};

// Every program that links the images can reach the job's purge.
const bool kJobImagePurgeRegistered = (RegisterJobPartObject<JobImagePurge>(), true);

} // namespace

JobImagePurge::JobImagePurge(CTheDocument &doc) : m_doc(doc)
{
    (void)kJobImagePurgeRegistered;
}

JobImagePurge &JobImagePurge::Of(CTheDocument &doc)
{
    return doc.Part<JobImagePurge>();
}

CImagesPurgeDlg::CImagesPurgeDlg(IJobApplication &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Purge Images"));
    setModal(true);
    // Positions and sizes below are in dialog units; measuring them from the dialog's font makes
    // the layout grow with it.
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    auto place = [&](QWidget *control, int id, int x, int y, int width, int height) {
        control->setObjectName(QString::number(id));
        ui::SetTemplateGeometry(control, ui::DialogRectToPixels(QRect(x, y, width, height), units));
    };

    auto *label = new QLabel(QStringLiteral("Remove the following images (orginal image files are not affected):"),
                             this);
    label->setWordWrap(true);
    place(label, -1, 7, 7, 220, 18);
    m_unmatched = new QRadioButton(QStringLiteral("Un&matched images only"), this);
    place(m_unmatched, IDC_UNMATCHED, 14, 30, 213, 10);
    m_unnecessary = new QRadioButton(QStringLiteral("&Unnecessary (unmatched, non-primary and no-pose) images"), this);
    place(m_unnecessary, IDC_UNNECESSARY, 14, 44, 213, 10);
    auto *group = new QButtonGroup(this);
    group->addButton(m_unmatched, 0);
    group->addButton(m_unnecessary, 1);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    place(ok, IDOK, 123, 62, 50, 14);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    place(cancel, IDCANCEL, 177, 62, 50, 14);
    // accept is virtual, so this connection reaches the override below, which stores the mode
    // before closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(ui::DialogRectToPixels(QRect(0, 0, 234, 83), units).size());

    // The dialog opens on the mode last stored; anything but Unnecessary selects the unmatched
    // button.
    m_mode = m_app.ImagesPurgeMode();
    (m_mode == IJobApplication::PurgeMode::Unnecessary ? m_unnecessary : m_unmatched)->setChecked(true);
}

void CImagesPurgeDlg::accept()
{
    m_mode =
        m_unnecessary->isChecked() ? IJobApplication::PurgeMode::Unnecessary : IJobApplication::PurgeMode::Unmatched;
    // OnPurgeImages reads the mode from the application, not from the dialog, so it must be stored
    // here. It stays stored even when the confirmation is then answered with No.
    m_app.SetImagesPurgeMode(m_mode);
    QDialog::accept();
}

PurgeDialogRunner SetPurgeDialogRunner(PurgeDialogRunner runner)
{
    // The moved-from runner has no defined content until the next line assigns it. Handing back
    // the old one lets a caller restore it afterwards.
    PurgeDialogRunner previous = std::move(InstalledRunner());
    InstalledRunner() = std::move(runner);
    return previous;
}

void JobImagePurge::OnPurgeImages()
{
    IJobApplication &app = m_doc.App();
    // Called through a copy, so a runner that installs another one does not destroy itself while
    // it runs.
    const PurgeDialogRunner runner = InstalledRunner();
    // A runner answers only with a button. One that wants a certain mode has to set it in the
    // application, as the dialog does.
    const int answer = runner ? runner(app, app.MainWindow()) : RunRealPurgeDialog(app, app.MainWindow());
    if (answer != IDOK)
        return;
    // The second button, No, is the default, so pressing Enter by habit purges nothing.
    if (ShowMessageBox(QStringLiteral("This action cannot be undone. Are you sure you want to purge these images?"),
                           QString(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, app.MainWindow())
        != IDYES)
        return;
    PurgeImages(app.ImagesPurgeMode());
}

// Works in two passes: the loop decides which images go and unmatches the surplus rows, and the
// removal follows in one call at the end. The id list therefore stays valid throughout the loop.
void JobImagePurge::PurgeImages(IJobApplication::PurgeMode mode)
{
    MultipleImagesBracket bracket(m_doc);

    // Each subject's rows that hold an image, in table order. Only these count: a row without
    // an image kept in place of an image row would unmatch and remove every image of the
    // subject.
    std::map<QString, std::vector<QString>> imageRowsOfSubject;
    // Unmatched mode never consults these rows, so the table is walked only for the other mode.
    if (mode == IJobApplication::PurgeMode::Unnecessary) {
        CMatchTable &table = m_doc.GetMatchTable();
        for (auto p = table.Begin(); p.valid; p = table.Next(p)) {
            const CMatchTable::MATCH &row = table.GetAt(p);
            if (row.with.kind == CMatchTable::KindSubject && row.number != 0)
                imageRowsOfSubject[row.with.id].push_back(row.id);
        }
    }

    const ID_LIST ids = JobImageOperations::Of(m_doc).GetImageIds();
    ID_LIST purge;
    for (const QString &id : ids.Items()) {
        const QString rowId = RowOfImage(m_doc, id);
        // Images without a row or with an unmatched one go in both modes. The empty id is tested
        // first, so IsMatched is asked only about a real row.
        if (rowId.isEmpty() || !m_doc.IsMatched(rowId)) {
            purge.Add(id);
            continue;
        }
        // From here on an image stays unless the mode is Unnecessary, its row is matched with a
        // subject and that row has no poses.
        if (mode != IJobApplication::PurgeMode::Unnecessary || !m_doc.IsMatchedWithSubject(rowId)
            || !m_doc.GetMatchTable().Lookup(rowId).poses.isEmpty())
            continue;
        // Taken by reference, so the erase below shortens the subject's own list.
        std::vector<QString> &rows = imageRowsOfSubject[m_doc.GetMatchedSubjectId(rowId)];
        // The last image row of a subject is never given up, even without poses.
        if (rows.size() < 2)
            continue;
        QString kept;
        // One row per subject is kept: the primary, else the first or last row, depending on the
        // option. With rows r1, r2, r3 and r2 primary, r1 and r3 go if they have no poses. With no
        // primary, r1 is kept when primaries come first, r3 otherwise. If several are primary, the
        // search direction decides in the same way.
        if (m_doc.IsPrimaryImageFirst()) {
            const auto primary =
                std::find_if(rows.begin(), rows.end(), [&](const QString &r) { return m_doc.IsMatchPrimary(r); });
            kept = primary != rows.end() ? *primary : rows.front();
        } else {
            const auto primary =
                std::find_if(rows.rbegin(), rows.rend(), [&](const QString &r) { return m_doc.IsMatchPrimary(r); });
            kept = primary != rows.rend() ? *primary : rows.back();
        }
        if (rowId == kept)
            continue;
        m_doc.Unmatch(rowId);
        // A later image of the subject sees only the rows still matched.
        rows.erase(std::remove(rows.begin(), rows.end(), rowId), rows.end());
        purge.Add(id);
    }

    JobImageOperations::Of(m_doc).RemoveImages(purge);
}
