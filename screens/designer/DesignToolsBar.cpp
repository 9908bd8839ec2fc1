/*
 * Moves values between the selected design item, a set of text members and the bar's fields. A
 * selection event fills the members through ShowObject, ShowTemplate or ShowNothing, and
 * LoadControls writes them to the fields; on the way back ReadControls copies the fields into the
 * members and Apply turns them into a frame or a size. Loading raises the same change signals as
 * typing, so m_loading is set around it and the signal handlers check it. The mode decides which
 * fields are enabled and what Apply changes. Nudge distances take a separate path: they go
 * straight to the designer settings as they are typed.
 */
#include "screens/designer/DesignToolsBar.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "design/Design.h"
#include "design/DesignSizes.h"
#include "engine/imaging/ParseItems.h"
#include "platform/com/ComError.h"
#include "platform/ui/DialogFit.h"
#include "platform/ui/DialogLayout.h"
#include "screens/designer/DesignerSettings.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kToolsMmPerInch = 25.4;
constexpr double kToolsInchPerMm = 0.03937007874015748;
// The single-precision value of 1/360 that turns are computed with.
constexpr float kToolsTurnPerDegree = 0.0027777778f;

// Rounds half up for values from zero up; any places value other than 2 means one decimal. For
// example, 5 mm is 0.19685 inch, which scales to 19.685, becomes 20.185 with the half added, and
// is cut to 20, giving 0.2.
double RoundToPlaces(double value, int places)
{
    const double scale = places == 2 ? 100.0 : 10.0;
    return std::trunc(value * scale + 0.5) / scale;
}

// Unlike FormatLength this drops trailing zeros, so a nudge of 0.50 is shown as "0.5".
QString FormatNudge(double value)
{
    return QString::asprintf("%g", value);
}

// A null item gives a null object; a failed call is raised by CheckHResult instead of being
// returned as null.
std::shared_ptr<IUnknown> ParseItemObject(const std::shared_ptr<jvqImage::IImageParseItem> &item)
{
    std::shared_ptr<IUnknown> object;
    if (item)
        CheckHResult(item->GetItemObject(&object));
    return object;
}

} // namespace

void CDesignToolsDlg::SetFolded(bool folded)
{
    // m_rowPlaces is empty until the constructor has measured the row, and without it there is
    // nothing to fold from.
    if (folded == m_folded || m_rowPlaces.empty())
        return;
    m_folded = folded;
    // The units list belongs to the first half and never moves, so this is where the angle's label
    // starts in the one-row form, whether or not the bar is folded now.
    const int split = m_units->x() + m_foldX;
    // Moves the second half one row down and left until its first label lines up with the units
    // list.
    const QPoint down(-m_foldX, m_rowSize.height());
    int right = 0;
    for (const auto &[control, place] : m_rowPlaces) {
        const bool second = folded && place.left() >= split;
        // Places are computed from the stored one-row rectangles and not from the current
        // geometry, so repeated folding and unfolding cannot drift.
        control->setGeometry(second ? place.translated(down) : place);
        if (place.left() < split || folded)
            right = std::max(right, control->geometry().right());
    }
    // The margin the row leaves right of its last control stays.
    int rowRight = 0;
    for (const auto &entry : m_rowPlaces)
        rowRight = std::max(rowRight, entry.second.right());
    // QRect::right() is left + width - 1, hence the ones here and below. With a row 700 wide whose
    // last control ends at 689 the margin is 10; if the folded controls end at 379, the folded bar
    // is 379 + 1 + 10 = 390 wide.
    const int margin = m_rowSize.width() - 1 - rowRight;
    m_hint = folded ? QSize(right + 1 + margin, 2 * m_rowSize.height()) : m_rowSize;
    setMinimumSize(0, m_hint.height());
    setMaximumSize(QWIDGETSIZE_MAX, m_hint.height());
    resize(m_hint);
    // The size hint comes from m_hint, so a surrounding layout has to be told that it changed.
    updateGeometry();
}

