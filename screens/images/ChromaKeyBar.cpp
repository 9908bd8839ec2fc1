/*
 * Runs the chroma key bar: tool buttons, two pop-up menus and the panels for auto compute, fine
 * tuning and spill colour. Tool clicks go out as command ids through the callback given to Create,
 * and the shared tool state then decides which buttons look pressed and which panel shows. m_state
 * tells whether no image, one or several are shown (0, 1, 2), and most methods branch on it.
 * Selection, key and tool changes arrive in OnEvent, which reloads the fine-tune text and the
 * spill mode and ends in UpdateButtons. The panels answer with events of their own, marked as
 * preview or apply. Create must run first, because the handlers use the child widgets without
 * checking for them.
 */
#include "screens/images/ChromaKeyBar.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "document/DocumentEvents.h"
#include "engine/components/ChromaKeyEngine.h"
#include "images/ImageDefaults.h"
#include "images/ImageEvents.h"
#include "images/ImageLinkEvents.h"
#include "images/ImageSelectionEvents.h"
#include "images/ImageViewRequests.h"
#include "images/JobImageAdjustments.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/ChromaKeyIcons.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesView.h"
#include "shell/MenuResources.h"
#include "screens/images/ChromaKeyFullTool.h"

#include <QAbstractSpinBox>
#include <QFrame>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>
#include <cstring>

namespace {

// Falls back to 8 when the view geometry has no positive unit, so that the bar's controls do not
// collapse to zero size. BarUnitY does the same with 16.
int BarUnitX()
{
    const int u = CImagesView::Geometry().dbuX;
    return u > 0 ? u : 8;
}

int BarUnitY()
{
    const int u = CImagesView::Geometry().dbuY;
    return u > 0 ? u : 16;
}

// Converts dialog units to pixels: four horizontal units make one ux and eight vertical ones one
// uy. With units of 8 and 16, Dlu(41, 2, 16, 15) is (82, 4, 32, 30). Each number is cut to a whole
// pixel separately.
QRect Dlu(int x, int y, int w, int h)
{
    const int ux = BarUnitX(), uy = BarUnitY();
    return QRect(x * ux / 4, y * uy / 8, w * ux / 4, h * uy / 8);
}

// The tool buttons: id, tooltip, the operation (or -view-1) they show pressed, place and
// size. The more and less buttons of a value share a column, one above the other, under the
// value's name.
struct ToolButtonDef
{
    // The same id names the button, picks its icon and is sent as its command.
    int id;
    const char *tip;
    int operation; // a ChromaKeyOperation, or -1 - the ChromaKeyViewMode for the view buttons; none for Spill Replace
    int x, y;
    int height = 15;
};

// The columns of the spill, matte and detail pairs and the width of each column's name.
constexpr int kPairColumns[3] = {151, 172, 193};
// The columns start 21 units apart, so a name of this width leaves one unit to its neighbour.
constexpr int kPairWidth = 20;
// Left of the pairs: Reset above Apply, the line and the panels' place.
constexpr int kResetX = 215;
// The line and the panels' place follow the Reset and Apply column, which ends at 231. Widening
// anything to the left means moving these as well.
constexpr int kLineX = 235;
constexpr int kPanelX = 241;

// Create builds the buttons from this table and UpdateButtons reads it again for their pressed
// state. View modes are stored as -1 - mode so that even mode 0 is negative and cannot be mistaken
// for an operation.
constexpr ToolButtonDef kToolButtons[] = {
    {CChromaKeyTool::ID_VIEW_UNKEYED, "View Unkeyed Image", -1 - KeyViewUnkeyed, 2, 2},
    {CChromaKeyTool::ID_VIEW_MATTE, "View Matte", -1 - KeyViewMatte, 19, 2},
    {CChromaKeyTool::ID_VIEW_KEYED, "View Keyed Image", -1 - KeyViewKeyed, 2, 18},
    {CChromaKeyTool::ID_VIEW_ON_BACKGROUND, "View Keyed Image on Background", -1 - KeyViewOnBackground, 19, 18},
    {CChromaKeyTool::ID_AUTO_COMPUTE, "Auto Compute", KeyOpAutoCompute, 41, 2},
    {CChromaKeyTool::ID_SELECT_BACKGROUND, "Select Background Color", KeyOpSelectBackground, 58, 2},
    {CChromaKeyTool::ID_CLEAN_BACKGROUND, "Clean Background", KeyOpCleanBackground, 41, 18},
    {CChromaKeyTool::ID_CLEAN_FOREGROUND, "Clean Foreground", KeyOpCleanForeground, 58, 18},
    {CChromaKeyTool::ID_PROTECT_AREA, "Protect area", KeyOpProtectArea, 77, 2},
    {CChromaKeyTool::ID_GARBAGE_AREA, "Garbage area", KeyOpGarbageArea, 77, 18},
    {CChromaKeyTool::ID_SPILL_SPONGE, "Spill Sponge", KeyOpSpillSponge, 96, 2},
    {CChromaKeyTool::ID_MATTE_SPONGE, "Matte Sponge", KeyOpMatteSponge, 113, 2},
    {CChromaKeyTool::ID_MAKE_FG_TRANSPARENT, "Make FG Transparent", KeyOpMakeForegroundTransparent, 96, 18},
    {CChromaKeyTool::ID_RESTORE_DETAIL, "Restore Detail", KeyOpRestoreDetail, 113, 18},
    {CChromaKeyTool::ID_FINE_TUNE, "Fine Tune", KeyOpFineTune, 132, 2},
    {CChromaKeyTool::ID_SPILL_REPLACE, "Spill Replace", KeyOpNone, 132, 18},
    {CChromaKeyTool::ID_SPILL_PLUS, "More Spill", KeyOpSpillPlus, kPairColumns[0] + 2, 10, 12},
    {CChromaKeyTool::ID_SPILL_MINUS, "Less Spill", KeyOpSpillMinus, kPairColumns[0] + 2, 22, 12},
    {CChromaKeyTool::ID_MATTE_PLUS, "More Matte", KeyOpMattePlus, kPairColumns[1] + 2, 10, 12},
    {CChromaKeyTool::ID_MATTE_MINUS, "Less Matte", KeyOpMatteMinus, kPairColumns[1] + 2, 22, 12},
    {CChromaKeyTool::ID_DETAIL_PLUS, "More Detail", KeyOpDetailPlus, kPairColumns[2] + 2, 10, 12},
    {CChromaKeyTool::ID_DETAIL_MINUS, "Less Detail", KeyOpDetailMinus, kPairColumns[2] + 2, 22, 12},
};

// Fills a menu from a registered menu resource's first popup; each item sends its id.
void FillFromResource(QMenu *menu, int resource, const std::function<void(int)> &send)
{
    // An unregistered or empty resource leaves the menu empty, so the resources must be registered
    // before this is called.
    const MenuDef *def = FindMenuResource(resource);
    if (!def || def->popups.empty())
        return;
    for (const MenuItemDef &item : def->popups.front().items) {
        if (item.IsSeparator()) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.text);
        // The id is kept as the action's data, which lets ActionOf find the action later.
        action->setData(item.id);
        // The id is copied for the lambda, which outlives this loop and must not depend on the
        // item.
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, menu, [send, id] { send(id); });
    }
}

