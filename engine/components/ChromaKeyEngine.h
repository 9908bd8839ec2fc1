#pragma once
// The program's chroma keyer: a colour-distance key in the BT.601 chroma plane with matte,
// spill and detail amounts, spill replacement, a short list of colours forced transparent or
// opaque, and protect and garbage areas. The whole state travels as one parameter text
// (docs/chroma-key.md gives its form and what every method does to it), so a key stored in
// a job keys the same pixels on any machine.
//
// `ChromaKeyEngine` is the component the chroma-key tool makes per use from the component
// registry; `ChromaKeyPixels` is the keyer the imaging engine's bitmaps hand their
// chroma-key calls to. Both are registered by RegisterChromaKeyComponent; until then the
// component cannot be created and bitmaps offer no chroma-key interfaces.
//
// An engine object belongs to one thread at a time.
#include "engine/imaging/Bitmap.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace components {

inline constexpr CLSID CLSID_ChromaKeyEngine{0x3E0B7C41, 0x8F26, 0x4D95, {0xA1, 0x7E, 0x62, 0xC4, 0x0D, 0x9B, 0x53, 0xF8}};

/// Texts longer than this are refused: keys come from job files, which anyone may edit.
inline constexpr int ChromaKeyMaxTextLength = 4096;
/// The colour list keeps this many entries; a further one drops the oldest.
inline constexpr int ChromaKeyMaxColours = 16;

enum ChromaKeySpillMode : std::int32_t { SPILL_COMPLEMENT = 0, SPILL_SOLID = 1, SPILL_DEFOCUS = 2 };

/// A colour the key forces fully transparent or fully opaque, with its reach (RGB distance).
struct ChromaKeyColour
{
    jvqImage::COLORREF colour = 0;
    bool opaque = false;
    double radius = 0;
    friend bool operator==(const ChromaKeyColour &, const ChromaKeyColour &) = default;
};

/// The state a parameter text spells.
struct ChromaKeyState
{
    bool hasBackdrop = false;
    jvqImage::COLORREF backdrop = 0;
    double inner = 0;  // chroma distance up to which a pixel is backdrop (alpha 0)
    double outer = 0;  // chroma distance from which a pixel is foreground (alpha 255)
    double matte = 0;  // -1..1, added to the alpha ramp
    double spill = 0;  // 0..1, share of the backdrop's chroma taken out of a pixel
    double detail = 0; // -1..1, bends the ramp: above 0 keeps more of the edges
    std::int32_t spillMode = SPILL_COMPLEMENT;
    std::int32_t solid = -1; // 0x00BBGGRR, or -1 for the pixel's own grey
    std::vector<ChromaKeyColour> colours;

    friend bool operator==(const ChromaKeyState &, const ChromaKeyState &) = default;
};

/// "" for the initial state, else "QCK1;" and the fields.
QString ChromaKeyStateToText(const ChromaKeyState &state);
/// E_INVALIDARG for anything but a text ChromaKeyStateToText could have written (with any
/// number of decimals), or one longer than ChromaKeyMaxTextLength; `state` is then untouched.
HRESULT ChromaKeyStateFromText(const QString &text, ChromaKeyState *state);

/// The keyed picture: ARGB32 with the key's alpha and spill-corrected colours.
QImage ApplyChromaKeyState(const ChromaKeyState &state, const QImage &picture);
/// Forces alpha 0 inside the garbage areas, then 255 inside the protect areas. Each list is
/// items of five integers separated by white space: shape (0 rectangle, 1 ellipse), left,
/// top, right, bottom in thousandths of the picture; each area turns about the picture's
/// centre by `turns` (counter-clockwise, taken modulo one turn). E_INVALIDARG for a list
/// that is not such items; `picture` is then untouched.
HRESULT ApplyChromaKeyAreas(QImage &picture, const QString &protect, const QString &garbage, double turns);
/// The alpha of a keyed picture as a grey picture (black is transparent).
QImage ChromaKeyMatte(const QImage &keyed);

/// The colours a sample VARIANT holds: a colour value (VT_I4 or VT_UI4), or a two-dimensional
/// array of them, by value or by reference. E_INVALIDARG for anything else or no colours.
HRESULT ChromaKeySampleColours(const Variant &samples, std::vector<jvqImage::COLORREF> *colours);

