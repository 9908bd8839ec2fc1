/*
 * Input handlers reduce mouse, focus and window changes to a hover flag and a menu-open flag.
 * Painting combines these with the base class's down state, the check state and the mode to choose
 * colours, border and picture. SetBitmaps prepares the pictures beforehand, so painting only picks
 * a slot, and an empty hover slot means a button without pictures. With a menu set, a left press
 * goes to OpenMenu, which blocks until the menu closes and then queues the chosen command.
 * DDX_OwnerDrawButton swaps a button into a dialog and finishes with PreSubclassWindow, which sets
 * the mode.
 */
#include "controls/OwnerDrawButton.h"

#include "common/MemDC.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <map>
#include <stdexcept>

namespace {

// The table is built on the first call, so pictures can be registered even while other static
// objects are being constructed.
std::map<int, QImage> &BitmapTable()
{
    static std::map<int, QImage> table;
    return table;
}

// The picture with pixels of the transparent colour made fully transparent (the mask of the picture).
QImage Prepared(const QImage &source, COLORREF transparent)
{
    if (source.isNull())
        return QImage();
    // A 32-bit format lets each scan line be read as QRgb values. The non-const scanLine call
    // detaches the copy, so the caller's image stays unchanged.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    // Alpha is masked off on both sides of the comparison, so a pixel of the key colour matches
    // whatever its opacity.
    const QRgb key = ColorFromRef(transparent).rgb() & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return image;
}

// Applies f to each pixel that is not fully transparent, so the cut-out area of a prepared picture
// stays 0. f must carry the alpha over itself.
template <class F>
QImage Derived(const QImage &image, F f)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (qAlpha(line[x]) != 0)
                line[x] = f(line[x]);
    }
    return out;
}

// Weighted brightness, with the fraction cut off: pure red gives 0.299 * 255 = 76.2, so 76.
int GreyOf(QRgb p)
{
    return int(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
}

} // namespace

COwnerDrawButton::COwnerDrawButton(QWidget *parent) : QPushButton(parent)
{
    ResetColours();
    setAttribute(Qt::WA_Hover);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
    // keep the hover state current.
    setMouseTracking(true);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // Only a click from the keyboard gets here with a menu: a mouse press opens the menu itself.
        if (m_menu && !m_menuOpen)
            OpenMenu(true);
    });
}

COwnerDrawButton::~COwnerDrawButton() = default;

// All three states get the same pair, so hover and focus do not change the background by
// themselves. The colours are copies and must be fetched again when the palette changes.
void COwnerDrawButton::ResetColours()
{
    const QColor face = ColorFromRef(GetSysColor(COLOR_BTNFACE));
    const QColor text = ColorFromRef(GetSysColor(COLOR_BTNTEXT));
    m_hoverColours = m_normalColours = m_focusColours = ColourPair{face, text};
}

void COwnerDrawButton::PreSubclassWindow(unsigned style)
{
    m_buttonType = style & 0x1F;
    // Any type but a plain push button puts the button in check-box mode; a default push button too.
    m_mode = (style & 0xF) != 0 ? ButtonMode::CheckBox : ButtonMode::Push;
    // The default flag is only raised here; any other style leaves it as it was. Style 1 thus
    // gives check-box mode with the default flag set.
    if ((style & 0xF) == BS_DEFPUSHBUTTON) {
        m_default = 1;
        m_buttonType = 0;
    }
    setDefault(m_default != 0);
    update();
}

// Changes neither the mode nor the check state. Other types, such as 0xB, leave the default flag
// alone and only cause a repaint.
void COwnerDrawButton::SetButtonStyle(unsigned style)
{
    const unsigned type = style & 0xF;
    if (type == 0 || type == 1) {
        m_default = int(type);
        setDefault(m_default != 0);
    }
    update();
}

void COwnerDrawButton::SetCheck(int check)
{
    if (!IsCheckBoxMode())
        return;
    // Both 1 and 2 are stored as 1, and any other value unchecks, so GetCheck returns just 0 or 1.
    m_checked = (check == 1 || check == 2) ? 1 : 0;
    repaint();
}

