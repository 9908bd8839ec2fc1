#pragma once
// The text-image control: edits a text object in place, drawn by the engine into the object's
// own frame (its aspect kept) centred on white, as it will print. It keeps a caret and a
// selection, tells its owner whenever either moves (event 1 with caret, selection start and
// selection end), and lets the owner see, change or swallow every key first.
// UI thread only.

#include "engine/imaging/TextLayoutEngine.h"
#include "engine/imaging/TextObject.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>

class CJvqTextImageCtl : public QWidget
{
public:
    static constexpr int EVENT_SELECTION_CHANGED = 1;
    /// Event 1 with (caret, selection start, selection end).
    using EventHandler = std::function<void(int event, int caret, int start, int end)>;
    /// Called with the key code before the control handles the key; setting it to 0 swallows it.
    using KeyPressHook = std::function<void(int &key)>;

    explicit CJvqTextImageCtl(QWidget *parent = nullptr);
    ~CJvqTextImageCtl() override;

    /// Property 1: the object shown and edited (shared with the owner, which may change it too).
    /// The caret goes to the object's insertion point, nothing selected.
    void SetObject(std::shared_ptr<jvqImage::TextObject> object);
    const std::shared_ptr<jvqImage::TextObject> &GetObject() const { return m_object; }
    /// Property 2: writing it lays the object out again and redraws it.
    int GetLayoutKey() const { return m_layoutKey; }
    void SetLayoutKey(int key);

    int GetCaret() const { return m_caret; }
    int GetSelStart() const { return std::min(m_anchor, m_caret); }
    int GetSelEnd() const { return std::max(m_anchor, m_caret); }
    /// Selects from anchor to caret (the caret end moves with Shift and the arrows).
    void SetSelection(int anchor, int caret);

    void SetEventHandler(EventHandler handler) { m_events = std::move(handler); }
    void SetKeyPressHook(KeyPressHook hook) { m_keyPress = std::move(hook); }

    /// Where the object is drawn: its frame's aspect fitted into the client area, centred.
    QRectF ObjectRect() const;
    /// The character position under a point of the client area.
    int PositionAt(const QPointF &point) const;
    /// The caret rectangle of a position, in client coordinates.
    QRectF CaretRect(int position) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    struct LayoutSink;

    double DevicePerInch() const;
    /// The object laid out where it is drawn: made once per change of the object or of the
    /// client area, then shared by the painting, the caret, the selection and the hit test.
    /// With fit on, each layout runs the fitting search, so this is what keeps typing cheap.
    const jvqImage::PlacedText &Placement() const;
    void Detach();
    int LastPosition() const;
    void ReplaceSelection(const QString &text);
    bool DeleteSelection();
    void MoveCaret(int caret, bool extend);
    void Notify(int oldCaret, int oldAnchor);

    std::shared_ptr<jvqImage::TextObject> m_object;
    std::shared_ptr<LayoutSink> m_sink; // told by the object of every change, ours or the owner's
    std::uint32_t m_sinkCookie = 0;
    mutable std::optional<jvqImage::PlacedText> m_placed;
    mutable QRectF m_placedRect;
    mutable double m_placedPerInch = 0;
    int m_layoutKey = 0;
    int m_caret = 0;
    int m_anchor = 0;
    EventHandler m_events;
    KeyPressHook m_keyPress;
};