class IChromaKeyEngine : public virtual IUnknown
{
public:
    virtual HRESULT SetParameterText(const QString &text) = 0;
    virtual HRESULT GetParameterText(QString *text) = 0;
    virtual HRESULT AutoCompute(const std::shared_ptr<jvqImage::IBitmap> &bitmap, float bgFactor, float fgFactor) = 0;
    virtual HRESULT SelectBackgroundColor(const Variant &samples) = 0;
    virtual HRESULT CleanBackground(const Variant &samples) = 0;
    virtual HRESULT CleanForeground(const Variant &samples) = 0;
    virtual HRESULT MatteSponge(const Variant &samples) = 0;
    virtual HRESULT SpillSponge(const Variant &samples) = 0;
    virtual HRESULT MakeForegroundTransparent(const Variant &samples) = 0;
    virtual HRESULT RestoreDetail(const Variant &samples) = 0;
    virtual HRESULT AdjustMatte(const Variant &samples, bool more) = 0;
    virtual HRESULT AdjustSpill(const Variant &samples, bool more) = 0;
    virtual HRESULT AdjustDetail(const Variant &samples, bool more) = 0;
    /// The colour (0x00BBGGRR) and opacity (0..1) `colour` gets under the key once the three
    /// amounts are added to the spill, matte (less transparency) and detail amounts.
    virtual HRESULT FineTuneColor(const Variant &colour, float spill, float transparency, float detail,
                                  std::int32_t *keyedColour, float *opacity) = 0;
    virtual HRESULT SetSpillReplaceColor(std::int32_t colour) = 0;
    virtual HRESULT SetSpillReplaceComplement() = 0;
    virtual HRESULT SetSpillReplaceDefocus() = 0;
    virtual HRESULT GetSpillReplaceMode(std::int32_t *mode) = 0;
};

class ChromaKeyEngine : public IChromaKeyEngine
{
public:
    HRESULT SetParameterText(const QString &text) override;
    HRESULT GetParameterText(QString *text) override;
    HRESULT AutoCompute(const std::shared_ptr<jvqImage::IBitmap> &bitmap, float bgFactor, float fgFactor) override;
    HRESULT SelectBackgroundColor(const Variant &samples) override;
    HRESULT CleanBackground(const Variant &samples) override;
    HRESULT CleanForeground(const Variant &samples) override;
    HRESULT MatteSponge(const Variant &samples) override;
    HRESULT SpillSponge(const Variant &samples) override;
    HRESULT MakeForegroundTransparent(const Variant &samples) override;
    HRESULT RestoreDetail(const Variant &samples) override;
    HRESULT AdjustMatte(const Variant &samples, bool more) override;
    HRESULT AdjustSpill(const Variant &samples, bool more) override;
    HRESULT AdjustDetail(const Variant &samples, bool more) override;
    HRESULT FineTuneColor(const Variant &colour, float spill, float transparency, float detail,
                          std::int32_t *keyedColour, float *opacity) override;
    HRESULT SetSpillReplaceColor(std::int32_t colour) override;
    HRESULT SetSpillReplaceComplement() override;
    HRESULT SetSpillReplaceDefocus() override;
    HRESULT GetSpillReplaceMode(std::int32_t *mode) override;

    const ChromaKeyState &State() const { return m_state; }

private:
    HRESULT AddColour(const Variant &samples, bool opaque);

    ChromaKeyState m_state;
};

/// The keyer behind the bitmaps' chroma-key interfaces. A refused text or area list raises
/// ComError E_INVALIDARG and leaves the bitmap as it was.
class ChromaKeyPixels : public jvqImage::ChromaKeyer
{
public:
    void ApplyText(jvqImage::IBitmap &bitmap, const QString &parameters) override;
    void ApplyAreas(jvqImage::IBitmap &bitmap, const QString &protect, const QString &garbage, float turns) override;
};

/// Enters the engine in the component registry and the keyer in the imaging engine.
void RegisterChromaKeyComponent();
/// Takes both out again: the component cannot be created and new bitmaps are not keyed.
void UnregisterChromaKeyComponent();
/// A new engine from the registry; null when it is not registered.
std::shared_ptr<IChromaKeyEngine> CreateChromaKeyEngine();

} // namespace components