// A second registration under the same id replaces the first. Buttons already set up keep their
// pictures, since they hold their own prepared images.
void COwnerDrawButton::RegisterBitmapResource(int id, const QImage &image)
{
    BitmapTable()[id] = image;
}

void COwnerDrawButton::FreeImages()
{
    for (QImage &image : m_images)
        image = QImage();
}

int COwnerDrawButton::SetBitmapResources(int inId, COLORREF inTransparent, int normalId, COLORREF normalTransparent,
                                         int disabledId, COLORREF disabledTransparent, int checkedId,
                                         COLORREF checkedTransparent)
{
    // An unknown id gives a null image, the same result as an id registered with a null image.
    auto lookup = [](int id) {
        const auto it = BitmapTable().find(id);
        return it == BitmapTable().end() ? QImage() : it->second;
    };
    const QImage hover = lookup(inId);
    const QImage normal = normalId > 0 ? lookup(normalId) : QImage();
    const QImage disabled = disabledId > 0 ? lookup(disabledId) : QImage();
    const QImage checked = checkedId > 0 ? lookup(checkedId) : QImage();
    // An optional picture that was asked for but not found fails the whole set: normalId 7 without
    // an entry returns 1 even when the hover picture exists. Negative ids skip the lookup and
    // reach SetBitmaps as the grey or darker request.
    if (hover.isNull() || (normalId > 0 && normal.isNull()) || (disabledId > 0 && disabled.isNull()) ||
        (checkedId > 0 && checked.isNull())) {
        FreeImages();
        update();
        return 1;
    }
    return SetBitmaps(hover, inTransparent, normalId, normal, normalTransparent, disabled, disabledTransparent, checked,
                      checkedTransparent);
}

int COwnerDrawButton::SetBitmaps(const QImage &hover, COLORREF hoverTransparent, int normalId, const QImage &normal,
                                 COLORREF normalTransparent, const QImage &disabled, COLORREF disabledTransparent,
                                 const QImage &checked, COLORREF checkedTransparent)
{
    // Clearing first keeps a picture of the previous set, such as the checked one, from surviving
    // a call that does not supply it.
    FreeImages();
    if (hover.isNull()) {
        update();
        return 1;
    }
    // The hover slot must be filled first, because the grey, darker and pale copies are made from
    // it with its transparent pixels already cut out.
    m_images[IMAGE_HOVER] = Prepared(hover, hoverTransparent);
    // The special ids win over a normal image passed along with them. With neither, the slot stays
    // null and painting falls back to the hover picture.
    if (normalId == NORMAL_GREY)
        m_images[IMAGE_NORMAL] = GreyCopy(m_images[IMAGE_HOVER]);
    else if (normalId == NORMAL_DARKER)
        m_images[IMAGE_NORMAL] = DarkerCopy(m_images[IMAGE_HOVER]);
    else if (!normal.isNull())
        m_images[IMAGE_NORMAL] = Prepared(normal, normalTransparent);
    m_images[IMAGE_DISABLED] = disabled.isNull() ? PaleCopy(m_images[IMAGE_HOVER]) : Prepared(disabled, disabledTransparent);
    if (!checked.isNull())
        m_images[IMAGE_CHECKED] = Prepared(checked, checkedTransparent);
    update();
    return 0;
}

QImage COwnerDrawButton::GreyCopy(const QImage &image)
{
    return Derived(image, [](QRgb p) {
        const int g = GreyOf(p);
        return qRgba(g, g, g, qAlpha(p));
    });
}

QImage COwnerDrawButton::DarkerCopy(const QImage &image)
{
    return Derived(image, [](QRgb p) {
        // Takes a quarter off each channel and cuts the fraction: 200 becomes 150, 255 becomes
        // 191.
        auto d = [](int c) { return int(c - 0.25 * c); };
        return qRgba(d(qRed(p)), d(qGreen(p)), d(qBlue(p)), qAlpha(p));
    });
}

QImage COwnerDrawButton::PaleCopy(const QImage &image)
{
    return Derived(image, [](QRgb p) {
        const int g = GreyOf(p);
        // Moves the grey a quarter of the way to white: 100 becomes 155 * 0.25 + 100 = 138.75, so
        // 138.
        const int v = int((255 - g) * 0.25 + g);
        return qRgba(v, v, v, qAlpha(p));
    });
}

