#pragma once
// The dialog that shows the job's notes: one multi-line field filling the dialog (Return
// starts a new line) with OK and Cancel. Not editable, the field is read-only and only
// Cancel is offered. The caller runs it modally and, after OK, reads the text back.
//
// Notes keep Windows line breaks (CR LF) as the job file has always held them; the field
// shows them as plain line breaks.
//
// UI thread only.

#include <QDialog>
#include <QString>

class QPlainTextEdit;

class CNotesDlg : public QDialog
{
public:
    CNotesDlg(const QString &notes, bool editable, QWidget *parent = nullptr);

    /// After OK on an editable dialog the edited text, with CR LF line breaks; otherwise the
    /// text the dialog was given, unchanged.
    QString Notes() const;

private:
    QString m_notes;
    bool m_editable;
    QPlainTextEdit *m_edit;
};
