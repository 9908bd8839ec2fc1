#pragma once
/// CGridTitleTip: a small popup that shows a text in full where its owner could show it only cut short
/// (a grid cell, a label of a view). It never takes the activation and goes away when the mouse leaves
/// the area it was shown for or a key or button is pressed; such a press is passed on to the widget
/// underneath, so the tip never gets in the user's way.
///
/// UI thread only. The parent given to the constructor owns it.

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>

class CGridTitleTip : public QWidget {
    Q_OBJECT
public:
    explicit CGridTitleTip(QWidget *owner);

    /// Remembers the widget the tip works for; the tip stays hidden.
    bool Create(QWidget *parent);
    /// Shows text over cellRect (parent coordinates) when it does not fit there; hover is the area the
    /// mouse may stay in (cellRect when null).
    void Show(const QRect &cellRect, const QString &text, int offset, const QRect *hover = nullptr,
              const QFont *font = nullptr);
    /// Shows text at a point of the parent, aligned by the TA_* bits (2 right, 6 centre, 8 bottom,
    /// 24 baseline, 16 vertical centre).
    void ShowAt(int x, int y, const QString &text, unsigned alignment, const QRect *hover = nullptr,
                const QFont *font = nullptr);
    bool Hide();

    QString ShownText() const { return m_text; }
    /// The hover rectangle in the parent's coordinates.
    QRect HoverRect() const { return m_hoverInParent; }
    /// Mouse movement over the parent: hides the tip once the point leaves the hover rectangle.
    void ParentMouseMoved(const QPoint &parentPt);

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool canShow() const;
    void showAtGlobal(const QRect &globalRect);
    void forwardPress(QMouseEvent *e);

    QPointer<QWidget> m_parent;
    QRect m_hoverInParent;
    QString m_text;
    QFont m_font;
    unsigned m_drawFlags = 0;
};