void COwnerDrawButton::SetDrawBorder(bool on, bool repaintNow)
{
    m_drawBorder = on ? 1 : 0;
    if (repaintNow)
        repaint();
}

void COwnerDrawButton::SetTooltipText(const QString &text, bool activate)
{
    // A null string changes nothing, while an empty but non-null one clears the tooltip. With
    // activate false the text is stored but not shown.
    if (text.isNull())
        return;
    m_tooltip = text;
    setToolTip(activate ? text : QString());
}

int COwnerDrawButton::SetMenu(QMenu *menu, QWidget *owner, bool repaintNow)
{
    // Deletes the previous menu. The button owns the new one from here on, so nothing else may
    // delete it.
    m_menu.reset(menu);
    m_menuOwner = owner;
    if (repaintNow)
        repaint();
    return menu ? 0 : 1;
}

void COwnerDrawButton::SetHover(bool on)
{
    // Mouse moves call this constantly; only a real change schedules a repaint.
    if (bool(m_hover) == on)
        return;
    m_hover = on ? 1 : 0;
    update();
}

void COwnerDrawButton::enterEvent(QEnterEvent *e)
{
    QPushButton::enterEvent(e);
    // A drag that began elsewhere must not light the button up as it passes over.
    if ((QApplication::mouseButtons() & Qt::LeftButton) && !m_hover)
        return;
    SetHover(true);
}

void COwnerDrawButton::leaveEvent(QEvent *e)
{
    QPushButton::leaveEvent(e);
    SetHover(false);
}

void COwnerDrawButton::mouseMoveEvent(QMouseEvent *e)
{
    QPushButton::mouseMoveEvent(e);
    // Once a drag has left the button and cleared the hover, coming back with the left button
    // still held does not restore it; a move after the release does.
    if ((e->buttons() & Qt::LeftButton) && !m_hover)
        return;
    // A held button keeps receiving moves from outside its area, so the position has to be tested.
    SetHover(rect().contains(e->position().toPoint()));
}

void COwnerDrawButton::focusOutEvent(QFocusEvent *e)
{
    QPushButton::focusOutEvent(e);
    SetHover(false);
}

void COwnerDrawButton::changeEvent(QEvent *e)
{
    QPushButton::changeEvent(e);
    // Disabling the button or deactivating its window drops the hover at once instead of waiting
    // for the next mouse event.
    if (e->type() == QEvent::EnabledChange && !isEnabled())
        SetHover(false);
    else if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        SetHover(false);
    else if (e->type() == QEvent::PaletteChange) {
        ResetColours();
        update();
    }
}

void COwnerDrawButton::mousePressEvent(QMouseEvent *e)
{
    // The base class never sees this press, so isDown stays false and no click follows. That is
    // why painting also looks at m_menuOpen for the pressed look.
    if (e->button() == Qt::LeftButton && m_menu) {
        OpenMenu(false);
        e->accept();
        return;
    }
    QPushButton::mousePressEvent(e);
}

void COwnerDrawButton::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double click is a second press.
    mousePressEvent(e);
}

void COwnerDrawButton::SendMenuNotify(int code, int value)
{
    // The record lives on the stack, so a receiver must not keep the pointer. hdr comes first,
    // which lets a receiver get from the header to the whole record.
    MENUNOTIFY record;
    record.menu = m_menu.get();
    record.value = value;
    SendNotifyRecord(this, code, &record.hdr);
}

