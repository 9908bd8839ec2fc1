/*
 * Edits the four effects of a CDesignEffects model through one page class, which each effect
 * configures with pointers into the model, and a dialog that stacks the pages beside a tree. A
 * page holds its values as whole numbers in the scale of its units, apart from the floats in the
 * model. Construction builds the controls and then loads them; after that an edit goes from the
 * controls into the members, is compared with what was last written, and passes on to the model
 * and the preview. The model must outlive the dialog, as the pages keep pointers into it.
 */
#include "screens/designer/DesignEffectsDlg.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kInchPerMm = 0.03937007874015748;

// The larger side of the object converted into the page's units kind; relative lengths are
// shares of that side.
double EffectExtent(const jvqImage::TJvqSize &size, int kind)
{
    // A relative length is already a share of the larger side, so the extent is 1 and a page's
    // range factor gives the bound directly: 0.1 at scale 100 allows 0 to 10.
    if (kind == jvqImage::UNITS_PARENT)
        return 1;
    const double c = std::max(size.width, size.height);
    const int from = size.units;
    if (from == jvqImage::UNITS_INCH && kind == jvqImage::UNITS_MM)
        return c * kMmPerInch;
    if (from == jvqImage::UNITS_INCH && kind == jvqImage::UNITS_TWIP)
        return c * 1440;
    if (from == jvqImage::UNITS_MM && kind == jvqImage::UNITS_INCH)
        return c / kMmPerInch;
    if (from == jvqImage::UNITS_MM && kind == jvqImage::UNITS_TWIP)
        return c * 56.69291338582677;
    if (from == jvqImage::UNITS_TWIP && kind == jvqImage::UNITS_INCH)
        return c / 1440;
    if (from == jvqImage::UNITS_TWIP && kind == jvqImage::UNITS_MM)
        return c / 56.69291338582677;
    // Equal units, and pairs not listed above, return the side unconverted.
    return c;
}

// What the page shows of a stored value: the nearest whole number, so that a value written by
// the page reads back as the number that was typed.
int Nearest(double v)
{
    // Truncation would lose one here: 0.29 held as a float times 100 is about 28.999999, which has
    // to show as 29.
    return int(std::lround(v));
}

} // namespace

int CDesignEffectPpg::ScaleOf(int unitsKind)
{
    switch (unitsKind) {
    case jvqImage::UNITS_ABSTRACT:
    case jvqImage::UNITS_PARENT:
    case jvqImage::UNITS_INCH: return 100;
    case jvqImage::UNITS_MM: return 10;
    default: return 1;
    }
}

// The caption is read from m_fields because fields has been moved from by then, which needs
// m_fields declared before m_caption. Build has to come first, as InitPage fills the controls it
// creates.
CDesignEffectPpg::CDesignEffectPpg(CDesignEffects &model, Fields fields, QWidget *parent)
    : QWidget(parent), m_model(model), m_fields(std::move(fields)), m_caption(m_fields.caption)
{
    Build();
    ReportExceptions([&] { InitPage(); });
}