// Separators carry no data and read as 0, so 0 cannot be used as a command id here. Callers must
// expect null for an id the menu does not hold.
QAction *ActionOf(QMenu *menu, int id)
{
    for (QAction *action : menu->actions())
        if (action->data().toInt() == id)
            return action;
    return nullptr;
}

// The percentage edit of the auto-compute panel: a plus sign when positive, "%" behind.
class PercentSpin : public QSpinBox
{
public:
    explicit PercentSpin(QWidget *parent) : QSpinBox(parent)
    {
        setRange(-50, 50);
        setSuffix(QStringLiteral("%"));
    }

protected:
    QString textFromValue(int value) const override
    {
        // Only the sign is added here, as the spin box appends the suffix itself: 5 shows as
        // "+5%".
        return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
    }
    int valueFromText(const QString &text) const override
    {
        // Undoes the display form: "+12%" becomes 12. Text that is not a number counts as 0.
        QString t = text;
        t.remove(QLatin1Char('%')).remove(QLatin1Char('+'));
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        return ok ? v : 0;
    }
    // All text is accepted while typing, including a lone sign; valueFromText decides what it is
    // worth.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
};

} // namespace

// Reduces a sample to one colour with red in the low byte: a single 32-bit value is returned as it
// is, and a two-dimensional array is averaged by channel. Anything else gives -1, which the
// fine-tune panel takes as no colour.
std::int32_t SampleToColor(const Variant &sample)
{
    const VARTYPE vt = sample.Type();
    const VARTYPE element = vt & VT_TYPEMASK;
    if (vt & VT_ARRAY) {
        const SafeArray *array = sample.parray();
        // The element type in the variant and the one in the array must agree, because the loop
        // below reads the bytes as 32-bit values.
        if (!array || array->Dims() != 2 || (element != VT_I4 && element != VT_UI4) || array->ElementType() != element)
            return -1;
        std::uint64_t count = 1;
        for (const SAFEARRAYBOUND &b : array->Bounds()) {
            // A dimension whose upper bound lies below its lower one holds no elements.
            if (b.cElements == 0)
                return -1;
            // The product is kept in 64 bits, and the zero test before it also rules out a
            // division by zero below.
            count *= b.cElements;
        }
        const auto data = array->Data();
        std::uint64_t r = 0, g = 0, b = 0;
        for (std::size_t i = 0; i + 4 <= data.size(); i += 4) {
            // The data is a run of bytes, so each value is copied out rather than read through a
            // cast pointer, which could break alignment rules.
            std::uint32_t v;
            std::memcpy(&v, data.data() + i, 4);
            r += v & 0xFF;
            g += (v >> 8) & 0xFF;
            b += (v >> 16) & 0xFF;
        }
        // Integer division cuts the mean: reds of 10 and 13 give 23 / 2 = 11. Each mean stays
        // within 0 to 255, so the channels cannot run into each other, and the top byte is 0.
        return std::int32_t(std::uint32_t(r / count) | std::uint32_t(g / count) << 8 | std::uint32_t(b / count) << 16);
    }
    if ((vt == VT_I4 || vt == VT_UI4))
        return sample.lVal();
    return -1;
}