void COwnerDrawButton::OpenMenu(bool fromKeyboard)
{
    (void)fromKeyboard;
    // Set before the repaint so the button shows as pressed while exec blocks; it also stops a
    // click from opening the menu a second time.
    m_menuOpen = true;
    repaint();
    SendMenuNotify(NM_MENU_OPENING, 0);
    // Opens 2 pixels right of the button at half its height: at (82, 12) for a button of 80 by 24.
    QAction *chosen = m_menu->exec(mapToGlobal(QPoint(width() + 2, height() / 2)));
    // The command is the number in the action's data. An action without one gives 0 and ends like
    // a dismissed menu, with no command sent.
    const int command = chosen ? chosen->data().toInt() : 0;
    SendMenuNotify(NM_MENU_CLOSED, command);
    m_menuOpen = false;
    update();
    if (command == 0)
        return;
    SendMenuNotify(NM_MENU_COMMAND, command);
    // Posted, as a menu command is: it arrives after this handler has returned.
    QPointer<COwnerDrawButton> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, command] {
            if (!self)
                return;
            // A handler replaces the search through the parents; the command never goes to both.
            if (self->m_commandHandler) {
                self->m_commandHandler(self.data(), command);
                return;
            }
            // The nearest ancestor that is an INotifyReceiver gets the command, and the search
            // stops there. Without one the command is dropped.
            for (QWidget *w = self->parentWidget(); w; w = w->parentWidget())
                if (auto *receiver = dynamic_cast<INotifyReceiver *>(w)) {
                    receiver->OnControlCommand(self.data(), command, 0);
                    return;
                }
        },
        Qt::QueuedConnection);
}

void COwnerDrawButton::paintEvent(QPaintEvent *)
{
    QPainter target(this);
    jvq::TMemDC<> mem;
    mem.Create(&target, rect());
    QPainter *dc = mem.GetDC();
    dc->setFont(font());

    const bool disabled = !isEnabled();
    const bool noImage = m_images[IMAGE_HOVER].isNull();
    // An open menu counts as pressed only in push mode. DrawBorder repeats this rule, so the two
    // must change together.
    const bool pressed = IsCheckBoxMode() ? (isDown() || (m_checked && noImage)) : (isDown() || m_menuOpen);
    const QRect item = rect();

    DrawBackground(dc, item);
    DrawBorder(dc, item);
    QRect caption = item;
    const QString caption_text = text();
    // Must run before the caption is drawn, because it moves the caption's left edge past the
    // picture.
    if (!noImage)
        DrawBitmap(dc, !caption_text.isEmpty(), item, caption, pressed, disabled, m_checked != 0);
    if (!caption_text.isEmpty())
        DrawCaption(dc, caption_text, item, caption, pressed, disabled);
    mem.BlitBack();
}

void COwnerDrawButton::DrawBackground(QPainter *dc, const QRect &rect)
{
    // Check state plays no part here: a checked check box without pictures gets the pressed border
    // but keeps its ordinary background.
    const bool pressed = isDown() || m_menuOpen;
    const QColor c = (m_hover || pressed) ? m_hoverColours.background
                                          : (hasFocus() ? m_focusColours.background : m_normalColours.background);
    dc->fillRect(rect, c);
}

void COwnerDrawButton::DrawBorder(QPainter *dc, const QRect &r)
{
    const bool noImage = m_images[IMAGE_HOVER].isNull();
    const bool pressed = IsCheckBoxMode() ? (isDown() || (m_checked && noImage)) : (isDown() || m_menuOpen);
    if (!m_drawBorder || (!pressed && !m_hover))
        return;
    const QColor light = ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT));
    const QColor shadow = ColorFromRef(GetSysColor(COLOR_BTNSHADOW));
    // Dark above and light below looks sunken for a pressed button; the reverse looks raised for a
    // hovered one.
    const QColor topLeft = pressed ? shadow : light, bottomRight = pressed ? light : shadow;
    dc->fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    dc->fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    dc->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    dc->fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