void CDesignEffectPpg::Build()
{
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    m_onBox = place.Check(QStringLiteral("&On"), CDesignEffectPpg::IDC_ON, 7, 7, 60);
    int y = 24;
    const auto row = [&](const QString &caption, QWidget *control, int id, int width, int height) {
        QLabel *label = place.Label(caption, 7, y + 2, 50);
        label->setBuddy(control);
        place(control, id, 60, y, width, height);
        m_controls.push_back(label);
        m_controls.push_back(control);
        y += 18;
    };
    m_opacityEdit = new wcSliderButton_Percent(this);
    row(QStringLiteral("O&pacity:"), m_opacityEdit, CDesignEffectPpg::IDC_OPACITY, 50, 12);
    // Without an angle pointer no edit is made and m_angleEdit stays null, so later code tests the
    // pointer or the edit before use.
    if (m_fields.angle) {
        m_angleEdit = new wcSliderButton_Degrees(this);
        m_angleEdit->SetWrap(true);
        row(QStringLiteral("&Angle:"), m_angleEdit, CDesignEffectPpg::IDC_ANGLE, 50, 12);
    }
    m_colourButton = new CColorButton(this);
    row(QStringLiteral("&Color:"), m_colourButton, CDesignEffectPpg::IDC_COLOUR, 50, 14);
    m_unitsList = new CMenuListCtl(this);
    row(QStringLiteral("Units:"), m_unitsList, CDesignEffectPpg::IDC_UNITS, 60, 12);
    // The edits are added in the order of m_fields.lengths, so one index serves the field, its
    // edit, its value in m_lengths and its blank value.
    for (const Length &length : m_fields.lengths) {
        auto *edit = new wcSliderButton_Dimension(this);
        row(length.caption, edit, length.id, 50, 12);
        m_lengthEdits.push_back(edit);
    }
    for (wcSliderButton *edit : std::initializer_list<wcSliderButton *>{m_opacityEdit, m_angleEdit}) {
        if (edit)
            connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
    }
    for (wcSliderButton *edit : m_lengthEdits)
        connect(edit, &QLineEdit::textChanged, this, [this] { Changed(); });
    // clicked is emitted for the user's clicks and not for setChecked, so ShowValues can set the
    // box without coming back to OnClicked.
    connect(m_onBox, &QCheckBox::clicked, this, [this] { ReportExceptions([&] { OnClicked(); }); });
    connect(m_colourButton, &CColorButton::colorChosen, this, [this] { Changed(); });
    m_unitsList->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            ReportExceptions([&] { OnUnitsChanged(); });
        return 0;
    });
}

void CDesignEffectPpg::InitPage()
{
    // Abstract units become relative ones in the model itself as soon as the page loads. The
    // lengths keep their numbers, since both kinds have the scale 100.
    if (*m_fields.units == jvqImage::UNITS_ABSTRACT)
        *m_fields.units = jvqImage::UNITS_PARENT;
    const int kind = int(*m_fields.units);
    m_unitsList->RemoveAllItems();
    // A relative effect has this one entry and cannot change units. An absolute one can switch
    // between inches and millimetres; another kind, such as twips, has no entry marked as current.
    if (kind == jvqImage::UNITS_PARENT) {
        m_unitsList->AddItem(jvqImage::UNITS_PARENT, QStringLiteral("relative"), true);
        m_unitsList->setEnabled(false);
    } else {
        m_unitsList->AddItem(jvqImage::UNITS_INCH, QStringLiteral("inch/100"), kind == jvqImage::UNITS_INCH);
        m_unitsList->AddItem(jvqImage::UNITS_MM, QStringLiteral("mm/10"), kind == jvqImage::UNITS_MM);
    }
    m_opacityEdit->SetRange(0, 100);
    // These are the 360 whole degrees of a turn; 180 is left out because it is the same direction
    // as -180.
    if (m_angleEdit)
        m_angleEdit->SetRange(-180, 179);
    m_kind = kind;
    m_scale = ScaleOf(kind);
    ComputeRanges();

    m_on = m_fields.effect->on;
    m_percent = m_percentBlank = Nearest(double(*m_fields.opacity) * 100);
    if (m_fields.angle) {
        // The model holds the angle as a share of a full turn. 0.75 gives 270, which is shown as
        // -90; a stored -0.25 gives -90, becomes 270 and ends at -90 too.
        int degrees = Nearest(double(*m_fields.angle) * 360) % 360;
        if (degrees < 0)
            degrees += 360;
        m_degrees = m_degreesBlank = degrees >= 180 ? degrees - 360 : degrees;
    }
    m_unitsKey = kind;
    m_colour = *m_fields.colour;
    m_lengths.clear();
    for (const Length &length : m_fields.lengths)
        m_lengths.push_back(Nearest(double(*length.value) * m_scale));
    m_lengthBlanks = m_lengths;
    // Recorded before the values are shown, so a later text event that leaves the numbers as
    // loaded is no change for Changed.
    m_written = Snapshot();
    ShowValues();
    EnableControls(m_on);
}