// Registers the menus that Create fills its pop-ups from, and the full chroma key menu. The spill
// items are built once and used in both places, so the two menus send the same ids.
void RegisterChromaKeyMenus()
{
    using M = MenuItemDef;
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    std::vector<MenuItemDef> spill = {
        M::Command(CChromaKeyTool::ID_SPILL_PICK, S("&Pick solid color ...")), M::Command(CChromaKeyTool::ID_SPILL_LAST_SOLID, S("&Last solid color")),
        M::Command(CChromaKeyTool::ID_SPILL_SOLID, S("&Solid color")),          M::Command(CChromaKeyTool::ID_SPILL_COMPLEMENT, S("&Complement")),
        M::Command(CChromaKeyTool::ID_SPILL_DEFOCUS, S("&Defocus")),
    };
    RegisterMenuResource(CImagePrimatteDlg::IDR_SPILL_MENU, MenuDef{{M::Popup(S("S&pill replacement"), spill)}});
    RegisterMenuResource(CImagePrimatteDlg::IDR_APPLY_MENU,
                         MenuDef{{M::Popup(S("Chroma Key"), {
                                                                M::Command(CImagePrimatteDlg::ID_APPLY_NEXT, S("Apply to &next")),
                                                                M::Command(CImagePrimatteDlg::ID_APPLY_REST, S("Apply to &rest")),
                                                                M::Command(CImagePrimatteDlg::ID_APPLY_ALL, S("Apply to &all")),
                                                                M::Command(CImagePrimatteDlg::ID_APPLY_NEW, S("Apply to ne&w")),
                                                            })}});
    RegisterMenuResource(
        IDR_CHROMA_KEY_MENU,
        MenuDef{{M::Popup(S("Chroma &key"),
                          {
                              M::Command(CChromaKeyTool::ID_VIEW_UNKEYED, S("View &unkeyed image")),
                              M::Command(CChromaKeyTool::ID_VIEW_MATTE, S("View &matte")),
                              M::Command(CChromaKeyTool::ID_VIEW_KEYED, S("View &keyed image")),
                              M::Command(CChromaKeyTool::ID_VIEW_ON_BACKGROUND, S("&View image on background")),
                              M::Separator(),
                              M::Command(CChromaKeyTool::ID_AUTO_COMPUTE, S("&Auto compute")),
                              M::Command(CChromaKeyTool::ID_SELECT_BACKGROUND, S("&Select background color")),
                              M::Command(CChromaKeyTool::ID_CLEAN_BACKGROUND, S("Clean &background")),
                              M::Command(CChromaKeyTool::ID_CLEAN_FOREGROUND, S("Clean &foreground")),
                              M::Command(CChromaKeyTool::ID_SPILL_SPONGE, S("Spill sponge")),
                              M::Command(CChromaKeyTool::ID_MATTE_SPONGE, S("Matte sponge")),
                              M::Command(CChromaKeyTool::ID_FINE_TUNE, S("Fine &tune")),
                              M::Separator(),
                              M::Command(CChromaKeyTool::ID_SPILL_PLUS, S("Spill plus")),
                              M::Command(CChromaKeyTool::ID_SPILL_MINUS, S("Spill minus")),
                              M::Command(CChromaKeyTool::ID_MATTE_PLUS, S("Matte plus")),
                              M::Command(CChromaKeyTool::ID_MATTE_MINUS, S("Matte minus")),
                              M::Command(CChromaKeyTool::ID_DETAIL_PLUS, S("Detail plus")),
                              M::Command(CChromaKeyTool::ID_DETAIL_MINUS, S("Detail minus")),
                              M::Separator(),
                              M::Popup(S("S&pill replacement"), spill),
                              M::Separator(),
                              M::Command(CChromaKeyTool::ID_SAMPLE_CLICK, S("&Click")),
                              M::Command(CChromaKeyTool::ID_SAMPLE_MARQUEE, S("&Marquee")),
                              M::Command(CChromaKeyTool::ID_SAMPLE_CONTINUOUS, S("C&ontinuous")),
                              M::Separator(),
                              M::Command(CChromaKeyTool::ID_ZOOM_IN, S("Zoom &in\tAlt+Page Down")),
                              M::Command(CChromaKeyTool::ID_ZOOM_OUT, S("Zoom &out\tAlt+Page Up")),
                              M::Command(CChromaKeyTool::ID_ZOOM_RESET, S("&Zoom reset\tAlt+Home")),
                          })}});
}

// ---------------------------------------------------------------------------------------------
// Auto compute panel.

CImagePrimatteDlg::AutoCompute::AutoCompute(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AutoCompute"));
    // The panel has a fixed size; Create moves it to the spot it shares with the other panels.
    resize(Dlu(0, 0, 123, 30).size());
    auto *bgLabel = new QLabel(QStringLiteral("BG factor"), this);
    bgLabel->setGeometry(Dlu(2, 3, 34, 8));
    m_bg = new PercentSpin(this);
    m_bg->setObjectName(QString::number(AutoCompute::IDC_BG_FACTOR));
    m_bg->setGeometry(Dlu(38, 1, 40, 12));
    auto *fgLabel = new QLabel(QStringLiteral("FG factor"), this);
    fgLabel->setGeometry(Dlu(2, 17, 34, 8));
    m_fg = new PercentSpin(this);
    m_fg->setObjectName(QString::number(AutoCompute::IDC_FG_FACTOR));
    m_fg->setGeometry(Dlu(38, 15, 40, 12));
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QString::number(AutoCompute::IDC_APPLY));
    m_apply->setGeometry(Dlu(84, 8, 32, 14));
    // textChanged fires while the user types, so each change goes out as a preview. Only the Apply
    // button raises the event with apply set.
    QObject::connect(m_bg, &QSpinBox::textChanged, this, [this] { Raise(false); });
    QObject::connect(m_fg, &QSpinBox::textChanged, this, [this] { Raise(false); });
    QObject::connect(m_apply, &QPushButton::clicked, this, [this] { Raise(true); });
}

// Takes fractions and shows whole percentages, cut toward zero: 0.125 shows as 12 and -0.125 as
// -12.
void CImagePrimatteDlg::AutoCompute::SetFactors(float fg, float bg)
{
    // Without the blockers the two setValue calls would each raise a preview, the first with only
    // one factor updated.
    const QSignalBlocker b1(m_fg), b2(m_bg);
    m_fg->setValue(int(std::trunc(fg * 100)));
    m_bg->setValue(int(std::trunc(bg * 100)));
}

// The inverse of SetFactors: 12 on the spin box comes back as 0.12.
void CImagePrimatteDlg::AutoCompute::GetFactors(float &fg, float &bg) const
{
    fg = float(m_fg->value() * 0.01);
    bg = float(m_bg->value() * 0.01);
}

void CImagePrimatteDlg::AutoCompute::Raise(bool apply)
{
    float fg = 0, bg = 0;
    GetFactors(fg, bg);
    // The event lives on the stack for the length of Fire, so a listener must copy what it needs
    // and not keep the pointer.
    PrimatteAutoComputeValues values(fg, bg, apply);
    AppEventSource().Fire(&values);
}

// ---------------------------------------------------------------------------------------------
// Fine tune panel.

