#pragma once
// The program's open and save dialogs with a strip of its own controls under the standard
// ones: the text export and import dialogs carry "&Setup", which opens the caller's settings
// for the format while the file dialog stays open; the graphic-file dialog asks whether a
// graphic is kept as a reference to its file and whether its path is remembered. Also the
// merge set-up dialog and its two settings (section "File Merge").
//
// The file dialogs are Qt's own (never the platform's), so the strip can join their layout and
// tests can drive them. Every question they ask goes through the message-box seam. UI thread only.

#include <QDialog>
#include <QFileDialog>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

/// A file dialog with the program's strip below the standard controls.
class CFileDialogWithStrip : public QFileDialog
{
public:
    /// The strip's area, laid out in dialog units of its font.
    QWidget *Strip() const { return m_strip; }
    /// Ends the dialog only after the overwrite and create questions are answered Yes.
    void accept() override;

protected:
    CFileDialogWithStrip(const QString &title, const QString &folder, QWidget *parent, const QString &filter,
                         int stripWidthDu, int stripHeightDu);
    bool m_promptCreate = false;
    bool m_promptOverwrite = false;

private:
    QWidget *m_strip = nullptr;
};

/// Save dialog for text exports: ".txt" added to a name without extension; asks before
/// overwriting and before creating. Derived dialogs implement OnSetup.
class CFileExportOpenDlg : public CFileDialogWithStrip
{
public:
    enum { IDD = 664, IDC_SETUP = 3333 };
    CFileExportOpenDlg(const QString &title, const QString &folder, QWidget *parent = nullptr);
    virtual void OnSetup() = 0;
    QPushButton *SetupButton() const { return m_setup; }

private:
    QPushButton *m_setup = nullptr;
};

/// Open dialog for text imports (file and folder must exist).
class CFileImportOpenDlg : public CFileDialogWithStrip
{
public:
    enum { IDD = 185, IDC_SETUP = 1507 };
    CFileImportOpenDlg(const QString &title, const QString &folder, QWidget *parent = nullptr);
    virtual void OnSetup() = 0;
    QPushButton *SetupButton() const { return m_setup; }
    /// The line beside "&Setup" that says what it edits.
    QLabel *SetupNote() const { return m_note; }

protected:
    /// note: the line beside "&Setup".
    CFileImportOpenDlg(const QString &title, const QString &folder, QWidget *parent, const QString &note);

private:
    QPushButton *m_setup = nullptr;
    QLabel *m_note = nullptr;
};

/// The graphic-file choices: kept as a reference only, and with its path remembered.
struct GraphicFileChoices {
    bool reference = true;
    bool keepPath = true;
};

/// Open dialog for graphics. The choices are stored when the dialog ends, by OK or Cancel.
class CFileGraphicOpenDlg : public CFileDialogWithStrip
{
public:
    enum { IDD = 623, IDC_REFERENCE = 1827, IDC_KEEP_PATH = 3154, IDC_DISCARD_PATH = 3155, IDC_NOTE = 3156 };
    CFileGraphicOpenDlg(const QString &title, const QString &folder, GraphicFileChoices &choices,
                        QWidget *parent = nullptr);
    void done(int result) override;
    QCheckBox *ReferenceBox() const { return m_reference; }
    QRadioButton *KeepPathRadio() const { return m_keep; }
    QRadioButton *DiscardPathRadio() const { return m_discard; }
    QLabel *Note() const { return m_note; }

private:
    void EnableChoices();
    GraphicFileChoices &m_choices;
    QCheckBox *m_reference = nullptr;
    QRadioButton *m_keep = nullptr;
    QRadioButton *m_discard = nullptr;
    QLabel *m_note = nullptr;
    bool m_stored = false;
};

/// The merge choices: the primary image (0 take the incoming one, 1 keep, 2 none) and the
/// orders (0 only where none, 1 replace, 2 add).
struct FileMergeSettings {
    int primaryImage = 0;
    int order = 0;
};
FileMergeSettings &GetFileMergeSettings();
/// "File Merge": "PrimaryImage" and "Order", each read with its current value as the default;
/// a value outside 0 to 2 reads as 0.
void LoadFileMergeSettings();
void SaveFileMergeSettings();

/// "Merge file setup" (782): the two choices; OK stores them in the settings above.
class CFileMergeSetupDlg : public QDialog
{
public:
    enum {
        IDD = 782,
        IDC_PRIMARY_INCOMING = 3395,
        IDC_PRIMARY_KEEP = 3396,
        IDC_PRIMARY_NONE = 3397,
        IDC_ORDER_IF_NONE = 3398,
        IDC_ORDER_REPLACE = 3399,
        IDC_ORDER_ADD = 3400
    };
    explicit CFileMergeSetupDlg(QWidget *parent = nullptr);
    void accept() override;

private:
    QButtonGroup *m_primary = nullptr;
    QButtonGroup *m_order = nullptr;
};

/// The open dialog of a merge: several job files, and "&Setup" opening the merge set-up.
class CFileMergeOpenDlg : public CFileImportOpenDlg
{
public:
    CFileMergeOpenDlg(const QString &title, const QString &folder, const QString &filter, QWidget *parent = nullptr);
    void OnSetup() override;
};
