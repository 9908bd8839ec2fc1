/*
 * Edits a copy of a job's properties on two tabbed pages, each moving values between its controls
 * and that copy. The constructor builds both pages, lays the sheet out around them and loads them
 * last. OK runs accept, which saves the pages in tab order and puts the copy back if one refuses.
 * Until then edits stay in the controls, or in the General page's own workspace code. Only "Set as
 * default" acts at once, through a service, so Cancel does not take it back.
 */
#include "app/PropertiesDlg.h"

#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/MessageBox.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

// In dialog units, like the rectangles given to Place, which have to fit inside: the group boxes
// end at 7 + 206 = 213 of 220.
constexpr int kPageWidth = 220;
constexpr int kPageHeight = 130;

QString DefaultWorkspaceText()
{
    return QStringLiteral("[default]");
}

// The workspace as the General page names it: "[default]" for none, the description from
// the workspace list, else the code followed by "?" (a workspace the list no longer has).
QString WorkspaceText(const CPropertiesDlg::Services &services, const QString &code)
{
    if (code.isEmpty())
        return DefaultWorkspaceText();
    // An unset service is skipped, since calling an empty std::function throws. Code "AB" then
    // shows as "AB?", just as an unlisted one does.
    if (services.workspaceDescription) {
        if (const std::optional<QString> description = services.workspaceDescription(code))
            return *description;
    }
    return code + QLatin1Char('?');
}

QRadioButton *Radio(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QRadioButton(text, parent);
    button->setObjectName(name);
    return button;
}

class CPropertiesGeneralPpg : public CPropertiesDlg::CMyPropertyPage
{
public:
    explicit CPropertiesGeneralPpg(CPropertiesDlg &sheet) : CMyPropertyPage(sheet)
    {
        Place(new QGroupBox(QStringLiteral("Images in file are"), this), 7, 7, 206, 38);
        m_sequential = Radio(this, QStringLiteral("sequential"), QStringLiteral("&Sequentially numbered"));
        m_indexed = Radio(this, QStringLiteral("indexed"), QStringLiteral("&Indexed"));
        Place(m_sequential, 15, 18, 150, 10);
        Place(m_indexed, 15, 30, 150, 10);
        // All four radio buttons have the page as parent, because the group boxes are only frames
        // beside them. Without a QButtonGroup for each pair, Qt would treat the four as one
        // exclusive set, and choosing a primary image would clear the numbering.
        auto *numbering = new QButtonGroup(this);
        numbering->addButton(m_sequential, 0);
        numbering->addButton(m_indexed, 1);

        Place(new QGroupBox(QStringLiteral("Default primary image is"), this), 7, 50, 206, 38);
        m_primaryLast = Radio(this, QStringLiteral("primaryLast"), QStringLiteral("the &last image"));
        m_primaryFirst = Radio(this, QStringLiteral("primaryFirst"), QStringLiteral("the &first image"));
        Place(m_primaryLast, 15, 61, 150, 10);
        Place(m_primaryFirst, 15, 73, 150, 10);
        auto *primary = new QButtonGroup(this);
        primary->addButton(m_primaryLast, 0);
        primary->addButton(m_primaryFirst, 1);

        Place(new QGroupBox(QStringLiteral("Workspace"), this), 7, 93, 206, 30);
        m_workspace = new QLabel(this);
        m_workspace->setObjectName(QStringLiteral("workspaceText"));
        Place(m_workspace, 15, 106, 140, 10);
        auto *change = new QPushButton(QStringLiteral("&Change"), this);
        change->setObjectName(QStringLiteral("change"));
        // With auto-default on, Enter would press this button while it has the focus, instead of
        // OK.
        change->setAutoDefault(false);
        Place(change, 160, 103, 46, 14);
        connect(change, &QPushButton::clicked, this, [this] { OnChange(); });
    }

    void Load() override
    {
        const JobProperties &values = Sheet().Values();
        (values.imagesIndexed ? m_indexed : m_sequential)->setChecked(true);
        (values.primaryFirst ? m_primaryFirst : m_primaryLast)->setChecked(true);
        // The code is kept apart from the label, which may show a description that cannot be
        // turned back into a code.
        m_code = values.workspaceCode;
        m_workspace->setText(WorkspaceText(Sheet().GetServices(), m_code));
    }

    bool Save() override
    {
        JobProperties &values = Sheet().EditValues();
        values.imagesIndexed = m_indexed->isChecked();
        values.primaryFirst = m_primaryFirst->isChecked();
        values.workspaceCode = m_code;
        return true;
    }

private:
    void OnChange()
    {
        const CPropertiesDlg::Services &services = Sheet().GetServices();
        // The service works on a local copy, so a cancelled choice leaves m_code alone even if the
        // service altered the text.
        QString code = m_code;
        if (!services.selectWorkspace || !services.selectWorkspace(code))
            return;
        m_code = code;
        m_workspace->setText(WorkspaceText(services, m_code));
    }

