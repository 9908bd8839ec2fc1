/*
 * Draws pictures colour-managed by keeping a mode, a source space, a device profile and a proof
 * profile on a target. A source object says which space a picture is in, SelectSourceSpace turns
 * the answer into ICM off or a space, ApplyColorSpace puts that space and the profiles on the
 * target, and Convert then maps the pixels before they are painted. Render repeats this for each
 * object through the engine's callback; the bitmap and single-object calls do it once up front. A
 * renderer saves the target's state when built and restores it when destroyed, so renderers
 * sharing a target must nest, not interleave.
 */
#include "color/IcmRender.h"

#include "color/BuiltinColorSpaces.h"
#include "color/ColorManagementSettings.h"
#include "color/IcmPrintSettings.h"
#include "color/JobColour.h"
#include "color/ProfileTexts.h"
#include "engine/imaging/Bitmap.h"

#include <QPaintDevice>
#include <QPainter>

namespace {

// Converts each picture through the target's present state, without choosing spaces: what a
// plain draw onto a colour-managed target does.
class TargetConversion : public jvqImage::IRenderIcmCallback
{
public:
    explicit TargetConversion(const IcmTarget &target) : m_target(target) {}
    void PrepareDC(QPainter &, jvqImage::IFrameObject *) override {}
    QImage TransformPixels(const QImage &pixels, jvqImage::IFrameObject *) override { return m_target.Convert(pixels); }

private:
    const IcmTarget &m_target;
};

// Turns exceptions from drawing into an HRESULT, so none leaves a renderer's drawing call and the
// statements after the call still run. A ComError keeps its own code.
HRESULT Guarded(const std::function<void()> &draw)
{
    try {
        draw();
        return S_OK;
    } catch (const ComError &e) {
        return e.Error();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The bitmap's pixels with its transparency as alpha.
QImage PixelsOf(jvqImage::IBitmap &bitmap)
{
    QImage pixels = bitmap.GetImage();
    if (const auto mask = bitmap.GetMaskBitmap()) {
        // The mask's grey value becomes the alpha: 255 leaves a pixel opaque, 0 makes it
        // transparent. The mask must have the same width and height as the pixels.
        pixels = pixels.convertToFormat(QImage::Format_ARGB32);
        pixels.setAlphaChannel(mask->GetImage().convertToFormat(QImage::Format_Grayscale8));
    }
    return pixels;
}

bool IsRgbProfile(const IcmProfileRef &profile)
{
    // ICC colour space signatures are four characters long, so the trailing blank is part of the
    // value. A null profile counts as not RGB.
    return profile && profile->profile.ColorSpace() == QByteArrayLiteral("RGB ");
}

// Null for a target the renderer may not draw on; IcmBase then fails each drawing call with
// E_FAIL. Only IcmPrint passes printers as true, so a printer's painter is turned away by the
// other two renderers.
IcmTarget *Accepting(IcmTarget &target, bool printers)
{
    const int kind = target.GetKind();
    if (kind == IcmTarget::RasterDisplay || (printers && kind == IcmTarget::RasterPrinter))
        return &target;
    return nullptr;
}

HRESULT SourceFromDocument(const IcmBase &renderer, int slot, const std::map<int, bool> &passThrough,
                           IcmColorSpace *&out)
{
    out = nullptr;
    const auto it = passThrough.find(slot);
    // A slot marked true never reaches the cache: S_FALSE with a null space comes back. A slot
    // absent from the map is looked up as usual.
    if (it != passThrough.end() && it->second)
        return S_FALSE;
    IcmDocument document(slot);
    const HRESULT hr = IcmCache::Instance().GetDocumentSpace(document, renderer.CurrentIntent(), out);
    // The cache's S_FALSE for a job profile of "None" becomes S_OK here, with the space still
    // null. SelectSourceSpace looks only at the null, so "None" and pass-through are drawn alike.
    return FAILED(hr) ? hr : S_OK;
}

// The space pictures without one of their own are taken to be in: the printer's. RGB pixels
// cannot be in a CMYK printer's space; those are taken as sRGB.
HRESULT PrinterSpaceForPictures(const IcmBase &renderer, IcmColorSpace *&out)
{
    IcmPrinter printer;
    IcmProfileRef profile;
    // When the profile cannot be had, the call below is made all the same and its result is what
    // the caller gets.
    if (SUCCEEDED(IcmCache::Instance().GetPrinterProfile(printer, profile)) && profile && !IsRgbProfile(profile)) {
        const HRESULT hr = IcmCache::Instance().GetSRGBSpace(renderer.CurrentIntent(), out);
        return FAILED(hr) ? hr : S_OK;
    }
    return IcmCache::Instance().GetPrinterSpace(printer, renderer.CurrentIntent(), out);
}

} // namespace

// Targets ------------------------------------------------------------------------------------

IcmTarget::IcmTarget(QPainter *painter) : m_painter(painter)
{
    if (!painter || !painter->isActive() || !painter->device())
        return;
    switch (painter->device()->devType()) {
    case QInternal::Widget:
    case QInternal::Pixmap:
    case QInternal::Image:
        m_kind = RasterDisplay;
        break;
    case QInternal::Printer:
        m_kind = RasterPrinter;
        break;
    default:
        break;
    }
    if (m_kind == Refused)
        m_painter = nullptr;
}

int IcmTarget::SetIcmMode(int mode)
{
    if (m_kind == Refused)
        return 0;
    const int before = m_mode;
    if (mode == ICM_OFF || mode == ICM_ON)
        m_mode = mode;
    return before;
}

// Falls back to the unchanged pixels at each step that cannot be done: mode off, no space or
// device selected, a transform refused or failing. Callers get no error from here; ApplyColorSpace
// is where a refused pairing of profiles is reported.
QImage IcmTarget::Convert(const QImage &pixels) const
{
    if (m_mode != ICM_ON || !m_space || !m_device || pixels.isNull())
        return pixels;
    // Transforms are kept per pixel layout, so the layout asked for has to be the one this picture
    // is worked on in.
    const QImage::Format format = icm::Transform::WorkingFormat(pixels.format());
    const icm::Transform *transform = m_space->GetTransform(m_device, m_proof, format);
    if (!transform)
        return pixels;
    // The transform writes into this copy; if it fails, the untouched input is returned instead of
    // partly converted pixels.
    QImage out = pixels;
    if (!icm::ApplyTransform(*transform, out))
        return pixels;
    return out;
}

// The base ------------------------------------------------------------------------------------

IcmBase::IcmBase(IcmTarget *target, bool proofing, bool enabled)
    : m_proofing(proofing), m_target(target), m_enabled(enabled)
{
    // Counted in first, so that no colour space the target carries goes while it is restored.
    IcmCache::Instance().Enter();
    // Returning here is still balanced, because the destructor calls Leave with or without a
    // target.
    if (!m_target)
        return;
    m_savedMode = m_target->SetIcmMode(ICM_QUERY);
    // With management disabled the drawing calls change nothing but the mode, so the mode alone is
    // saved and restored.
    if (m_enabled) {
        m_savedSpace = m_target->GetColorSpace();
        m_savedProfile = m_target->GetDeviceProfile();
        m_savedProof = m_target->GetProofProfile();
    }
}

IcmBase::~IcmBase()
{
    if (m_target) {
        // The proof profile is put back only if this renderer set one; otherwise the target still
        // has its own.
        if (m_proofActive)
            m_target->SetProofProfile(m_savedProof);
        if (m_enabled) {
            m_target->SetDeviceProfile(m_savedProfile);
            m_target->SetColorSpace(m_savedSpace);
        }
        m_target->SetIcmMode(m_savedMode);
    }
    // Must stay last: once the count reaches 0 the cache may run waiting invalidations, and the
    // space just restored is a bare pointer into the cache.
    IcmCache::Instance().Leave();
}

// Read from the settings at each call, unlike the enabled and proofing switches, which are fixed
// when the renderer is built. A value outside the valid intents falls back to perceptual.
int IcmBase::CurrentIntent() const
{
    const int intent = ColorManagementSettings::Instance().intent;
    return icm::IsValidIntent(intent) ? intent : icm::kIntentPerceptual;
}

void IcmBase::PrepareDC(QPainter &, jvqImage::IFrameObject *object)
{
    // m_current is set only while Render runs. A renderer handed to the engine directly has none,
    // and its objects are taken as sRGB.
    if (m_current) {
        m_lastPrepare = SelectSourceSpace(object, *m_current);
    } else {
        sRGB_SourceSpace source(*this);
        m_lastPrepare = SelectSourceSpace(object, source);
    }
}

QImage IcmBase::TransformPixels(const QImage &pixels, jvqImage::IFrameObject *)
{
    // After a failed PrepareDC the target may still hold the previous object's space with the mode
    // on, so converting now could use the wrong colours.
    if (!m_target || FAILED(m_lastPrepare))
        return pixels;
    return m_target->Convert(pixels);
}

HRESULT IcmBase::SelectSourceSpace(jvqImage::IFrameObject *object, IcmSourceSpace &source)
{
    if (!m_target)
        return E_FAIL;
    IcmColorSpace *space = nullptr;
    HRESULT hr = source.GetColorSpace(object, space);
    if (FAILED(hr))
        return hr;
    if (!space) {
        // For example, IcmPrint with a job image marked pass-through gets a null space here, and
        // its pixels reach the printer unconverted. IcmDisplay goes on to the default space
        // instead. The next object that has a space switches the mode on again.
        if (IsFinalOutput()) {
            // The object goes to the device as it is.
            m_target->SetIcmMode(ICM_OFF);
            return S_OK;
        }
        // Asked for once and reused for later objects. The bare pointer stays good because this
        // renderer is counted in the cache.
        if (!m_defaultSpace) {
            hr = GetDefaultColorSpace(m_defaultSpace);
            if (FAILED(hr))
                return hr;
            if (!m_defaultSpace)
                return E_FAIL;
        }
        space = m_defaultSpace;
    }
    return ApplyColorSpace(space);
}

// Puts the space and the device profile on the target, switches the mode on and adds the proof
// profile if one is due. The profiles are fetched for the first object and kept for the renderer's
// lifetime.
HRESULT IcmBase::ApplyColorSpace(IcmColorSpace *space)
{
    if (!m_deviceProfile) {
        const HRESULT hr = GetDeviceProfile(m_deviceProfile);
        if (FAILED(hr))
            return hr;
        if (!m_deviceProfile)
            return E_FAIL;
        if (!IsRgbProfile(m_deviceProfile)) {
            // Our surfaces take RGB, a CMYK printer's profile does not: the pixels are proofed
            // through it onto sRGB instead, so the page shows and prints what that printer
            // would make of them.
            IcmProfileRef srgb;
            const HRESULT got = IcmCache::Instance().GetSRGBProfile(srgb);
            if (FAILED(got))
                return got;
            if (!srgb)
                return E_FAIL;
            // With a CMYK printer, the printer's profile becomes the proof and sRGB the device.
            // The flag makes the proofing step below run even for IcmPrint, which is final output
            // and did not ask for proofing.
            m_proofProfile = m_deviceProfile;
            m_deviceProfile = srgb;
            m_proofThroughDevice = true;
        }
    }
    // From the second object on, the target's earlier proof profile is back while space and device
    // change. The block that fetches the proof is then skipped, and the step after it sets
    // m_proofProfile again.
    if (m_proofActive)
        m_target->SetProofProfile(m_savedProof);
    m_target->SetColorSpace(space);
    m_target->SetDeviceProfile(m_deviceProfile);
    m_target->SetIcmMode(ICM_ON);
    if (!m_proofActive && (m_proofThroughDevice || (m_proofing && !IsFinalOutput()))) {
        // Already filled when proofing goes through the device's own profile; the renderer is
        // asked only for ordinary soft proofing.
        if (!m_proofProfile) {
            const HRESULT hr = GetProofProfile(m_proofProfile);
            if (FAILED(hr))
                return hr;
            if (!m_proofProfile)
                return E_FAIL;
        }
        m_proofActive = true;
    }
    if (m_proofActive)
        m_target->SetProofProfile(m_proofProfile);
    // Pictures are mostly 24-bit: building that transform now tells whether lcms2 accepts
    // this pairing of profiles at all.
    if (!space->GetTransform(m_deviceProfile, m_target->GetProofProfile(), QImage::Format_RGB888))
        return E_FAIL;
    return S_OK;
}

HRESULT IcmBase::Render(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IFrameObject> &object,
                        const jvqImage::TJvqMapping &mapping, const jvqImage::Frame &frame,
                        const jvqImage::RenderOptions &options, std::int32_t flags)
{
    if (!m_target)
        return E_FAIL;
    if (!m_enabled) {
        // No callback is passed in this branch, so neither PrepareDC nor TransformPixels is called
        // and the pixels are drawn as they are.
        m_target->SetIcmMode(ICM_OFF);
        return Guarded([&] { jvqImage::RenderImage(object, *m_target->Painter(), mapping, frame, options, flags); });
    }
    // The engine calls PrepareDC for each object during RenderImage, and PrepareDC finds the
    // source through this pointer. A failed selection shows in LastPrepareResult, not in the value
    // returned here.
    m_current = &source;
    m_lastPrepare = S_OK;
    const HRESULT hr = Guarded(
        [&] { jvqImage::RenderImage(object, *m_target->Painter(), mapping, frame, options, flags, this); });
    // Reached even when drawing throws, since Guarded catches everything. The source belongs to
    // the caller and may be gone after this call.
    m_current = nullptr;
    return hr;
}

HRESULT IcmBase::DrawBitmap(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IBitmap> &image,
                            const QRectF &dest, const QRectF &src, bool smooth)
{
    if (!m_target)
        return E_FAIL;
    if (!image)
        return E_POINTER;
    QPainter &painter = *m_target->Painter();
    if (!m_enabled) {
        m_target->SetIcmMode(ICM_OFF);
    } else {
        // There is no frame object for a plain bitmap, so a source that reads an object's property
        // answers sRGB.
        const HRESULT hr = SelectSourceSpace(nullptr, source);
        if (FAILED(hr))
            return hr;
    }
    return Guarded([&] {
        // With the mode off, Convert hands the pixels back unchanged, so this one path serves
        // managed, pass-through and disabled drawing.
        const QImage pixels = m_target->Convert(PixelsOf(*image));
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(dest, pixels, src);
        painter.restore();
    });
}

HRESULT IcmBase::Draw(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                      const QRectF &src, std::uint32_t)
{
    return DrawBitmap(source, image, dest, src, false);
}

HRESULT IcmBase::Draw2(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                       const QRectF &src, std::uint32_t)
{
    return DrawBitmap(source, image, dest, src, true);
}

HRESULT IcmBase::DrawObject(IcmSourceSpace &source, const std::shared_ptr<jvqImage::IFrameObject> &object,
                            const jvqImage::TJvqMapping &mapping)
{
    if (!m_target)
        return E_FAIL;
    if (!object)
        return E_POINTER;
    if (!m_enabled) {
        m_target->SetIcmMode(ICM_OFF);
        return Guarded([&] { jvqImage::RenderImage(object, *m_target->Painter(), mapping, object->GetFrame(), {}, 0); });
    }
    const HRESULT hr = SelectSourceSpace(object.get(), source);
    if (FAILED(hr))
        return hr;
    TargetConversion conversion(*m_target);
    return Guarded([&] {
        jvqImage::RenderImage(object, *m_target->Painter(), mapping, object->GetFrame(), {}, 0, &conversion);
    });
}

// The renderers --------------------------------------------------------------------------------

IcmBase_Tamon::IcmBase_Tamon(IcmTarget *target, bool proofing, bool printerMatch)
    : IcmBase(target, proofing, ColorManagementSettings::Instance().enabled)
{
    // Decided once per renderer, and it reads profile descriptions each time one is built. A true
    // entry makes SourceFromDocument answer pass-through for that slot.
    if (printerMatch)
        m_passThrough[kJobProfileSlot] = PrinterProfileMatchesJobProfile();
}

IcmBase_Tamon::~IcmBase_Tamon() = default;

// The sources keep references to this renderer and its map, so they must not outlive it; the
// callers drop them before returning.
std::unique_ptr<IcmSourceSpace> IcmBase_Tamon::SourceForKind(int kind)
{
    switch (kind) {
    case 0:
        return std::make_unique<sRGB_SourceSpace>(*this);
    case 1:
        return std::make_unique<Doc_SourceSpace>(*this, -2, m_passThrough);
    case 2:
        return std::make_unique<Doc_SourceSpace>(*this, -1, m_passThrough);
    default:
        return nullptr;
    }
}

HRESULT IcmBase_Tamon::RenderImage(const QString &propertyName, const std::shared_ptr<jvqImage::IFrameObject> &object,
                                   const jvqImage::TJvqMapping &mapping, const jvqImage::Frame &frame,
                                   const jvqImage::RenderOptions &options, std::int32_t flags)
{
    if (propertyName.isEmpty()) {
        sRGB_SourceSpace source(*this);
        return Render(source, object, mapping, frame, options, flags);
    }
    // The property is read from each object as it is prepared, so layers of one image can name
    // different slots.
    Image_SourceSpace source(*this, propertyName, m_passThrough);
    return Render(source, object, mapping, frame, options, flags);
}

HRESULT IcmBase_Tamon::DrawImage(int kind, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                                 const QRectF &src, std::uint32_t rop)
{
    const auto source = SourceForKind(kind);
    if (!source)
        return E_INVALIDARG;
    return Draw(*source, image, dest, src, rop);
}

HRESULT IcmBase_Tamon::DrawImage2(int kind, const std::shared_ptr<jvqImage::IBitmap> &image, const QRectF &dest,
                                  const QRectF &src, std::uint32_t rop)
{
    const auto source = SourceForKind(kind);
    if (!source)
        return E_INVALIDARG;
    return Draw2(*source, image, dest, src, rop);
}

HRESULT IcmBase_Tamon::DrawObjectSRGB(const std::shared_ptr<jvqImage::IFrameObject> &object,
                                      const jvqImage::TJvqMapping &mapping)
{
    sRGB_SourceSpace source(*this);
    return DrawObject(source, object, mapping);
}

// The printer match is off here: a job image already in the printer's space must still be
// converted for the display.
IcmDisplay::IcmDisplay(IcmTarget &target)
    : IcmBase_Tamon(Accepting(target, false), ColorManagementSettings::Instance().softProofing, false)
{
}

HRESULT IcmDisplay::GetDeviceProfile(IcmProfileRef &out)
{
    return IcmCache::Instance().GetDisplayProfile(out);
}

HRESULT IcmDisplay::GetProofProfile(IcmProfileRef &out)
{
    IcmPrinter printer;
    return IcmCache::Instance().GetPrinterProfile(printer, out);
}

HRESULT IcmDisplay::GetDefaultColorSpace(IcmColorSpace *&out)
{
    return PrinterSpaceForPictures(*this, out);
}

IcmPrint::IcmPrint(IcmTarget &target) : IcmBase_Tamon(Accepting(target, true), false, true) {}

HRESULT IcmPrint::GetDeviceProfile(IcmProfileRef &out)
{
    IcmPrinter printer;
    return IcmCache::Instance().GetPrinterProfile(printer, out);
}

HRESULT IcmPrint::GetProofProfile(IcmProfileRef &out)
{
    IcmPrinter printer;
    return IcmCache::Instance().GetPrinterProfile(printer, out);
}

HRESULT IcmPrint::GetDefaultColorSpace(IcmColorSpace *&out)
{
    return PrinterSpaceForPictures(*this, out);
}

// With sRGB as the device, job pictures are converted to sRGB. A picture whose job profile is
// "None" has no space and, this being final output, keeps its pixel values.
IcmsRGB::IcmsRGB(IcmTarget &target) : IcmBase_Tamon(Accepting(target, false), false, false) {}

HRESULT IcmsRGB::GetDeviceProfile(IcmProfileRef &out)
{
    return IcmCache::Instance().GetSRGBProfile(out);
}

// Not needed: this renderer is built without proofing, and its device profile is sRGB.
HRESULT IcmsRGB::GetProofProfile(IcmProfileRef &out)
{
    out = nullptr;
    return E_NOTIMPL;
}

// SelectSourceSpace asks for a default only when the output is not final, which is never so here.
HRESULT IcmsRGB::GetDefaultColorSpace(IcmColorSpace *&out)
{
    out = nullptr;
    return E_NOTIMPL;
}

// Source spaces --------------------------------------------------------------------------------

HRESULT sRGB_SourceSpace::GetColorSpace(jvqImage::IFrameObject *, IcmColorSpace *&out)
{
    const HRESULT hr = IcmCache::Instance().GetSRGBSpace(m_renderer.CurrentIntent(), out);
    // Any success becomes S_OK, because S_FALSE from a source stands for pass-through.
    return FAILED(hr) ? hr : S_OK;
}

HRESULT Doc_SourceSpace::GetColorSpace(jvqImage::IFrameObject *, IcmColorSpace *&out)
{
    return SourceFromDocument(m_renderer, m_slot, m_passThrough, out);
}

// An integer property of -2 selects the job's space for slot -2; an object without the property,
// or with 0, is taken as sRGB.
HRESULT Image_SourceSpace::GetColorSpace(jvqImage::IFrameObject *object, IcmColorSpace *&out)
{
    out = nullptr;
    std::int32_t slot = 0;
    if (object) {
        const Variant value = object->GetProperty(m_name);
        if (!value.IsEmpty()) {
            try {
                slot = value.ChangedType(VT_I4).lVal();
            } catch (const ComError &e) {
                // A value that cannot be read as an integer counts as no slot and ends up as sRGB.
                // Other conversion errors go back to the caller.
                if (e.Error() != DISP_E_TYPEMISMATCH)
                    return e.Error();
                slot = 0;
            }
        }
    }
    if (slot != 0)
        return SourceFromDocument(m_renderer, slot, m_passThrough, out);
    sRGB_SourceSpace srgb(m_renderer);
    return srgb.GetColorSpace(object, out);
}

// The printer match ----------------------------------------------------------------------------

bool PrinterProfileMatchesJobProfile()
{
    // Whatever cannot be determined answers false, which means the pictures are converted and not
    // passed through.
    JobColour *colour = IcmManager::Instance().Colour();
    if (!colour)
        return false;
    int id = 0;
    ProfileTexts job;
    try {
        id = colour->GetProfileId(kJobProfileSlot);
        // Only an embedded profile has texts to read from the job; a built-in space is compared by
        // its id's short name further down.
        if (id == kProfileIdIccFile) {
            jvq::iccDocReader reader(*colour, kJobProfileSlot);
            if (ReadProfileTexts(reader, {}, {}, job) != 0)
                return false;
        }
    } catch (...) {
        return false;
    }
    ProfileTexts printer;
    QString path = GetIcmPrintSettings().GetIcmProfile();
    // With no path, or one that cannot be made absolute, the printer's description stays empty and
    // the check below answers false. The signatures are the ICC classes for output, colour space
    // and display profiles.
    if (!path.isEmpty() && icm::MakeColorPathAbsolute(path))
        ReadProfileFileTexts(path,
                             {MakeIccSignature("prtr"), MakeIccSignature("spac"), MakeIccSignature("mntr")}, {},
                             printer);
    // Profiles whose descriptions this reader cannot read ('mluc') come out empty; two empty
    // texts say nothing about the colour spaces being the same.
    if (printer.description.isEmpty())
        return false;
    // The whole text must agree: "Press A" matches "PRESS A" but not "Press A v2".
    if (id == kProfileIdIccFile)
        return printer.description.compare(job.description, Qt::CaseInsensitive) == 0;
    // A prefix is enough here: a short name of "sRGB" would match a printer description such as
    // "sRGB IEC61966-2.1".
    if (IsBuiltinSpace(id))
        return printer.description.startsWith(BuiltinSpaceShortName(id), Qt::CaseInsensitive);
    return false;
}
