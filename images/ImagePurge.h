#pragma once
// Purging images: the "Purge Images" dialog that chooses what goes, and the hook through
// which the purge command runs it, so tests can answer the dialog as they answer message
// boxes. The purge itself is CTheDocument::PurgeImages; the disk files of the images are
// never touched.
//
// UI thread only.

#include "document/JobApplication.h"

#include <QDialog>

#include <functional>

class QRadioButton;

/// Dialog 744. Its mode is the option "ImagesPurge": each radio button stands for one
/// IJobApplication::PurgeMode, and OK stores the chosen one before the caller asks for
/// confirmation.
class CImagesPurgeDlg : public QDialog
{
public:
    enum : int { IDD = 744, IDC_UNMATCHED = 3657, IDC_UNNECESSARY = 3658 };

    explicit CImagesPurgeDlg(IJobApplication &app, QWidget *parent = nullptr);

    IJobApplication::PurgeMode Mode() const { return m_mode; }
    void accept() override;

private:
    IJobApplication &m_app;
    IJobApplication::PurgeMode m_mode = IJobApplication::PurgeMode::Unmatched;
    QRadioButton *m_unmatched;
    QRadioButton *m_unnecessary;
};

/// Runs the purge dialog for the command and answers its button (IDOK, IDCANCEL).
using PurgeDialogRunner = std::function<int(IJobApplication &app, QWidget *parent)>;

/// Replaces how the purge command runs its dialog; an empty runner restores the real,
/// modal one. Returns the runner it replaced.
PurgeDialogRunner SetPurgeDialogRunner(PurgeDialogRunner runner);
