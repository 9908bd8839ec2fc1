#pragma once
// The "Last Image" picture that the import, hot-source, export and image-check dialogs show:
// one bitmap fitted inside a raised frame, a fifteenth of the control in from each edge, its
// aspect kept and centred, drawn colour-managed (from the job's colour space unless told otherwise) and set in a sunken
// frame. Without a bitmap it is an empty raised frame. The mouse wheel does nothing here.
//
// UI thread only.

#include "controls/OwnerCtl.h"

#include <QColor>
#include <QRect>

#include <memory>

namespace jvqImage {
class IBitmap;
}

class CImageCtl : public COwnerCtl
{
public:
    /// The face and the two frame colours, and the picture's source colour space. Empty
    /// colours take the system's button face, highlight and shadow at paint time, so a
    /// palette change shows at the next paint.
    struct Look {
        QColor face;
        QColor highlight;
        QColor shadow;
        int sourceSpace = 1; // the colour renderer's kind: 0 sRGB, 1 the job's profile
    };

    /// The system's colours, the job's colour space.
    explicit CImageCtl(QWidget *parent = nullptr);
    CImageCtl(QWidget *parent, const Look &look);

    /// Keeps a counted reference to the bitmap (none clears the picture) and repaints.
    void SetBitmap(std::shared_ptr<jvqImage::IBitmap> bitmap);
    const std::shared_ptr<jvqImage::IBitmap> &GetBitmap() const { return m_bitmap; }
    // The image check's names for the same two operations.
    void SetImage(std::shared_ptr<jvqImage::IBitmap> bitmap) { SetBitmap(std::move(bitmap)); }
    const std::shared_ptr<jvqImage::IBitmap> &GetImage() const { return m_bitmap; }

    /// Where the picture goes inside the client rectangle; empty without a bitmap (or one
    /// without pixels).
    QRect PictureRect(const QRect &client) const;

    void Paint(QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;

private:
    Look m_look;
    std::shared_ptr<jvqImage::IBitmap> m_bitmap;
};
