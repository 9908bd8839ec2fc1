/*
 * Shows three rows, each a check box with a list of the job's subject fields, and stores the
 * result in the shared settings on OK. The constructor fills the rows from those settings; after
 * that each click or list choice runs UpdateControls, which decides whether OK is available. Only
 * accept writes to the settings, and only in memory, so Cancel changes nothing.
 */
#include "exchange/FromImagesSetupDlg.h"

#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "exchange/FromImagesSettings.h"
#include "platform/ui/DialogLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

CItemsDetailsFromImagesSetupDlg::CItemsDetailsFromImagesSetupDlg(CTheDocument &doc, QWidget *parent)
    : QDialog(parent), m_fields(doc.GetItemFields())
{
    setWindowTitle(QStringLiteral("Form subjects from unmatched images"));
    setObjectName(QString::number(IDD));
    ui::DialogLayout layout(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    const DetailsFromImagesSettings &s = GetDetailsFromImagesSettings();
    const struct {
        const char *text;
        int check, label, list;
        bool use;
        QString field;
    } rows[3] = {
        {"Use the image &number", IDC_USE_NO, IDC_NO_LABEL, IDC_NO_LIST, s.UseImageNo, s.ImageNoField},
        {"Use the image &tag", IDC_USE_TAG, IDC_TAG_LABEL, IDC_TAG_LIST, s.UseImageTag, s.ImageTagField},
        {"Use the image &filename", IDC_USE_FILENAME, IDC_FILENAME_LABEL, IDC_FILENAME_LIST, s.UseImageFilename,
         s.ImageFilenameField},
    };
    for (int r = 0; r < 3; ++r) {
        // Rows are 40 units apart, which gives y = 7, 47 and 87.
        const int y = 7 + r * 40;
        Row &row = m_rows[r];
        row.check = layout.Check(QString::fromLatin1(rows[r].text), rows[r].check, 7, y, 160);
        row.check->setChecked(rows[r].use);
        row.label = layout(new QLabel(QStringLiteral("put it in this field:"), this), rows[r].label, 19, y + 14, 70, 8);
        row.list = layout(new CMenuListCtl(this), rows[r].list, 92, y + 12, 110, 12);
        // Key 0 stands for no field and starts as the current item. A stored field that this job
        // does not have matches nothing below, so the row stays on [undefined].
        row.list->AddItem(0, QStringLiteral("[undefined]"), true);
        for (int i = 0; i < m_fields.GetCount(); ++i) {
            const QString name = m_fields.GetAt(i).name;
            // Keys are the field index plus one, which keeps 0 free for [undefined].
            row.list->AddItem(i + 1, name, name.compare(rows[r].field, Qt::CaseInsensitive) == 0);
        }
        connect(row.check, &QCheckBox::clicked, this, [this] { UpdateControls(); });
        // Installed only after the list is filled, because UpdateControls uses m_ok, which is
        // still null inside this loop.
        row.list->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
            if (code == CMenuListCtl::NM_CHOSEN)
                UpdateControls();
            return 0;
        });
    }
    m_ok = layout.OkCancel(95, 127, 152, 127).ok;
    layout.FixedSize(209, 148);
    UpdateControls();
}

void CItemsDetailsFromImagesSetupDlg::UpdateControls()
{
    // OK needs a field in each checked row. Unchecked rows do not count, so with all three off it
    // stays enabled.
    bool complete = true;
    for (Row &row : m_rows) {
        const bool on = row.check->isChecked();
        row.label->setEnabled(on);
        row.list->setEnabled(on);
        if (on && row.list->GetCurrentKey() == 0)
            complete = false;
    }
    m_ok->setEnabled(complete);
}

QString CItemsDetailsFromImagesSetupDlg::FieldNameOf(const Row &row) const
{
    const int key = row.list->GetCurrentKey();
    // Upper case is the form in which the settings keep field names; [undefined] becomes an empty
    // name.
    return key <= 0 ? QString() : row.list->GetItemText(key).toUpper();
}

void CItemsDetailsFromImagesSetupDlg::accept()
{
    // accept is a virtual that can be called without a press of the button, so the rule of
    // UpdateControls is enforced here too.
    if (!m_ok->isEnabled())
        return;
    DetailsFromImagesSettings &s = GetDetailsFromImagesSettings();
    s.UseImageNo = m_rows[0].check->isChecked();
    // The field is stored even when its row is unchecked, so the choice is there again when the
    // row is switched back on.
    s.ImageNoField = FieldNameOf(m_rows[0]);
    s.UseImageTag = m_rows[1].check->isChecked();
    s.ImageTagField = FieldNameOf(m_rows[1]);
    s.UseImageFilename = m_rows[2].check->isChecked();
    s.ImageFilenameField = FieldNameOf(m_rows[2]);
    QDialog::accept();
}
