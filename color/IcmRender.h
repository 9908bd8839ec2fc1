#pragma once
// Colour-managed drawing. A painter becomes an IcmTarget (its kind and its colour state:
// ICM mode, selected source space, device profile, proof profile); a short-lived renderer
// built on the stack for that target is the imaging engine's colour callback: for each object
// it picks the object's source colour space, selects it into the target with the device's
// profile, switches colour management on, optionally sets up soft proofing against the
// printer's profile, and puts the target back as it found it when it goes.
//
// IcmDisplay draws for the screen, IcmPrint for printers, IcmsRGB converts to sRGB. Colour
// spaces and profiles come from the process-wide cache; the job's own profile from the
// document that IcmManager serves. A renderer is used on the thread that built it.

#include "color/IcmCache.h"
#include "engine/imaging/PageRender.h"

#include <QImage>
#include <QRectF>

#include <map>
#include <memory>

class QPainter;
namespace jvqImage {
class IBitmap;
}

/// ICM modes of a target.
constexpr int ICM_OFF = 1;
constexpr int ICM_ON = 2;
constexpr int ICM_QUERY = 3;

/// A painter with the colour state colour-managed drawing keeps on it.
class IcmTarget
{
public:
    enum Kind { Refused = 0, RasterDisplay = 1, RasterPrinter = 2 };

    /// Widgets, pixmaps and images are raster displays; printers raster printers; anything
    /// else (or no painter, or an inactive one) is refused.
    explicit IcmTarget(QPainter *painter);
    QPainter *Painter() const { return m_painter; }
    int GetKind() const { return m_kind; }

    /// Sets the mode (ICM_OFF or ICM_ON); ICM_QUERY only answers. Returns the mode before the
    /// call (the current mode for ICM_QUERY), 0 for a refused target.
    int SetIcmMode(int mode);
    IcmColorSpace *GetColorSpace() const { return m_space; }
    void SetColorSpace(IcmColorSpace *space) { m_space = space; }
    const IcmProfileRef &GetDeviceProfile() const { return m_device; }
    void SetDeviceProfile(const IcmProfileRef &profile) { m_device = profile; }
    /// Soft proofing: the device shows how the proof profile's device would render.
    const IcmProfileRef &GetProofProfile() const { return m_proof; }
    void SetProofProfile(const IcmProfileRef &profile) { m_proof = profile; }

    /// The pixels as the target shows them: converted from the selected space to the device
    /// profile while the mode is on, otherwise unchanged.
    QImage Convert(const QImage &pixels) const;

private:
    QPainter *m_painter = nullptr;
    int m_kind = Refused;
    int m_mode = ICM_OFF;
    IcmColorSpace *m_space = nullptr;
    IcmProfileRef m_device;
    IcmProfileRef m_proof;
};

class IcmBase;

/// The source colour space of an object. A null space means the object has none of its own;
/// S_FALSE with null is the pass-through case.
class IcmSourceSpace
{
public:
    virtual ~IcmSourceSpace() = default;
    virtual HRESULT GetColorSpace(jvqImage::IFrameObject *object, IcmColorSpace *&out) = 0;
};

/// The base of the renderers: the engine's colour callback and the drawing operations.
class IcmBase : public jvqImage::IRenderIcmCallback
{
public:
    /// A null target stands for a refused one: every drawing operation then fails with E_FAIL.
    IcmBase(IcmTarget *target, bool proofing, bool enabled);
    ~IcmBase() override;
    IcmBase(const IcmBase &) = delete;
    IcmBase &operator=(const IcmBase &) = delete;

    // The engine's callback: selects the source space of the object about to be drawn, and
    // converts its pixels through the target.
    void PrepareDC(QPainter &painter, jvqImage::IFrameObject *object) override;
    QImage TransformPixels(const QImage &pixels, jvqImage::IFrameObject *object) override;
    /// The result of the last PrepareDC.
    HRESULT LastPrepareResult() const { return m_lastPrepare; }

    /// True: objects without a source space are drawn with ICM off, and nothing is proofed.
    virtual bool IsFinalOutput() = 0;
    virtual HRESULT GetDeviceProfile(IcmProfileRef &out) = 0;
    virtual HRESULT GetProofProfile(IcmProfileRef &out) = 0;
    virtual HRESULT GetDefaultColorSpace(IcmColorSpace *&out) = 0;

    /// Renders a layered image colour-managed, each object from its source space.
    HRESULT Render(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IFrameObject> &object,
                   const jvqImage::TJvqMapping &mapping, const jvqImage::Frame &frame,
                   const jvqImage::RenderOptions &options, std::int32_t flags);
    /// Draws part of a bitmap (src, in its pixels) into dest; rop is accepted for SRCCOPY.
    HRESULT Draw(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                 const QRectF &src, std::uint32_t rop);
    /// As Draw, resampling smoothly.
    HRESULT Draw2(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                  const QRectF &src, std::uint32_t rop);
    /// Draws a whole object at its own frame through the mapping, with one source space.
    HRESULT DrawObject(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IFrameObject> &object,
                       const jvqImage::TJvqMapping &mapping);

    /// The rendering intent in effect for this object (the setting).
    int CurrentIntent() const;
    IcmTarget *Target() const { return m_target; }

protected:
    HRESULT SelectSourceSpace(jvqImage::IFrameObject *object, IcmSourceSpace &source);
    HRESULT ApplyColorSpace(IcmColorSpace *space);

private:
    HRESULT DrawBitmap(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                       const QRectF &src, bool smooth);