void CDesignToolsDlg::FitWidth(int available)
{
    // Compares with the one-row width even while folded; comparing with the current, narrower
    // width would unfold the bar too early.
    SetFolded(available < m_rowSize.width());
}

CDesignToolsDlg::CDesignToolsDlg(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::number(IDD));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    m_units = place(new CMenuListCtl(this), IDC_UNITS, 2, 3, 40, 12);
    m_units->setAccessibleName(QStringLiteral("units"));
    place.Label(QStringLiteral("Offset"), 48, 5, 24);
    m_offsetXEdit = place.Edit(IDC_OFFSET_X, 74, 3, 34);
    m_offsetYEdit = place.Edit(IDC_OFFSET_Y, 110, 3, 34);
    place.Label(QStringLiteral("Size"), 150, 5, 18);
    m_widthEdit = place.Edit(IDC_WIDTH, 170, 3, 34);
    m_heightEdit = place.Edit(IDC_HEIGHT, 206, 3, 34);
    QLabel *angleLabel = place.Label(QStringLiteral("Angle"), 246, 5, 22);
    m_angleEdit = new wcSliderButton_Degrees(this);
    place(m_angleEdit, IDC_ANGLE, 270, 3, 40, 12);
    SetDlgCtrlID(m_angleEdit, IDC_ANGLE);
    m_apply = place.Button(QStringLiteral("Apply"), IDC_APPLY, 316, 2, 34, 14);
    place.Label(QStringLiteral("Nudge"), 356, 5, 24);
    m_nudgeXEdit = place.Edit(IDC_NUDGE_X, 382, 3, 30);
    m_nudgeYEdit = place.Edit(IDC_NUDGE_Y, 414, 3, 30);
    place.FixedSize(448, 18);
    // The texts fitted at the bar's font before the row's places are taken: the row folds
    // from these.
    ui::FitDialogToTexts(this);
    // The bar keeps its height; a narrow window shows what fits and the rest through its
    // tool bar's extension.
    m_hint = size();
    m_rowSize = size();
    m_foldX = angleLabel->x() - m_units->x();
    // Only direct children are taken, since their geometry is relative to the bar itself; a
    // control added to the bar later would not move when it folds.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        m_rowPlaces.emplace_back(child, child->geometry());
    setMinimumSize(0, m_hint.height());
    setMaximumSize(QWIDGETSIZE_MAX, m_hint.height());

    for (QLineEdit *edit : {m_offsetXEdit, m_offsetYEdit, m_widthEdit, m_heightEdit}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_loading)
                OnTyped();
        });
    }
    for (QLineEdit *edit : {m_nudgeXEdit, m_nudgeYEdit}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_loading)
                StoreNudge();
        });
    }
    // The angle has its own handler because its text can change without its value changing.
    connect(m_angleEdit, &QLineEdit::textChanged, this, [this] {
        if (!m_loading)
            OnAngleChanged();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] { ReportExceptions([this] { Apply(); }); });
    m_units->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN && !m_loading)
            ConvertUnits();
        return 0;
    });
    for (QWidget *edit : std::initializer_list<QWidget *>{m_offsetXEdit, m_offsetYEdit, m_widthEdit, m_heightEdit,
                                                          m_angleEdit, m_nudgeXEdit, m_nudgeYEdit})
        edit->installEventFilter(this);

    // Runs after the signals are connected; m_loading keeps this first fill from counting as
    // typing or storing empty nudges as zero.
    LoadControls();
    // The same range that DegreesFromTurns returns, so a half turn is shown as -180 and not as
    // 180.
    m_angleEdit->SetRange(-180, 179);
    m_angleEdit->SetWrap(true);
    EnableControls();
}

CDesignToolsDlg::~CDesignToolsDlg()
{
    // Detaches while this object's members still exist. Left to the base destructor, the design
    // could still hold the sink after they are gone; that destructor now finds no design and does
    // not detach again.
    SetDesign(nullptr);
}

// ---- rules -------------------------------------------------------------------------------------------

