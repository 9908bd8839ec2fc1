#pragma once
// "Images Import Options Panel": the Images mode's floating bar with which the operator
// pauses importing and chooses where images of a sequentially numbered job go (to the end,
// inserted at or replacing from the selected image, optionally in reverse order) and
// whether the images view follows each new image. It edits the shared import state
// (images/ImportState.h) directly and follows the document's events. The Images mode frame
// makes it once and shows or hides it. UI thread only.

#include "common/Events.h"

#include <QWidget>

class CTheDocument;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QRadioButton;

class CImagesImportPanelDlg : public QWidget, public EventSink
{
public:
    /// The bar and its controls.
    enum : int {
        IDD = 504,
        IDC_PAUSE = 3006,
        IDC_FOLLOW = 3007,
        IDC_INCOMING = 3010,
        IDC_TO_END = 1808,
        IDC_INSERT = 1809,
        IDC_REPLACE = 1810,
        IDC_REVERSE = 1811,
    };

    /// document may be null (no job at all): the placement controls then stay disabled.
    explicit CImagesImportPanelDlg(CTheDocument *document);
    ~CImagesImportPanelDlg() override;

    /// Builds the controls inside parent (a frame, or null for a floating window), shows
    /// the shared state in them and starts following the document. False when the bar
    /// cannot be made.
    bool Create(QWidget *parent);
    /// Enables the placement controls while importing is paused in a usable job (open,
    /// writable, not indexed); "&Insert" and "&Replace" only with exactly one image selected.
    void UpdateControls();

    int32_t OnEvent(EventSource *source, Event *event) override;

    /// The placement radio chosen: 0 to end, 1 insert, 2 replace; -1 before Create.
    int Placement() const;

private:
    void OnPauseImporting();
    void OnFollowImages();
    void OnPlacementChanged();
    /// The radios and the pause check from the shared state.
    void ShowState();
    /// The one image the images view has selected, or empty when not exactly one.
    QString SingleSelectedImage();

    CTheDocument *m_document;
    QCheckBox *m_pause = nullptr;        // IDC_PAUSE
    QCheckBox *m_follow = nullptr;       // IDC_FOLLOW
    QCheckBox *m_reverse = nullptr;      // IDC_REVERSE
    QGroupBox *m_incoming = nullptr;     // IDC_INCOMING
    QButtonGroup *m_placement = nullptr; // IDC_TO_END (0), IDC_INSERT (1), IDC_REPLACE (2)
};
