/*
 * Edits a text object in a dialog whose toolbar sets font, size, colour and alignment. The text,
 * plain or curved, must be set before the dialog is shown, because the first show event arranges
 * the window and fits the toolbar to it. After that, toolbar handlers change the text object
 * directly and, apart from typing in the size box, call Refresh, which reads the format at the
 * selection back into the controls. Curved text is edited through a plain copy, which accept
 * writes back. Scaling is held at 1 during editing, and accept restores it.
 */
#include "screens/designer/DesignEditTextDlg.h"

#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "engine/imaging/TextFormat.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogFit.h"
#include "platform/ui/DialogLayout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSizeGrip>
#include <QStyleOptionToolButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using jvqImage::PARA_FORMAT;
using jvqImage::PFM_ALIGNMENT;
using jvqImage::SIZE_UNITS;
using jvqImage::TEXT_FORMAT;
using jvqImage::TEXT_WRAP_OFF;
using jvqImage::TEXT_WRAP_ON;
using jvqImage::TextObject;
using jvqImage::TFE_BOLD;
using jvqImage::TFE_ITALIC;
using jvqImage::TFE_UNDERLINE;
using jvqImage::TFM_BOLD;
using jvqImage::TFM_COLOR;
using jvqImage::TFM_FACE;
using jvqImage::TFM_ITALIC;
using jvqImage::TFM_SIZE;
using jvqImage::TFM_UNDERLINE;

namespace {

constexpr std::uint32_t kFormatAsked = 0x13F;
// A typed size below this is ignored, while a stepped one is raised to it.
constexpr double kSmallestSize = 0.1;

// The size the dialog last had during this run; it reopens at it.
QSize g_lastTextDialogSize;

// "%g" of the C library.
QString FormatG(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return QString::fromLatin1(buffer);
}

// Seven significant digits, a trailing point completed with "0": 1 shows as "1.0".
QString FormatSevenDigits(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.7g", v);
    QString text = QString::fromLatin1(buffer);
    // 12 becomes "12.0", but "1e+10" stays as it is. The test for "n" covers both "nan" and "inf",
    // where an added ".0" would make no sense.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QLatin1String(".0");
    return text;
}

// The toolbar's own pictures: a letter in the style it stands for, or the lines of an alignment.
QIcon LetterIcon(const QString &letter, bool bold, bool italic, bool underline)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// A negative vertical value selects the paragraph picture; otherwise the horizontal value is not
// used.
QIcon LinesIcon(int horizontal, int vertical)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    if (vertical < 0) {
        // Paragraph alignment: lines of unequal length against one side or centred.
        for (int i = 0; i < 4; ++i) {
            const int length = i % 2 ? 8 : 12;
            // The lines are 12 and 8 long in turn. Aligned right they start at 2 and 6 and both
            // end at 14; centred they start at 2 and 4.
            const int x = horizontal == 0 ? 2 : horizontal == 2 ? 14 - length : 8 - length / 2;
            p.drawLine(x, 3 + 3 * i, x + length, 3 + 3 * i);
        }
    } else {
        // Vertical alignment: a frame with a bar at its top, middle or bottom.
        p.drawRect(2, 1, 11, 13);
        const int y = vertical == 0 ? 3 : vertical == 1 ? 7 : 11;
        p.fillRect(4, y, 8, 2, Qt::black);
    }
    return QIcon(pixmap);
}

} // namespace

void CDesignTextToolButton::SetIndeterminate(bool on)
{
    if (m_indeterminate == on)
        return;
    m_indeterminate = on;
    update();
}

// Draws the button as usual and lays a grey pattern over it for a mixed selection. This state is
// separate from being checked, so it can be shown and cleared without touching the check.
void CDesignTextToolButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!m_indeterminate)
        return;
    QPainter p(this);
    p.fillRect(rect().adjusted(1, 1, -1, -1), QBrush(QColor(128, 128, 128, 110), Qt::Dense5Pattern));
}

// OnSizeEdited turns this form back into a size, so a change of units here has to be matched
// there. In parent units with a factor of 1, 0.25 shows as "25%". Plain sizes ignore the units
// altogether.
QString CDesignEditTextDlg::FormatSize(double size, bool plain, const SIZE_UNITS &units)
{
    if (plain)
        return FormatSevenDigits(size);
    const double shown = size * units.factor;
    switch (units.units) {
    case jvqImage::UNITS_INCH: return FormatG(shown) + QLatin1Char('"');
    case jvqImage::UNITS_MM: return FormatG(shown) + QLatin1String("mm");
    case jvqImage::UNITS_TWIP: return FormatG(shown) + QLatin1String("tw");
    case jvqImage::UNITS_PARENT: return FormatG(shown * 100) + QLatin1Char('%');
    default: return FormatSevenDigits(size);
    }
}