    QRadioButton *m_sequential;
    QRadioButton *m_indexed;
    QRadioButton *m_primaryLast;
    QRadioButton *m_primaryFirst;
    QLabel *m_workspace;
    QString m_code;
};

class CPropertiesSizesPpg : public CPropertiesDlg::CMyPropertyPage
{
public:
    explicit CPropertiesSizesPpg(CPropertiesDlg &sheet) : CMyPropertyPage(sheet)
    {
        Place(new QGroupBox(QStringLiteral("For images imported and stored in file"), this), 7, 7, 206, 44);
        m_keepOriginal = Radio(this, QStringLiteral("keepOriginal"), QStringLiteral("keep &original size"));
        m_adjustFinal = Radio(this, QStringLiteral("adjustFinal"), QStringLiteral("&adjust to:"));
        Place(m_keepOriginal, 15, 18, 150, 10);
        Place(m_adjustFinal, 15, 32, 50, 10);
        auto *choice = new QButtonGroup(this);
        choice->addButton(m_keepOriginal, 0);
        choice->addButton(m_adjustFinal, 1);
        m_finalKB = new QLineEdit(this);
        m_finalKB->setObjectName(QStringLiteral("finalKB"));
        Place(m_finalKB, 68, 30, 50, 12);
        Place(new QLabel(QStringLiteral("KB"), this), 122, 32, 20, 8);
        // One connection covers both choices: picking "keep original size" unchecks this button
        // through the group, which also emits toggled.
        connect(m_adjustFinal, &QRadioButton::toggled, this, [this] { UpdateFinalField(); });

        Place(new QGroupBox(QStringLiteral("Stored size of bitmap used for previewing"), this), 7, 56, 206, 30);
        auto *draftLabel = new QLabel(QStringLiteral("adjust &to:"), this);
        Place(draftLabel, 15, 70, 50, 8);
        m_draftKB = new QLineEdit(this);
        m_draftKB->setObjectName(QStringLiteral("draftKB"));
        // The buddy sends the label's keyboard shortcut to the field.
        draftLabel->setBuddy(m_draftKB);
        Place(m_draftKB, 68, 68, 50, 12);
        Place(new QLabel(QStringLiteral("KB"), this), 122, 70, 20, 8);

        auto *setDefault = new QPushButton(QStringLiteral("Set as &default"), this);
        setDefault->setObjectName(QStringLiteral("setDefault"));
        setDefault->setAutoDefault(false);
        Place(setDefault, 7, 94, 70, 14);
        connect(setDefault, &QPushButton::clicked, this, [this] { OnSetDefault(); });
    }

    void Load() override
    {
        const JobProperties &values = Sheet().Values();
        // Zero means "keep original size". The field then shows 1024 as a starting value for
        // "adjust to", but stays disabled, and saving without a change writes 0 again.
        m_finalKB->setText(QString::number(values.finalKB == 0 ? 1024 : values.finalKB));
        m_draftKB->setText(QString::number(values.draftKB));
        (values.finalKB != 0 ? m_adjustFinal : m_keepOriginal)->setChecked(true);
        // toggled is emitted only on a change. If "keep original size" is chosen on the first
        // load, the other button never toggles, and the field would stay enabled without this
        // call.
        UpdateFinalField();
    }

    bool Save() override
    {
        std::uint32_t finalKB = 0;
        std::uint32_t draftKB = 0;
        if (!ReadFields(finalKB, draftKB))
            return false;
        // Both fields have been parsed by now, so a refused one leaves the sheet's sizes
        // untouched.
        JobProperties &values = Sheet().EditValues();
        values.finalKB = finalKB;
        values.draftKB = draftKB;
        return true;
    }

private:
    void UpdateFinalField() { m_finalKB->setEnabled(m_adjustFinal->isChecked()); }

    // The final field counts only while "adjust to" is chosen; disabled, it is not read.
    bool ReadFields(std::uint32_t &finalKB, std::uint32_t &draftKB)
    {
        // A bad final size returns before the draft size is read, so one attempt shows at most one
        // message.
        if (m_adjustFinal->isChecked() && !ReadField(m_finalKB, finalKB))
            return false;
        if (!m_adjustFinal->isChecked())
            finalKB = 0;
        return ReadField(m_draftKB, draftKB);
    }

    bool ReadField(QLineEdit *field, std::uint32_t &kb)
    {
        if (const std::optional<std::uint32_t> value = CPropertiesDlg::ParseKB(field->text())) {
            kb = *value;
            return true;
        }
        // OK can be pressed while General is in front, and a field on a hidden page cannot take
        // the focus. The index 1 follows the order of the addTab calls.
        Sheet().SetActivePage(1);
        ShowMessageBox(QStringLiteral("Enter a whole number of KB from 0 to %1.").arg(CPropertiesDlg::kMaxKB),
                       QString(), MB_OK | MB_ICONEXCLAMATION, this);
        field->setFocus();
        field->selectAll();
        return false;
    }

