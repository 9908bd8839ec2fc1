/*
 * Edits a pair of dependent choices and a tick box, with members as the model and the controls as
 * the view. Load copies members to controls and Read copies them back; each handler reads, changes
 * the members, loads again and ends in Enable, which decides what can be clicked. m_loading mutes
 * the list handlers while code, not the user, changes the lists.
 */
#include "screens/designer/ObjectUsageDlg.h"

#include "controls/ControlCommon.h"
#include "platform/ui/DialogLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

CImageUseDlg::CImageUseDlg(const IMAGE_USE_CHOICES &choices, int basedOn, int condition, bool watermark,
                           QWidget *parent)
    : QDialog(parent), m_watermark(watermark), m_choices(choices)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Object Usage"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    place.Group(QStringLiteral("Only use object when"), -1, 7, 7, 206, 58);
    m_basedOnList = place(new QComboBox(this), IDC_BASED_ON, 60, 20, 145, 12);
    place.Label(QStringLiteral("&Based on:"), 14, 22, 44)->setBuddy(m_basedOnList);
    m_conditionList = place(new QComboBox(this), IDC_CONDITION, 60, 40, 145, 12);
    place.Label(QStringLiteral("&Condition:"), 14, 42, 44)->setBuddy(m_conditionList);
    m_watermarkBox = place.Check(QStringLiteral("Is a &watermark (overlaid image)"), IDC_WATERMARK, 7, 72, 150);
    m_reset = place.Button(QStringLiteral("&Reset"), IDC_RESET, 7, 90, 50, 14);
    const auto buttons = place.OkCancel(109, 90, 163, 90);
    m_ok = buttons.ok;
    place.FixedSize(220, 111);

    connect(m_basedOnList, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            OnBasedOnChanged();
    });
    connect(m_conditionList, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            Enable();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });

    // Initialisation: the entries, the initial choice, its conditions, the initial condition.
    m_loading = true;
    for (const IMAGE_USE_CHOICE &entry : m_choices.GetForRead())
        m_basedOnList->addItem(entry.basedOn);
    m_loading = false;
    // The first Load shows this entry, and FillConditions then lists its conditions. An index
    // outside the list selects nothing, so the Read inside Enable turns it into -1.
    m_basedOn = basedOn;
    Load();
    FillConditions();
    // Set after FillConditions, which resets m_condition to -1; set earlier, the caller's
    // condition would be lost.
    m_condition = condition;
    Load();
    Enable();
}

void CImageUseDlg::Load()
{
    m_loading = true;
    const auto select = [](QComboBox *list, int index) {
        list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
    };
    select(m_basedOnList, m_basedOn);
    select(m_conditionList, m_condition);
    m_watermarkBox->setChecked(m_watermark);
    m_loading = false;
}

void CImageUseDlg::Read()
{
    m_basedOn = m_basedOnList->currentIndex();
    m_condition = m_conditionList->currentIndex();
    m_watermark = m_watermarkBox->isChecked();
}

void CImageUseDlg::FillConditions()
{
    m_loading = true;
    m_conditionList->clear();
    // An index into the former entry's conditions means nothing in the new list, so the user has
    // to choose again.
    m_condition = -1;
    const auto &entries = m_choices.GetForRead();
    if (m_basedOn >= 0 && std::size_t(m_basedOn) < entries.size())
        for (const QString &text : entries[std::size_t(m_basedOn)].conditions.GetForRead())
            m_conditionList->addItem(text);
    m_loading = false;
}

void CImageUseDlg::OnBasedOnChanged()
{
    Read();
    FillConditions();
    Load();
    Enable();
}

void CImageUseDlg::OnReset()
{
    // Picks up the current watermark tick first; otherwise Load would put back an older one. Reset
    // clears just the two lists.
    Read();
    m_basedOn = -1;
    m_condition = -1;
    Load();
    Enable();
}

void CImageUseDlg::Enable()
{
    Read();
    const bool based = m_basedOn != -1;
    m_conditionList->setEnabled(based);
    m_reset->setEnabled(based);
    m_ok->setEnabled(!based || m_condition != -1);
}

void CImageUseDlg::accept()
{
    Read();
    // Repeats the rule of Enable, because accept() can also be called without the OK button.
    if (m_basedOn != -1 && m_condition == -1)
        return;
    QDialog::accept();
}
