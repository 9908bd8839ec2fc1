#pragma once
// A placeable picture: a bitmap shown in the item's frame, moved and scaled by a crop,
// trimmed to an aspect when asked, fitted by the fit mode, with an optional background
// under it and a mask deciding where it shows (see MaskHolder.h: black shows the picture,
// white shows its background or whatever was drawn before, grey blends them).

#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageAccess.h"
#include "engine/imaging/MaskHolder.h"
#include "engine/imaging/PageObject.h"

#include <QRectF>

#include <functional>

namespace jvqImage {

inline constexpr IID IID_IPictureItem{0x305D0C54, 0xB6B2, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

class PictureItem;


/// Asked for an on-demand picture's pixels while a render or a save needs them, and told when
/// they are no longer needed. Access answers true once the pixels are set (SetBitmap);
/// false, or an exception, leaves the picture empty for that pass.
class IImageAccessEvents : public virtual IUnknown
{
public:
    virtual bool OnAccess(PictureItem *picture) = 0;
    virtual void OnRelease(PictureItem *picture) = 0;
};

struct CropSettings
{
    double cx = 0; // the picture moved by these fractions of its size
    double cy = 0;
    double scale = 1; // about the centre of its own rectangle
};

class PictureItem : public MaskedObject, public IDescribeContent, public IOnDemand
{
public:
    PictureItem() = default;

    /// Null frees the pixels.
    void SetBitmap(const std::shared_ptr<IBitmap> &bitmap);
    std::shared_ptr<IBitmap> GetBitmap() const { return m_bitmap; }
    void SetCrop(const CropSettings &crop);
    CropSettings GetCrop() const { return m_crop; }
    /// Width to height, applied while `on`.
    void SetAspect(double width, double height, bool on);
    bool GetAspect(double *width, double *height) const;
    void SetBackground(const std::shared_ptr<IBitmap> &background);
    std::shared_ptr<IBitmap> GetBackground() const { return m_background; }

    /// Where the picture lands inside a frame rectangle (device units, unrotated), and the
    /// part of the picture's pixels shown there. False when there is nothing to draw.
    bool Layout(const QRectF &frame, QRectF *dest, QRectF *source) const;

    /// Draws the background, then the picture through its mask, into the frame rectangle
    /// (clipped to it). `convert`, when given, converts the background's and the picture's
    /// pixels for the target (colour management) before they are drawn.
    using PixelConverter = std::function<QImage(const QImage &)>;
    void Draw(QPainter &painter, const QRectF &frame, const PixelConverter &convert = {}) const;

    /// Image access: a picture is on demand while it has at least one access sink.
    std::uint32_t AdviseAccess(const std::shared_ptr<IImageAccessEvents> &sink);
    void UnadviseAccess(std::uint32_t cookie);
    bool IsOnDemand() const override { return !m_access.Empty(); }
    bool BeginAccess() override { return m_access.Begin(this); }
    void EndAccess() override { m_access.End(this); }

    QString KindName() const override { return QStringLiteral("picture"); }
    std::vector<QString> DescribeContent() const override;

protected:
    PictureItem(const PictureItem &other);
    std::shared_ptr<FrameObjectBase> CloneInto(CloneMap &map) const override;
    const IID &InterfaceId() const override { return IID_IPictureItem; }

private:
    std::shared_ptr<IBitmap> m_bitmap;
    std::shared_ptr<IBitmap> m_background;
    CropSettings m_crop;
    double m_aspectW = 1, m_aspectH = 1;
    bool m_aspectOn = false;
    AccessSinks<PictureItem, IImageAccessEvents> m_access;
};

std::shared_ptr<PictureItem> CreatePicture(const std::shared_ptr<IBitmap> &bitmap);

} // namespace jvqImage