int CDesignToolsDlg::DecimalsFor(int units)
{
    switch (units) {
    case jvqImage::UNITS_ABSTRACT:
    case jvqImage::UNITS_INCH:
        return 2;
    case jvqImage::UNITS_PARENT:
    case jvqImage::UNITS_MM:
        return 1;
    default:
        return 0;
    }
}

// The number of decimals follows the unit, so 2.5 is "2.50" in inches and "2.5" in millimetres.
QString CDesignToolsDlg::FormatLength(double value, int units)
{
    const int places = DecimalsFor(units);
    const QString text = QString::asprintf("%.*f", places, value);
    // A value that rounds to zero is written as zero, never as "-0.00".
    if (text.toDouble() == 0)
        return QString::asprintf("%.*f", places, 0.0);
    return text;
}

int CDesignToolsDlg::DegreesFromTurns(double turns)
{
    // Rounded to the nearest whole degree; halves round up for negative turns as for positive
    // ones, so -0.25 is -90 and not -89.
    const float r = float(turns);
    // The remainder keeps its sign and lies in -359 .. 359, so one correction by 360 is enough:
    // 0.75 turns give 270 and then -90, while -0.75 turns give -270 and then 90.
    int t = int(std::floor(double(r) * 360.0 + 0.5)) % 360;
    if (t >= 180)
        t -= 360;
    else if (t < -180)
        t += 360;
    return t;
}

double CDesignToolsDlg::TurnsFromDegrees(int degrees)
{
    // The second remainder brings negative degrees into 0 .. 359, so the result is a turn from 0
    // to below 1: -90 becomes 270 and then about 0.75, which DegreesFromTurns shows as -90 again.
    const int whole = ((degrees % 360) + 360) % 360;
    return double(whole) * double(kToolsTurnPerDegree);
}

// Inches and millimetres share one stored pair, whose own unit is nudgeAbsoluteUnits (0 inch, 1
// mm), and are converted on reading: a stored 0.5 inch is given as 12.7 mm. With any other stored
// unit the distances stay 0, but the result is still true.
bool CDesignToolsDlg::NudgeFor(int units, double &x, double &y)
{
    const DesignerSettings &s = GetDesignerSettings();
    x = y = 0;
    switch (units) {
    case jvqImage::UNITS_ABSTRACT:
        x = s.nudgeAbstractX;
        y = s.nudgeAbstractY;
        return true;
    case jvqImage::UNITS_INCH:
        if (s.nudgeAbsoluteUnits == 0) {
            x = s.nudgeAbsoluteX;
            y = s.nudgeAbsoluteY;
        } else if (s.nudgeAbsoluteUnits == 1) {
            x = RoundToPlaces(s.nudgeAbsoluteX * kToolsInchPerMm, 2);
            y = RoundToPlaces(s.nudgeAbsoluteY * kToolsInchPerMm, 2);
        }
        return true;
    case jvqImage::UNITS_MM:
        if (s.nudgeAbsoluteUnits == 1) {
            x = s.nudgeAbsoluteX;
            y = s.nudgeAbsoluteY;
        } else if (s.nudgeAbsoluteUnits == 0) {
            x = RoundToPlaces(s.nudgeAbsoluteX * kToolsMmPerInch, 1);
            y = RoundToPlaces(s.nudgeAbsoluteY * kToolsMmPerInch, 1);
        }
        return true;
    default:
        return false;
    }
}

// An empty field also reads as 0. Offsets accept that as a position, while both apply methods
// refuse a width or height that is not above zero.
double CDesignToolsDlg::ReadNumber(const QString &text)
{
    double value = 0;
    if (!ParseDesignerNumber(text, value))
        return 0;
    return value;
}

// ---- events ------------------------------------------------------------------------------------------

int32_t CDesignToolsDlg::OnEvent(EventSource *, Event *event)
{
    // The selection list is used only inside this call; what the bar needs later is kept as shared
    // pointers and text.
    if (auto *selection = EventAs<ImageCtlSelectionChange>(event))
        ShowSelection(selection->selection);
    else if (auto *set = EventAs<ImageCtlSet>(event))
        ShowComposite(set->image);
    return 0;
}

