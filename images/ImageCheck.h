#pragma once
// Checking images before they are printed: every image's full-quality bitmap is made the way
// printing makes it, and the images that fail are listed with what they are matched to and
// why ("Missing" file, "Invalid" file, "Unknown" failure). The check runs while the dialog
// opens, pumping events between images so that Stop is heard; the dialog then waits for Exit.
//
// UI thread only.

#include "controls/OwnerCtl.h"
#include "images/ImageCtl.h"
#include "platform/com/HResult.h"

#include <QDialog>
#include <QObject>
#include <QString>

#include <memory>

class CGridCtrl;
class CTheDocument;
class QLabel;
class QProgressBar;
class QPushButton;
namespace jvqImage {
class IBitmap;
}

/// Notices that the application was asked to quit while a long operation pumps events itself.
/// The quit request is held back while the watch lives; Resume hands it on again, so the
/// operation can clean up first and the application still ends.
/// Command 35246: the check dialog over the job, modal, over the application's main window.
void OnCheckImages(CTheDocument &doc);

class ApplicationQuitWatch : public QObject
{
public:
    ApplicationQuitWatch();
    ~ApplicationQuitWatch() override;
    bool Seen() const { return m_seen; }
    /// Asks the application to quit again, as it was asked during the watch.
    void Resume();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_seen = false;
};

/// Dialog 717, "Check images".
class CCheckImagesDlg : public QDialog
{
public:
    enum : int {
        IDD = 717,
        IDC_STOP = 3,
        IDC_THUMBNAIL = 3474,
        IDC_PROGRESS = 3475,
        IDC_TABLE = 3476,
        IDC_STATUS = 3477,
    };

    /// The thumbnail (raised frame, bitmap fitted in a sunken one, the job's colour space).
    using CImageCtl = ::CImageCtl;

    CCheckImagesDlg(CTheDocument &doc, QWidget *parent = nullptr);

    /// Shows the dialog, checks every image, then waits for Exit. IDCANCEL; also when the
    /// application was asked to quit during the check, which then ends at once.
    int DoModal();
    /// The check itself (DoModal runs it once the dialog shows).
    void CheckAll();

    CGridCtrl *Table() const { return m_table; }
    CImageCtl *Thumbnail() const { return m_thumbnail; }
    /// True when the last check ended because the application was asked to quit.
    bool EndedByQuit() const { return m_endedByQuit; }

    /// Esc or a close asked for during the check stops it after the image in hand; the
    /// dialog then closes (DoModal answers IDCANCEL).
    void done(int result) override;

private:
    void SetUpTable();
    void AddFailure(const QString &id, HRESULT hr);
    QString MatchedToText(const QString &id);

    QString m_status;
    QLabel *m_statusLabel = nullptr;
    QProgressBar *m_progress = nullptr;
    CGridCtrl *m_table = nullptr;
    bool m_stop = false;
    CTheDocument &m_doc;
    CImageCtl *m_thumbnail = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_stopButton = nullptr;
    bool m_endedByQuit = false;
    bool m_checking = false;
    bool m_closeAsked = false;
};