QStringList CDesignEditTextDlg::FontFamilies()
{
    QStringList families;
    for (const QString &family : QFontDatabase::families()) {
        // Bitmap fonts and the system's private families are left out, and below them fonts that
        // serve symbols only.
        if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isScalable(family))
            continue;
        const auto systems = QFontDatabase::writingSystems(family);
        if (systems.size() == 1 && systems.front() == QFontDatabase::Symbol)
            continue;
        families << family;
    }
    // The faces templates are written in show as themselves (drawn in their stand-ins).
    for (const char *face : {"Times New Roman", "Arial", "Microsoft Sans Serif", "Courier New"})
        families << QString::fromLatin1(face);
    // A face added above may also be installed, so it could otherwise appear twice.
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    return families;
}

CDesignEditTextDlg::CDesignEditTextDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Text"));
    setSizeGripEnabled(false);
    // The text box takes whatever room the window has, so on a small screen the window is
    // made smaller rather than scrolled.
    ui::SetShrinksToScreen(this);
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    m_control = place(new CJvqTextImageCtl(this), CDesignEditTextDlg::IDC_TEXT, 7, 7, 406, 120);
    const auto buttons = place.OkCancel(309, 134, 363, 134);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    // Enter belongs to the text, not to OK.
    m_ok->setDefault(false);
    // Buttons in a dialog are auto-default from the start and would take Enter again, so clearing
    // the default flag alone is not enough.
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    resize(place.Rect(0, 0, 420, 155).size());
    // The label list is part of the dialog but never offered: labels are set elsewhere.
    auto *labels = new QComboBox(this);
    SetDlgCtrlID(labels, CDesignEditTextDlg::IDC_LABEL);
    labels->setObjectName(QString::number(CDesignEditTextDlg::IDC_LABEL));
    labels->hide();
    // Comes after the control is made, because the toolbar code sets the control's event handler
    // and key hook.
    BuildToolbar();
    m_grip = new QSizeGrip(this);
}

// Finds a button by the object name that BuildToolbar gave it. The result is null for a button
// that Initialise removed, which happens only to the vertical group; the other buttons are at most
// hidden, and callers use them untested.
CDesignTextToolButton *CDesignEditTextDlg::Button(int id) const
{
    return m_toolbar->findChild<CDesignTextToolButton *>(QString::number(id));
}