bool CDesignToolsDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter applies whatever the fields hold, even if nothing was marked as changed.
            // Clearing m_angleTyped afterwards keeps the later focus loss from applying the same
            // angle again. The key event is still passed on.
            ReadControls();
            ReportExceptions([this] { Apply(); });
            m_angleTyped = false;
        }
    } else if (event->type() == QEvent::FocusOut && watched == m_angleEdit && m_angleTyped) {
        // A typed angle takes effect when the user leaves the field.
        m_angleTyped = false;
        ReadControls();
        ReportExceptions([this] { Apply(); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---- showing -----------------------------------------------------------------------------------------

void CDesignToolsDlg::ShowSelection(const CParseItemList *selection)
{
    // An item without a parent is the page itself and is shown as the template; an item with one
    // is an object placed in that parent. No selection and several items both empty the bar. An
    // object of an unexpected type becomes null in the cast, and the Show method then throws.
    if (selection && selection->GetSize() == 1) {
        const auto item = selection->GetAt(0);
        std::shared_ptr<jvqImage::IImageParseItem> parent;
        CheckHResult(item->GetParent(&parent));
        const auto object = ParseItemObject(item);
        if (!parent) {
            ShowTemplate(std::dynamic_pointer_cast<jvqImage::IImage>(object));
        } else {
            ShowObject(std::dynamic_pointer_cast<jvqImage::IFrameObject>(object),
                       std::dynamic_pointer_cast<jvqImage::IImage>(ParseItemObject(parent)));
        }
    } else {
        ShowNothing();
    }
    EnableControls();
}

void CDesignToolsDlg::FillUnitChoices(bool abstract)
{
    // The earlier flag is restored at the end instead of being set to false, so a call from inside
    // another load does not end that load's protection.
    const bool was = m_loading;
    m_loading = true;
    m_units->RemoveAllItems();
    // Abstract lengths have no conversion to inches or millimetres in ConvertUnits, so the two
    // kinds are never offered together.
    if (abstract) {
        m_units->AddItem(jvqImage::UNITS_ABSTRACT, QStringLiteral("abstract"), false);
    } else {
        m_units->AddItem(jvqImage::UNITS_INCH, QStringLiteral("inch"), false);
        m_units->AddItem(jvqImage::UNITS_MM, QStringLiteral("mm"), false);
    }
    m_loading = was;
}

void CDesignToolsDlg::ShowNudge(int units)
{
    // Remembered apart from m_unitsKey because StoreNudge uses it to pick the settings that a
    // typed nudge goes to.
    m_nudgeUnits = units;
    double x = 0, y = 0;
    if (NudgeFor(units, x, y)) {
        m_nudgeX = FormatNudge(x);
        m_nudgeY = FormatNudge(y);
    } else {
        m_nudgeX.clear();
        m_nudgeY.clear();
    }
}

void CDesignToolsDlg::ShowObject(const std::shared_ptr<jvqImage::IFrameObject> &item,
                                 const std::shared_ptr<jvqImage::IImage> &composite)
{
    // Checked before any member is touched, so a failure leaves the bar showing what it showed
    // before.
    if (!item || !composite)
        throw ComError(E_POINTER);
    m_image = item;
    m_composite = composite;
    m_mode = MODE_OBJECT;
    FillUnitChoices(composite->GetSize().units == jvqImage::UNITS_ABSTRACT);
    const jvqImage::Frame frame = composite->FrameOf(item);
    m_unitsKey = frame.units;
    // The frame stores its centre, the bar shows the left and top edge of the unrotated frame: a
    // centre at 3 with a width of 2 is shown as 2. ApplyObjectFrame adds the half size back.
    m_offsetX = FormatLength(frame.cx - frame.width / 2, frame.units);
    m_offsetY = FormatLength(frame.cy - frame.height / 2, frame.units);
    m_width = FormatLength(frame.width, frame.units);
    m_height = FormatLength(frame.height, frame.units);
    m_angle = DegreesFromTurns(frame.rotation);
    ShowNudge(frame.units);
    LoadControls();
    // Reset only after the fields are loaded: what is shown now is the object's own state, with
    // nothing left to apply.
    m_changed = false;
    m_angleTyped = false;
}

void CDesignToolsDlg::ShowTemplate(const std::shared_ptr<jvqImage::IImage> &composite)
{
    if (!composite)
        throw ComError(E_POINTER);
    m_image.reset();
    m_composite = composite;
    m_mode = MODE_TEMPLATE;
    CDesignInstance *design = GetDesign();
    FillUnitChoices(design && design->UsesAbstractUnits());
    const jvqImage::TJvqSize size = composite->GetSize();
    m_unitsKey = size.units;
    // A template has no position, so the offsets are empty and not zero; ConvertUnits keeps them
    // empty.
    m_offsetX.clear();
    m_offsetY.clear();
    m_width = FormatLength(size.width, size.units);
    m_height = FormatLength(size.height, size.units);
    m_angle = 0;
    ShowNudge(size.units);
    LoadControls();
    m_changed = false;
    m_angleTyped = false;
    EnableControls();
}

// The nudge texts and the list of unit choices are left as they are; EnableControls, called by
// ShowSelection afterwards, disables the fields.
void CDesignToolsDlg::ShowNothing()
{
    m_image.reset();
    m_composite.reset();
    m_mode = MODE_NONE;
    m_angle = 0;
    m_unitsKey = -1;
    m_offsetX.clear();
    m_offsetY.clear();
    m_width.clear();
    m_height.clear();
    m_angleTyped = false;
    LoadControls();
}

void CDesignToolsDlg::ShowComposite(const std::shared_ptr<jvqImage::IImage> &composite)
{
    // Takes over what is in the fields first, because LoadControls below writes every member back
    // and would otherwise overwrite typed values that are not applied yet.
    ReadControls();
    if (composite) {
        const jvqImage::TJvqSize size = composite->GetSize();
        m_nudgeUnits = size.units;
        double x = 0, y = 0;
        if (NudgeFor(size.units, x, y)) {
            // A nudge that is negative or larger than the composite is shown as the composite's
            // full extent: 0.5 on a width of 0.3 shows 0.3. The settings keep their value, as
            // loading does not store.
            if (x < 0 || x > size.width)
                x = size.width;
            if (y < 0 || y > size.height)
                y = size.height;
            m_nudgeX = FormatNudge(x);
            m_nudgeY = FormatNudge(y);
        } else {
            m_nudgeX.clear();
            m_nudgeY.clear();
        }
    } else {
        m_nudgeX.clear();
        m_nudgeY.clear();
    }
    LoadControls();
}

void CDesignToolsDlg::LoadControls()
{
    const bool was = m_loading;
    m_loading = true;
    const auto load = [](QLineEdit *edit, const QString &text) {
        // Setting equal text again would still move the cursor to the end and drop the field's
        // undo history.
        if (edit->text() != text)
            edit->setText(text);
    };
    load(m_offsetXEdit, m_offsetX);
    load(m_offsetYEdit, m_offsetY);
    load(m_widthEdit, m_width);
    load(m_heightEdit, m_height);
    load(m_nudgeXEdit, m_nudgeX);
    load(m_nudgeYEdit, m_nudgeY);
    m_units->SelectKey(m_unitsKey);
    // An empty field is filled even if its value already equals m_angle, so that the angle is
    // always visible after a load.
    if (m_angleEdit->text().isEmpty() || m_angleEdit->GetValue() != m_angle)
        m_angleEdit->SetValueUnchecked(m_angle);
    m_loading = was;
}

// Leaves m_nudgeUnits alone: the unit list may already show a new unit while the nudge members are
// still in the old one.
void CDesignToolsDlg::ReadControls()
{
    m_offsetX = m_offsetXEdit->text();
    m_offsetY = m_offsetYEdit->text();
    m_width = m_widthEdit->text();
    m_height = m_heightEdit->text();
    m_nudgeX = m_nudgeXEdit->text();
    m_nudgeY = m_nudgeYEdit->text();
    m_unitsKey = m_units->GetCurrentKey();
    m_angle = m_angleEdit->GetValue();
}

void CDesignToolsDlg::EnableControls()
{
    const bool any = m_mode != MODE_NONE;
    const bool object = m_mode == MODE_OBJECT;
    CDesignInstance *design = GetDesign();
    // An object can always be resized, the template only if the bound design allows it; without a
    // design its size fields stay disabled.
    const bool sized = object || (m_mode == MODE_TEMPLATE && design && design->IsResizable());
    m_units->setEnabled(any);
    m_nudgeXEdit->setEnabled(any);
    m_nudgeYEdit->setEnabled(any);
    m_offsetXEdit->setEnabled(object);
    m_offsetYEdit->setEnabled(object);
    m_angleEdit->setEnabled(object);
    m_widthEdit->setEnabled(sized);
    m_heightEdit->setEnabled(sized);
    m_apply->setEnabled(any && m_changed);
}

// ---- typing ------------------------------------------------------------------------------------------

void CDesignToolsDlg::OnTyped()
{
    // Only marks the change; the typed text stays in the fields until ReadControls fetches it.
    m_changed = true;
    EnableControls();
}

void CDesignToolsDlg::OnAngleChanged()
{
    // The edit rewrites its text as it formats a value (the degree sign); only a new value counts.
    if (m_angleEdit->GetValue() == m_angle)
        return;
    // Updates m_angle, so a further text change with the same value returns at the test above.
    ReadControls();
    m_changed = true;
    EnableControls();
    // QLineEdit sets this flag when the user edits the text and clears it in setText, so an angle
    // set by code passes this branch and is applied at once.
    if (m_angleEdit->isModified()) {
        // Typed digit by digit: the angle takes effect on Enter or when the field is left, so
        // typing "90" is one change and not a turn to 9 degrees first.
        m_angleTyped = true;
        return;
    }
    ReportExceptions([this] { Apply(); });
}

void CDesignToolsDlg::ConvertUnits()
{
    // The member still holds the old unit here, as the list has already switched but ReadControls
    // has not run; reading first would lose it.
    const int from = m_unitsKey;
    ReadControls();
    const int to = m_unitsKey;
    double factor = 0;
    int places = 0;
    if (from == jvqImage::UNITS_MM && to == jvqImage::UNITS_INCH) {
        factor = kToolsInchPerMm;
        places = 2;
    } else if (from == jvqImage::UNITS_INCH && to == jvqImage::UNITS_MM) {
        factor = kToolsMmPerInch;
        places = 1;
    }
    if (factor != 0) {
        const auto length = [&](QString &text, bool keepEmpty) {
            if (keepEmpty && text.isEmpty())
                return;
            // Converts the text as shown, so rounding adds up over several switches: 10.0 mm
            // becomes 0.39 inch, and that becomes 9.9 mm.
            text = FormatLength(ReadNumber(text) * factor, to);
        };
        length(m_offsetX, true);
        length(m_offsetY, true);
        length(m_width, false);
        length(m_height, false);
        m_nudgeX = FormatNudge(RoundToPlaces(ReadNumber(m_nudgeX) * factor, places));
        m_nudgeY = FormatNudge(RoundToPlaces(ReadNumber(m_nudgeY) * factor, places));
        // Nudges typed from now on are stored in the new unit. The conversion itself stores
        // nothing, because LoadControls runs with m_loading set.
        m_nudgeUnits = to;
    }
    LoadControls();
    if (factor != 0) {
        // The design is not changed by switching units; the converted values wait for Apply or
        // Enter.
        m_changed = true;
        EnableControls();
    }
}

void CDesignToolsDlg::StoreNudge()
{
    ReadControls();
    // The sign is dropped only in the settings; the field keeps the text as typed.
    const double x = std::fabs(ReadNumber(m_nudgeX));
    const double y = std::fabs(ReadNumber(m_nudgeY));
    DesignerSettings &s = GetDesignerSettings();
    switch (m_nudgeUnits) {
    case jvqImage::UNITS_ABSTRACT:
        s.nudgeAbstractX = x;
        s.nudgeAbstractY = y;
        break;
    case jvqImage::UNITS_INCH:
    case jvqImage::UNITS_MM:
        // Both axes are stored together with their unit, since the one unit value applies to both.
        s.nudgeAbsoluteX = x;
        s.nudgeAbsoluteY = y;
        s.nudgeAbsoluteUnits = m_nudgeUnits == jvqImage::UNITS_INCH ? 0 : 1;
        break;
    // For any other unit NudgeFor has no distances either, so nothing is stored.
    default:
        break;
    }
}

// ---- applying ----------------------------------------------------------------------------------------

void CDesignToolsDlg::Apply()
{
    if (m_mode == MODE_TEMPLATE)
        ApplyTemplateSize();
    else if (m_mode == MODE_OBJECT)
        ApplyObjectFrame();
}

void CDesignToolsDlg::ApplyObjectFrame()
{
    if (!m_composite || !m_image)
        throw ComError(E_POINTER);
    ReadControls();
    jvqImage::Frame frame;
    frame.units = m_units->GetCurrentKey();
    frame.width = ReadNumber(m_width);
    frame.height = ReadNumber(m_height);
    // A size that is no number or not above zero would squash the object: nothing is applied.
    if (!(frame.width > 0) || !(frame.height > 0))
        return;
    frame.cx = ReadNumber(m_offsetX) + frame.width / 2;
    frame.cy = ReadNumber(m_offsetY) + frame.height / 2;
    frame.rotation = TurnsFromDegrees(m_angle);
    CDesignInstance *design = GetDesign();
    DesignMultipleBegin begin;
    if (design)
        design->FireEvent(begin);
    // Own references keep both objects alive if the change leads to a new selection that resets
    // the members during these calls.
    const std::shared_ptr<jvqImage::IImage> composite = m_composite;
    const std::shared_ptr<jvqImage::IFrameObject> image = m_image;
    try {
        composite->SetFrameOf(image, frame);
        composite->SetPlacementOf(image, jvqImage::Placement{1, frame});
    } catch (...) {
        // The end event is sent on failure too, since listeners that hold their refreshes from the
        // begin event would otherwise wait on.
        DesignMultipleEnd end;
        if (design)
            design->FireEvent(end);
        throw;
    }
    DesignMultipleEnd end;
    if (design)
        design->FireEvent(end);
}

void CDesignToolsDlg::ApplyTemplateSize()
{
    CDesignInstance *design = GetDesign();
    if (!design || !design->IsResizable())
        return;
    if (!m_composite)
        throw ComError(E_POINTER);
    ReadControls();
    // Uses the unit chosen in the bar, which ReadControls has just put into m_unitsKey.
    const jvqImage::TJvqSize size(m_unitsKey, ReadNumber(m_width), ReadNumber(m_height), 0);
    // A template size that is no number or not above zero is never set.
    if (!(size.width > 0) || !(size.height > 0))
        return;
    DesignMultipleBegin begin;
    design->FireEvent(begin);
    const auto finish = [design] {
        DesignMultipleEnd end;
        design->FireEvent(end);
    };
    try {
        if (design->HasOrientationVersions()) {
            // Both orientation versions get the same size, whichever of them is on show.
            for (const DesignImagePtr &version : {design->GetVersion1Image(true), design->GetVersion2Image(true)}) {
                if (!version)
                    throw ComError(E_POINTER);
                version->SetSize(size);
            }
        } else {
            m_composite->SetSize(size);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    // Reached only when the size was set without an exception, so a failed size never becomes the
    // default for this kind of design.
    if (design->KeepsDefaultSize())
        SetDesignDefaultSize(design->GetKind(), size);
}
