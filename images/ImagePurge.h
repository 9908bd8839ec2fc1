#pragma once
// Purging images: the job's purge (JobImagePurge, a part object of the job reached by
// JobImagePurge::Of(doc)), the "Purge Images" dialog that chooses what goes, and the hook
// through which the purge command runs it, so tests can answer the dialog as they answer
// message boxes. The disk files of the images are never touched.
//
// UI thread only.

#include "document/JobApplication.h"
#include "document/JobParts.h"

#include <QDialog>

#include <functional>

class CTheDocument;
class QRadioButton;

/// The purge of the job's images. It keeps no state of its own; one object per job document,
/// made by the document from the part this library registers.
class JobImagePurge : public JobPartObject
{
public:
    /// Made by the job (CTheDocument::Part).
    explicit JobImagePurge(CTheDocument &doc);
    JobImagePurge(const JobImagePurge &) = delete;
    JobImagePurge &operator=(const JobImagePurge &) = delete;

    /// The job's purge. Linking this library registers the part; throws std::logic_error
    /// when the job's table lacks it.
    static JobImagePurge &Of(CTheDocument &doc);

    /// Command 35292: the purge dialog, the confirmation, then the purge.
    void OnPurgeImages();
    /// The purge itself: PurgeMode::Unmatched removes unmatched images, PurgeMode::Unnecessary
    /// also the surplus pose-less images of each subject. Bracketed by ImageMultipleBeginEvent
    /// and ImageMultipleEndEvent.
    void PurgeImages(IJobApplication::PurgeMode mode);

private:
    CTheDocument &m_doc;
};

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
