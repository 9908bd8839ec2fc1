/*
 * Lets the user describe a numbered set of image files and see a sample name while typing. The
 * constructor builds the controls, loads them from the shared CImageFromDiskSettings object and
 * shows the first sample before it connects the pattern fields to OnPatternChange. Edits then
 * change just the widgets; accept is the one place that writes the settings. Throughout, a number
 * of 0 and a blank field mean the same, which FieldNumber and NumberText keep true in both
 * directions.
 */
#include "images/import/ImagesFromDiskMaskedDlg.h"

#include "common/Utilities.h"
#include "controls/ControlCommon.h"
#include "images/import/ImageFromDiskSettings.h"
#include "images/import/ImportFileList.h"
#include "platform/ui/DialogLayout.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using ui::Place;

// Number fields: blank reads as 0; so does anything that is not a number.
int FieldNumber(const QLineEdit *edit)
{
    // toInt also fails on a number too large for an int, so 99999999999 reads as 0, while " 12 "
    // is trimmed and reads as 12.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString NumberText(int value)
{
    // The reverse of FieldNumber: 0 is shown as a blank field, which reads back as 0.
    return value != 0 ? QString::number(value) : QString();
}

} // namespace

CImagesFromDiskMaskedDlg::CImagesFromDiskMaskedDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import From Disk Masked"));
    setObjectName(QString::number(IDD));
    resize(ui::DialogRectToPixels(QRect(0, 0, 262, 150), font()).size());

    m_path = Place(new QLineEdit(this), IDC_PATH, 7, 7, 190, 12);
    auto *browse = Place(new QPushButton(QStringLiteral("&Browse..."), this), IDC_BROWSE, 203, 6, 52, 14);
    // An auto-default button takes over the Enter key while it has the focus; switching that off
    // leaves Enter to OK.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });

    Place(new QGroupBox(QStringLiteral("Filename format"), this), 0, 7, 25, 248, 62);
    Place(new QLabel(QStringLiteral("p&re"), this), 0, 13, 36, 40, 8);
    m_prefix = Place(new QLineEdit(this), IDC_PREFIX, 13, 45, 50, 12);
    Place(new QLabel(QStringLiteral("+ &no-width"), this), 0, 67, 36, 44, 8);
    m_width = Place(new QLineEdit(this), IDC_WIDTH, 67, 45, 40, 12);
    // A blank field stays possible, since QIntValidator treats empty text as unfinished input
    // rather than refusing it. The field owns its validator.
    m_width->setValidator(new QIntValidator(0, 99, m_width));
    Place(new QLabel(QStringLiteral("+ p&ost"), this), 0, 111, 36, 40, 8);
    m_suffix = Place(new QLineEdit(this), IDC_SUFFIX, 111, 45, 50, 12);
    Place(new QLabel(QStringLiteral("+ e&xt"), this), 0, 169, 36, 40, 8);
    // The dot is a fixed label, so the extension field beside it is laid out for text without one.
    Place(new QLabel(QStringLiteral("."), this), 0, 165, 47, 4, 8);
    m_extension = Place(new QLineEdit(this), IDC_EXTENSION, 169, 45, 40, 12);
    m_example = Place(new QLabel(this), IDC_EXAMPLE, 13, 60, 200, 8);
    // The sample contains whatever the user typed; as plain text, a prefix such as <b> is shown
    // literally and not taken as markup.
    m_example->setTextFormat(Qt::PlainText);
    auto *note = Place(new QLabel(QStringLiteral("Leave the no-width field blank for filenames with no image numbers."), this),
                       0, 7, 90, 248, 8);
    note->setWordWrap(true);

    Place(new QGroupBox(QStringLiteral("Limit"), this), 0, 7, 100, 160, 28);
    Place(new QLabel(QStringLiteral("&from image no"), this), 0, 13, 112, 50, 8);
    m_from = Place(new QLineEdit(this), IDC_FROM, 63, 110, 30, 12);
    Place(new QLabel(QStringLiteral("&to image no"), this), 0, 97, 112, 40, 8);
    m_to = Place(new QLineEdit(this), IDC_TO, 135, 110, 28, 12);
    // Nine digits at most: 999999999 still fits an int, so a typed limit cannot overflow in
    // FieldNumber.
    for (QLineEdit *limit : {m_from, m_to})
        limit->setValidator(new QIntValidator(0, 999999999, limit));

    auto *ok = Place(new QPushButton(QStringLiteral("OK"), this), 1, 151, 132, 50, 14);
    ok->setDefault(true);
    auto *cancel = Place(new QPushButton(QStringLiteral("Cancel"), this), 2, 205, 132, 50, 14);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    const CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    m_path->setText(settings.Path);
    m_from->setText(NumberText(settings.FromNumber));
    m_to->setText(NumberText(settings.ToNumber));
    m_prefix->setText(settings.FilenamePre);
    m_width->setText(NumberText(settings.FilenameWidth));
    m_suffix->setText(settings.FilenamePost);
    m_extension->setText(settings.FilenameExt);
    // Called directly because the fields are not connected yet, and because setText with an
    // unchanged text, such as blank into blank, sends no textChanged.
    OnPatternChange();
    for (QLineEdit *field : {m_prefix, m_width, m_suffix, m_extension})
        connect(field, &QLineEdit::textChanged, this, [this] { OnPatternChange(); });
}

// Builds a throwaway mask from the fields as they stand, so the sample follows each edit without
// touching the settings. A blank width goes in as 0.
void CImagesFromDiskMaskedDlg::OnPatternChange()
{
    IMPORT_MASK mask;
    mask.prefix = m_prefix->text();
    mask.width = FieldNumber(m_width);
    mask.suffix = m_suffix->text();
    mask.extension = m_extension->text();
    m_example->setText(mask.Example());
}

void CImagesFromDiskMaskedDlg::OnBrowse()
{
    // The new folder goes no further than the field; it reaches the settings with OK.
    m_path->setText(BrowseForFolderOrKeep(this, m_path->text(), QStringLiteral("Path to import images from")));
}

void CImagesFromDiskMaskedDlg::accept()
{
    const int from = FieldNumber(m_from);
    const int to = FieldNumber(m_to);
    // Limits are compared when both are set: 50 to 20 is refused, 5 to 5 passes, and 50 to blank
    // passes because the blank reads as 0.
    if (from != 0 && to != 0 && to < from) {
        ControlBeep(MB_SIMPLE_BEEP);
        m_to->setFocus(Qt::OtherFocusReason);
        // Returning before any setting is written and without QDialog::accept keeps the dialog
        // open and the stored values as they were.
        return;
    }
    CImageFromDiskSettings &settings = CImageFromDiskSettings::Get();
    settings.Path = WithTrailingSeparator(m_path->text());
    settings.FromNumber = from;
    settings.ToNumber = to;
    settings.FilenamePre = m_prefix->text();
    settings.FilenameWidth = FieldNumber(m_width);
    settings.FilenamePost = m_suffix->text();
    settings.FilenameExt = m_extension->text();
    // Closes the dialog last, so whoever acts on the accepted result already finds the new
    // settings.
    QDialog::accept();
}