// The upper bound is a share of the object's larger side in the page's scale, cut to a whole
// number. A side of 4 inches and a factor of 0.1 give 100 * 4 * 0.1 = 40, or 0.40 inch; in
// millimetres the same side gives 10 * 101.6 * 0.1, cut to 101.
void CDesignEffectPpg::ComputeRanges()
{
    const double extent = EffectExtent(m_model.ObjectSize(), m_kind);
    for (std::size_t i = 0; i < m_fields.lengths.size(); ++i) {
        const int top = int(m_scale * extent * m_fields.lengths[i].range);
        m_lengthEdits[i]->SetRange(0, top);
    }
}

// Setting a text emits textChanged as typing does, so m_showing is raised meanwhile to keep
// Changed from reading half-filled controls back into the members.
void CDesignEffectPpg::ShowValues()
{
    m_showing = true;
    const auto show = [](wcSliderButton *edit, int value) {
        edit->SetValue(value);
        // A stored value may lie outside the computed range, for example a relative size of 0.25,
        // shown as 25, where the range ends at 10. If the edit does not give the value back, it is
        // set unchecked so that the page shows what the model holds.
        if (edit->GetValue() != value || edit->text().isEmpty())
            edit->SetValueUnchecked(value);
    };
    m_onBox->setChecked(m_on);
    show(m_opacityEdit, m_percent);
    if (m_angleEdit)
        show(m_angleEdit, m_degrees);
    m_colourButton->SetColor(m_colour);
    DDX_MenuList(false, this, CDesignEffectPpg::IDC_UNITS, m_unitsKey);
    for (std::size_t i = 0; i < m_lengthEdits.size(); ++i)
        show(m_lengthEdits[i], m_lengths[i]);
    m_showing = false;
}

void CDesignEffectPpg::TakeValues()
{
    m_on = m_onBox->isChecked();
    DDX_IntOrBlank(true, this, CDesignEffectPpg::IDC_OPACITY, m_percent, m_percentBlank, false);
    if (m_angleEdit)
        DDX_IntOrBlank(true, this, CDesignEffectPpg::IDC_ANGLE, m_degrees, m_degreesBlank, false);
    DDX_MenuList(true, this, CDesignEffectPpg::IDC_UNITS, m_unitsKey);
    m_colour = m_colourButton->GetColor();
    for (std::size_t i = 0; i < m_fields.lengths.size(); ++i)
        DDX_IntOrBlank(true, this, m_fields.lengths[i].id, m_lengths[i], m_lengthBlanks[i], false);
}

void CDesignEffectPpg::WriteModel()
{
    m_fields.effect->on = m_on;
    *m_fields.opacity = float(m_percent * 0.01);
    // Brings the signed degrees back into 0 to 359 before dividing, so -90 becomes 270 and is
    // stored as 0.75.
    if (m_fields.angle)
        *m_fields.angle = float(double(((m_degrees + 360) % 360 + 360) % 360) / 360.0);
    // A list without a current entry keeps the units the effect has.
    if (m_unitsKey >= 0)
        *m_fields.units = std::uint32_t(m_unitsKey);
    *m_fields.colour = m_colour;
    // Read after the units were stored, so the divisor belongs to the units now in the model.
    // Being a double it keeps the fraction: 25 hundredths of an inch become 0.25.
    const double scale = ScaleOf(int(*m_fields.units));
    for (std::size_t i = 0; i < m_fields.lengths.size(); ++i)
        *m_fields.lengths[i].value = float(m_lengths[i] / scale);
    m_written = Snapshot();
    if (m_preview)
        m_preview();
}