namespace {

// Shows the panel's colour on a small child widget. It keeps a reference to the panel, which is
// also its parent, and has no state of its own.
class SwatchCtl : public QWidget
{
public:
    SwatchCtl(const CImagePrimatteDlg::FineTune &panel, QWidget *parent) : QWidget(parent), m_panel(panel)
    {
        // Tells Qt not to clear the background first. DrawSwatch must therefore cover the whole
        // rectangle, which it does with a fill or with tiles and a border.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Off screen, then copied in at once.
        QImage image(size(), QImage::Format_RGB32);
        {
            // The inner braces end this painter before the image is used as the source for the
            // widget.
            QPainter p(&image);
            m_panel.DrawSwatch(p, rect());
        }
        QPainter out(this);
        out.drawImage(0, 0, image);
    }

private:
    const CImagePrimatteDlg::FineTune &m_panel;
};

} // namespace

CImagePrimatteDlg::FineTune::FineTune(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FineTune"));
    resize(Dlu(0, 0, 198, 30).size());
    const char *labels[] = {"L-poly (spill)", "M-poly (trans)", "S-poly (detail)"};
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QLabel(QString::fromLatin1(labels[i]), this);
        m_labels[i]->setObjectName(QString::number(3827 + i));
        m_labels[i]->setGeometry(Dlu(2, 1 + 10 * i, 50, 8));
        m_bars[i] = new QSlider(Qt::Horizontal, this);
        m_bars[i]->setObjectName(QString::number(3823 + i));
        // The steps stand for amounts from -1 to 1, see Amount. A page step is then 0.1 and a
        // single step 0.01.
        m_bars[i]->setRange(-10000, 10000);
        m_bars[i]->setPageStep(1000);
        m_bars[i]->setSingleStep(100);
        m_bars[i]->setGeometry(Dlu(54, 10 * i, 90, 10));
        // Dragging only previews; releasing the handle commits.
        QObject::connect(m_bars[i], &QSlider::sliderMoved, this, [this] { OnTrack(); });
        QObject::connect(m_bars[i], &QSlider::sliderReleased, this, [this] { OnEndTrack(); });
        // Keyboard and page clicks end at once.
        QObject::connect(m_bars[i], &QSlider::valueChanged, this, [this, i] {
            // Both tests are needed. m_springing leaves out the return to zero in OnEndTrack,
            // which would otherwise commit again, and isSliderDown leaves out a drag, which
            // commits on release.
            if (!m_springing && !m_bars[i]->isSliderDown())
                OnEndTrack();
        });
    }
    m_swatch = new SwatchCtl(*this, this);
    m_swatch->setObjectName(QString::number(FineTune::IDC_SWATCH));
    m_swatch->setGeometry(Dlu(147, 2, 16, 26));
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setObjectName(QString::number(FineTune::IDC_APPLY));
    m_apply->setGeometry(Dlu(166, 1, 30, 13));
    m_reset = new QPushButton(QStringLiteral("Reset"), this);
    m_reset->setObjectName(QString::number(FineTune::IDC_RESET));
    m_reset->setGeometry(Dlu(166, 16, 30, 13));
    QObject::connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    QObject::connect(m_reset, &QPushButton::clicked, this, [this] { OnCancel(); });
    RefreshSwatch();
    UpdateEnables();
}

// One slider step is 0.0001, so a position of 2500 is an amount of 0.25.
float CImagePrimatteDlg::FineTune::Amount(int i) const
{
    return float(m_bars[i]->value() * 0.0001);
}

// Applies the three amounts to m_currentText in a fresh engine, so nothing carries over from one
// call to the next. On success it sets the colour and opacity that DrawSwatch uses. The early
// returns do not write text, so callers fill it with the current text beforehand.
bool CImagePrimatteDlg::FineTune::Evaluate(float spill, float transparency, float detail, QString *text)
{
    // Cleared first, so that any failure below leaves the swatch plain instead of showing an old
    // result.
    m_valid = false;
    if (m_colour == -1)
        return false;
    const auto engine = components::CreateChromaKeyEngine();
    if (!engine || FAILED(engine->SetParameterText(m_currentText)))
        return false;
    std::int32_t colour = 0;
    float opacity = 0;
    const HRESULT hr = engine->FineTuneColor(Variant(std::int32_t(m_colour)), spill, transparency, detail, &colour, &opacity);
    if (SUCCEEDED(hr)) {
        m_valid = true;
        m_resultColour = std::uint32_t(colour);
        m_opacity = opacity;
    }
    // Read after the adjustment, since this is the text that OnTrack previews and OnEndTrack
    // keeps.
    if (text)
        engine->GetParameterText(text);
    return m_valid;
}

// Zero amounts show the sampled colour as the current text already treats it, with no further
// adjustment.
void CImagePrimatteDlg::FineTune::RefreshSwatch()
{
    Evaluate(0, 0, 0, nullptr);
    m_swatch->update();
}

void CImagePrimatteDlg::FineTune::UpdateEnables()
{
    // The sliders need both an enabled panel and a sampled colour. Apply and Reset also need a
    // committed change, so they stay disabled during a first drag.
    const bool on = m_enabled && m_colour != -1;
    for (int i = 0; i < 3; ++i) {
        m_labels[i]->setEnabled(on);
        m_bars[i]->setEnabled(on);
    }
    m_apply->setEnabled(on && m_modified);
    m_reset->setEnabled(on && m_modified);
}

// Starts over from a new text: m_baseText is what Reset returns to, and m_currentText collects the
// committed adjustments. Both must be set before RefreshSwatch, which evaluates the current text.
// A preview with the text is fired at the end.
void CImagePrimatteDlg::FineTune::SetText(const QString &text)
{
    m_baseText = m_currentText = text;
    m_modified = false;
    RefreshSwatch();
    UpdateEnables();
    TmpPrimatte preview(text, false);
    AppEventSource().Fire(&preview);
}

// Picking another colour drops adjustments that were not applied, because SetText goes back to the
// base text.
void CImagePrimatteDlg::FineTune::SetColor(std::int32_t colour)
{
    SetText(m_baseText);
    m_modified = false;
    m_colour = colour;
    // SetText has already refreshed the swatch, but with the previous colour, so it is evaluated
    // again.
    RefreshSwatch();
    UpdateEnables();
}

