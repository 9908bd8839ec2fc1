#pragma once
// "Order" (template 737): builds an order code from the keyboard one field at a time (a
// package code, a portrait pack layout and item, copies, composite and traditional groups)
// without typing the grammar's separators, and shows the order as it will be stored. The
// edit box's keys are seen first through an event filter, so '/' (main keyboard or keypad)
// and Ctrl+C reach the dialog before the edit box acts on them.
//
// UI thread only.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;

class COrderCodeDlg : public QDialog
{
public:
    enum : int {
        IDD = 737,
        IDC_PROMPT = 3620,
        IDC_CODE = 3621,
        IDC_HINTS = 3622,
        IDC_PREVIEW = 3623,
    };
    /// 1 package code, 2 portrait pack layout, 3 portrait pack item, 4 copies of the portrait
    /// pack, 5 copies of a composite group, 6 copies of a traditional group.
    enum Mode : int { PackageCode = 1, Layout, Item, PackCopies, CompositeCopies, GroupCopies };

    /// startsWithPackage: the job's price list has packages; the dialog then asks for a
    /// package code first.
    explicit COrderCodeDlg(bool startsWithPackage, QWidget *parent = nullptr);

    /// The package code followed by the collected items; read after OK.
    QString GetOrderCode() const { return m_packageCode + m_orderText; }

    int Mode() const { return m_mode; }
    QString Prompt() const { return m_prompt; }
    QString Hints() const { return m_hints; }
    QString Preview() const { return m_preview; }

    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Commit();
    /// Read, commit, new text and mode, write back, refresh, select.
    void ChangeMode(const QString &text, int mode);
    /// Only write back, refresh and select.
    void Reselect();
    void Refresh();
    void ReadControls();
    void WriteControls();
    /// True when the key was consumed.
    bool HandleKey(QKeyEvent *key);

    QLabel *m_promptLabel = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_hintsLabel = nullptr;
    QLabel *m_previewLabel = nullptr;

    QString m_prompt;
    QString m_editText;
    QString m_hints;
    QString m_preview;
    bool m_startsWithPackage = false;
    QString m_packageCode;
    QString m_orderText;
    int m_mode = Layout;
    bool m_started = false;
    bool m_writing = false;
};