// Flattens the values WriteModel stores into one list for comparison. A new page value has to be
// added here too, or Changed would drop an edit that touches nothing else.
std::vector<int> CDesignEffectPpg::Snapshot() const
{
    std::vector<int> values{int(m_on), m_percent, m_degrees, m_unitsKey, int(m_colour)};
    values.insert(values.end(), m_lengths.begin(), m_lengths.end());
    return values;
}

void CDesignEffectPpg::Changed()
{
    if (m_showing)
        return;
    ReportExceptions([&] {
        TakeValues();
        // An edit reformatting its text ("7" becoming "7%") changes nothing.
        if (Snapshot() == m_written)
            return;
        WriteModel();
    });
}

void CDesignEffectPpg::OnClicked()
{
    TakeValues();
    EnableControls(m_on);
    WriteModel();
}

// On entry the edits still hold numbers in the old scale, and m_kind is the old kind while
// TakeValues brings the new choice into m_unitsKey. Apart from inch to millimetre and back, the
// lengths are left alone.
void CDesignEffectPpg::OnUnitsChanged()
{
    TakeValues();
    const int chosen = m_unitsKey;
    const bool inchToMm = m_kind == jvqImage::UNITS_INCH && chosen == jvqImage::UNITS_MM;
    const bool mmToInch = m_kind == jvqImage::UNITS_MM && chosen == jvqImage::UNITS_INCH;
    if (chosen != m_kind && (inchToMm || mmToInch)) {
        // Each switch drops the fraction, as the lengths are whole numbers in the page's scale.
        const double oldScale = m_scale, newScale = ScaleOf(chosen);
        const double f = inchToMm ? kMmPerInch : kInchPerMm;
        // With 25 in inch/100: 25 / 100 * 25.4 * 10 = 63.5, kept as 63 in mm/10. Switching back
        // gives 63 / 10 * 0.03937 * 100 = 24.8, kept as 24.
        const auto convert = [&](int v) { return int(v / oldScale * f * newScale); };
        std::transform(m_lengths.begin(), m_lengths.end(), m_lengths.begin(), convert);
        std::transform(m_lengthBlanks.begin(), m_lengthBlanks.end(), m_lengthBlanks.begin(), convert);
        m_kind = chosen;
        m_scale = ScaleOf(chosen);
        // The ranges follow the new kind and scale and come before the values, because the edits
        // would otherwise check the new numbers against the old bounds.
        ComputeRanges();
        ShowValues();
    }
    WriteModel();
}

void CDesignEffectPpg::EnableControls(bool enable)
{
    for (QWidget *control : m_controls) {
        // The relative units have one entry only: their list stays disabled.
        if (control == m_unitsList && m_kind == jvqImage::UNITS_PARENT)
            control->setEnabled(false);
        else
            control->setEnabled(enable);
    }
}

// The one page with an angle. Its distance may reach the object's whole larger side, while size
// and spread stop at a tenth of it.
CDesignEffectDropShadowPpg::CDesignEffectDropShadowPpg(CDesignEffects &model, QWidget *parent)
    : CDesignEffectPpg(model,
                       Fields{QStringLiteral("Drop shadow"),
                              &model.dropShadow,
                              &model.dropShadow.opacity,
                              &model.dropShadow.angle,
                              &model.dropShadow.colour,
                              &model.dropShadow.units,
                              {{CDesignEffectPpg::IDC_DISTANCE, QStringLiteral("&Distance:"), &model.dropShadow.distance, 1.0},
                               {CDesignEffectPpg::IDC_SIZE, QStringLiteral("&Size:"), &model.dropShadow.size, 0.1},
                               {CDesignEffectPpg::IDC_SPREAD, QStringLiteral("Sp&read:"), &model.dropShadow.spread, 0.1}}},
                       parent)
{
}

