/*
 * Runs a bar of nine numeric fields that edit the crop/scale and colour correction of the selected
 * images. A selection event loads the fields: for one image they show its stored values and are
 * written back as they stand, while for several they start neutral and act as changes to start
 * values captured at that moment. m_values mirrors the edits, with ReadValues and ShowValues as
 * the two directions. m_exchanging keeps values shown by the code from counting as user edits, and
 * m_busy keeps the bar from reloading because of its own writes.
 */
#include "screens/images/ImageCorrectDlg.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "controls/OwnerDrawButton.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "images/ImageDefaults.h"
#include "images/ImageEvents.h"
#include "images/ImageSelectionEvents.h"
#include "images/ImageViewRequests.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesOptions.h"
#include "screens/images/ImagesRounding.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One row of the bar. Minimum and maximum are in the units the user sees, so the crop rows hold
// percentages; their limits match those of CropInRange, 25 to 300 being 0.25 to 3.0, and both have
// to change together.
struct CorrectionField {
    const char *name; // the field's picture's tooltip
    int edit;
    int spin;
    int minimum;
    int maximum;
    int y;     // row, in dialog units
    int width; // of the edit
    // The key that focuses the field in PreTranslateKey and the end of its picture's object name,
    // so it has to be unique in the table.
    int letter;
};

// In the order of CImageCorrectDlg::Field.
constexpr CorrectionField kFields[] = {
    {"Size", CImageCorrectDlg::IDC_SIZE, CImageCorrectDlg::IDC_SIZE_SPIN, 25, 300, 17, 33, 'W'},
    {"X offset", CImageCorrectDlg::IDC_X, CImageCorrectDlg::IDC_X_SPIN, -100, 100, 33, 33, 'X'},
    {"Y offset", CImageCorrectDlg::IDC_Y, CImageCorrectDlg::IDC_Y_SPIN, -100, 100, 49, 33, 'Y'},
    {"Red/cyan", CImageCorrectDlg::IDC_RED, CImageCorrectDlg::IDC_RED_SPIN, -40, 40, 143, 31, 'R'},
    {"Green/magenta", CImageCorrectDlg::IDC_GREEN, CImageCorrectDlg::IDC_GREEN_SPIN, -40, 40, 159, 31, 'G'},
    {"Blue/yellow", CImageCorrectDlg::IDC_BLUE, CImageCorrectDlg::IDC_BLUE_SPIN, -40, 40, 175, 31, 'B'},
    {"Intensity", CImageCorrectDlg::IDC_INTENSITY, CImageCorrectDlg::IDC_INTENSITY_SPIN, -40, 40, 95, 31, 'I'},
    {"Contrast", CImageCorrectDlg::IDC_CONTRAST, CImageCorrectDlg::IDC_CONTRAST_SPIN, -20, 20, 111, 31, 'C'},
    {"Saturation", CImageCorrectDlg::IDC_SATURATION, CImageCorrectDlg::IDC_SATURATION_SPIN, -20, 40, 127, 31, 'U'},
};

// There is no range check: the caller passes a valid Field, and the table's order has to follow
// that enumeration.
const CorrectionField &FieldInfo(int field)
{
    return kFields[std::size_t(field)];
}

// Relies on Size, X and Y coming before the colour fields in the enumeration.
bool IsCropField(int field)
{
    return field <= CImageCorrectDlg::Y;
}

// The up-down buttons beside a field: each click steps the field by one.
class CorrectionSpin : public QWidget
{
public:
    // The buddy is captured as a bare pointer, so it has to live as long as the buttons can be
    // clicked; in the bar both are children of the same dialog.
    CorrectionSpin(CUpDownEdit *buddy, QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int direction : {1, -1}) {
            auto *button = new QToolButton(this);
            button->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
            button->setAutoRepeat(true);
            // A click leaves the keyboard focus where it was, so stepping does not take it from
            // the edit.
            button->setFocusPolicy(Qt::NoFocus);
            // Ignoring the size hints lets the two buttons share the low row evenly instead of
            // forcing it taller.
            button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
            button->setObjectName(direction > 0 ? QStringLiteral("up") : QStringLiteral("down"));
            layout->addWidget(button, 1);
            QObject::connect(button, &QToolButton::clicked, this, [buddy, direction] { buddy->Step(direction); });
        }
    }
};

