/*
 * Builds the tools bar and ties its controls to CPoses. The constructor lays out the controls,
 * loads them from CPoses and only then connects them; from there on each user action is written
 * straight back through a setter. In the other direction, a PosesSetsChange event refills the list
 * of sets. The Get next button does no searching itself but sends ID_GET_NEXT to the command
 * target.
 */
#include "screens/poses/PosesToolsDlg.h"

#include "common/AppEvents.h"
#include "controls/ControlCommon.h"
#include "platform/ui/DialogLayout.h"
#include "screens/poses/Poses.h"
#include "shell/CommandTarget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

CPosesToolsDlg::CPosesToolsDlg(CPoses &poses, CCmdTarget *commands, QWidget *parent)
    : QWidget(parent), m_poses(poses), m_commands(commands)
{
    setObjectName(QString::number(IDD));
    QFont font(DefaultControlFaceName());
    font.setPointSize(8);
    setFont(font);

    const ui::DialogLayout place(this);
    place.Group(QStringLiteral("Assign poses"), -1, 5, 5, 94, 77);
    m_modes = new QButtonGroup(this);
    place.Radio(m_modes, QStringLiteral("Off"), IDC_MODE_OFF, CPoses::AssignOff, 10, 17, 25);
    place.Radio(m_modes, QStringLiteral("From set"), IDC_MODE_SET, CPoses::AssignFromSet, 10, 30, 43);
    m_sets = place(new QComboBox(this), IDC_SETS, 13, 44, 79, 12);
    place.Radio(m_modes, QStringLiteral("Numbered 1 to "), IDC_MODE_NUMBERED, CPoses::AssignNumbered, 10, 64, 60);
    m_number = place.Edit(IDC_NUMBER, 74, 63, 18);
    place.Group(QStringLiteral("Look for subjects that"), -1, 5, 87, 94, 91);
    m_reqPrimary = place.Check(QStringLiteral("have no primary image"), IDC_REQ_PRIMARY, 11, 100, 85);
    m_reqPose = place.Check(QStringLiteral("are missing poses"), IDC_REQ_POSE, 11, 114, 71);
    m_reqRetouch = place.Check(QStringLiteral("require retouching"), IDC_REQ_RETOUCH, 11, 128, 73);
    m_getNext = place(new QPushButton(QStringLiteral("Get next"), this), ID_GET_NEXT, 11, 144, 50, 13);
    m_autoNext = place.Check(QStringLiteral("Auto get next"), IDC_AUTO_NEXT, 11, 162, 83);
    place.FixedSize(105, 184);

    AppEventSource().Attach(this);
    m_poses.Attach(this);
    // Filled before the mode is loaded, so the list already shows the current set when
    // EnableControls decides whether it can be used.
    FillSets();

    const int mode = m_poses.GetEffectiveAssignMode();
    // button() returns null for a mode that no button in the group has, and nothing is checked
    // here then.
    if (QAbstractButton *button = m_modes->button(mode))
        button->setChecked(true);
    m_number->setText(QString::number(m_poses.GetAssignToNumber()));
    m_reqPrimary->setChecked(m_poses.GetFindRequiresPrimary());
    m_reqPose->setChecked(m_poses.GetFindRequiresPose());
    m_reqRetouch->setChecked(m_poses.GetFindRequiresRetouching());
    m_autoNext->setChecked(m_poses.GetAutoFindNext());
    EnableControls();
    UpdateCommandButtons();

    // These signals report user actions, not changes made by setChecked or setText, so later
    // updates from code do not write back to CPoses.
    QObject::connect(m_modes, &QButtonGroup::idClicked, this, [this](int mode) { OnModeClicked(mode); });
    QObject::connect(m_sets, &QComboBox::activated, this, [this](int index) { OnSetChosen(index); });
    QObject::connect(m_number, &QLineEdit::textEdited, this, [this](const QString &text) { OnNumberEdited(text); });
    for (QCheckBox *check : {m_reqPrimary, m_reqPose, m_reqRetouch})
        QObject::connect(check, &QCheckBox::clicked, this, [this] { OnRequirementClicked(); });
    QObject::connect(m_autoNext, &QCheckBox::clicked, this,
                     [this](bool checked) { m_poses.SetAutoFindNext(checked); });
    QObject::connect(m_getNext, &QPushButton::clicked, this, [this] {
        if (m_commands)
            ExecuteCommand(*m_commands, ID_GET_NEXT);
    });
}

CPosesToolsDlg::~CPosesToolsDlg() = default;

int32_t CPosesToolsDlg::OnEvent(EventSource *source, Event *event)
{
    if (source == &m_poses && IsEventOf<PosesSetsChange>(event))
        FillSets();
    return 0;
}

void CPosesToolsDlg::UpdateCommandButtons()
{
    // Without a command target the button stays disabled; otherwise it follows the same enabled
    // state that the target gives for the command.
    m_getNext->setEnabled(m_commands && QueryCommand(*m_commands, ID_GET_NEXT).enabled);
}

void CPosesToolsDlg::FillSets()
{
    // Emptying and refilling the box changes its current index, and listeners must not take that
    // for a choice.
    const QSignalBlocker block(m_sets);
    m_sets->setUpdatesEnabled(false);
    m_sets->clear();
    m_setIndex = -1;
    const auto &sets = m_poses.Sets();
    for (std::size_t i = 0; i < sets.size(); ++i) {
        m_sets->addItem(sets[i].description);
        // The first set with the current name wins; if none matches, m_setIndex stays -1.
        if (m_setIndex == -1 && sets[i].name == m_poses.GetCurrentSetName())
            m_setIndex = int(i);
    }
    m_sets->setUpdatesEnabled(true);
    // Needed for -1 as well: Qt selects the first item added to an empty box, which would show a
    // set that is not the current one.
    m_sets->setCurrentIndex(m_setIndex);
}

void CPosesToolsDlg::EnableControls()
{
    // Reads the checked button rather than CPoses, so it must run after the buttons have been set.
    const int mode = m_modes->checkedId();
    m_sets->setEnabled(mode == CPoses::AssignFromSet);
    m_number->setEnabled(mode == CPoses::AssignNumbered);
}

void CPosesToolsDlg::OnModeClicked(int mode)
{
    switch (mode) {
    case CPoses::AssignOff: m_poses.SetAssignOff(); break;
    case CPoses::AssignFromSet: m_poses.SetAssignFromSet(); break;
    case CPoses::AssignNumbered: m_poses.SetAssignNumbered(); break;
    default:
        break;
    }
    EnableControls();
}

void CPosesToolsDlg::OnSetChosen(int index)
{
    m_setIndex = index;
    // The index is checked against the present sets, so -1 or a position past the end leaves the
    // current set unchanged.
    if (index >= 0 && index < int(m_poses.Sets().size()))
        m_poses.SetCurrentSet(m_poses.Sets()[std::size_t(index)]);
}

void CPosesToolsDlg::OnNumberEdited(const QString &text)
{
    // Only a whole number above 0 becomes n; an empty or other entry leaves it as it was.
    bool ok = false;
    // " 12 " gives 12, while "3a" fails to convert and "0" converts but is turned down below.
    const int n = text.trimmed().toInt(&ok);
    if (ok && n > 0)
        m_poses.SetAssignToNumber(n);
}

void CPosesToolsDlg::OnRequirementClicked()
{
    // The three requirements are passed together, so a click on one box sends the state of the
    // other two along with it.
    m_poses.SetFindRequirements(m_reqPrimary->isChecked(), m_reqPose->isChecked(), m_reqRetouch->isChecked());
}
