#pragma once
// The chroma-key tool of the images view: the commands of the "Chroma &key" menu and the
// chroma-key bar (view modes, operations, sample modes, spill replacement, preview zoom and
// pan), sampling on the selected images through the chroma-key engine, the live preview texts
// of operations 1, 9 and 16, and the bar's preview and apply events.
//
// Every key change goes through JobImageAdjustments::SetImageChromaKey; sampling leaves the
// undo step to the gesture that took the samples (a continuous drag is one step), every
// other command closes its own. An engine that cannot be created makes sampling, spill
// replacement and the apply events change nothing, without a message.
//
// UI thread only.

#include "common/Events.h"
#include "platform/com/Variant.h"
#include "screens/images/ChromaKeyTool.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct CHROMAKEY;

namespace components {
class IChromaKeyEngine;
}

class CChromaKeyTool : public ChromaKeyTool, public EventSink
{
public:
    /// Command ids of the chroma-key menu and bar.
    enum Command : int {
        ID_VIEW_UNKEYED = 35322,
        ID_VIEW_MATTE = 35323,
        ID_VIEW_KEYED = 35324,
        ID_VIEW_ON_BACKGROUND = 35325,
        ID_AUTO_COMPUTE = 35326,
        ID_SELECT_BACKGROUND = 35327,
        ID_CLEAN_BACKGROUND = 35328,
        ID_CLEAN_FOREGROUND = 35329,
        ID_SPILL_SPONGE = 35330,
        ID_MATTE_SPONGE = 35331,
        ID_MAKE_FG_TRANSPARENT = 35332,
        ID_RESTORE_DETAIL = 35333,
        ID_FINE_TUNE = 35334,
        ID_SPILL_MINUS = 35337,
        ID_SPILL_PLUS = 35338,
        ID_MATTE_MINUS = 35339,
        ID_MATTE_PLUS = 35340,
        ID_DETAIL_MINUS = 35341,
        ID_DETAIL_PLUS = 35342,
        ID_SPILL_REPLACE = 35335,
        ID_PROTECT_AREA = 35336,
        ID_GARBAGE_AREA = 35363,
        ID_SAMPLE_CLICK = 35346,
        ID_SAMPLE_CONTINUOUS = 35347,
        ID_SAMPLE_MARQUEE = 35348,
        ID_SPILL_SOLID = 35350,
        ID_SPILL_PICK = 35351,
        ID_SPILL_LAST_SOLID = 35352,
        ID_SPILL_COMPLEMENT = 35353,
        ID_SPILL_DEFOCUS = 35354,
        ID_ZOOM_IN = 35355,
        ID_ZOOM_OUT = 35356,
        ID_ZOOM_RESET = 35357,
        ID_PAN_LEFT = 35358,
        ID_PAN_RIGHT = 35359,
        ID_PAN_UP = 35360,
        ID_PAN_DOWN = 35361,
    };
    /// The command that chooses each operation 1 to 18 (0: none).
    static int OperationCommand(int operation);

    enum SpillKind { SpillSolid, SpillComplement, SpillDefocus };

    explicit CChromaKeyTool(CImagesView &view);
    ~CChromaKeyTool() override;

    QWidget *CreateBar(QWidget *parent) override;
    QString GetPreviewKeyText(const QString &id) override;
    void SampleChromaKey(const QImage &samples) override;

    void SetChromaKeyOperation(int operation);
    void ApplySpillReplacement(SpillKind kind, std::int32_t colour = -1);
    void ResetTargetsZoom();

    // The bar's preview (apply false) and apply events.
    void OnTmpPrimatte(const QString &text, bool apply);
    void OnAutoComputeValues(float fg, float bg, bool apply);
    void OnSpillSuppressColorValues(std::int32_t colour, bool apply);

    int32_t OnEvent(EventSource *source, Event *event) override;

    /// Pixels as the engine takes them: a two-dimensional VT_I4 array of colour values
    /// (0x00BBGGRR), x the first dimension.
    static Variant SamplesToVariant(const QImage &samples);

    const QString &TemporaryText() const { return m_tmpText; }
    float FgFactor() const { return m_fg; }
    float BgFactor() const { return m_bg; }
    std::uint32_t SpillPreviewColour() const { return m_spillPreview; }
    bool HasCachedPreview(const QString &id) const { return m_previewCache.count(id) != 0; }

private:
    void RegisterCommands();
    void ToolIfNeeded();
    bool CanZoom() const;
    /// The selected images that can carry a key, in list order.
    std::vector<QString> KeyTargets() const;
    void InvalidateSelected();
    void RedrawSelectedLater();
    /// Stores a fresh record (mode 1, enabled, the text, the default simple-key fields and no
    /// areas) on each selected image, then closes the undo step.
    void ApplyTexts(const std::function<QString(const QString &id)> &textOf);

    QString m_tmpText;
    float m_fg = 0.0f;
    float m_bg = 0.0f;
    std::uint32_t m_spillPreview = 0x7F7F7F;
    std::map<QString, QString> m_previewCache;
};
