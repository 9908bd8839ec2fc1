#include "images/ImageCtl.h"

#include "color/IcmRender.h"
#include "common/MemDC.h"
#include "common/Utilities.h"
#include "controls/ControlCommon.h"
#include "engine/imaging/Bitmap.h"

#include <QPainter>

namespace {

constexpr unsigned kImageCtlSrcCopy = 0x00CC0020u;

// A one-pixel 3-D frame just inside r: topLeft on the top and left edges, bottomRight on
// the others (the bottom-right corner belongs to the bottom-right edges).
void DrawImageCtlFrame(QPainter *dc, const QRect &r, const QColor &topLeft, const QColor &bottomRight)
{
    dc->fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    dc->fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    dc->fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    dc->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

QColor OrSystemColour(const QColor &colour, int sysColour)
{
    return colour.isValid() ? colour : ColorFromRef(GetSysColor(sysColour));
}

} // namespace

CImageCtl::CImageCtl(QWidget *parent) : CImageCtl(parent, Look{}) {}

CImageCtl::CImageCtl(QWidget *parent, const Look &look) : COwnerCtl(nullptr, parent), m_look(look)
{
    // A picture only: taking the focus it would swallow Esc (and every other key) before
    // its dialog sees it.
    setFocusPolicy(Qt::NoFocus);
}

void CImageCtl::SetBitmap(std::shared_ptr<jvqImage::IBitmap> bitmap)
{
    m_bitmap = std::move(bitmap);
    Redraw();
}

QRect CImageCtl::PictureRect(const QRect &client) const
{
    if (!m_bitmap || m_bitmap->GetWidth() <= 0 || m_bitmap->GetHeight() <= 0)
        return {};
    const int dx = client.width() / 15;
    const int dy = client.height() / 15;
    return FitAspectInside(client.adjusted(dx, dy, -dx, -dy), m_bitmap->GetWidth(), m_bitmap->GetHeight());
}

void CImageCtl::Paint(QPainter *dc, const QRect &, const QRect &rcClient)
{
    const QColor face = OrSystemColour(m_look.face, COLOR_BTNFACE);
    const QColor highlight = OrSystemColour(m_look.highlight, COLOR_BTNHIGHLIGHT);
    const QColor shadow = OrSystemColour(m_look.shadow, COLOR_BTNSHADOW);

    jvq::TMemDC<> mem;
    mem.Create(dc, rcClient);
    QPainter *p = mem.GetDC();
    p->fillRect(rcClient, face);
    DrawImageCtlFrame(p, rcClient, highlight, shadow);
    const QRect picture = PictureRect(rcClient);
    if (!picture.isEmpty()) {
        const QRectF whole(0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight());
        bool drawn = false;
        {
            IcmTarget target(p);
            IcmDisplay renderer(target);
            drawn = SUCCEEDED(renderer.DrawImage(m_look.sourceSpace, m_bitmap, QRectF(picture), whole, kImageCtlSrcCopy));
        }
        // A picture the colour renderer refuses still shows, uncorrected.
        if (!drawn)
            m_bitmap->Draw(*p, QRectF(picture), whole);
        DrawImageCtlFrame(p, picture.adjusted(-1, -1, 1, 1), shadow, highlight);
    }
    mem.BlitBack();
}