// The pictures beside the fields, drawn on a 16 x 15 grid scaled to the room the label has:
// the size a square with its corners pulled out, the offsets a double arrow along their
// axis, intensity a sun, contrast a disc half dark and half light, saturation a disc from
// grey to full colour, and each balance its two colours side by side.
QPixmap FieldPicture(int field, const QSize &room)
{
    // The smaller ratio keeps the whole grid inside the room: 24 x 30 gives 1.5 and a pixmap of 24
    // x 22. The floor of 0.5 keeps the pixmap from becoming empty when the label has next to no
    // room.
    const qreal scale = std::max(0.5, std::min(room.width() / 16.0, room.height() / 15.0));
    QPixmap pixmap(QSize(int(16 * scale), int(15 * scale)));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QColor ink(0, 0, 128);
    auto doubleArrow = [&](QPointF from, QPointF to) {
        p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(from, to);
        // d is the unit vector along the arrow and n stands at right angles to it. Each head
        // reaches one unit past its end point and is six units wide at its base. The two points
        // must differ, or the length divided by is zero.
        const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
        const QPointF n(-d.y(), d.x());
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        for (const auto &[tip, dir] : {std::pair{to, d}, {from, -d}})
            p.drawPolygon(QPolygonF({tip + dir, tip - dir * 3.5 + n * 3, tip - dir * 3.5 - n * 3}));
    };
    auto halves = [&](const QColor &left, const QColor &right) {
        p.setPen(Qt::NoPen);
        p.fillRect(QRectF(1, 2, 7, 11), left);
        p.fillRect(QRectF(8, 2, 7, 11), right);
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 2.5, 13, 10));
    };
    switch (field) {
    case CImageCorrectDlg::Size:
        p.setPen(QPen(QColor(64, 64, 64), 1));
        p.setBrush(QColor(200, 220, 240));
        p.drawRect(QRectF(4.5, 4.5, 7, 6));
        doubleArrow(QPointF(2, 2), QPointF(14, 13));
        break;
    case CImageCorrectDlg::X:
        doubleArrow(QPointF(1.5, 7.5), QPointF(14.5, 7.5));
        break;
    case CImageCorrectDlg::Y:
        doubleArrow(QPointF(8, 1), QPointF(8, 14));
        break;
    case CImageCorrectDlg::Intensity:
        p.setPen(QPen(QColor(220, 150, 0), 1.2));
        for (int ray = 0; ray < 8; ++ray) {
            const qreal a = ray * 0.78539816339744831; // an eighth of a turn
            p.drawLine(QPointF(8 + 4.5 * std::cos(a), 7.5 + 4.5 * std::sin(a)), QPointF(8 + 7 * std::cos(a), 7.5 + 7 * std::sin(a)));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 0));
        p.drawEllipse(QPointF(8, 7.5), 3.5, 3.5);
        break;
    case CImageCorrectDlg::Contrast:
        p.setPen(QPen(QColor(0, 0, 0), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 7.5), 6, 6);
        p.setBrush(Qt::black);
        // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock, so this
        // half turn from the top blackens the left side.
        p.drawPie(QRectF(2, 1.5, 12, 12), 90 * 16, 180 * 16);
        break;
    case CImageCorrectDlg::Saturation: {
        QConicalGradient wheel(QPointF(8, 7.5), 0);
        // Seven stops for six hues: the last wraps from 360 to 0 and repeats red, so the wheel
        // closes without a seam.
        for (int i = 0; i <= 6; ++i)
            wheel.setColorAt(i / 6.0, QColor::fromHsv((i * 60) % 360, 255, 255));
        p.setPen(Qt::NoPen);
        p.setBrush(wheel);
        p.drawEllipse(QPointF(8, 7.5), 6.5, 6.5);
        QRadialGradient grey(QPointF(8, 7.5), 6.5);
        grey.setColorAt(0, QColor(160, 160, 160));
        // The same grey with no opacity at the rim, so the colours emerge gradually from the grey
        // centre.
        grey.setColorAt(1, QColor(160, 160, 160, 0));
        p.setBrush(grey);
        p.drawEllipse(QPointF(8, 7.5), 6.5, 6.5);
        break;
    }
    case CImageCorrectDlg::RedCyan:
        halves(QColor(220, 0, 0), QColor(0, 220, 220));
        break;
    case CImageCorrectDlg::GreenMagenta:
        halves(QColor(0, 190, 0), QColor(220, 0, 220));
        break;
    case CImageCorrectDlg::BlueYellow:
        halves(QColor(0, 0, 230), QColor(240, 230, 0));
        break;
    default:
        break;
    }
    p.end();
    return pixmap;
}

// The pictures of the reset and apply buttons, drawn on red 255, green 0, blue 254 as their
// transparent colour.
constexpr COLORREF kButtonTransparent = 0xFE00FF;