void COwnerDrawButton::DrawBitmap(QPainter *dc, bool hasText, const QRect &item, QRect &caption, bool pressed,
                                  bool disabled, bool checked)
{
    int slot;
    // Disabled wins over everything. In check-box mode a checked picture comes next, ahead of
    // hover.
    if (disabled)
        slot = IMAGE_DISABLED;
    else if (IsCheckBoxMode())
        slot = (checked && !m_images[IMAGE_CHECKED].isNull()) ? IMAGE_CHECKED
               : m_hover                                       ? IMAGE_HOVER
               : !m_images[IMAGE_NORMAL].isNull()              ? IMAGE_NORMAL
                                                               : IMAGE_HOVER;
    else
        slot = (pressed || m_hover) ? IMAGE_HOVER : (!m_images[IMAGE_NORMAL].isNull() ? IMAGE_NORMAL : IMAGE_HOVER);
    const QImage &image = m_images[slot].isNull() ? m_images[IMAGE_HOVER] : m_images[slot];
    int x;
    if (hasText) {
        x = item.left() + m_imageMargin.x();
        // The caption starts right where the picture ends: with a 16 pixel picture, a margin of 3
        // and an item starting at 0, the picture covers 3 to 18 and the caption begins at 19.
        caption.setLeft(caption.left() + image.width() + m_imageMargin.x());
    } else {
        x = item.left() + (item.width() - image.width()) / 2;
    }
    int y = item.top() + (item.height() - image.height()) / 2;
    // DrawCaption applies the same shift under the same condition, so picture and text move
    // together.
    if (pressed && !IsCheckBoxMode()) {
        x += m_pressedOffset.x();
        y += m_pressedOffset.y();
    }
    dc->drawImage(QPoint(x, y), image);
}

void COwnerDrawButton::DrawCaption(QPainter *dc, const QString &text, const QRect &, const QRect &captionRect,
                                   bool pressed, bool disabled)
{
    QRect r = captionRect;
    if (pressed && !IsCheckBoxMode())
        r.translate(m_pressedOffset);
    const int flags = int(m_textFormat) | Qt::AlignVCenter | Qt::TextWordWrap;
    // Disabled text looks engraved: a light copy one pixel down and right, then the dark one over
    // it. The order matters, as the dark copy must end on top.
    if (disabled) {
        dc->setPen(ColorFromRef(GetSysColor(COLOR_BTNHIGHLIGHT)));
        dc->drawText(r.translated(1, 1), flags, text);
        dc->setPen(ColorFromRef(GetSysColor(COLOR_BTNSHADOW)));
        dc->drawText(r, flags, text);
        return;
    }
    const bool down = isDown() || m_menuOpen;
    // The same choice as in DrawBackground, so the text colour belongs to the background beneath
    // it.
    dc->setPen((m_hover || down) ? m_hoverColours.text : (hasFocus() ? m_focusColours.text : m_normalColours.text));
    dc->drawText(r, flags, text);
}

void DDX_OwnerDrawButton(QWidget *dialog, int controlId, COwnerDrawButton &button)
{
    // A button with a parent counts as attached, so repeated exchanges do nothing.
    if (button.parentWidget())
        return;
    QPushButton *original = nullptr;
    if (dialog) {
        for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
            if (b != &button && (GetDlgCtrlID(b) == controlId || b->objectName() == QString::number(controlId))) {
                original = b;
                break;
            }
        }
    }
    if (!original)
        throw std::runtime_error("DDX_OwnerDrawButton: no button with that id");
    // The search covers nested children, so the host may be a panel inside the dialog; the copied
    // geometry is relative to it.
    QWidget *host = original->parentWidget();
    button.setParent(host);
    button.setGeometry(original->geometry());
    button.setText(original->text());
    button.setFont(original->font());
    button.setEnabled(original->isEnabled());
    SetDlgCtrlID(&button, controlId);
    button.setObjectName(original->objectName().isEmpty() ? QString::number(controlId) : original->objectName());
    const unsigned style = original->isDefault() ? COwnerDrawButton::BS_DEFPUSHBUTTON
                           : original->isCheckable() ? COwnerDrawButton::BS_AUTOCHECKBOX
                                                        : COwnerDrawButton::BS_PUSHBUTTON;
    // replaceWidget hands the old layout item to the caller, who must delete it. This has to
    // happen while the original still exists.
    if (host && host->layout())
        delete host->layout()->replaceWidget(original, &button, Qt::FindChildrenRecursively);
    // isHidden rather than isVisible: in a dialog not yet shown, isVisible is false for every
    // child. The value is applied later because setParent hides the button.
    const bool visible = !original->isHidden();
    delete original;
    button.setVisible(visible);
    button.PreSubclassWindow(style);
}
