#pragma once
// Base for views that accept drag and drop: derive, override the operations you need and Register the
// widget. The widget's Qt drag events are forwarded to the five operations, with the key state as mouse
// key flags and the effects as drop-effect bits.
// UI thread only.

#include <QMimeData>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

using DROPEFFECT = std::uint32_t;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0;
inline constexpr DROPEFFECT DROPEFFECT_COPY = 1;
inline constexpr DROPEFFECT DROPEFFECT_MOVE = 2;
inline constexpr DROPEFFECT DROPEFFECT_LINK = 4;
inline constexpr DROPEFFECT DROPEFFECT_SCROLL = 0x80000000u;

class CDragDropTarget
{
public:
    CDragDropTarget();
    virtual ~CDragDropTarget();
    CDragDropTarget(const CDragDropTarget &) = delete;
    CDragDropTarget &operator=(const CDragDropTarget &) = delete;

    virtual bool OnDrop(QWidget *window, const QMimeData *data, DROPEFFECT dropEffect, const QPoint &point);
    virtual DROPEFFECT OnDragEnter(QWidget *window, const QMimeData *data, std::uint32_t keyState, const QPoint &point);
    virtual void OnDragLeave(QWidget *window);
    virtual DROPEFFECT OnDragOver(QWidget *window, const QMimeData *data, std::uint32_t keyState, const QPoint &point);
    virtual DROPEFFECT OnDragScroll(QWidget *window, std::uint32_t keyState, const QPoint &point);

    /// Makes window a drop target forwarding to this object. Once that succeeded, later calls return true
    /// at once; after a failure (no window) the next call tries again.
    bool Register(QWidget *window);
    bool IsRegistered() const { return m_registered; }

    /// Key-state bits (the mouse key flags plus Alt as 0x20) of buttons and modifiers.
    static std::uint32_t KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

private:
    class Forwarder;
    std::unique_ptr<Forwarder> m_forwarder;
    bool m_registered = false;
};
