#pragma once
// The Poses mode's "Tools" bar: how poses are handed out (off, from a pose set, numbered 1
// to n), which subjects "Get next" looks for, and whether it runs by itself. Every change
// goes straight to CPoses, whose events the images view follows.

#include "screens/poses/PosesCommands.h"
#include "common/Events.h"

#include <QWidget>

class CCmdTarget;
class CPoses;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CPosesToolsDlg : public QWidget, public EventSink
{
public:
    enum : int {
        IDD = 723,
        IDC_SETS = 3491,
        IDC_NUMBER = 3492,
        IDC_REQ_PRIMARY = 3493,
        IDC_REQ_POSE = 3494,
        IDC_REQ_RETOUCH = 3495,
        IDC_MODE_OFF = 3496,
        IDC_MODE_SET = 3497,
        IDC_MODE_NUMBERED = 3498,
        IDC_AUTO_NEXT = 3500,
    };

    /// commands answers the Get next button; the button is enabled only while some target
    /// of that chain handles the command.
    CPosesToolsDlg(CPoses &poses, CCmdTarget *commands, QWidget *parent = nullptr);
    ~CPosesToolsDlg() override;

    int32_t OnEvent(EventSource *source, Event *event) override;

    /// Re-reads whether Get next can run (the frame calls it with its other updates).
    void UpdateCommandButtons();
    int SetIndex() const { return m_setIndex; }

private:
    void FillSets();
    void EnableControls();
    void OnModeClicked(int mode);
    void OnSetChosen(int index);
    void OnNumberEdited(const QString &text);
    void OnRequirementClicked();

    CPoses &m_poses;
    CCmdTarget *m_commands;
    QComboBox *m_sets = nullptr;
    QButtonGroup *m_modes = nullptr;
    QLineEdit *m_number = nullptr;
    QCheckBox *m_reqPrimary = nullptr;
    QCheckBox *m_reqPose = nullptr;
    QCheckBox *m_reqRetouch = nullptr;
    QCheckBox *m_autoNext = nullptr;
    QPushButton *m_getNext = nullptr;
    int m_setIndex = -1;
};