CDesignEffectOuterGlowPpg::CDesignEffectOuterGlowPpg(CDesignEffects &model, QWidget *parent)
    : CDesignEffectPpg(model,
                       Fields{QStringLiteral("Outer glow"),
                              &model.outerGlow,
                              &model.outerGlow.opacity,
                              nullptr,
                              &model.outerGlow.colour,
                              &model.outerGlow.units,
                              {{CDesignEffectPpg::IDC_SIZE, QStringLiteral("&Size:"), &model.outerGlow.size, 0.1},
                               {CDesignEffectPpg::IDC_SPREAD, QStringLiteral("Sp&read:"), &model.outerGlow.spread, 0.1}}},
                       parent)
{
}

// The choke range is half of the size range: with relative units the edits end at 5 and 10.
CDesignEffectInnerGlowPpg::CDesignEffectInnerGlowPpg(CDesignEffects &model, QWidget *parent)
    : CDesignEffectPpg(model,
                       Fields{QStringLiteral("Inner glow"),
                              &model.innerGlow,
                              &model.innerGlow.opacity,
                              nullptr,
                              &model.innerGlow.colour,
                              &model.innerGlow.units,
                              {{CDesignEffectPpg::IDC_SIZE, QStringLiteral("&Size:"), &model.innerGlow.size, 0.1},
                               {CDesignEffectPpg::IDC_CHOKE, QStringLiteral("&Choke:"), &model.innerGlow.choke, 0.05}}},
                       parent)
{
}

CDesignEffectOutlinePpg::CDesignEffectOutlinePpg(CDesignEffects &model, QWidget *parent)
    : CDesignEffectPpg(model,
                       Fields{QStringLiteral("Outine"),
                              &model.outline,
                              &model.outline.opacity,
                              nullptr,
                              &model.outline.colour,
                              &model.outline.units,
                              {{CDesignEffectPpg::IDC_SIZE, QStringLiteral("&Size:"), &model.outline.size, 0.1}}},
                       parent)
{
}

CDesignEffectsDlg::CDesignEffectsDlg(CDesignEffects &model, QWidget *parent, std::function<void()> preview)
    : QDialog(parent), m_model(model), m_preview(std::move(preview))
{
    setWindowTitle(QStringLiteral("Effects"));
    const ui::DialogLayout place(this);
    m_tree = place(new QTreeWidget(this), "tree", 7, 7, 80, 150);
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_stack = place(new QStackedWidget(this), "pages", 92, 7, 210, 150);
    // The order here fixes that of the stack and the tree alike, as the handler below uses the row
    // of the tree item as page index. The stack is the pages' parent and deletes them; m_pages
    // merely points at them.
    m_pages = {new CDesignEffectDropShadowPpg(model, m_stack), new CDesignEffectOuterGlowPpg(model, m_stack),
               new CDesignEffectInnerGlowPpg(model, m_stack), new CDesignEffectOutlinePpg(model, m_stack)};
    for (CDesignEffectPpg *page : m_pages) {
        page->SetPreview(m_preview);
        m_stack->addWidget(page);
        m_tree->addTopLevelItem(new QTreeWidgetItem(QStringList{page->Caption()}));
    }
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            m_stack->setCurrentIndex(m_tree->indexOfTopLevelItem(item));
    });
    place.OkCancel(198, 164, 252, 164);
    place.FixedSize(309, 185);
    SetActivePage(0);
}

CDesignEffectPpg *CDesignEffectsDlg::GetActivePage() const
{
    return m_pages[std::size_t(std::max(0, m_stack->currentIndex()))];
}

void CDesignEffectsDlg::SetActivePage(int index)
{
    // Selecting the tree item turns the stack through the signal, but the signal is not emitted
    // when that item is already current, so the stack is also set directly.
    m_tree->setCurrentItem(m_tree->topLevelItem(index));
    m_stack->setCurrentIndex(index);
}

bool RunEffectsDialog(CDesignEffects &model, QWidget *parent, std::function<void()> preview)
{
    CDesignEffectsDlg dialog(model, parent, std::move(preview));
    return dialog.exec() == QDialog::Accepted;
}