QImage ButtonPicture(bool reset)
{
    QImage image(16, 15, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 254));
    QPainter p(&image);
    // Smoothed edges would blend the ink with the transparent colour; those mixed pixels would no
    // longer match it and would show as a fringe.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 0, 128), 2));
    if (reset) {
        p.drawArc(QRect(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setBrush(QColor(0, 0, 128));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(8, 0), QPoint(12, 3), QPoint(8, 6)}));
    } else {
        p.setBrush(QColor(0, 0, 128));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(3, 5), QPoint(13, 5), QPoint(8, 11)}));
    }
    return image;
}

std::pair<int, int> ColorRange(int index)
{
    // Index in COLORCORRECT order: the three balances, intensity, contrast, saturation.
    const CorrectionField &f = FieldInfo(CImageCorrectDlg::RedCyan + index);
    return {f.minimum, f.maximum};
}

// The order is that of the Field enumeration from RedCyan on, and ColorFromArray is the exact
// inverse. ColorRange and the loops over the fields depend on the same order, so a change to one
// has to be made in all.
std::array<int, 6> ColorArray(const COLORCORRECT &c)
{
    return {c.redCyan, c.greenMagenta, c.blueYellow, c.intensity, c.contrast, c.saturation};
}

COLORCORRECT ColorFromArray(const std::array<int, 6> &v)
{
    COLORCORRECT c;
    c.redCyan = v[0];
    c.greenMagenta = v[1];
    c.blueYellow = v[2];
    c.intensity = v[3];
    c.contrast = v[4];
    c.saturation = v[5];
    return c;
}

// The limits are in stored units, not percent. A NaN fails every comparison and is therefore
// refused.
bool CropInRange(double x, double y, double scale)
{
    return scale >= 0.25 && scale <= 3.0 && x >= -1.0 && x <= 1.0 && y >= -1.0 && y <= 1.0;
}

// The values a bar shows with nothing to show.
void NeutralValues(std::array<int, CImageCorrectDlg::FieldCount> &values, bool crop, bool color)
{
    if (crop) {
        values[CImageCorrectDlg::Size] = 100;
        values[CImageCorrectDlg::X] = 0;
        values[CImageCorrectDlg::Y] = 0;
    }
    if (color)
        for (int i = CImageCorrectDlg::RedCyan; i < CImageCorrectDlg::FieldCount; ++i)
            values[std::size_t(i)] = 0;
}