// Leaves the panel with no text and no colour, which disables its controls. Both calls go through
// SetText, so two previews are fired.
void CImagePrimatteDlg::FineTune::Reset()
{
    SetText(QString());
    SetColor(-1);
}

void CImagePrimatteDlg::FineTune::SetEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    UpdateEnables();
}

// Previews a drag without changing m_currentText. Each move is therefore measured from where the
// drag began: passing 1000 and then 2000 gives 0.1 and then 0.2, not 0.3.
void CImagePrimatteDlg::FineTune::OnTrack()
{
    QString text = m_currentText;
    Evaluate(Amount(0), Amount(1), Amount(2), &text);
    m_swatch->update();
    UpdateEnables();
    TmpPrimatte preview(text, false);
    AppEventSource().Fire(&preview);
}

// Makes the adjustment permanent in m_currentText and returns the sliders to the middle, so the
// next drag adds to this result. The amounts must be read before the sliders are reset.
void CImagePrimatteDlg::FineTune::OnEndTrack()
{
    m_modified = true;
    QString text = m_currentText;
    Evaluate(Amount(0), Amount(1), Amount(2), &text);
    m_currentText = text;
    // setValue(0) emits valueChanged with no handle held down, which would commit again without
    // this flag.
    m_springing = true;
    for (QSlider *bar : m_bars)
        bar->setValue(0);
    m_springing = false;
    // The sliders are at zero now, so the swatch is evaluated anew from the text just stored.
    RefreshSwatch();
    UpdateEnables();
    TmpPrimatte preview(m_currentText, false);
    AppEventSource().Fire(&preview);
}

// Only announces the text. The base text and m_modified change when the shown image's key change
// comes back through OnEvent and SetText.
void CImagePrimatteDlg::FineTune::OnApply()
{
    TmpPrimatte apply(m_currentText, true);
    AppEventSource().Fire(&apply);
}

// Bound to the Reset button: returns to the text last given to SetText and keeps the sampled
// colour, so the user can go on adjusting it.
void CImagePrimatteDlg::FineTune::OnCancel()
{
    SetText(m_baseText);
    m_modified = false;
    UpdateEnables();
    TmpPrimatte preview(m_baseText, false);
    AppEventSource().Fire(&preview);
}

// Shows the resulting colour over a dark and light checkerboard, so that its opacity can be seen.
// Without a valid result the area takes the button colour.
void CImagePrimatteDlg::FineTune::DrawSwatch(QPainter &p, const QRect &r) const
{
    const QPalette &pal = palette();
    if (!m_valid) {
        p.fillRect(r, pal.color(QPalette::Button));
    } else {
        const double a = m_opacity;
        const int c[3] = {int(m_resultColour & 0xFF), int((m_resultColour >> 8) & 0xFF), int((m_resultColour >> 16) & 0xFF)};
        int dark[3], light[3];
        for (int i = 0; i < 3; ++i) {
            // Blends over grey 64 and white 255. A channel of 200 at opacity 0.5 gives 100 + 32 =
            // 132 on dark tiles and 100 + 127.5, cut to 227, on light ones.
            dark[i] = int(std::trunc(c[i] * a + (1 - a) * 64));
            light[i] = int(std::trunc(c[i] * a + (1 - a) * 255));
        }
        const int W = r.width(), H = r.height();
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 5; ++col) {
                // A tile's right edge uses the same formula as the next tile's left edge, so
                // rounding leaves no gaps. With W = 34 the edges are 1, 7, 13, 20, 26 and 33. The
                // one-pixel rim is left for the border.
                const int x0 = col * (W - 2) / 5 + 1, x1 = (col + 1) * (W - 2) / 5 + 1;
                const int y0 = row * (H - 2) / 5 + 1, y1 = (row + 1) * (H - 2) / 5 + 1;
                const int *v = (row + col) % 2 == 0 ? dark : light;
                p.fillRect(QRect(r.left() + x0, r.top() + y0, x1 - x0, y1 - y0), QColor(v[0], v[1], v[2]));
            }
    }
    // Dark above and left, light below and right, makes the swatch look sunken.
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

// ---------------------------------------------------------------------------------------------
// The bar.

CImagePrimatteDlg::CImagePrimatteDlg(CTheDocument &doc, SolidColourStore lastSolidColour)
    : m_doc(doc), m_lastSolidColour(std::move(lastSolidColour))
{
}

CImagePrimatteDlg::~CImagePrimatteDlg() = default;

