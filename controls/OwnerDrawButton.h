#pragma once
// A flat picture button for tool bars and panels: a grey picture while idle and the coloured one under the
// mouse or while pressed, a thin border only while hovered or pressed, a tooltip, an optional checked
// state and an optional drop-down menu whose chosen command goes to the parent as an ordinary command.
// UI thread only.

#include "controls/ControlCommon.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <memory>

class COwnerDrawButton : public QPushButton, public NotifySender
{
public:
    // Template button types.
    static constexpr unsigned BS_PUSHBUTTON = 0x0;
    static constexpr unsigned BS_DEFPUSHBUTTON = 0x1;
    static constexpr unsigned BS_AUTOCHECKBOX = 0x3;
    static constexpr unsigned BS_OWNERDRAW = 0xB;
    static constexpr int DLGC_DEFPUSHBUTTON = 0x10;
    static constexpr int DLGC_UNDEFPUSHBUTTON = 0x20;

    // Menu notifications.
    static constexpr int NM_MENU_OPENING = -100;
    static constexpr int NM_MENU_CLOSED = -101;
    static constexpr int NM_MENU_COMMAND = -102;
    struct MENUNOTIFY
    {
        NMHDR hdr;
        QMenu *menu = nullptr;
        int value = 0;
    };

    /// A push button looks pressed while held down or while its menu is open, its picture and caption
    /// shifted by the pressed offset. A check box takes SetCheck, shows its checked picture while checked
    /// (without pictures it looks pressed instead) and never shifts. PreSubclassWindow chooses the mode.
    enum class ButtonMode : int { Push = 0, CheckBox = 1 };

    // Image slots.
    enum { IMAGE_HOVER = 0, IMAGE_NORMAL = 1, IMAGE_DISABLED = 2, IMAGE_CHECKED = 3 };
    // Special ids of SetBitmapResources.
    static constexpr int NORMAL_GREY = -2;
    static constexpr int NORMAL_DARKER = -3;

    explicit COwnerDrawButton(QWidget *parent = nullptr);
    ~COwnerDrawButton() override;

    /// Takes the template's style as attaching to a dialog button did; the button stays owner-drawn.
    void PreSubclassWindow(unsigned templateStyle);
    /// What the button answered to the dialog's code query.
    int GetDlgCode() const { return m_default ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON; }
    /// A type of 0 or 1 sets the default flag to it.
    void SetButtonStyle(unsigned style);
    bool IsDefaultButton() const { return m_default != 0; }
    ButtonMode GetButtonMode() const { return m_mode; }
    bool IsCheckBoxMode() const { return m_mode == ButtonMode::CheckBox; }
    /// Checked is 1 or 2; only in check-box mode.
    void SetCheck(int check);
    int GetCheck() const { return m_checked; }

    /// Bitmap resources are looked up by id in the process-wide table filled by RegisterBitmapResource.
    static void RegisterBitmapResource(int id, const QImage &image);
    /// Returns 0; 1 when a bitmap cannot be found or read (all images are then freed).
    /// normalId: NORMAL_GREY a grey copy of the hover image, NORMAL_DARKER a darker one, 0 none.
    /// disabledId 0: a pale grey copy. checkedId 0: none.
    int SetBitmapResources(int inId, COLORREF inTransparent, int normalId = NORMAL_GREY, COLORREF normalTransparent = 0,
                           int disabledId = 0, COLORREF disabledTransparent = 0, int checkedId = 0,
                           COLORREF checkedTransparent = 0);
    /// The same with images given directly (a null normal image with normalId semantics through the id).
    int SetBitmaps(const QImage &hover, COLORREF hoverTransparent, int normalId, const QImage &normal = QImage(),
                   COLORREF normalTransparent = 0, const QImage &disabled = QImage(), COLORREF disabledTransparent = 0,
                   const QImage &checked = QImage(), COLORREF checkedTransparent = 0);
    const QImage &GetImage(int slot) const { return m_images[slot]; }

    void SetDrawBorder(bool on, bool repaint = true);
    void SetTooltipText(const QString &text, bool activate = true);
    /// Takes the menu (owned); its chosen command is posted to the parent. Returns 1 for a null menu.
    int SetMenu(QMenu *menu, QWidget *owner = nullptr, bool repaint = true);
    QMenu *GetMenu() const { return m_menu.get(); }
    bool IsHovering() const { return m_hover != 0; }

    /// Receives the command chosen from the menu, after the notifications (a queued call).
    using MenuCommandHandler = std::function<void(COwnerDrawButton *button, int command)>;
    void SetMenuCommandHandler(MenuCommandHandler handler) { m_commandHandler = std::move(handler); }

    /// The derived pictures, pixel by pixel; pixels of the transparent colour are kept.
    static QImage GreyCopy(const QImage &image);
    static QImage DarkerCopy(const QImage &image);
    static QImage PaleCopy(const QImage &image);

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

    virtual void DrawBackground(QPainter *dc, const QRect &rect);
    virtual void DrawBorder(QPainter *dc, const QRect &rect);
    virtual void DrawBitmap(QPainter *dc, bool hasText, const QRect &itemRect, QRect &captionRect, bool pressed,
                            bool disabled, bool checked);
    virtual void DrawCaption(QPainter *dc, const QString &text, const QRect &itemRect, const QRect &captionRect,
                             bool pressed, bool disabled);

private:
    void ResetColours();
    void SetHover(bool on);
    void OpenMenu(bool fromKeyboard);
    void FreeImages();
    void SendMenuNotify(int code, int value);

    int m_hover = 0;
    int m_default = 0;
    ButtonMode m_mode = ButtonMode::Push;
    int m_checked = 0;
    int m_drawBorder = 1;
    unsigned m_buttonType = 0;
    QPoint m_pressedOffset{1, 1};
    QPoint m_imageMargin{3, 3};
    Qt::Alignment m_textFormat = Qt::AlignHCenter;
    struct ColourPair
    {
        QColor background, text;
    } m_hoverColours, m_normalColours, m_focusColours;
    QString m_tooltip;
    std::unique_ptr<QMenu> m_menu;
    QPointer<QWidget> m_menuOwner;
    bool m_menuOpen = false;
    QImage m_images[4];
    MenuCommandHandler m_commandHandler;
};

/// Dialog data exchange: attaches button in place of the dialog's push button with the control id (taking
/// its text, geometry and type) when the button has no place yet; throws std::runtime_error when the dialog
/// has no such button.
void DDX_OwnerDrawButton(QWidget *dialog, int controlId, COwnerDrawButton &button);
