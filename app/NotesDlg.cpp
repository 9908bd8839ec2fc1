/*
 * Builds a modal notes window by hand from template coordinates and turns the edited text back
 * into the caller's format. The constructor sets up the field, buttons and size; the buttons only
 * set the dialog's result, which Notes() then consults to choose between the given text and the
 * field's.
 */
#include "app/NotesDlg.h"

#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogUnits.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

CNotesDlg::CNotesDlg(const QString &notes, bool editable, QWidget *parent)
    : QDialog(parent), m_notes(notes), m_editable(editable)
{
    // The dialog's own caption; callers leave it as it is.
    setWindowTitle(QStringLiteral("Dialog"));
    setModal(true);
    // Measured from the dialog's font before anything is placed, because place() and the final
    // size both scale by these units.
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    auto place = [&](QWidget *control, int x, int y, int width, int height) {
        ui::SetTemplateGeometry(control, ui::DialogRectToPixels(QRect(x, y, width, height), units));
    };

    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(QStringLiteral("notes"));
    m_edit->setTabChangesFocus(true);
    place(m_edit, 7, 7, 286, 146);
    QString shown = notes;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_edit->setPlainText(shown);
    m_edit->moveCursor(QTextCursor::End);
    m_edit->setReadOnly(!editable);

    // In template units OK ends at 239 and Cancel runs from 243 to 293, in line with the field's
    // right edge (7 + 286).
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    place(ok, 189, 159, 50, 14);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    place(cancel, 243, 159, 50, 14);
    // Return belongs to the field: neither button takes it as the default.
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    ok->setVisible(editable);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(ui::DialogRectToPixels(QRect(0, 0, 300, 180), units).size());

    m_edit->setFocus();
}

QString CNotesDlg::Notes() const
{
    // The result starts as rejected, so calling this before the dialog has run also returns the
    // original text.
    if (!m_editable || result() != QDialog::Accepted)
        return m_notes;
    QString text = m_edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}