    void OnSetDefault()
    {
        std::uint32_t finalKB = 0;
        std::uint32_t draftKB = 0;
        if (!ReadFields(finalKB, draftKB))
            return;
        // Converts KB to bytes in 32 bits. The largest accepted value, 4194303, gives 4294966272,
        // which still fits; one KB more would wrap to 0.
        if (Sheet().GetServices().setDefaultDraftSize)
            Sheet().GetServices().setDefaultDraftSize(draftKB * 1024u);
    }

    QRadioButton *m_keepOriginal;
    QRadioButton *m_adjustFinal;
    QLineEdit *m_finalKB;
    QLineEdit *m_draftKB;
};

} // namespace

// The page starts without a parent; addTab later gives it to the tab widget, so it lives no longer
// than the sheet it refers to.
CPropertiesDlg::CMyPropertyPage::CMyPropertyPage(CPropertiesDlg &sheet) : m_sheet(sheet) {}

void CPropertiesDlg::CMyPropertyPage::Place(QWidget *control, int x, int y, int width, int height)
{
    // Uses the sheet's font because controls are placed while the page has no parent to inherit
    // one from.
    ui::SetTemplateGeometry(control, ui::DialogRectToPixels(QRect(x, y, width, height), m_sheet.font()));
}

CPropertiesDlg::CPropertiesDlg(const JobProperties &values, Services services, QWidget *parent)
    : QDialog(parent), m_values(values), m_services(std::move(services))
{
    setWindowTitle(QStringLiteral("File Properties"));
    setModal(true);
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());

    m_tabs = new QTabWidget(this);
    m_general = new CPropertiesGeneralPpg(*this);
    m_sizes = new CPropertiesSizesPpg(*this);
    m_tabs->addTab(m_general, QStringLiteral("General"));
    m_tabs->addTab(m_sizes, QStringLiteral("Bitmap sizes"));
    // The tab strip on top of a page of the template's size.
    const QRect page = ui::DialogRectToPixels(QRect(0, 0, kPageWidth, kPageHeight), units);
    const int strip = m_tabs->tabBar()->sizeHint().height() + 4;
    const int margin = ui::DialogUnitsToPixelsX(7, units);
    ui::SetTemplateGeometry(m_tabs, QRect(margin, margin, page.width() + 4, page.height() + strip));

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    const QRect buttons = ui::DialogRectToPixels(QRect(0, 0, 50, 14), units);
    const int top = m_tabs->geometry().bottom() + margin;
    const int right = m_tabs->geometry().right();
    // QRect's right() is the last pixel inside, hence the + 1: with right 399 and width 80, Cancel
    // starts at 320 and ends flush with the tabs. It is placed before OK, whose position is taken
    // from it.
    ui::SetTemplateGeometry(cancel, QRect(right - buttons.width() + 1, top, buttons.width(), buttons.height()));
    ui::SetTemplateGeometry(ok, QRect(cancel->x() - margin / 2 - buttons.width(), top, buttons.width(), buttons.height()));
    // accept is virtual, so this connection reaches the override below and its page checks.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(right + 1 + margin, top + buttons.height() + margin);

    m_general->Load();
    m_sizes->Load();
}

CPropertiesDlg::~CPropertiesDlg() = default;

void CPropertiesDlg::SetActivePage(int index)
{
    m_tabs->setCurrentIndex(index);
}

std::optional<std::uint32_t> CPropertiesDlg::ParseKB(const QString &text)
{
    const QString digits = text.trimmed();
    // Ten digits give at most 9999999999, which fits in 64 bits, so the conversion cannot overflow
    // before the range test. Leading zeros count towards the ten.
    if (digits.isEmpty() || digits.size() > 10)
        return std::nullopt;
    // Signs, decimal points and inner blanks are refused: " 512 " gives 512, "+512" and "5 12"
    // give nothing.
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const qulonglong value = digits.toULongLong();
    if (value > kMaxKB)
        return std::nullopt;
    return std::uint32_t(value);
}

void CPropertiesDlg::accept()
{
    // Nothing is handed back unless every page takes its values.
    const JobProperties before = m_values;
    // General may already have written its values when the sizes page refuses. Restoring the copy
    // keeps them from showing in Values() after a later Cancel. The controls keep what was typed,
    // and the sheet stays open because QDialog::accept is not reached.
    if (!m_general->Save() || !m_sizes->Save()) {
        m_values = before;
        return;
    }
    QDialog::accept();
}