void CDesignEditTextDlg::BuildToolbar()
{
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QString::number(IDR_TOOLBAR));
    m_toolbar->setIconSize(QSize(16, 16));
    // The button is named by its number for Button(), and its action "action" plus the number.
    // Initialise removes or hides entries through the actions.
    const auto add = [this](int id, const QIcon &icon, const QString &tip, bool checkable) {
        auto *button = new CDesignTextToolButton(m_toolbar);
        button->setObjectName(QString::number(id));
        button->setIcon(icon);
        button->setToolTip(tip);
        button->setCheckable(checkable);
        button->setAutoRaise(true);
        // A click must not take the focus from the text or the size box.
        button->setFocusPolicy(Qt::NoFocus);
        m_toolbar->addWidget(button)->setObjectName(QStringLiteral("action%1").arg(id));
        return button;
    };
    m_fontCombo = new QComboBox(m_toolbar);
    m_fontCombo->setObjectName(QString::number(CDesignEditTextDlg::IDC_FONT));
    m_fontCombo->setMinimumContentsLength(12);
    m_fontCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_toolbar->addWidget(m_fontCombo);
    m_toolbar->addSeparator();
    add(CDesignEditTextDlg::ID_FIT, LetterIcon(QStringLiteral("F"), false, false, false), QStringLiteral("Fit to frame"), true);
    m_sizeEdit = new QLineEdit(m_toolbar);
    m_sizeEdit->setObjectName(QString::number(CDesignEditTextDlg::IDC_SIZE));
    m_sizeEdit->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000.000mm")));
    m_toolbar->addWidget(m_sizeEdit);
    // The dialog watches the keys of this box, so that the up and down arrows step the size.
    m_sizeEdit->installEventFilter(this);
    m_toolbar->addWidget(MakeSpin(m_sizeEdit, QStringLiteral("sizeSpin"), [this](int steps) { StepSize(0.1 * steps); }))
        ->setObjectName(QStringLiteral("actionSizeSpin"));
    auto *kerningCaption = new QLabel(QStringLiteral(" Kerning "), m_toolbar);
    kerningCaption->setObjectName(QString::number(CDesignEditTextDlg::IDC_KERNING_CAPTION));
    m_toolbar->addWidget(kerningCaption)->setObjectName(QStringLiteral("action33320"));
    m_kerningEdit = new QLineEdit(m_toolbar);
    m_kerningEdit->setObjectName(QString::number(CDesignEditTextDlg::IDC_KERNING));
    m_kerningEdit->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00000%")));
    m_kerningEdit->installEventFilter(this);
    m_toolbar->addWidget(m_kerningEdit)->setObjectName(QStringLiteral("action33319"));
    m_toolbar->addWidget(MakeSpin(m_kerningEdit, QStringLiteral("kerningSpin"), [this](int steps) { StepKerning(steps); }))
        ->setObjectName(QStringLiteral("actionKerningSpin"));
    add(CDesignEditTextDlg::ID_WRAP, LetterIcon(QStringLiteral("W"), false, false, false), QStringLiteral("Word wrap"), true);
    add(CDesignEditTextDlg::ID_LARGER, LetterIcon(QStringLiteral("+"), true, false, false), QStringLiteral("Larger"), false);
    add(CDesignEditTextDlg::ID_SMALLER, LetterIcon(QStringLiteral("-"), true, false, false), QStringLiteral("Smaller"), false);
    m_toolbar->addSeparator();
    add(CDesignEditTextDlg::ID_BOLD, LetterIcon(QStringLiteral("B"), true, false, false), QStringLiteral("Bold"), true);
    add(CDesignEditTextDlg::ID_ITALIC, LetterIcon(QStringLiteral("I"), false, true, false), QStringLiteral("Italic"), true);
    add(CDesignEditTextDlg::ID_UNDERLINE, LetterIcon(QStringLiteral("U"), false, false, true), QStringLiteral("Underline"), true);
    m_toolbar->addSeparator();
    m_colourButton = new CColorButton(m_toolbar);
    m_colourButton->setObjectName(QString::number(CDesignEditTextDlg::IDC_TEXT_COLOUR));
    m_colourButton->setFixedSize(24, 20);
    m_toolbar->addWidget(m_colourButton);
    m_toolbar->addSeparator();
    // A button group is exclusive by default. The numbers 0 to 2 are the alignment values
    // themselves: a click passes them to OnAlignment, and Refresh compares them with the
    // paragraph's alignment.
    auto *align = new QButtonGroup(this);
    align->addButton(add(CDesignEditTextDlg::ID_ALIGN_LEFT, LinesIcon(0, -1), QStringLiteral("Align left"), true), 0);
    align->addButton(add(CDesignEditTextDlg::ID_ALIGN_CENTRE, LinesIcon(1, -1), QStringLiteral("Centre"), true), 1);
    align->addButton(add(CDesignEditTextDlg::ID_ALIGN_RIGHT, LinesIcon(2, -1), QStringLiteral("Align right"), true), 2);
    m_toolbar->addSeparator()->setObjectName(QStringLiteral("verticalSeparator"));
    // Here too the button numbers are the values, given to SetVerticalAlignment as they are: 0
    // top, 1 middle, 2 bottom.
    auto *vertical = new QButtonGroup(this);
    vertical->addButton(add(CDesignEditTextDlg::ID_TOP, LinesIcon(0, 0), QStringLiteral("Top"), true), 0);
    vertical->addButton(add(CDesignEditTextDlg::ID_MIDDLE, LinesIcon(0, 1), QStringLiteral("Middle"), true), 1);
    vertical->addButton(add(CDesignEditTextDlg::ID_BOTTOM, LinesIcon(0, 2), QStringLiteral("Bottom"), true), 2);

    for (auto [id, mask, bit] : {std::tuple{CDesignEditTextDlg::ID_BOLD, 0x02u, 0x1u}, std::tuple{CDesignEditTextDlg::ID_ITALIC, 0x04u, 0x2u},
                                  std::tuple{CDesignEditTextDlg::ID_UNDERLINE, 0x08u, 0x4u}}) {
        // The captures are written out as copies because, before C++20, a lambda cannot capture a
        // structured binding by name. The work is wrapped in ReportExceptions, as Qt does not
        // support exceptions that pass through its signal delivery.
        connect(Button(id), &QToolButton::clicked, this,
                [this, id = id, mask = mask, bit = bit] { ReportExceptions([&] { OnEffectClicked(id, mask, bit); }); });
    }
    connect(align, &QButtonGroup::idClicked, this,
            [this](int a) { ReportExceptions([&] { OnAlignment(std::uint32_t(a)); }); });
    connect(vertical, &QButtonGroup::idClicked, this, [this](int v) { ReportExceptions([&] { OnVerticalAlignment(v); }); });
    // The clicked signal comes only from the user, not from setChecked, so setting the button from
    // code does not write back to the text.
    connect(Button(CDesignEditTextDlg::ID_FIT), &QToolButton::clicked, this, [this](bool on) {
        ReportExceptions([&] {
            m_text->SetFitToFrame(on);
            m_control->update();
            Refresh();
        });
    });
    connect(Button(CDesignEditTextDlg::ID_WRAP), &QToolButton::clicked, this, [this](bool on) {
        ReportExceptions([&] {
            m_text->SetWrapMode(on ? TEXT_WRAP_ON : TEXT_WRAP_OFF);
            m_control->update();
            Refresh();
        });
    });
    connect(Button(CDesignEditTextDlg::ID_LARGER), &QToolButton::clicked, this, [this] { ReportExceptions([&] { StepSize(0.1); }); });
    connect(Button(CDesignEditTextDlg::ID_SMALLER), &QToolButton::clicked, this, [this] { ReportExceptions([&] { StepSize(-0.1); }); });
    // textEdited is not sent for setText, so the text that Refresh puts in does not come back as
    // input.
    connect(m_sizeEdit, &QLineEdit::textEdited, this, [this] { ReportExceptions([&] { OnSizeEdited(); }); });
    connect(m_fontCombo, &QComboBox::activated, this, [this](int index) {
        ReportExceptions([&] {
            // Choosing a font moved the focus to the list. It goes back to the text, so that
            // typing continues there.
            m_control->setFocus();
            TEXT_FORMAT format;
            format.mask = TFM_FACE;
            format.charSet = 0;
            format.SetFace(m_fontCombo->itemText(index));
            ApplyFormat(format);
        });
    });
    connect(m_colourButton, &CColorButton::colorChosen, this, [this](std::uint32_t colour) {
        ReportExceptions([&] {
            m_control->setFocus();
            TEXT_FORMAT format;
            format.mask = TFM_COLOR;
            format.color = colour;
            ApplyFormat(format);
        });
    });
    // Whatever the event, the insertion format is brought up to date first, because Refresh shows
    // that format when nothing is selected.
    m_control->SetEventHandler([this](int, int, int, int) {
        ReportExceptions([&] {
            ContinueFormatAtCaret();
            Refresh();
        });
    });
    // 13 is the carriage return. The restrictions are read at each key press, so they may be set
    // after the toolbar was built.
    m_control->SetKeyPressHook([this](int &key) {
        if (key == 13 && (m_restrictions & RESTRICT_ONE_LINE))
            key = 0;
    });
    m_fontCombo->addItems(FontFamilies());
}