// Builds the bar once under its parent. Menus are registered before they are read, and events are
// attached last, when the widgets the handlers need exist.
bool CImagePrimatteDlg::Create(QWidget *parent, std::function<void(int)> sendCommand)
{
    setParent(parent);
    setObjectName(QStringLiteral("ChromaKeyBar"));
    m_send = std::move(sendCommand);
    if (!FindMenuResource(IDR_APPLY_MENU) || !FindMenuResource(IDR_SPILL_MENU))
        RegisterChromaKeyMenus();
    const QRect area = Dlu(0, 0, 445, 35);
    setMinimumHeight(area.height());
    resize(area.size());

    auto send = [this](int id) {
        // An empty callback is allowed; the buttons then only refresh their pressed state.
        if (m_send)
            m_send(id);
    };
    for (const ToolButtonDef &def : kToolButtons) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::number(def.id));
        button->setToolTip(QString::fromLatin1(def.tip));
        button->setIcon(ChromaKeyToolIcon(def.id));
        button->setIconSize(QSize(16, 15));
        button->setGeometry(Dlu(def.x, def.y, 16, def.height));
        // Spill Replace opens a menu and does not stand for a lasting tool, so it cannot stay
        // pressed.
        button->setCheckable(def.id != CChromaKeyTool::ID_SPILL_REPLACE);
        button->setAutoRaise(false);
        m_buttons[def.id] = button;
        const int id = def.id;
        // m_spillMenu is read when the button is clicked, so it does not matter that the menu is
        // made further down.
        if (id == CChromaKeyTool::ID_SPILL_REPLACE)
            QObject::connect(button, &QToolButton::clicked, this, [this, button] { ShowMenuBeside(button, m_spillMenu); });
        else
            QObject::connect(button, &QToolButton::clicked, this, [this, send, id] {
                send(id);
                // The tool state decides what is pressed, not the click.
                UpdateButtons();
            });
    }
    const char *names[3] = {"spill", "matte", "detail"};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(QString::fromLatin1(names[i]), this);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(Dlu(kPairColumns[i], 0, kPairWidth, 9));
        // The slots are narrower and lower than the words in our dialog font: each label
        // takes a smaller size of it rather than cutting into its neighbour or its letters'
        // feet.
        QFont font = label->font();
        // Trying a font also sets it on the label, so the last size tried is the one that stays.
        const auto fits = [label](const QFont &f) {
            label->setFont(f);
            const QSize needed = label->sizeHint();
            return needed.width() <= label->width() && needed.height() <= label->height();
        };
        // Goes down in half points and stops at 5 even if the word still does not fit, which keeps
        // the loop finite.
        while (!fits(font) && font.pointSizeF() > 5.0)
            font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    auto *reset = new QToolButton(this);
    reset->setObjectName(QString::number(IDC_RESET));
    reset->setToolTip(QStringLiteral("Reset"));
    reset->setIcon(ChromaKeyToolIcon(IDC_RESET));
    reset->setIconSize(QSize(16, 15));
    reset->setAutoRaise(true);
    reset->setGeometry(Dlu(kResetX, 2, 16, 15));
    // Reset and Apply are not in the table. They are added to the map by hand so that Button finds
    // them too.
    m_buttons[IDC_RESET] = reset;
    QObject::connect(reset, &QToolButton::clicked, this, [this] { OnReset(); });
    auto *apply = new QToolButton(this);
    apply->setObjectName(QString::number(IDC_APPLY));
    apply->setToolTip(QStringLiteral("Apply"));
    apply->setIcon(ChromaKeyToolIcon(IDC_APPLY));
    apply->setIconSize(QSize(16, 15));
    apply->setAutoRaise(true);
    apply->setGeometry(Dlu(kResetX, 18, 16, 15));
    m_buttons[IDC_APPLY] = apply;
    QObject::connect(apply, &QToolButton::clicked, this, [this, apply] { ShowMenuBeside(apply, m_applyMenu); });

    m_line = new QFrame(this);
    m_line->setObjectName(QString::number(IDC_LINE));
    m_line->setFrameShape(QFrame::VLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_line->setGeometry(Dlu(kLineX, 1, 2, 33));

    m_spillMenu = new QMenu(this);
    FillFromResource(m_spillMenu, IDR_SPILL_MENU, [this, send](int id) {
        send(id);
        // The ticks show the images' modes, not the click.
        UpdateButtons();
    });
    // The three replacement modes carry the tick of the shown images' mode.
    for (QAction *action : m_spillMenu->actions()) {
        // Separators have no data and come out as 0, so they stay uncheckable.
        const int id = action->data().toInt();
        action->setCheckable(id == CChromaKeyTool::ID_SPILL_SOLID || id == CChromaKeyTool::ID_SPILL_COMPLEMENT || id == CChromaKeyTool::ID_SPILL_DEFOCUS);
    }
    m_applyMenu = new QMenu(this);
    FillFromResource(m_applyMenu, IDR_APPLY_MENU, [this](int id) { OnApplyCommand(id); });

    // The panels sit where the placeholder is, right of the line.
    const QPoint placeholder = Dlu(kPanelX, 2, 150, 30).topLeft();
    // The three panels share one place. UpdateButtons shows at most one of them, according to the
    // current operation.
    m_autoCompute = new AutoCompute(this);
    m_fineTune = new FineTune(this);
    m_spillColour = new SpillSuppressColor(this, m_lastSolidColour);
    for (QWidget *panel : {static_cast<QWidget *>(m_autoCompute), static_cast<QWidget *>(m_fineTune),
                           static_cast<QWidget *>(m_spillColour)})
        panel->move(placeholder);

    // Key and selection changes can come through the document and tool changes through the
    // application source, so the bar listens to both.
    m_doc.Attach(this);
    AppEventSource().Attach(this);
    // Puts m_state, the panels and the buttons into a known state until a selection change
    // arrives.
    ShowNoImage();
    return true;
}

// Returns null for an unknown id. UpdateButtons does not test for that, so the ids it asks for
// must be made in Create.
QToolButton *CImagePrimatteDlg::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CImagePrimatteDlg::ShowMenuBeside(QToolButton *button, QMenu *menu)
{
    if (!menu)
        return;
    const QSize hint = menu->sizeHint();
    // The menu opens at the button's right edge, centred on its height. With a button 30 high and
    // a menu 100 high it starts 15 - 50 = -35, that is 35 pixels above the button's top.
    const QPoint at = button->mapToGlobal(QPoint(button->width(), button->height() / 2 - hint.height() / 2));
    menu->popup(at);
}

