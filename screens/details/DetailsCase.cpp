/*
 * Changes the letter case of one text field throughout a job. The dialog writes the chosen field
 * and case into one shared settings object when it is accepted; loading and saving move that
 * object from and to the profile. The run takes its settings as a parameter and does not depend on
 * the dialog, so a caller accepts the dialog first and then starts the run.
 */
#include "screens/details/DetailsCase.h"

#include "screens/details/DetailsMetrics.h"
#include "screens/details/DetailsRunGuard.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "document/SubjectOrder.h"
#include "document/details/DetailTokens.h"
#include "platform/registry/Profile.h"
#include "platform/text/UnicodeText.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {
const QString kChangeCaseSection = QStringLiteral("Details Change Case");
}

CHANGE_CASE_SETTINGS &GetChangeCaseSettings()
{
    // One object for the whole program, made on the first call; callers get a reference, so a
    // change is seen by the others at once.
    static CHANGE_CASE_SETTINGS settings;
    return settings;
}

void LoadChangeCaseSettings()
{
    CHANGE_CASE_SETTINGS &s = GetChangeCaseSettings();
    s.field = GetProfileString(kChangeCaseSection, QStringLiteral("Field"), s.field);
    s.type = GetProfileInt(kChangeCaseSection, QStringLiteral("Type"), s.type);
    // A stored number outside 0 to 2 has no radio button, so it falls back to uppercase.
    if (s.type < 0 || s.type > 2)
        s.type = 0;
}

void SaveChangeCaseSettings()
{
    const CHANGE_CASE_SETTINGS &s = GetChangeCaseSettings();
    WriteProfileString(kChangeCaseSection, QStringLiteral("Field"), s.field);
    WriteProfileInt(kChangeCaseSection, QStringLiteral("Type"), s.type);
}

QString ApplyDetailsCase(const QString &text, int type)
{
    switch (type) {
    case CHANGE_CASE_SETTINGS::Lower: return ::text::ToLowerText(text);
    case CHANGE_CASE_SETTINGS::Name: return MakeNameCase(text);
    default: return ::text::ToUpperText(text);
    }
}

void RunDetailsChangeCase(CTheDocument &doc, const CHANGE_CASE_SETTINGS &settings)
{
    // Looked up before the guard exists, so an unknown name throws without a begin event having
    // been sent.
    const CDetailsFields::FIELD field = doc.GetItemFields().GetByName(settings.field);
    ID_SET all;
    // The ids are copied so that the loop has its own list, even if GetItemIds hands back a
    // temporary.
    for (const QString &id : std::vector<QString>(doc.GetItemIds().Items()))
        all.ids.insert(id);
    const ID_LIST ordered = doc.SortItems(all, CItemsSort());
    CDetailsRunGuard guard(doc, {true, nullptr, nullptr});
    for (const QString &item : ordered.Items()) {
        const Variant value = doc.GetItemValue(item, field.id);
        // An unset value has no letters to change: storing its text would invent an empty value.
        if (value.IsEmpty())
            continue;
        const QString text = VariantToText(value);
        const QString changed = ApplyDetailsCase(text, settings.type);
        doc.SetItemValue(item, field.id, Variant(changed));
    }
}

CDetailsChangeCaseDlg::CDetailsChangeCaseDlg(CTheDocument &doc, QWidget *parent) : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Change field case"));
    setFont(DetailsTemplateFont());
    ui::DialogLayout layout(this);
    layout.Group(QStringLiteral("Change case in this field"), 0, 7, 7, 145, 38);
    m_list = layout(new CMenuListCtl(this), IDC_FIELD, 14, 19, 80, 14);
    m_typeLabel = layout.Label(QString(), 100, 22, 48);
    m_typeLabel->setObjectName(QString::number(IDC_FIELD_TYPE));
    layout.Group(QStringLiteral("To"), 0, 7, 50, 145, 48);
    m_case = new QButtonGroup(this);
    layout.Radio(m_case, QStringLiteral("all &uppercase"), IDC_UPPERCASE, 0, 14, 61, 130);
    layout.Radio(m_case, QStringLiteral("all &lowercase"), IDC_LOWERCASE, 1, 14, 72, 130);
    layout.Radio(m_case, QStringLiteral("&name (only first letter uppercase)"), IDC_NAME_CASE, 2, 14, 83, 130);
    const auto buttons = layout.OkCancel(40, 104, 102, 104);
    m_ok = buttons.ok;
    layout.FixedSize(159, 124);

    m_picker = std::make_unique<CDetailsFieldPicker>(m_list, m_typeLabel, doc.GetItemFields());
    // The field is filled in before UpdateControls runs, as the OK button depends on the type of
    // the current field.
    m_picker->Fill(GetChangeCaseSettings().field);
    // button() gives null for an id the group lacks; then no radio button is checked.
    if (QAbstractButton *button = m_case->button(GetChangeCaseSettings().type))
        button->setChecked(true);
    m_list->SetNotifyHandler([this](QWidget *, int, void *) -> LRESULT {
        UpdateControls();
        return 0;
    });
    connect(m_case, &QButtonGroup::idClicked, this, [this] { UpdateControls(); });
    UpdateControls();
}

CDetailsChangeCaseDlg::~CDetailsChangeCaseDlg() = default;

void CDetailsChangeCaseDlg::UpdateControls()
{
    m_picker->UpdateTypeLabel();
    m_ok->setEnabled(m_picker->CurrentType() == DetailFieldText);
}

void CDetailsChangeCaseDlg::accept()
{
    const CDetailsFields::FIELD *field = m_picker->Current();
    // The same test that enables OK, for calls that do not come from the button. The dialog stays
    // open.
    if (!field || field->type != DetailFieldText)
        return;
    GetChangeCaseSettings().field = field->name.toUpper();
    // checkedId() is -1 when nothing is checked, and max turns that into 0, uppercase.
    GetChangeCaseSettings().type = std::max(0, m_case->checkedId());
    QDialog::accept();
}