// Has to be called before the dialog is first shown, since Initialise throws without a text. The
// object is shared, not copied, so edits reach the caller's text directly. Its own scaling is
// remembered for accept.
void CDesignEditTextDlg::SetTextObject(std::shared_ptr<TextObject> text, std::uint32_t restrictions)
{
    if (!text)
        ThrowComError(E_POINTER);
    m_text = std::move(text);
    m_restrictions = restrictions;
    m_scaling = m_text->GetScaling();
    m_text->SetScaling(1.0);
}

void CDesignEditTextDlg::SetCurvedTextObject(std::shared_ptr<jvqImage::CurvedTextObject> curved,
                                             std::uint32_t restrictions)
{
    if (!curved)
        ThrowComError(E_POINTER);
    m_curved = std::move(curved);
    // Editing works on this copy, and the curved object gets the text back only in accept.
    m_text = jvqImage::CopyCurvedToText(m_curved);
    // Curved text is one line, fitted and vertically centred, so the controls for these choices
    // are withheld in addition to what the caller asked for.
    m_restrictions = restrictions | RESTRICT_NO_FIT | RESTRICT_ONE_LINE | RESTRICT_NO_VERTICAL;
    m_text->SetFitToFrame(true);
    m_text->SetVerticalAlignment(1);
    // The curved object and its copy each have a scaling, kept in separate fields and put back
    // separately.
    m_curvedScaling = m_curved->GetScaling();
    m_curved->SetScaling(1.0);
    m_scaling = m_text->GetScaling();
    m_text->SetScaling(1.0);
}

// The conversion stops at the percent sign, so "105%" gives 1.05. Empty or unreadable text and
// negative numbers give 0.
double CDesignEditTextDlg::KerningShown() const
{
    return std::max(0.0, std::atof(m_kerningEdit->text().toLatin1().constData()) * 0.01);
}

// One step is five percentage points: from "100%" upwards gives "105%". It needs the kerning box,
// which exists only for curved text once the dialog has been initialised.
void CDesignEditTextDlg::StepKerning(int steps)
{
    const double kerning = std::max(0.0, KerningShown() + 0.05 * steps);
    m_kerningEdit->setText(FormatG(kerning * 100) + QLatin1Char('%'));
}

void CDesignEditTextDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Showing the dialog again must not move the controls down a second time or remove toolbar
    // entries again.
    if (m_initialised)
        return;
    m_initialised = true;
    // Layout: the toolbar on top, the control, OK and Cancel moved down by its height.
    const int bar = m_toolbar->sizeHint().height();
    m_toolbar->setGeometry(0, 0, width(), bar);
    for (QWidget *w : {static_cast<QWidget *>(m_control), static_cast<QWidget *>(m_ok), static_cast<QWidget *>(m_cancel)})
        w->move(w->x(), w->y() + bar);
    resize(width(), height() + bar);
    // Taken after the toolbar's height was added. Until it is set, resizeEvent leaves the layout
    // alone; from then on, the measures taken here are what it works from.
    m_baseline = size();
    m_controlRect = m_control->geometry();
    m_okFromCorner = QPoint(width(), height()) - m_ok->pos();
    m_cancelFromCorner = QPoint(width(), height()) - m_cancel->pos();
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
    if (g_lastTextDialogSize.isValid()) {
        // Moving by half the growth keeps the window centred where it was: 100 wider means 50
        // further left. The resize then lays out the controls through resizeEvent.
        const QSize grow = g_lastTextDialogSize - size();
        move(x() - grow.width() / 2, y() - grow.height() / 2);
        resize(g_lastTextDialogSize);
    }
    ReportExceptions([&] { Initialise(); });
    m_control->setFocus();
}

void CDesignEditTextDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!m_baseline.isValid())
        return;
    // Reached only once the baseline is known, so the sizes passed through while the dialog is
    // built do not replace the remembered one.
    g_lastTextDialogSize = size();
    // The growth is counted from the baseline, not from the last size, so rounding or repeated
    // events add up to nothing. From 600 by 300 to 700 by 340, the text box gets 100 wider and 40
    // higher, while the buttons keep their distance from the lower right corner.
    const QSize grow = size() - m_baseline;
    m_control->setGeometry(m_controlRect.adjusted(0, 0, grow.width(), grow.height()));
    const QPoint corner(width(), height());
    m_ok->move(corner - m_okFromCorner);
    m_cancel->move(corner - m_cancelFromCorner);
    m_toolbar->setGeometry(0, 0, width(), m_toolbar->sizeHint().height());
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
}

// Runs once, from the first show event, and takes away for good the toolbar entries that the kind
// of text does not use.
void CDesignEditTextDlg::Initialise()
{
    if (!m_text)
        ThrowComError(E_POINTER);
    m_control->SetObject(m_text);
    // Kerning belongs to the curved form only; the vertical group to the text form only.
    const auto removeAction = [this](const QString &name) {
        // An action made by addWidget owns its widget and deletes it with itself.
        delete m_toolbar->findChild<QAction *>(name);
    };
    if (m_curved) {
        for (int id : {CDesignEditTextDlg::ID_TOP, CDesignEditTextDlg::ID_MIDDLE, CDesignEditTextDlg::ID_BOTTOM})
            removeAction(QStringLiteral("action%1").arg(id));
        removeAction(QStringLiteral("verticalSeparator"));
        // Stays at 1, shown as "100%", if the object cannot tell its kerning.
        double kerning = 1.0;
        ReportExceptions([&] { kerning = m_curved->GetKerning(); });
        m_kerningEdit->setText(FormatG(kerning * 100) + QLatin1Char('%'));
    } else {
        removeAction(QStringLiteral("action33320"));
        removeAction(QStringLiteral("action33319"));
        removeAction(QStringLiteral("actionKerningSpin"));
        // The box was deleted with its action above, so the pointer is cleared. eventFilter tests
        // it before use.
        m_kerningEdit = nullptr;
    }
    // The toolbar shows its buttons through their actions.
    for (int id : {CDesignEditTextDlg::ID_FIT, CDesignEditTextDlg::ID_WRAP, CDesignEditTextDlg::ID_TOP, CDesignEditTextDlg::ID_ALIGN_CENTRE, CDesignEditTextDlg::ID_BOTTOM, CDesignEditTextDlg::ID_LARGER, CDesignEditTextDlg::ID_SMALLER}) {
        const bool hidden = (id == CDesignEditTextDlg::ID_FIT && (m_restrictions & RESTRICT_NO_FIT))
                            || (id == CDesignEditTextDlg::ID_WRAP && (m_restrictions & RESTRICT_ONE_LINE))
                            || ((id == CDesignEditTextDlg::ID_TOP || id == CDesignEditTextDlg::ID_ALIGN_CENTRE || id == CDesignEditTextDlg::ID_BOTTOM)
                                && (m_restrictions & RESTRICT_NO_VERTICAL))
                            || id == CDesignEditTextDlg::ID_LARGER || id == CDesignEditTextDlg::ID_SMALLER;
        // For curved text the vertical actions are already gone, so the lookup may give null.
        if (QAction *action = m_toolbar->findChild<QAction *>(QStringLiteral("action%1").arg(id)))
            action->setVisible(!hidden);
    }
    Button(CDesignEditTextDlg::ID_FIT)->setChecked(m_text->GetFitToFrame());
    Button(CDesignEditTextDlg::ID_WRAP)->setChecked(m_text->GetWrapMode() != TEXT_WRAP_OFF);
    const int valign = m_text->GetVerticalAlignment();
    // Values other than 0 and 2 count as middle. For curved text there is no such button, hence
    // the test.
    if (CDesignTextToolButton *button = Button(valign == 0 ? CDesignEditTextDlg::ID_TOP : valign == 2 ? CDesignEditTextDlg::ID_BOTTOM : CDesignEditTextDlg::ID_MIDDLE))
        button->setChecked(true);
    // Typing continues in the format of the text at the caret.
    ContinueFormatAtCaret();
    Refresh();
}