// The fields show a stored crop, which may hold any real (a damaged job's 1e30): such a value
// shows as the int range's end, NaN as 0.
int RoundHalfAway(double value)
{
    if (std::isnan(value))
        return 0;
    // Clamping comes before the conversion because converting a double outside the int range is
    // undefined. Halves go away from zero: 112.5 becomes 113 and -112.5 becomes -113.
    return int(std::clamp(std::round(value), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

} // namespace

// Builds the record for a relative edit, whose result may leave the allowed range. The three
// rounded values are judged together: if one is outside, all three are taken unrounded and
// clamped. A start scale of 2.0 with a factor of 1.6 gives 3.2, which is stored as 3.0.
CROPSCALE CorrectionCropRecord(double x, double y, double scale)
{
    CROPSCALE record;
    const double rx = ImagesRound2(x), ry = ImagesRound2(y), rs = ImagesRound2(scale);
    if (CropInRange(rx, ry, rs)) {
        record.x = rx;
        record.y = ry;
        record.scale = rs;
    } else {
        record.x = std::clamp(x, -1.0, 1.0);
        record.y = std::clamp(y, -1.0, 1.0);
        record.scale = std::clamp(scale, 0.25, 3.0);
    }
    return record;
}

// Clamps each value to its own field's range, where ColorFromFields would refuse the whole set: a
// contrast of 25 becomes 20 while an intensity of 25 stays.
COLORCORRECT CorrectionColorRecord(const std::array<int, 6> &values)
{
    std::array<int, 6> clamped{};
    for (int i = 0; i < 6; ++i) {
        const auto [low, high] = ColorRange(i);
        clamped[std::size_t(i)] = std::clamp(values[std::size_t(i)], low, high);
    }
    return ColorFromArray(clamped);
}

CImageCorrectDlg::CImageCorrectDlg(CTheDocument &doc, std::shared_ptr<CImagesOptionsStore> options)
    : m_doc(doc), m_options(std::move(options))
{
    NeutralValues(m_values, true, true);
    RegisterBarCommands();
}

// Only a bar that Create attached has to be detached. The document is held by reference, so it has
// to outlive the bar.
CImageCorrectDlg::~CImageCorrectDlg()
{
    if (m_attached)
        m_doc.Detach(this);
}

// Builds the controls, then attaches to the document and loads the current selection. It has to
// run before the fields can show or change anything; until then the edit pointers are empty, which
// the methods using them allow for.
bool CImageCorrectDlg::Create(QWidget *parent)
{
    setParent(parent);
    setObjectName(QStringLiteral("ImageCorrections"));
    setWindowTitle(QStringLiteral("Image Corrections"));
    QFont font(DefaultControlFaceName());
    font.setPointSize(8);
    setFont(font);
    ui::DialogLayout layout(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    layout.Group(QStringLiteral("Crop/Scale"), 0, 5, 4, 67, 75);
    layout.Group(QStringLiteral("Color"), 0, 5, 82, 67, 123);

    const bool spins = m_options->Read().correctionSpins;
    for (int i = 0; i < FieldCount; ++i) {
        const CorrectionField &f = FieldInfo(i);
        QLabel *picture = layout.Label(QString(), 9, f.y, 15, 12);
        picture->setObjectName(QStringLiteral("picture") + QChar(f.letter));
        picture->setToolTip(QString::fromLatin1(f.name));
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(FieldPicture(i, picture->size()));
        wcSliderButton *edit = IsCropField(i) ? new wcSliderButton_Percent(this) : new wcSliderButton(this);
        edit->Create(false, QString(), layout.Rect(26, f.y, f.width, 12), this, f.edit);
        edit->SetRange(f.minimum, f.maximum);
        m_edits[std::size_t(i)] = edit;
        auto *spin = new CorrectionSpin(edit, this);
        layout(spin, f.spin, 26 + f.width, f.y, 9, 12);
        m_spins[std::size_t(i)] = spin;
        // The option is read only here: spins and slider buttons are never both shown.
        spin->setVisible(spins);
        edit->ShowSliderButton(!spins);
        const Field field = Field(i);
        // textChanged also fires when the code sets the text, which is why OnFieldChanged looks at
        // m_exchanging. The field is captured by value because the loop variable is gone when the
        // signal arrives.
        QObject::connect(edit, &QLineEdit::textChanged, this, [this, field] { OnFieldChanged(field); });
    }

    auto button = [&](int id, bool reset, int x, int y) {
        auto *b = new COwnerDrawButton(this);
        layout(b, id, x, y, 13, 12);
        b->SetBitmaps(ButtonPicture(reset), kButtonTransparent, COwnerDrawButton::NORMAL_GREY);
        b->SetDrawBorder(false, false);
        // Being in this map is what makes EnableControls reach the button and Button find it.
        m_buttons[id] = b;
        return b;
    };
    QObject::connect(button(IDC_CROP_RESET, true, 9, 64), &QPushButton::clicked, this, [this] { OnCropReset(); });
    QObject::connect(button(IDC_COLOR_RESET, true, 9, 190), &QPushButton::clicked, this, [this] { OnColorReset(); });
    auto menu = [](std::initializer_list<std::pair<int, const char *>> items) {
        auto *m = new QMenu(); // the button owns it
        for (const auto &[id, text] : items)
            m->addAction(QString::fromUtf8(text))->setData(id);
        return m;
    };
    for (auto [id, items] : {std::pair{int(IDC_CROP_APPLY), menu({{ID_CROP_APPLY_REST, "Apply to &rest"},
                                                                  {ID_CROP_APPLY_ALL, "Apply to &all"},
                                                                  {ID_CROP_APPLY_NEW, "Apply to &new"}})},
                             std::pair{int(IDC_COLOR_APPLY), menu({{ID_COLOR_APPLY_REST, "Apply to &rest"},
                                                                   {ID_COLOR_APPLY_ALL, "Apply to &all"},
                                                                   {ID_COLOR_APPLY_NEW, "Apply to &new"}})}}) {
        COwnerDrawButton *b = button(id, false, 55, id == IDC_CROP_APPLY ? 64 : 190);
        b->SetMenu(items, this);
        // A menu choice runs through the same command handlers that RegisterBarCommands set up, so
        // menu and commands cannot differ in effect.
        b->SetMenuCommandHandler([this](COwnerDrawButton *, int command) { ExecuteCommand(*this, command); });
    }
    layout.FixedSize(78, 211);
    // The bar sits under its caption: it is at least as wide as the caption needs beside the
    // title bar's icon and buttons, so that the caption shows whole.
    const QFontMetrics captionFont(QApplication::font());
    // Six line heights are set aside for the title bar's icon and buttons: with a font 16 pixels
    // high that is 96 pixels beyond the text.
    const int captionWidth = captionFont.horizontalAdvance(windowTitle()) + 6 * captionFont.height();
    if (width() < captionWidth)
        setFixedWidth(captionWidth);

    m_exchanging = true;
    ShowValues();
    m_exchanging = false;
    EnableControls(false);
    // Events can arrive from here on, so the controls already exist and are neutral and disabled.
    // LoadSelection then asks for the selection, since a change made before attaching was not
    // heard.
    m_doc.Attach(this);
    m_attached = true;
    LoadSelection();
    return true;
}

COwnerDrawButton *CImageCorrectDlg::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

// Looking up an unknown id adds a neutral entry for it, so this is not a pure read.
const std::pair<CROPSCALE, COLORCORRECT> &CImageCorrectDlg::StartValues(const QString &id)
{
    return m_start[id]; // a missing id starts neutral
}

void CImageCorrectDlg::RegisterBarCommands()
{
    const std::pair<int, Field> focus[] = {{ID_FOCUS_SIZE, Size},         {ID_FOCUS_X, X},
                                           {ID_FOCUS_Y, Y},               {ID_FOCUS_INTENSITY, Intensity},
                                           {ID_FOCUS_CONTRAST, Contrast}, {ID_FOCUS_SATURATION, Saturation},
                                           {ID_FOCUS_RED, RedCyan},       {ID_FOCUS_GREEN, GreenMagenta},
                                           {ID_FOCUS_BLUE, BlueYellow}};
    for (const auto &[id, field] : focus) {
        // A plain copy is captured because older C++ standards do not let a lambda capture a
        // structured binding.
        const Field f = field;
        OnCommand(id, [this, f] { FocusField(f); });
    }
    // The first argument chooses the half of the bar: true for crop/scale, false for colour.
    OnCommand(ID_CROP_APPLY_REST, [this] { ApplyToSet(true, ImageSetFromFirstSelected); });
    OnCommand(ID_CROP_APPLY_ALL, [this] { ApplyToSet(true, ImageSetShown); });
    OnCommand(ID_CROP_APPLY_NEW, [this] { ApplyToNew(true); });
    OnCommand(ID_COLOR_APPLY_REST, [this] { ApplyToSet(false, ImageSetFromFirstSelected); });
    OnCommand(ID_COLOR_APPLY_ALL, [this] { ApplyToSet(false, ImageSetShown); });
    OnCommand(ID_COLOR_APPLY_NEW, [this] { ApplyToNew(false); });
}

// Does nothing before Create has made the edits. Selecting the text lets typing replace the old
// value at once.
void CImageCorrectDlg::FocusField(Field field)
{
    if (wcSliderButton *edit = m_edits[std::size_t(field)]) {
        edit->setFocus();
        edit->selectAll();
    }
}

void CImageCorrectDlg::ShowValues()
{
    // The old flag is put back rather than cleared, so that a caller which set it itself, as
    // Create does, stays protected after this returns.
    const bool was = m_exchanging;
    m_exchanging = true;
    for (int i = 0; i < FieldCount; ++i)
        if (m_edits[std::size_t(i)])
            m_edits[std::size_t(i)]->SetValueUnchecked(m_values[std::size_t(i)]);
    m_exchanging = was;
}

// Edits that do not exist yet leave their values as they are, so the neutral values set by the
// constructor survive.
void CImageCorrectDlg::ReadValues()
{
    for (int i = 0; i < FieldCount; ++i)
        if (m_edits[std::size_t(i)])
            m_values[std::size_t(i)] = m_edits[std::size_t(i)]->GetValue();
}

void CImageCorrectDlg::EnableControls(bool enable)
{
    m_enabled = enable;
    for (QWidget *w : m_edits)
        if (w)
            w->setEnabled(enable);
    for (QWidget *w : m_spins)
        if (w)
            w->setEnabled(enable);
    for (const auto &entry : m_buttons)
        entry.second->setEnabled(enable);
}

void CImageCorrectDlg::Reset()
{
    // The remembered ids are left in place; SelectionNone is what keeps the editing methods from
    // using them.
    m_mode = SelectionNone;
    NeutralValues(m_values, true, true);
    ShowValues();
    EnableControls(false);
}

void CImageCorrectDlg::ReloadCrop()
{
    // ShowValues rewrites all nine fields, so the current colour entries are read first and would
    // otherwise be replaced by older ones.
    ReadValues();
    const CROPSCALE crop = JobImageAdjustments::Of(m_doc).GetImageCropScale(m_current);
    m_values[Size] = RoundHalfAway(100.0 * crop.scale);
    m_values[X] = RoundHalfAway(100.0 * crop.x);
    // The sign of y is turned between record and field: a stored y of 0.25 shows as -25.
    // CropFromFields turns it back.
    m_values[Y] = RoundHalfAway(-100.0 * crop.y);
    ShowValues();
}

void CImageCorrectDlg::ReloadColor()
{
    // As in ReloadCrop, the other fields are read first so that showing the colours leaves the
    // crop entries alone.
    ReadValues();
    const std::array<int, 6> color = ColorArray(JobImageAdjustments::Of(m_doc).GetImageColorCorrect(m_current));
    for (int i = 0; i < 6; ++i)
        m_values[std::size_t(RedCyan + i)] = color[std::size_t(i)];
    ShowValues();
}

// Asks through an event what is selected and sets the mode to match. No answer, no selection or a
// single blank image leaves the bar neutral and disabled.
void CImageCorrectDlg::LoadSelection()
{
    ReportExceptions([&] {
        ImageSelectionRequestEvent request;
        m_doc.FireEvent(request);
        if (!request.answered) {
            Reset();
            return;
        }
        if (request.kind == SelectionOne) {
            if (JobImageAdjustments::Of(m_doc).IsImageBlank(request.id)) {
                Reset();
                return;
            }
            m_mode = SelectionOne;
            m_current = request.id;
            ReloadCrop();
            ReloadColor();
            EnableControls(true);
        } else if (request.kind == SelectionSeveral) {
            // The fields now hold changes rather than values, so neutral means no change: 100
            // percent and zeros.
            m_mode = SelectionSeveral;
            m_selected = request.ids;
            NeutralValues(m_values, true, true);
            ShowValues();
            m_selectedStart.clear();
            m_skippedStale = true;
            for (const QString &id : m_selected.Items()) {
                // Each new selection captures the start values afresh. Pointers into m_start are
                // kept in m_selectedStart, in the order of the ids, so the container must not move
                // its entries when others are added.
                auto &start = m_start[id];
                start = {JobImageAdjustments::Of(m_doc).GetImageCropScale(id),
                         JobImageAdjustments::Of(m_doc).GetImageColorCorrect(id)};
                m_selectedStart.push_back(&start);
            }
            EnableControls(true);
        } else {
            Reset();
        }
    });
}

// Gives one flag for each selected image, at the same index as its id, true if it has left the
// list or is blank. The flags are worked out only when first needed after a selection or an image
// event marked them stale, so typing does not test every image again.
const std::vector<char> &CImageCorrectDlg::SkippedImages()
{
    if (m_skippedStale) {
        const CImagesList &list = JobImages::Of(m_doc).GetImagesList();
        m_selectedSkipped.clear();
        // Membership is tested first, so the blank test is not made for an image that has left the
        // list.
        for (const QString &id : m_selected.Items())
            m_selectedSkipped.push_back(!list.Contains(id) || JobImageAdjustments::Of(m_doc).IsImageBlank(id));
        m_skippedStale = false;
    }
    return m_selectedSkipped;
}

// Turns the fields into stored units and tells whether they are in range: 150, 10 and 25 give
// scale 1.5, x 0.1 and y -0.25. The result is overwritten even when it returns false, so a caller
// may use it only after true.
bool CImageCorrectDlg::CropFromFields(CROPSCALE &crop) const
{
    crop = CROPSCALE();
    crop.x = ImagesRound2(m_values[X] / 100.0);
    crop.y = ImagesRound2(-m_values[Y] / 100.0);
    crop.scale = ImagesRound2(m_values[Size] / 100.0);
    return CropInRange(crop.x, crop.y, crop.scale);
}

// One value out of range refuses all six, and the result is then left untouched.
bool CImageCorrectDlg::ColorFromFields(COLORCORRECT &color) const
{
    std::array<int, 6> values{};
    for (int i = 0; i < 6; ++i) {
        const int v = m_values[std::size_t(RedCyan + i)];
        const auto [low, high] = ColorRange(i);
        if (v < low || v > high)
            return false;
        values[std::size_t(i)] = v;
    }
    color = ColorFromArray(values);
    return true;
}

void CImageCorrectDlg::OnFieldChanged(Field field)
{
    // Loading a selection changes the text too; without this test it would write the values
    // straight back to the images.
    if (m_exchanging)
        return;
    if (IsCropField(field))
        CropEdit();
    else
        ColorEdit();
}

// Shared path of crop and colour edits; fromFields reads the settings, set stores them and
// relative combines a start value with a change. For several images the change applies to the
// captured start, not to the present value, so successive edits do not pile up: with a start scale
// of 1.2, 150 gives 1.8 and then 200 gives 2.4, not 3.6.
template <class Settings, class Set, class Relative>
void CImageCorrectDlg::EditImages(bool (CImageCorrectDlg::*fromFields)(Settings &) const, Set set, Relative relative)
{
    if (m_mode == SelectionNone)
        return;
    ReadValues();
    Settings settings;
    // Entries out of range, such as a size of 15 on the way to 150, write nothing and leave the
    // images as they were.
    if (!(this->*fromFields)(settings))
        return;
    // Storing a setting can bring a change event back to OnEvent, and a reload then would
    // overwrite the field being typed in. The flag is restored on every way out, also after an
    // exception.
    const QScopedValueRollback<bool> busy(m_busy, true);
    ReportExceptions([&] {
        if (m_mode == SelectionOne) {
            set(m_current, settings);
            return;
        }
        const std::vector<QString> &ids = m_selected.Items();
        const std::vector<char> &skipped = SkippedImages();
        // Ids, flags and start values run in parallel, so the loop needs the index.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (!skipped[i])
                set(ids[i], relative(*m_selectedStart[i], settings));
        }
    });
}

void CImageCorrectDlg::CropEdit()
{
    EditImages(
        &CImageCorrectDlg::CropFromFields,
        [this](const QString &id, const CROPSCALE &crop) {
            JobImageAdjustments::Of(m_doc).SetImageCropScale(id, crop);
        },
        [](const std::pair<CROPSCALE, COLORCORRECT> &start, const CROPSCALE &change) {
            // The change's scale is a factor and its x, y are offsets to add.
            return CorrectionCropRecord(start.first.x + change.x, start.first.y + change.y, start.first.scale * change.scale);
        });
}

void CImageCorrectDlg::ColorEdit()
{
    EditImages(
        &CImageCorrectDlg::ColorFromFields,
        [this](const QString &id, const COLORCORRECT &color) {
            JobImageAdjustments::Of(m_doc).SetImageColorCorrect(id, color);
        },
        [](const std::pair<CROPSCALE, COLORCORRECT> &start, const COLORCORRECT &change) {
            // An intensity starting at 30 with a change of 20 gives 50 and is stored as 40. A
            // later change of -10 gives 20, because it is again added to 30.
            const std::array<int, 6> add = ColorArray(change);
            std::array<int, 6> values = ColorArray(start.second);
            for (std::size_t i = 0; i < values.size(); ++i)
                values[i] += add[i];
            return CorrectionColorRecord(values);
        });
}

void CImageCorrectDlg::OnCropReset()
{
    ResetCorrection(true);
}

void CImageCorrectDlg::OnColorReset()
{
    ResetCorrection(false);
}

// Makes one half of the bar neutral and stores the default record in the selected images. Only a
// reset of several images asks first; without a selection just the fields change.
void CImageCorrectDlg::ResetCorrection(bool crop)
{
    // The other half's entries are fetched first, because ShowValues writes them back as well.
    ReadValues();
    NeutralValues(m_values, crop, !crop);
    ShowValues();
    if (m_mode == SelectionNone)
        return;
    const QString question =
        crop ? QStringLiteral("Are you sure you want to reset the crop/scale for the selected images?")
             : QStringLiteral("Are you sure you want to reset the color corrections for the selected images?");
    if (m_mode == SelectionSeveral && ShowMessageBox(question, QString(), MB_ICONQUESTION | MB_YESNO, this) != IDYES)
        return;
    const QScopedValueRollback<bool> busy(m_busy, true);
    ReportExceptions([&] {
        const auto reset = [&](const QString &id) {
            if (crop)
                JobImageAdjustments::Of(m_doc).SetImageCropScale(id, CROPSCALE());
            else
                JobImageAdjustments::Of(m_doc).SetImageColorCorrect(id, COLORCORRECT());
        };
        if (m_mode == SelectionOne) {
            reset(m_current);
            return;
        }
        const std::vector<QString> &ids = m_selected.Items();
        const std::vector<char> &skipped = SkippedImages();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (skipped[i])
                continue;
            reset(ids[i]);
            // The start value is reset along with the image, otherwise the next relative edit
            // would bring the old correction back: with a start scale of 1.5, a size of 120 would
            // give 1.8 instead of 1.2.
            if (crop)
                m_selectedStart[i]->first = CROPSCALE();
            else
                m_selectedStart[i]->second = COLORCORRECT();
        }
    });
}

// Writes one half of the fields to a set of images that a listener supplies for the kind asked
// for. Without an answer, or with that half out of range, no image changes.
void CImageCorrectDlg::ApplyToSet(bool crop, int kind)
{
    ImageSetRequestEvent request(kind);
    m_doc.FireEvent(request);
    if (!request.answered)
        return;
    ReadValues();
    CROPSCALE cropRecord;
    COLORCORRECT colorRecord;
    if (crop ? !CropFromFields(cropRecord) : !ColorFromFields(colorRecord))
        return;
    // The fields are taken as absolute values in every mode, also where they are relative.
    const QScopedValueRollback<bool> busy(m_busy, true);
    ReportExceptions([&] {
        for (const QString &id : request.ids.Items()) {
            // The set can differ from the selection, so the flags of SkippedImages do not fit and
            // each image is tested here.
            if (JobImageAdjustments::Of(m_doc).IsImageBlank(id))
                continue;
            if (crop)
                JobImageAdjustments::Of(m_doc).SetImageCropScale(id, cropRecord);
            else
                JobImageAdjustments::Of(m_doc).SetImageColorCorrect(id, colorRecord);
        }
    });
}

// Changes only the shared defaults, not an image of the document. Fields out of range leave the
// defaults as they were.
void CImageCorrectDlg::ApplyToNew(bool crop)
{
    ReadValues();
    if (crop) {
        CROPSCALE record;
        if (CropFromFields(record))
            ImageDefaults::Instance().CropScale = record;
    } else {
        COLORCORRECT record;
        if (ColorFromFields(record))
            ImageDefaults::Instance().ColorCorrect = record;
    }
}

// Moves one colour field by a step from outside the bar, kinds 1 to 6 being RedCyan to Saturation;
// a step of 0 only focuses the field. Kind 4 with a step of -5 takes an intensity of -38 to -40,
// the end of its range, and a further step down does nothing.
void CImageCorrectDlg::ColorStep(int kind, int step)
{
    if (kind < 1 || kind > 6)
        return;
    const Field field = Field(RedCyan + kind - 1);
    ReadValues();
    if (step == 0) {
        FocusField(field);
        return;
    }
    const CorrectionField &info = FieldInfo(field);
    const int old = m_values[std::size_t(field)];
    const int stepped = std::clamp(old + step, info.minimum, info.maximum);
    if (stepped == old)
        return;
    m_values[std::size_t(field)] = stepped;
    // The fields have to show the new value before ColorEdit, which reads them again. ShowValues
    // suppresses the change signal's effect, so the images are edited once, by the call below.
    ShowValues();
    // Paints at once, so the new number is visible before the images are worked on.
    repaint();
    ColorEdit();
}

// Keeps the bar in step with the document. A new, opened or closed file clears it, and a new
// selection reloads it.
int32_t CImageCorrectDlg::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event) || IsEventOf<FileCloseEvent>(event)) {
        Reset();
    } else if (IsEventOf<ImageSelectionChangeEvent>(event)) {
        LoadSelection();
    } else if (auto *crop = EventAs<ImageCropScaleChangeEvent>(event)) {
        // Only a single image's fields mirror its stored values; for several they hold changes,
        // which a stored value must not replace. The bar's own writes are left out through m_busy.
        if (!m_busy && m_mode == SelectionOne && crop->id == m_current)
            ReportExceptions([&] { ReloadCrop(); });
    } else if (auto *color = EventAs<ImageColorCorrectChangeEvent>(event)) {
        if (!m_busy && m_mode == SelectionOne && color->id == m_current)
            ReportExceptions([&] { ReloadColor(); });
    } else if (IsEventOf<ImageAddedEvent>(event) || IsEventOf<ImageRemovedEvent>(event) ||
               IsEventOf<ImageReplacedEvent>(event) || IsEventOf<ImageChangedEvent>(event)) {
        // Only marks the flags; SkippedImages works them out at the next edit, however many images
        // were added or removed in between.
        m_skippedStale = true;
    } else if (auto *step = EventAs<ImageDoColorCorrectEvent>(event)) {
        ColorStep(step->slider, step->step);
    }
    return 0;
}

// Returns true when the key is used up. The document's listeners get it first, then the letters
// that focus a field; other keys, digits among them, return false and are left to the caller.
bool CImageCorrectDlg::PreTranslateKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = VirtualKeyFromEvent(event);
    MessageEvent message(key, event->isAutoRepeat() ? 0x4000u : 0u, (event->modifiers() & Qt::ShiftModifier) != 0,
                         (event->modifiers() & Qt::ControlModifier) != 0);
    m_doc.FireEvent(message);
    if (message.handled)
        return true;
    // The letters act with or without modifiers, ahead of the mode's keys.
    if (key == 'S') {
        // Size answers to S as well as to the W in its table row.
        FocusField(Size);
        return true;
    }
    for (int i = 0; i < FieldCount; ++i)
        if (FieldInfo(i).letter == key) {
            FocusField(Field(i));
            return true;
        }
    return false;
}
