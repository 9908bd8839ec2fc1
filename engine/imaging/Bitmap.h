#pragma once
// The imaging engine's bitmap: one picture (24-bit colour, 8-bit grey or 256 colours) with
// an optional transparency (one colour, or a mask/alpha), its resolution and, while its
// pixels are those of a JPEG file, that file's bytes.
//
// Objects are held by std::shared_ptr. Optional interfaces are found with QueryInterface
// (a dynamic cast): a null answer is the ordinary "no". A failing call raises ComError
// carrying the interface's id; file and DIB loads return a code instead (S_OK = loaded).
// A bitmap belongs to one thread at a time; separate bitmaps may be used on separate
// threads at once (the engine keeps no shared mutable state).

#include "platform/com/ComError.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class IStream;

namespace jvqImage {

using COLORREF = std::uint32_t; // 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}

// SaveToStream flag: deflate the rows the fast way (not for bitmaps with digest ids).
inline constexpr int StreamSaveFastDeflate = 1;

inline constexpr CLSID CLSID_Bitmap{0xA572BAD2, 0xE936, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IBitmap{0xA572BAD3, 0xE936, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IBitmapEvents{0xA572BACF, 0xE936, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_ISettings{0x916CFD00, 0x2A0A, 0x11D3, {0xBD, 0x11, 0x00, 0x60, 0x8C, 0x84, 0xC0, 0x60}};
inline constexpr IID IID_IImageEdit{0x916CFD01, 0x2A0A, 0x11D3, {0xBD, 0x11, 0x00, 0x60, 0x8C, 0x84, 0xC0, 0x60}};
inline constexpr IID IID_ILoadOptions{0x916CFD04, 0x2A0A, 0x11D3, {0xBD, 0x11, 0x00, 0x60, 0x8C, 0x84, 0xC0, 0x60}};
inline constexpr IID IID_ISaturation{0x51965FFE, 0x61C7, 0x42D7, {0xBC, 0xFB, 0xA4, 0x40, 0xB6, 0xFF, 0xE6, 0x25}};
inline constexpr IID IID_IChromaKeyText{0xFB5B9AA8, 0x0A58, 0x4E32, {0x98, 0x0E, 0xC4, 0x75, 0x75, 0x39, 0x5D, 0x83}};
inline constexpr IID IID_IChromaKeyAreas{0x24C868C0, 0xB568, 0x4837, {0xBF, 0x5B, 0x9E, 0x19, 0x91, 0xDA, 0xE8, 0x87}};
inline constexpr IID IID_IResolution{0xE947D97C, 0xDC72, 0x4597, {0xB7, 0x9C, 0x3B, 0x97, 0x40, 0xF7, 0xF4, 0x70}};
inline constexpr IID IID_IBitmapProcess{0xB9221BD0, 0xE936, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};
inline constexpr IID IID_IBitmapProcessRaster{0xB9221BD2, 0xE936, 0x11D0, {0xB5, 0xD8, 0xA0, 0x33, 0x2E, 0x90, 0x21, 0x4F}};

// Notifications a bitmap sends during load, save and resample, after SetProgress: start,
// then progress (done of total steps, rising, each step once), then end. Sinks answer 1;
// the engine does not stop on the answer.
class IBitmapEvents : public virtual IUnknown {
public:
    virtual std::int16_t OnStart(std::intptr_t cookie) = 0;
    virtual std::int16_t OnEnd(std::intptr_t cookie) = 0;
    virtual std::int16_t OnProgress(int done, int total, std::intptr_t cookie) = 0;
};

// A raster processor the bitmap drives line by line (slot 50).
class IBitmapProcess : public virtual IUnknown {
public:
    virtual HRESULT GetDescription(QString *name) = 0;
    virtual HRESULT GetParameter(std::int16_t index, Variant *value) = 0;
    virtual HRESULT Begin() = 0;
    virtual HRESULT End() = 0;
};

// A line is a record: an unsigned 16-bit byte count n, then n bytes, three a pixel in
// the byte order GetChannelOrder gives (the byte offsets of red, green and blue).
class IBitmapProcessRaster : public virtual IUnknown {
public:
    virtual HRESULT GetInputFlags(std::int32_t *flags) = 0;
    virtual HRESULT GetChannelOrder(std::int32_t order[3]) = 0;
    virtual HRESULT GetOutputFlags(std::int32_t *flags) = 0;
    virtual HRESULT ProcessLine(std::int32_t line, std::uint8_t *record) = 0;
};

class IBitmap : public virtual IUnknown {
public:
    // 4, 5
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // 10 (flags 0): empty.
    virtual void Reset(int flags) = 0;
    // 14 (w, h, 24, 0): blank white; bits 8 makes a white grey picture.
    virtual void Create(int width, int height, int bits, int flags) = 0;
    // 15: a packed DIB; S_OK loaded, else a failure code and the bitmap unchanged.
    virtual HRESULT LoadPackedDib(const std::uint8_t *bytes, std::size_t count) = 0;
    // 16: the packed DIB of the pixels.
    virtual QByteArray GetPackedDib() = 0;
    // 21: a deep copy of source (pixels, transparency, resolution, JPEG source).
    virtual void LoadFrom(const std::shared_ptr<IBitmap> &source) = 0;
    // 34: the rectangle of source (clipped to it).
    virtual void LoadRect(const std::shared_ptr<IBitmap> &source, const QRect &rect) = 0;
    // 23: the whole picture, of a multi-page file its largest page. flags 24 loads as 24-bit.
    virtual HRESULT LoadFile(const QString &path, int flags) = 0;
    // 24: the page of the given size.
    virtual HRESULT LoadFileOfSize(const QString &path, QSize size, int flags) = 0;
    // A JPEG at 1/denominator (1, 2, 4, 8) of each side; other formats whole.
    virtual HRESULT LoadFileScaled(const QString &path, int denominator) = 0;
    // 27: codes 10 JPEG, 75 PNG, 3 TIFF, 85 CMYK TIFF, 4 TGA, 6 BMP, 1 PCX, 56 PICT; bits 24, 8 or 0 (as held);
    // option: JPEG quality (0 → 75, 1 → 50, 2 → 90, 3 → 100, 4..100 itself).
    virtual void SaveFile(const QString &path, int format, int bits, int option) = 0;
    // 30 (fast) and 32 (smooth): exactly width x height.
    virtual void Resize(int width, int height, int bits) = 0;
    virtual void Resample(int width, int height, int bits) = 0;
    // Shrinks so that 24-bit pixels fit the byte budget: s = sqrt(budget / (w*h*3)).
    virtual void FitToBytes(qint64 budget) = 0;
    // 36: turns counter-clockwise; quarter multiples exact, else same size, white corners.
    virtual void Rotate(float turns) = 0;
    // 37: at most 256 colours.
    virtual void ReduceColors() = 0;
    // 46, 47, 48, 49.
    virtual void RemoveTransparency() = 0;
    virtual void HueKey(float hue, float range1, float range2, float minSaturation, float minValue) = 0;
    virtual void MakeColorTransparent(COLORREF color) = 0;
    virtual void SetMask(const std::shared_ptr<IBitmap> &mask) = 0;
    // The pixels as an 8-bit luminance mask.
    virtual void PrepareMask() = 0;
    // The transparency as a grey bitmap (255 shows); null when opaque.
    virtual std::shared_ptr<IBitmap> GetMaskBitmap() = 0;
    // 50: runs the processor over every line and stores each line back.
    virtual void Process(const std::shared_ptr<IBitmapProcess> &processor, int arg) = 0;
    // 51: progress in steps notifications to the advised sinks, with cookie.
    virtual void SetProgress(int steps, std::intptr_t cookie) = 0;
    virtual void Advise(const std::shared_ptr<IBitmapEvents> &sink) = 0;
    virtual void Unadvise(const std::shared_ptr<IBitmapEvents> &sink) = 0;
    // 53: accepted; no effect on pixels or bytes.
    virtual void SetStreamOptions(int a, int b) = 0;
    // 54, 55: our own stream form (docs/imaging-stream-form.md). Saved with flags
    // StreamSaveFastDeflate, the rows are deflated the fast way (RowDeflate::Fast): only for
    // bitmaps whose ids are not digests of their bytes.
    virtual void SaveToStream(IStream *stream, int flags) = 0;
    virtual void LoadFromStream(IStream *stream, int flags) = 0;
    // The file form of a save code (10 or 75) into a stream.
    virtual void SaveToStreamAs(IStream *stream, int format, int bits, int option) = 0;
    // 42, 43: a painter on the pixels, lent until given back.
    virtual QPainter *GetDC() = 0;
    virtual void ReleaseDC(QPainter *painter) = 0;
    // 29: draws src of the picture into dest, honouring transparency.
    virtual void Draw(QPainter &painter, const QRectF &dest, const QRectF &src) = 0;
    // The pixels as held (RGB888, Grayscale8 or Indexed8), without transparency.
    virtual QImage GetImage() = 0;
    // Adopts a picture (alpha becomes the mask).
    virtual void SetImage(const QImage &image) = 0;
};

// The stream persistence of a bitmap: the same bytes as SaveToStream / LoadFromStream,
// with failures as codes. A failed load leaves the bitmap as it was.
class IPersistStream : public virtual IUnknown {
public:
    virtual CLSID GetClassID() = 0;
    // S_OK when changed since the last load or save through this interface, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream *stream) = 0;
    virtual HRESULT Save(IStream *stream, bool clearDirty) = 0;
    // The most bytes Save would write.
    virtual HRESULT GetSizeMax(std::uint64_t *size) = 0;
};

// The settings target: applies a VARIANT of settings (tone curves, look-up tables).
class ISettings : public virtual IUnknown {
public:
    // Empty does nothing; VT_ARRAY|VT_UI1 of 256 x 4 (master, red, green, blue), 256 x 3
    // (red, green, blue) or 256 x 1 (all channels); anything else E_INVALIDARG.
    virtual HRESULT ApplySettings(const Variant &settings) = 0;
};

class IImageEdit : public virtual IUnknown {
public:
    virtual void FlipY() = 0;     // 63: top to bottom
    virtual void FlipX() = 0;     // 64: left to right
    virtual void Sharpen(std::int16_t kernel, std::int16_t strength) = 0; // 66
    // The window (may reach outside the picture); what lies outside takes fill.
    virtual void CropWindow(const QRect &window, COLORREF fill) = 0;
    virtual void QuarterTurn(int turns) = 0; // counter-clockwise
};

// Why the last file load (LoadFile, LoadFileOfSize, LoadFileScaled, LoadFileBytes) failed,
// in a sentence for the operator; empty after one that succeeded.
class ILoadFailure : public virtual IUnknown {
public:
    virtual QString GetLoadFailure() = 0;
};

// 70 (1), called after a file load: accepted, no effect.
class ILoadOptions : public virtual IUnknown {
public:
    virtual void SetLoadOption(int value) = 0;
};

class ISaturation : public virtual IUnknown {
public:
    virtual void SetSaturation(float factor) = 0; // 73: chroma x (1 + f)
};

// An 8-bit grey picture of the colours (luminance 0.299 R + 0.587 G + 0.114 B); a grey
// picture stays as it is; transparency and resolution are kept.
class IGreyscale : public virtual IUnknown {
public:
    virtual void ConvertToGrey() = 0;
};

// What the loaded file said about transparency (74, 76, 77).
class ITransparencyInfo : public virtual IUnknown {
public:
    virtual int GetTransparencyKind() = 0;       // 0 none, 2 one colour, 3 mask or alpha
    virtual COLORREF GetTransparentColor() = 0;
    virtual std::shared_ptr<IBitmap> GetTransparencyMask() = 0;
};

class IResolution : public virtual IUnknown {
public:
    virtual void SetResolution(double xdpi, double ydpi) = 0;
    virtual double GetXResolution() = 0;
    virtual double GetYResolution() = 0;
};

// The two questions memory estimates ask.
class IBitmapProperties : public virtual IUnknown {
public:
    virtual bool HoldsJpegSource() = 0;
    virtual bool HasTransparency() = 0;
};

class IChromaKeyText : public virtual IUnknown {
public:
    virtual void ApplyChromaKeyText(const QString &parameters) = 0;
};

class IChromaKeyAreas : public virtual IUnknown {
public:
    virtual void ApplyChromaKeyAreas(const QString &protect, const QString &garbage, float turns) = 0;
};

// The chroma-key engine lives elsewhere; once one is registered, new bitmaps offer the
// chroma-key interfaces and hand these calls to it.
class ChromaKeyer {
public:
    virtual ~ChromaKeyer() = default;
    virtual void ApplyText(IBitmap &bitmap, const QString &parameters) = 0;
    virtual void ApplyAreas(IBitmap &bitmap, const QString &protect, const QString &garbage, float turns) = 0;
};
void RegisterChromaKeyer(std::shared_ptr<ChromaKeyer> keyer);

// A new, empty bitmap.
std::shared_ptr<IBitmap> CreateBitmap();

// Raises ComError for a failing code of an interface call.
[[noreturn]] void ThrowImagingError(HRESULT hr, const IID &iid, const QString &description);

// The code of an engine call that answers with one: what `call` returns, the code of a
// ComError it raises, or E_OUTOFMEMORY when an allocation fails (a size taken from damaged
// input must not end the program).
HRESULT CodeOf(const std::function<HRESULT()> &call);

} // namespace jvqImage