// Brings the whole bar in line with the shared tool state, m_state and m_spillMode. It reads no
// image data, so ReadSpillReplaceMode must have run first when the images or their keys changed.
void CImagePrimatteDlg::UpdateButtons()
{
    const CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    Button(IDC_RESET)->setEnabled(true);
    Button(IDC_APPLY)->setEnabled(true);
    for (const ToolButtonDef &def : kToolButtons) {
        QToolButton *button = Button(def.id);
        // Undoes the table's encoding: an entry of -3 means view mode 2. An operation entry is
        // compared directly, and an entry of 0 is left alone.
        if (def.operation < 0)
            button->setChecked(state.viewMode == -def.operation - 1);
        else if (def.operation > 0)
            button->setChecked(state.operation == def.operation);
    }
    // Spill Replace is a push button: its picture shows whether spill replacement is the operation.
    Button(CChromaKeyTool::ID_SPILL_REPLACE)
        ->setIcon(ChromaKeyToolIcon(CChromaKeyTool::ID_SPILL_REPLACE, state.operation == KeyOpSpillPick));
    const int op = state.operation;
    // The line divides the buttons from a panel, so it shows only for the three operations that
    // have one.
    m_line->setVisible(op == KeyOpAutoCompute || op == KeyOpFineTune || op == KeyOpSpillPick);
    // Fine tuning works on the parameter text of a single image, so it is off for none and for
    // several.
    m_fineTune->SetEnabled(m_state == 1);
    m_autoCompute->setVisible(op == KeyOpAutoCompute);
    m_fineTune->setVisible(op == KeyOpFineTune);
    m_spillColour->setVisible(op == KeyOpSpillPick);
    // The numbers are the engine's replacement modes as read into m_spillMode. When that is -1, no
    // entry is ticked.
    const std::pair<int, int> ticks[] = {{CChromaKeyTool::ID_SPILL_COMPLEMENT, 0}, {CChromaKeyTool::ID_SPILL_SOLID, 1}, {CChromaKeyTool::ID_SPILL_DEFOCUS, 2}};
    for (const auto &[id, mode] : ticks)
        if (QAction *action = ActionOf(m_spillMenu, id))
            action->setChecked(m_spillMode == mode);
}

void CImagePrimatteDlg::ShowNoImage()
{
    // m_state is set before ReadSpillReplaceMode, which chooses what to read by it.
    m_state = 0;
    m_id.clear();
    m_ids = ID_LIST();
    m_fineTune->Reset();
    ReadSpillReplaceMode();
    UpdateButtons();
}

void CImagePrimatteDlg::ShowImage(const QString &id)
{
    // A blank image has no key to edit, so the bar behaves as if nothing were selected.
    if (JobImageAdjustments::Of(m_doc).IsImageBlank(id)) {
        ShowNoImage();
        return;
    }
    m_state = 1;
    m_id = id;
    const CHROMAKEY key = JobImageAdjustments::Of(m_doc).GetImageChromaKey(id);
    // Only an enabled key in parameter mode has a text to adjust; for any other key the panel is
    // emptied.
    if (key.enabled && key.mode == ChromaKeyParameters)
        m_fineTune->SetText(key.parameters);
    else
        m_fineTune->Reset();
    ReadSpillReplaceMode();
    UpdateButtons();
}

// Several images have no common parameter text, so the fine-tune panel is emptied and only the
// list is kept. m_id may still hold an earlier image, so it must be read only while m_state is 1.
void CImagePrimatteDlg::ShowImages(const ID_LIST &ids)
{
    m_state = 2;
    m_ids = ids;
    m_fineTune->Reset();
    ReadSpillReplaceMode();
    UpdateButtons();
}

// Finds the spill replacement mode to tick, or -1 when there is none or the images disagree. One
// engine serves all the images in turn.
void CImagePrimatteDlg::ReadSpillReplaceMode()
{
    const auto engine = components::CreateChromaKeyEngine();
    // Without an engine the previous mode stays, because it is cleared only after this test.
    if (!engine)
        return;
    m_spillMode = -1;
    auto modeOf = [&](const QString &id) {
        const CHROMAKEY key = JobImageAdjustments::Of(m_doc).GetImageChromaKey(id);
        std::int32_t mode = -1;
        // A key in another mode skips the engine and reports -1, and so does a text the engine
        // refuses.
        if (key.mode == ChromaKeyParameters
            && (FAILED(engine->SetParameterText(key.parameters)) || FAILED(engine->GetSpillReplaceMode(&mode))))
            mode = -1;
        return int(mode);
    };
    if (m_state == 1) {
        if (!JobImageAdjustments::Of(m_doc).IsImageBlank(m_id))
            m_spillMode = modeOf(m_id);
    } else if (m_state == 2) {
        // The first image that reports a mode sets it; any other answer after that clears it.
        bool holding = false;
        for (const QString &id : m_ids.Items()) {
            if (JobImageAdjustments::Of(m_doc).IsImageBlank(id))
                continue;
            const int mode = modeOf(id);
            // Images without a mode are passed over until the first one that has one: -1, 1, 1
            // ends as 1, while 1, -1 or 1, 2 ends as -1. After a mismatch the rest need not be
            // read.
            if (!holding) {
                m_spillMode = mode;
                holding = mode != -1;
            } else if (mode != m_spillMode) {
                m_spillMode = -1;
                break;
            }
        }
    }
}

// Copies the one shown image's key to the given images, leaving out blank ones. It does nothing
// for several images, since there is no single source then.
void CImagePrimatteDlg::CopyKeyToImages(const ID_LIST &ids)
{
    if (m_state != 1 || m_doc.IsReadOnly())
        return;
    // The key is read once before the loop, so it makes no difference if the source image is
    // itself in the list.
    const CHROMAKEY key = JobImageAdjustments::Of(m_doc).GetImageChromaKey(m_id);
    // While this is set, OnEvent ignores key changes, so the bar does not reload after each image
    // written.
    m_busy = true;
    ReportExceptions([&] {
        for (const QString &id : ids.Items())
            if (!JobImageAdjustments::Of(m_doc).IsImageBlank(id))
                JobImageAdjustments::Of(m_doc).SetImageChromaKey(id, key);
        // Called once after the loop and not per image, so that the copy is treated as one step.
        JobImageAdjustments::Of(m_doc).BeginChromaKeyUndoStep();
    });
    m_busy = false;
}