void CDesignEditTextDlg::ContinueFormatAtCaret()
{
    const int start = m_control->GetSelStart(), end = m_control->GetSelEnd();
    // A selection has its own format, and an empty text has no character to take one from. The
    // count includes the closing mark, so 1 means empty.
    if (end > start || m_text->GetCount() <= 1)
        return;
    // The character before the caret: at the end of the text the caret stands on the closing
    // mark, whose format is not the text's.
    TEXT_FORMAT at;
    at.mask = kFormatAsked;
    // With the caret at 3 this reads character 2. At 0 there is nothing before the caret, so the
    // first character is read.
    m_text->GetCharFormat(start > 0 ? start - 1 : 0, 1, &at);
    // Set again because the read may have changed the mask, and the insertion format is to carry
    // all the properties asked for.
    at.mask = kFormatAsked;
    m_text->SetInsertionFormat(at);
}

// Builds an up and a down button that call the step function with 1 and -1, repeating while held.
// They keep a plain pointer to the edit, so the two must leave the toolbar together, as Initialise
// does for kerning.
QWidget *CDesignEditTextDlg::MakeSpin(QLineEdit *edit, const QString &name, const std::function<void(int)> &step)
{
    auto *spin = new QWidget(m_toolbar);
    spin->setObjectName(name);
    auto *column = new QVBoxLayout(spin);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const auto &[arrow, steps, tip] : {std::tuple{Qt::UpArrow, 1, QStringLiteral("Up")},
                                            std::tuple{Qt::DownArrow, -1, QStringLiteral("Down")}}) {
        auto *button = new QToolButton(spin);
        button->setObjectName(name + tip);
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(16, 10);
        column->addWidget(button);
        connect(button, &QToolButton::clicked, this, [edit, step, steps = steps] {
            ReportExceptions([&] { step(steps); });
            // The spin keeps the focus while it is stepped: the arrow keys then go on stepping.
            if (edit->isEnabled())
                edit->setFocus();
        });
    }
    return spin;
}

// A fitted text shows bare numbers, but only where fitting is offered as a choice. Curved text is
// fitted as well, yet shows its units because its restrictions include RESTRICT_NO_FIT.
bool CDesignEditTextDlg::ShowsPlainSizes() const
{
    return m_text->GetFitToFrame() && !(m_restrictions & RESTRICT_NO_FIT);
}

void CDesignEditTextDlg::ResetEmptySize()
{
    // Not refreshed again from here: an empty text would post this once more, for ever.
    ReportExceptions([&] {
        TEXT_FORMAT format;
        format.mask = TFM_SIZE;
        format.size = 1.0;
        // The length is the largest int, so the range reaches the end of the text whatever its
        // count, closing mark included.
        m_text->SetCharFormat(0, 0x7FFFFFFF, format);
        m_text->SetInsertionFormat(format);
        m_control->update();
    });
}