    IcmProfileRef m_deviceProfile;
    IcmProfileRef m_proofProfile;
    IcmColorSpace *m_defaultSpace = nullptr;
    bool m_proofing;
    IcmTarget *m_target;
    bool m_proofActive = false;
    bool m_proofThroughDevice = false; // a device that does not take RGB, proofed onto sRGB
    bool m_enabled;
    IcmSourceSpace *m_current = nullptr;
    int m_savedMode = 0;
    IcmColorSpace *m_savedSpace = nullptr;
    IcmProfileRef m_savedProfile;
    IcmProfileRef m_savedProof;
    HRESULT m_lastPrepare = S_OK;
};

/// Adds the renderers' own convenience operations and the pass-through map: job-profile
/// slots whose colour space the device already is in.
class IcmBase_Tamon : public IcmBase
{
public:
    IcmBase_Tamon(IcmTarget *target, bool proofing, bool printerMatch);
    ~IcmBase_Tamon() override;

    /// Render with the source space named by the object's property (empty name: sRGB).
    HRESULT RenderImage(const QString &propertyName, const std::shared_ptr<jvqImage::IFrameObject> &object,
                        const jvqImage::TJvqMapping &mapping, const jvqImage::Frame &frame,
                        const jvqImage::RenderOptions &options, std::int32_t flags);
    /// kind 0 sRGB, 1 the job's profile (slot -2), 2 the job's profile (slot -1); other kinds
    /// E_INVALIDARG.
    HRESULT DrawImage(int kind, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest, const QRectF &src,
                      std::uint32_t rop);
    HRESULT DrawImage2(int kind, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                       const QRectF &src, std::uint32_t rop);
    HRESULT DrawObjectSRGB(const std::shared_ptr<jvqImage::IFrameObject> &object,
                           const jvqImage::TJvqMapping &mapping);

    const std::map<int, bool> &PassThrough() const { return m_passThrough; }

private:
    std::unique_ptr<IcmSourceSpace> SourceForKind(int kind);
    std::map<int, bool> m_passThrough;
};

/// For the screen: from each object's space to the display's profile, soft-proofing against
/// the printer's profile when the setting asks.
class IcmDisplay : public IcmBase_Tamon
{
public:
    explicit IcmDisplay(IcmTarget &target);
    bool IsFinalOutput() override { return false; }
    HRESULT GetDeviceProfile(IcmProfileRef &out) override;
    HRESULT GetProofProfile(IcmProfileRef &out) override;
    HRESULT GetDefaultColorSpace(IcmColorSpace *&out) override;
};

/// For printers: to the printer's profile; job images already in the printer's space pass.
class IcmPrint : public IcmBase_Tamon
{
public:
    explicit IcmPrint(IcmTarget &target);
    bool IsFinalOutput() override { return true; }
    HRESULT GetDeviceProfile(IcmProfileRef &out) override;
    HRESULT GetProofProfile(IcmProfileRef &out) override;
    HRESULT GetDefaultColorSpace(IcmColorSpace *&out) override;
};

/// Conversion to sRGB images.
class IcmsRGB : public IcmBase_Tamon
{
public:
    explicit IcmsRGB(IcmTarget &target);
    bool IsFinalOutput() override { return true; }
    HRESULT GetDeviceProfile(IcmProfileRef &out) override;
    HRESULT GetProofProfile(IcmProfileRef &out) override;
    HRESULT GetDefaultColorSpace(IcmColorSpace *&out) override;
};

/// Sources of an object's colour space.
class sRGB_SourceSpace : public IcmSourceSpace
{
public:
    explicit sRGB_SourceSpace(const IcmBase &renderer) : m_renderer(renderer) {}
    HRESULT GetColorSpace(jvqImage::IFrameObject *object, IcmColorSpace *&out) override;

private:
    const IcmBase &m_renderer;
};

class Doc_SourceSpace : public IcmSourceSpace
{
public:
    Doc_SourceSpace(const IcmBase &renderer, int slot, const std::map<int, bool> &passThrough)
        : m_renderer(renderer), m_slot(slot), m_passThrough(passThrough)
    {
    }
    HRESULT GetColorSpace(jvqImage::IFrameObject *object, IcmColorSpace *&out) override;

private:
    const IcmBase &m_renderer;
    int m_slot;
    const std::map<int, bool> &m_passThrough;
};

/// The space named by an object's integer property: a job-profile slot when non-zero, else sRGB.
class Image_SourceSpace : public IcmSourceSpace
{
public:
    Image_SourceSpace(const IcmBase &renderer, const QString &propertyName, const std::map<int, bool> &passThrough)
        : m_renderer(renderer), m_name(propertyName), m_passThrough(passThrough)
    {
    }
    HRESULT GetColorSpace(jvqImage::IFrameObject *object, IcmColorSpace *&out) override;

private:
    const IcmBase &m_renderer;
    QString m_name;
    const std::map<int, bool> &m_passThrough;
};

/// The property callers set on image layers to name their source space.
inline const QString kIcmTransformProperty = QStringLiteral("_Tamon_IcmTransform");

/// Is the printer's profile the job profile's colour space? Descriptions compared ignoring
/// case for an embedded profile; a built-in space by its short name. An empty description
/// never matches.
bool PrinterProfileMatchesJobProfile();