// Handles the Apply menu. "New" stores the key as the default for images to come; the other
// entries ask the document which images are meant and copy the key to them.
void CImagePrimatteDlg::OnApplyCommand(int id)
{
    if (id == ID_APPLY_NEW) {
        if (m_state == 1 && !m_doc.IsReadOnly())
            ImageDefaults::Instance().ChromaKey = JobImageAdjustments::Of(m_doc).GetImageChromaKey(m_id);
        return;
    }
    int kind = -1;
    if (id == ID_APPLY_REST)
        kind = ImageSetFromFirstSelected;
    else if (id == ID_APPLY_ALL)
        kind = ImageSetShown;
    else if (id == ID_APPLY_NEXT)
        kind = ImageSetAfterFirstSelected;
    if (kind < 0)
        return;
    // The event works as a question: a listener fills in ids and sets answered. With no answer
    // there is nothing to copy to.
    ImageSetRequestEvent request(kind);
    m_doc.FireEvent(request);
    if (!request.answered)
        return;
    if (kind == 3) {
        // This must be tested before front() below, which needs at least one id.
        if (request.ids.size() == 0)
            return;
        CopyKeyToImages(request.ids);
        // After copying, the selection moves on to the first image of the answer, so repeating the
        // command walks through the images.
        ImageSelectEvent select(ImageSelectEvent::Single, request.ids.Items().front(), ID_LIST());
        m_doc.FireEvent(select);
        return;
    }
    CopyKeyToImages(request.ids);
}

// Gives the shown images a default key. Only a reset of several images asks first, and a read-only
// document is left unchanged.
void CImagePrimatteDlg::OnReset()
{
    if (m_doc.IsReadOnly())
        return;
    if (m_state == 2 &&
        ShowMessageBox(QStringLiteral("Are you sure you want to reset the chroma key for the selected images?"), QString(),
                       MB_YESNO | MB_ICONQUESTION, this) != IDYES) {
        return;
    }
    if (m_state != 0) {
        m_busy = true;
        ReportExceptions([&] {
            // A default-constructed key is the reset state, and the same object is written to each
            // image.
            const CHROMAKEY reset;
            if (m_state == 1) {
                JobImageAdjustments::Of(m_doc).SetImageChromaKey(m_id, reset);
            } else {
                for (const QString &id : m_ids.Items())
                    if (!JobImageAdjustments::Of(m_doc).IsImageBlank(id))
                        JobImageAdjustments::Of(m_doc).SetImageChromaKey(id, reset);
            }
            JobImageAdjustments::Of(m_doc).BeginChromaKeyUndoStep();
        });
        m_busy = false;
        // OnEvent ignored the change while m_busy was set, so the fine-tune panel is reloaded
        // here.
        if (m_state == 1) {
            const CHROMAKEY key = JobImageAdjustments::Of(m_doc).GetImageChromaKey(m_id);
            if (key.enabled && key.mode == ChromaKeyParameters)
                m_fineTune->SetText(key.parameters);
            else
                m_fineTune->Reset();
        }
    }
    ReadSpillReplaceMode();
    UpdateButtons();
}

// A sample matters only to the two operations that take a colour; for others it is dropped. An
// unusable sample arrives as -1 and empties the fine-tune panel's colour.
void CImagePrimatteDlg::OnSample(const Variant &sample)
{
    const std::int32_t colour = SampleToColor(sample);
    const int op = ChromaKeyToolState().operation;
    if (op == KeyOpFineTune) {
        m_fineTune->SetColor(colour);
    } else if (op == KeyOpSpillPick) {
        m_spillColour->SetColor(colour);
        m_spillColour->OnBarChange();
    }
}

// The change event carries no detail that is used here, so the document is asked for the current
// selection. No answer counts as nothing selected.
void CImagePrimatteDlg::OnSelectionChange()
{
    ImageSelectionRequestEvent request;
    m_doc.FireEvent(request);
    if (request.answered && request.kind == SelectionOne)
        ShowImage(request.id);
    else if (request.answered && request.kind == SelectionSeveral)
        ShowImages(request.ids);
    else
        ShowNoImage();
}

// Gives the panel of the new operation a fresh start before UpdateButtons shows it: factors at 0,
// no sampled colour, or the last solid colour. The mask keeps the low 24 bits, so the stored
// colour cannot turn into the -1 that stands for none.
void CImagePrimatteDlg::OnOperationChange()
{
    const int op = ChromaKeyToolState().operation;
    if (op == KeyOpAutoCompute)
        m_autoCompute->SetFactors(0, 0);
    else if (op == KeyOpFineTune)
        m_fineTune->SetColor(-1);
    else if (op == KeyOpSpillPick)
        m_spillColour->SetColor(std::int32_t(ChromaKeyToolState().lastSolidColour & 0xFFFFFF));
    UpdateButtons();
}

// The single entry point for both event sources. The body runs inside ReportExceptions, so a
// failure is reported there while handling an event.
int32_t CImagePrimatteDlg::OnEvent(EventSource *, Event *event)
{
    ReportExceptions([&] {
        if (IsEventOf<ImageSelectionChangeEvent>(event)) {
            OnSelectionChange();
        } else if (IsEventOf<FileNewEvent>(event) || IsEventOf<FileOpenEvent>(event) || IsEventOf<FileCloseEvent>(event)) {
            ShowNoImage();
        } else if (auto *change = EventAs<ImageChromaKeyChangeEvent>(event)) {
            if (m_busy)
                return;
            // The panel reloads only for the image it shows, and that drops adjustments not yet
            // applied. The spill mode is read again for any image, since the changed one may be
            // among several selected.
            if (m_state == 1 && change->id == m_id) {
                const CHROMAKEY key = JobImageAdjustments::Of(m_doc).GetImageChromaKey(m_id);
                if (key.enabled && key.mode == ChromaKeyParameters)
                    m_fineTune->SetText(key.parameters);
                else
                    m_fineTune->Reset();
            }
            ReadSpillReplaceMode();
            UpdateButtons();
        } else if (IsEventOf<PrimatteOpChange>(event)) {
            OnOperationChange();
        } else if (IsEventOf<PrimatteViewChange>(event)) {
            // A view change affects only which buttons look pressed, so no image data is read
            // again.
            UpdateButtons();
        } else if (auto *sample = EventAs<PrimatteSendSample>(event)) {
            OnSample(sample->sample);
        }
    });
    return 0;
}