void CDesignEditTextDlg::Refresh()
{
    // The flag stops a nested call and also makes OnSizeEdited ignore changes while the controls
    // are being filled.
    if (!m_text || m_refreshing)
        return;
    m_refreshing = true;
    const int count = m_text->GetCount();
    // Queued, so the format is changed only after this pass has finished reading it. The call is
    // dropped if the dialog is destroyed first.
    if (count <= 1)
        QMetaObject::invokeMethod(this, [this] { ResetEmptySize(); }, Qt::QueuedConnection);
    // Five characters and the closing mark make a count of 6 and a length of 5.
    const int length = std::max(0, count - 1);
    const int start = m_control->GetSelStart(), end = m_control->GetSelEnd();
    TEXT_FORMAT format;
    // For a selection, a bit missing from the mask afterwards is taken as a property that differs
    // within it; the controls below then show blank or veiled. Without a selection, the format for
    // the next typed character is shown.
    if (end > start) {
        format.mask = kFormatAsked;
        m_text->GetCharFormat(start, end - start, &format);
    } else {
        format = m_text->GetInsertionFormat();
    }
    const QString face = format.Face();
    // A mixed or empty face, and one that is not in the list, leaves the list without a choice.
    m_fontCombo->setCurrentIndex((format.mask & TFM_FACE) && !face.isEmpty() ? m_fontCombo->findText(face) : -1);

    {
        // The text set here is no input. The edit is not disabled for it: disabling the
        // focused edit would take the focus from it while its spin is stepped.
        const QSignalBlocker quiet(m_sizeEdit);
        m_sizeEdit->setText((format.mask & TFM_SIZE) ? FormatSize(format.size, ShowsPlainSizes(), m_text->GetSizeUnits())
                                                     : QString());
    }
    // In a fitted text the size can be changed only for a part. With a length of 5, selecting 0 to
    // 5 disables the box and 0 to 4 does not. A caret in a text that is not empty leaves it
    // enabled.
    const bool whole = length == 0 || (start == 0 && end >= length);
    m_sizeEdit->setEnabled(!(Button(CDesignEditTextDlg::ID_FIT)->isChecked() && whole));
    if (auto *spin = m_toolbar->findChild<QWidget *>(QStringLiteral("sizeSpin")))
        spin->setEnabled(m_sizeEdit->isEnabled());

    for (auto [id, mask, bit] : {std::tuple{CDesignEditTextDlg::ID_BOLD, TFM_BOLD, TFE_BOLD}, std::tuple{CDesignEditTextDlg::ID_ITALIC, TFM_ITALIC, TFE_ITALIC},
                                  std::tuple{CDesignEditTextDlg::ID_UNDERLINE, TFM_UNDERLINE, TFE_UNDERLINE}}) {
        CDesignTextToolButton *button = Button(id);
        button->SetIndeterminate(!(format.mask & mask));
        button->setChecked((format.mask & mask) && (format.effects & bit));
    }
    if (format.mask & TFM_COLOR)
        m_colourButton->SetColor(format.color);
    else {
        // Mixed colours are shown as the dialog's own button colour, so the button looks empty.
        // Red goes in the lowest byte: red F0, green F1 and blue F2 make F2F1F0.
        const QColor face = palette().color(QPalette::Button);
        m_colourButton->SetColor(std::uint32_t(face.red()) | std::uint32_t(face.green()) << 8 | std::uint32_t(face.blue()) << 16);
    }
    PARA_FORMAT para;
    para.mask = PFM_ALIGNMENT;
    // A caret has no length, so at least one character is asked about to get the alignment of its
    // paragraph.
    m_text->GetParaFormat(start, std::max(1, end - start), &para);
    const bool uniform = para.mask & PFM_ALIGNMENT;
    for (auto [id, value] : {std::pair{CDesignEditTextDlg::ID_ALIGN_LEFT, 0u}, std::pair{CDesignEditTextDlg::ID_ALIGN_CENTRE, 1u}, std::pair{CDesignEditTextDlg::ID_ALIGN_RIGHT, 2u}}) {
        Button(id)->SetIndeterminate(!uniform);
        // With mixed alignments no button is newly checked, and the earlier check remains under
        // the veil.
        if (uniform && para.alignment == value)
            Button(id)->setChecked(true);
    }
    m_refreshing = false;
}

// Only the properties named in the mask are meant to change. Without a selection, they apply to
// what is typed next.
void CDesignEditTextDlg::ApplyFormat(const TEXT_FORMAT &format)
{
    const int start = m_control->GetSelStart(), end = m_control->GetSelEnd();
    if (end > start)
        m_text->SetCharFormat(start, end - start, format);
    else
        m_text->SetInsertionFormat(format);
    m_control->update();
    Refresh();
}

void CDesignEditTextDlg::OnEffectClicked(int id, std::uint32_t mask, std::uint32_t bit)
{
    CDesignTextToolButton *button = Button(id);
    button->SetIndeterminate(false);
    TEXT_FORMAT format;
    format.mask = mask;
    // The button has already changed its check when the click arrives. A mixed selection was shown
    // unchecked, so the first click sets the effect on the whole of it.
    format.effects = button->isChecked() ? bit : 0;
    ApplyFormat(format);
}

