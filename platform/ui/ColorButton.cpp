/*
 * Shows a colour as a swatch on a push button and lets a click change it. The click goes straight
 * to the colour dialog, or to a menu first when an entry is turned on; a choice made either way
 * ends in SetColor followed by colorChosen. Calling SetColor from code repaints but emits nothing.
 */
#include "platform/ui/ColorButton.h"

#include "platform/ui/DialogSeam.h"

#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

QColor FromColorRef(std::uint32_t c)
{
    // Red is the low byte: 0x00FF8000 gives red 0, green 128 and blue 255.
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::uint32_t ToColorRef(const QColor &c)
{
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

} // namespace

CColorButton::CColorButton(QWidget *parent) : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &CColorButton::Choose);
}

void CColorButton::SetColor(std::uint32_t colorref)
{
    m_color = colorref & 0x00FFFFFF;
    update();
}

void CColorButton::SetMenuEntries(bool automatic, bool moreColors, std::uint32_t automaticColor)
{
    m_automatic = automatic;
    m_moreColors = moreColors;
    m_automaticColor = automaticColor & 0x00FFFFFF;
}

void CColorButton::ChooseEntry(Entry entry)
{
    if (entry == AutomaticEntry) {
        SetColor(m_automaticColor);
        emit colorChosen(m_color);
        return;
    }
    AskForColor();
}

void CColorButton::Choose()
{
    if (!m_automatic && !m_moreColors) {
        AskForColor();
        return;
    }
    QMenu menu(this);
    if (m_automatic)
        menu.addAction(QStringLiteral("Automatic"))->setData(int(AutomaticEntry));
    if (m_moreColors)
        menu.addAction(QStringLiteral("More Colors..."))->setData(int(MoreColorsEntry));
    // exec returns null when the menu is dismissed, and the colour then stays as it was with no
    // signal.
    if (QAction *chosen = menu.exec(mapToGlobal(QPoint(0, height()))))
        ChooseEntry(Entry(chosen->data().toInt()));
}

void CColorButton::AskForColor()
{
    ui::ColorDialogRequest request;
    request.initial = FromColorRef(m_color);
    request.caption = m_caption;
    request.parent = this;
    const std::optional<QColor> chosen = ui::CurrentDialogs().ColorDialog(request);
    if (!chosen || !chosen->isValid())
        return;
    SetColor(ToColorRef(*chosen));
    emit colorChosen(m_color);
}

void CColorButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    QRect swatch = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Keep the swatch clear of the button's focus frame and bevel.
    swatch.adjust(2, 2, -2, -2);
    // Contents less than 6 pixels wide or high leave less than 2 after the trim, and no swatch is
    // drawn.
    if (swatch.width() < 2 || swatch.height() < 2)
        return;
    QPainter painter(this);
    const bool enabled = isEnabled();
    painter.fillRect(swatch, enabled ? FromColorRef(m_color) : palette().color(QPalette::Disabled, QPalette::Button));
    painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so the
    // rectangle is reduced to keep the line on the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
