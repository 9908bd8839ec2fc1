#pragma once
// The chroma-key tool as the images view's gestures and keyed-cell painting use it: the
// process-wide tool state (view mode, operation, sample mode), the bar shown under the filter
// bar, the keyed preview's zoom and pan, and the sampling calls. The images view holds one;
// the chroma-key feature supplies the full tool, tests a double. This default keeps the
// state, places the preview and switches view modes; sampling and the preview texts are
// the feature's (it samples nothing and previews the image's own key text).
//
// UI thread only.

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class CImagesView;
class QWidget;

/// How the chroma-key view shows the images (in the order of its view commands).
enum ChromaKeyViewMode : int { KeyViewUnkeyed = 0, KeyViewMatte = 1, KeyViewKeyed = 2, KeyViewOnBackground = 3 };

/// The chroma-key tool's operations (in the order of their commands; none is 0). Auto compute,
/// fine tune and spill pick key the selected images live; 2 to 15 key with samples; protect
/// and garbage areas draw areas.
enum ChromaKeyOperation : int {
    KeyOpNone = 0,
    KeyOpAutoCompute = 1,
    KeyOpSelectBackground = 2,
    KeyOpCleanBackground = 3,
    KeyOpCleanForeground = 4,
    KeyOpSpillSponge = 5,
    KeyOpMatteSponge = 6,
    KeyOpMakeForegroundTransparent = 7,
    KeyOpRestoreDetail = 8,
    KeyOpFineTune = 9,
    KeyOpSpillPlus = 10,
    KeyOpSpillMinus = 11,
    KeyOpMattePlus = 12,
    KeyOpMatteMinus = 13,
    KeyOpDetailPlus = 14,
    KeyOpDetailMinus = 15,
    KeyOpSpillPick = 16,
    KeyOpProtectArea = 17,
    KeyOpGarbageArea = 18,
};

/// How the chroma-key tool takes samples.
enum ChromaKeySampleMode : int { KeySampleClick = 0, KeySampleMarquee = 1, KeySampleContinuous = 2 };

/// The tool state shared by the view, the bar and the painting, for the whole process.
struct CHROMAKEY_TOOL_STATE
{
    int viewMode = KeyViewOnBackground;    // a ChromaKeyViewMode
    int operation = KeyOpSelectBackground; // a ChromaKeyOperation
    int sampleMode = KeySampleContinuous;  // a ChromaKeySampleMode
    std::uint32_t lastSolidColour = 0x7F7F7F;
};
CHROMAKEY_TOOL_STATE &ChromaKeyToolState();

/// Where the last solid colour is kept across runs (the application's options; the screen's
/// services hand it to the spill colour panel).
using SolidColourStore = std::function<void(std::uint32_t colour)>;

class ChromaKeyTool
{
public:
    /// The zoom (1.0) and pan (fractions of the shown size) of one keyed preview.
    struct KEY_PREVIEW
    {
        double zoom = 1.0;
        double panX = 0.0;
        double panY = 0.0;
    };

    explicit ChromaKeyTool(CImagesView &view) : m_view(view) {}
    virtual ~ChromaKeyTool() = default;

    /// The chroma-key bar, a child of parent (its height is what the view gives it).
    virtual QWidget *CreateBar(QWidget *parent);

    /// The rectangle in which a keyed cell shows its image (empty without a bitmap), and, when
    /// asked, the crop frame on it.
    virtual QRect GetKeyPreviewRect(const QString &id, const QRect &cell, QRect *cropFrame = nullptr);
    /// The parameter text a selected cell is keyed with live (operations 1, 9, 16).
    virtual QString GetPreviewKeyText(const QString &id);

    /// One sample set (the pixels of the sampled rectangle) for the selected images.
    virtual void SampleChromaKey(const QImage &samples);
    /// The last samples again (the continuous-sampling timer).
    virtual void RepeatSample();

    /// Chooses a view mode, remembering the one it leaves; keeps the chroma-key tool on.
    virtual void SetKeyViewMode(int mode);
    virtual void ZoomKeyPreview(int steps);
    virtual void PanKeyPreview(int dx, int dy);
    virtual void PanKeyPreviewByDrag(const QString &id, const QRect &cell, int dx, int dy);
    virtual void ResetKeyPreviewZoom(const QString &id);
    /// The image's cell went: its zoom and pan go with it.
    virtual void ForgetImage(const QString &id) { m_previews.erase(id); }
    virtual void ForgetAll() { m_previews.clear(); }

    KEY_PREVIEW &Preview(const QString &id) { return m_previews[id]; }
    bool HasPreview(const QString &id) const { return m_previews.count(id) != 0; }

protected:
    /// The images zoom and pan act on: the selected ones, or the top cell's image of an
    /// unarranged view without a selection.
    std::vector<QString> KeyPreviewTargets() const;

    CImagesView &m_view;
    std::map<QString, KEY_PREVIEW> m_previews;
    QImage m_lastSamples;
};