void CDesignEditTextDlg::OnAlignment(std::uint32_t alignment)
{
    for (int id : {CDesignEditTextDlg::ID_ALIGN_LEFT, CDesignEditTextDlg::ID_ALIGN_CENTRE, CDesignEditTextDlg::ID_ALIGN_RIGHT})
        Button(id)->SetIndeterminate(false);
    const int start = m_control->GetSelStart(), end = m_control->GetSelEnd();
    PARA_FORMAT para;
    para.mask = PFM_ALIGNMENT;
    para.alignment = alignment;
    // A caret counts as one character, so the paragraph it stands in is aligned.
    m_text->SetParaFormat(start, std::max(1, end - start), para);
    m_control->update();
    Refresh();
}

void CDesignEditTextDlg::OnVerticalAlignment(int alignment)
{
    m_text->SetVerticalAlignment(alignment);
    const int key = m_control->GetLayoutKey();
    // Set to another value and back, so the control is given a change although the key ends as it
    // was.
    m_control->SetLayoutKey(-1);
    m_control->SetLayoutKey(key);
    m_control->update();
    Refresh();
}

// Does not call Refresh, which would rewrite the box while the user is still typing in it.
void CDesignEditTextDlg::OnSizeEdited()
{
    if (!m_sizeEdit->isEnabled() || m_refreshing)
        return;
    // The conversion stops at the unit, so "12.5mm" gives 12.5. Empty or half-typed text gives 0
    // and is ignored until it makes a size.
    const double v = std::atof(m_sizeEdit->text().toLatin1().constData());
    if (v < kSmallestSize)
        return;
    const SIZE_UNITS units = m_text->GetSizeUnits();
    double size = v;
    // The reverse of FormatSize: with a factor of 1, "25%" becomes 0.25. For units that FormatSize
    // shows as plain numbers, the typed value is already the size.
    if (!ShowsPlainSizes()) {
        if (units.units == jvqImage::UNITS_PARENT)
            size = v / (units.factor * 100);
        else if (units.units >= jvqImage::UNITS_INCH && units.units <= jvqImage::UNITS_TWIP)
            size = v / units.factor;
    }
    // Written as a negated comparison so that a value that is not a number is refused too. A
    // factor of 0 would give infinity, which the second test stops.
    if (!(size >= kSmallestSize) || !std::isfinite(size))
        return;
    TEXT_FORMAT format;
    format.mask = TFM_SIZE;
    format.size = size;
    const int start = m_control->GetSelStart(), end = m_control->GetSelEnd();
    if (end > start)
        m_text->SetCharFormat(start, end - start, format);
    else
        m_text->SetInsertionFormat(format);
    m_control->update();
}

// The step applies to the stored size, not to the number shown in units.
void CDesignEditTextDlg::StepSize(double step)
{
    const int start = m_control->GetSelStart(), end = m_control->GetSelEnd();
    const auto stepped = [step](double size) { return std::max(kSmallestSize, size + step); };
    if (end <= start) {
        TEXT_FORMAT format = m_text->GetInsertionFormat();
        format.mask = TFM_SIZE;
        format.size = stepped(format.size);
        m_text->SetInsertionFormat(format);
    } else {
        // Run by run, so that sizes keep their differences.
        int a = start, b = end;
        const int last = end;
        // Shrinks the range from its end until it has one size, steps it, then goes on behind it.
        // If a selection of 0 to 10 has size 12 up to 3 and 20 after that, 0 to 3 becomes 12.1,
        // then 3 to 10 becomes 20.1. A stepped run is not read again, so nothing is stepped twice.
        while (true) {
            TEXT_FORMAT format;
            format.mask = TFM_SIZE;
            m_text->GetCharFormat(a, b - a, &format);
            if (!(format.mask & TFM_SIZE)) {
                // A single character that still reports no size cannot be divided further, so the
                // stepping ends here.
                if (b - a < 2)
                    break;
                --b;
                continue;
            }
            format.mask = TFM_SIZE;
            format.size = stepped(format.size);
            m_text->SetCharFormat(a, b - a, format);
            if (b == last)
                break;
            a = b;
            b = last;
        }
    }
    m_control->update();
    Refresh();
}

// Arrow keys in the two number boxes step their values. Returning true keeps the key from the box
// itself, and other keys go on as usual.
bool CDesignEditTextDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (m_kerningEdit && watched == m_kerningEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            StepKerning(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    if (watched == m_sizeEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            ReportExceptions([&] { StepSize(key == Qt::Key_Up ? 0.1 : -0.1); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CDesignEditTextDlg::accept()
{
    if (m_text)
        m_text->SetScaling(m_scaling);
    if (m_curved) {
        // The text goes over first and the scaling and kerning are set after it, so these values
        // are the ones that stay in the curved object. Kerning is read from its box only here, as
        // stepping or typing it changes nothing else.
        jvqImage::CopyTextToCurved(m_text, m_curved);
        m_curved->SetScaling(m_curvedScaling);
        m_curved->SetKerning(KerningShown());
    }
    QDialog::accept();
}
