/*
 * Turns menu and bar commands, pixel samples and bar events into chroma-key parameter text for the
 * selected images. The constructor registers the commands with the view; most of them only change
 * the shared tool state, whose current operation then decides what a sample or a preview request
 * does. Sampling and spill replacement load an image's stored text into an engine, run one engine
 * method and store the text read back. Previews take the same route but end in a per-image cache
 * that the cell painting reads, so a change to a preview value must clear that cache before the
 * cells are redrawn.
 */
#include "screens/images/ChromaKeyFullTool.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "document/Document.h"
#include "engine/components/ChromaKeyEngine.h"
#include "engine/imaging/Bitmap.h"
#include "images/ImagesList.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "platform/com/ComError.h"
#include "screens/images/ChromaKeyBar.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesView.h"
#include "screens/images/ImagesWaitCursor.h"

#include <QImage>

#include <cstring>

namespace {

// Operation k is chosen by kOperationCommands[k].
constexpr int kOperationCommands[19] = {0,     CChromaKeyTool::ID_AUTO_COMPUTE, CChromaKeyTool::ID_SELECT_BACKGROUND, CChromaKeyTool::ID_CLEAN_BACKGROUND, CChromaKeyTool::ID_CLEAN_FOREGROUND, CChromaKeyTool::ID_SPILL_SPONGE, CChromaKeyTool::ID_MATTE_SPONGE, CChromaKeyTool::ID_MAKE_FG_TRANSPARENT, CChromaKeyTool::ID_RESTORE_DETAIL, CChromaKeyTool::ID_FINE_TUNE,
                                        CChromaKeyTool::ID_SPILL_PLUS, CChromaKeyTool::ID_SPILL_MINUS, CChromaKeyTool::ID_MATTE_PLUS, CChromaKeyTool::ID_MATTE_MINUS, CChromaKeyTool::ID_DETAIL_PLUS, CChromaKeyTool::ID_DETAIL_MINUS, CChromaKeyTool::ID_SPILL_PICK, CChromaKeyTool::ID_PROTECT_AREA, CChromaKeyTool::ID_GARBAGE_AREA};

// A failure of the engine ends the command as a COM error (the view reports it).
void Check(HRESULT hr)
{
    // FAILED is true just for negative codes, so S_FALSE and other success codes pass through.
    if (FAILED(hr))
        throw ComError(hr);
}

// The engine method of a sampling operation (2 to 15).
HRESULT RunOperation(components::IChromaKeyEngine &engine, int operation, const Variant &samples)
{
    // Each plus and minus pair shares one engine method and differs in the flag: operation 10
    // calls AdjustSpill with true, operation 11 with false. A number without a sampling method
    // falls to S_OK and leaves the engine as it was.
    switch (operation) {
    case KeyOpSelectBackground: return engine.SelectBackgroundColor(samples);
    case KeyOpCleanBackground: return engine.CleanBackground(samples);
    case KeyOpCleanForeground: return engine.CleanForeground(samples);
    case KeyOpSpillSponge: return engine.SpillSponge(samples);
    case KeyOpMatteSponge: return engine.MatteSponge(samples);
    case KeyOpMakeForegroundTransparent: return engine.MakeForegroundTransparent(samples);
    case KeyOpRestoreDetail: return engine.RestoreDetail(samples);
    case KeyOpSpillPlus: return engine.AdjustSpill(samples, true);
    case KeyOpSpillMinus: return engine.AdjustSpill(samples, false);
    case KeyOpMattePlus: return engine.AdjustMatte(samples, true);
    case KeyOpMatteMinus: return engine.AdjustMatte(samples, false);
    case KeyOpDetailPlus: return engine.AdjustDetail(samples, true);
    case KeyOpDetailMinus: return engine.AdjustDetail(samples, false);
    default: return S_OK;
    }
}

} // namespace

// The range test guards the table index: 10 gives ID_SPILL_PLUS, while -1 and 19 both give 0, the
// same answer as for no operation.
int CChromaKeyTool::OperationCommand(int operation)
{
    return operation >= KeyOpNone && operation <= KeyOpGarbageArea ? kOperationCommands[operation] : 0;
}

CChromaKeyTool::CChromaKeyTool(CImagesView &view) : ChromaKeyTool(view)
{
    // Replaces the member's default grey, so the first spill preview starts from the colour last
    // used.
    m_spillPreview = ChromaKeyToolState().lastSolidColour;
    RegisterCommands();
    AppEventSource().Attach(this);
}

CChromaKeyTool::~CChromaKeyTool() = default;

// Button ids from the bar run through ExecuteCommand, so they reach the same handlers as the menu.
// A bar that cannot be created is deleted here and the caller gets null.
QWidget *CChromaKeyTool::CreateBar(QWidget *parent)
{
    auto *bar = new CImagePrimatteDlg(m_view.Document(), m_view.Services().lastSolidColour);
    if (!bar->Create(parent, [this](int id) { ExecuteCommand(m_view, id); })) {
        delete bar;
        return nullptr;
    }
    return bar;
}

// ---------------------------------------------------------------------------------------------
// Commands.

void CChromaKeyTool::ToolIfNeeded()
{
    if (m_view.GetImageTool() != CImagesView::ImageToolChromaKey)
        m_view.SetImageTool(CImagesView::ImageToolChromaKey);
}

// Zoom needs something to act on: a selection, or, when the arrangement is 0, a top item with a
// valid index. The index is checked at both ends because an empty or unsettled list has no usable
// top item.
bool CChromaKeyTool::CanZoom() const
{
    const auto *list = m_view.List();
    if (!list)
        return false;
    return list->GetSelectedCount() > 0 || (m_view.Arrangement().arrange == 0 && list->GetItemCount() > 0 &&
                                            list->GetTopIndex() >= 0 && list->GetTopIndex() < list->GetItemCount());
}

void CChromaKeyTool::RegisterCommands()
{
    // The handlers keep a reference to this state, not a copy, so check marks show its value at
    // the moment the interface asks.
    CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    // The id is computed from the mode, so the four view ids must stay consecutive and in the
    // order of the modes.
    for (int mode = KeyViewUnkeyed; mode <= KeyViewOnBackground; ++mode)
        m_view.OnCommand(
            ID_VIEW_UNKEYED + mode, [this, mode] { SetKeyViewMode(mode); },
            [&state, mode](CmdUI &ui) { ui.checked = state.viewMode == mode; });
    // These ids come from the table because they do not follow operation order: operation 10 is
    // 35338 but operation 11 is 35337.
    for (int operation = KeyOpAutoCompute; operation <= KeyOpDetailMinus; ++operation)
        m_view.OnCommand(
            kOperationCommands[operation], [this, operation] { SetChromaKeyOperation(operation); },
            [&state, operation](CmdUI &ui) { ui.checked = state.operation == operation; });
    // The two area operations and the spill pick lie past the end of the loop above, so they are
    // registered one by one, without a check mark.
    m_view.OnCommand(ID_PROTECT_AREA, [this] { SetChromaKeyOperation(KeyOpProtectArea); });
    m_view.OnCommand(ID_GARBAGE_AREA, [this] { SetChromaKeyOperation(KeyOpGarbageArea); });
    const std::pair<int, int> sampleModes[] = {{ID_SAMPLE_CLICK, KeySampleClick},
                                               {ID_SAMPLE_MARQUEE, KeySampleMarquee},
                                               {ID_SAMPLE_CONTINUOUS, KeySampleContinuous}};
    // The mode is copied into a capture of its own because a C++17 lambda may not capture a
    // structured binding directly.
    for (const auto &[id, mode] : sampleModes)
        m_view.OnCommand(
            id, [&state, m = mode] { state.sampleMode = m; }, [&state, m = mode](CmdUI &ui) { ui.checked = state.sampleMode == m; });

    auto writable = [this](CmdUI &ui) { ui.enabled = !m_view.Document().IsReadOnly(); };
    m_view.OnCommand(ID_SPILL_PICK, [this] { SetChromaKeyOperation(KeyOpSpillPick); });
    m_view.OnCommand(
        ID_SPILL_SOLID,
        [this] {
            // Dropping the current operation first ends an auto compute or spill pick preview and
            // clears its cached texts before the stored keys change.
            SetChromaKeyOperation(KeyOpNone);
            ReportExceptions([&] { ApplySpillReplacement(SpillSolid, -1); });
        },
        writable);
    m_view.OnCommand(
        ID_SPILL_LAST_SOLID,
        [this] {
            SetChromaKeyOperation(KeyOpNone);
            // The mask keeps the 24 colour bits, so 0xFF102030 becomes 0x102030. The result cannot
            // be negative and so never equals the -1 that the plain solid command passes.
            ReportExceptions([&] { ApplySpillReplacement(SpillSolid, std::int32_t(ChromaKeyToolState().lastSolidColour & 0xFFFFFF)); });
        },
        writable);
    m_view.OnCommand(
        ID_SPILL_COMPLEMENT,
        [this] {
            SetChromaKeyOperation(KeyOpNone);
            ReportExceptions([&] { ApplySpillReplacement(SpillComplement); });
        },
        writable);
    m_view.OnCommand(
        ID_SPILL_DEFOCUS,
        [this] {
            SetChromaKeyOperation(KeyOpNone);
            ReportExceptions([&] { ApplySpillReplacement(SpillDefocus); });
        },
        writable);

    auto zoomable = [this](CmdUI &ui) { ui.enabled = CanZoom(); };
    m_view.OnCommand(
        ID_ZOOM_IN,
        [this] {
            // The tool is switched before the zoom because these commands can be chosen while
            // another image tool is active.
            ToolIfNeeded();
            ZoomKeyPreview(+1);
        },
        zoomable);
    m_view.OnCommand(
        ID_ZOOM_OUT,
        [this] {
            ToolIfNeeded();
            ZoomKeyPreview(-1);
        },
        zoomable);
    m_view.OnCommand(
        ID_ZOOM_RESET,
        [this] {
            ToolIfNeeded();
            ResetTargetsZoom();
        },
        zoomable);
    const std::pair<int, QPoint> pans[] = {
        {ID_PAN_LEFT, QPoint(-1, 0)}, {ID_PAN_RIGHT, QPoint(1, 0)}, {ID_PAN_UP, QPoint(0, -1)}, {ID_PAN_DOWN, QPoint(0, 1)}};
    for (const auto &[id, step] : pans)
        m_view.OnCommand(id, [this, s = step] {
            ToolIfNeeded();
            PanKeyPreview(s.x(), s.y());
        });
}

// Works on the preview targets, which are a different list from KeyTargets, so it does not depend
// on the images being able to take a key.
void CChromaKeyTool::ResetTargetsZoom()
{
    for (const QString &id : KeyPreviewTargets())
        ResetKeyPreviewZoom(id);
}

void CChromaKeyTool::SetChromaKeyOperation(int operation)
{
    if (operation < KeyOpNone || operation > KeyOpGarbageArea)
        return;
    // Comes before the test for an unchanged operation, so choosing the current operation again
    // still brings the tool back.
    if (m_view.GetImageTool() != CImagesView::ImageToolChromaKey) {
        m_view.SetImageTool(CImagesView::ImageToolChromaKey);
        if (m_view.List())
            m_view.List()->repaint();
    }
    CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    const int old = state.operation;
    if (operation == old)
        return;
    // Must be set before any cell is redrawn, since GetPreviewKeyText reads the operation from
    // this state.
    state.operation = operation;
    // Cached texts made by auto compute or the spill pick belong to that operation alone; left in
    // place, they would be returned under the next one.
    if (old == KeyOpAutoCompute || old == KeyOpSpillPick) {
        m_previewCache.clear();
        InvalidateSelected();
    }
    // Auto compute starts from zero factors each time it is entered, whatever values the last use
    // left.
    if (operation == KeyOpAutoCompute) {
        m_fg = m_bg = 0.0f;
        InvalidateSelected();
    } else if (operation == KeyOpSpillPick) {
        m_spillPreview = state.lastSolidColour;
        InvalidateSelected();
    }
    // Fired last, so listeners that read the tool state or the preview values find the new ones.
    PrimatteOpChange change;
    AppEventSource().Fire(&change);
}

// ---------------------------------------------------------------------------------------------
// Sampling and spill replacement.

Variant CChromaKeyTool::SamplesToVariant(const QImage &samples)
{
    const int w = samples.width(), h = samples.height();
    // Both lower bounds are 0. The x index varies fastest in memory, so pixel (1, 2) of an image 3
    // wide lies at byte (2 * 3 + 1) * 4 = 28.
    SafeArray array(VT_I4, {SAFEARRAYBOUND{std::uint32_t(w), 0}, SAFEARRAYBOUND{std::uint32_t(h), 0}});
    // Gives every pixel four bytes, which the cast of the scan line to QRgb below depends on.
    const QImage rgb = samples.convertToFormat(QImage::Format_RGB32);
    auto data = array.Data();
    std::size_t at = 0;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x, at += 4) {
            // QRgb keeps red in the high colour byte, but the engine wants it in the low one, so
            // the channels are repacked: red 0x10, green 0x20, blue 0x30 become 0x00302010.
            const std::uint32_t c = std::uint32_t(qRed(line[x])) | std::uint32_t(qGreen(line[x])) << 8 |
                                    std::uint32_t(qBlue(line[x])) << 16;
            std::memcpy(data.data() + at, &c, 4);
        }
    }
    return Variant(std::move(array));
}

std::vector<QString> CChromaKeyTool::KeyTargets() const
{
    std::vector<QString> out;
    for (const QString &id : m_view.SelectedIds())
        if (!JobImageAdjustments::Of(m_view.Document()).IsImageBlank(id))
            out.push_back(id);
    return out;
}

void CChromaKeyTool::SampleChromaKey(const QImage &samples)
{
    // The base class receives the samples first, even when the tests below then end the call.
    ChromaKeyTool::SampleChromaKey(samples);
    if (!m_view.List() || m_view.List()->GetSelectedCount() == 0 || samples.isNull())
        return;
    CTheDocument &doc = m_view.Document();
    const Variant variant = SamplesToVariant(samples);
    {
        // Sent before the operation and read-only tests, so listeners get the samples even when no
        // key will change.
        PrimatteSendSample sent(variant);
        doc.FireEvent(sent);
    }
    const int operation = ChromaKeyToolState().operation;
    // Lets through operations 2 to 8 and 10 to 15, the ones RunOperation has a method for.
    if (operation == KeyOpNone || operation == KeyOpAutoCompute || operation == KeyOpFineTune
        || operation >= KeyOpSpillPick || doc.IsReadOnly())
        return;
    const auto engine = components::CreateChromaKeyEngine();
    if (!engine)
        return;
    // One engine serves all the images. Loading each image's own text first replaces the previous
    // image's parameters and lets repeated samples build on the stored key. A failure throws
    // before the store, so that image keeps its old key while earlier ones keep their new one.
    for (const QString &id : KeyTargets()) {
        // The whole record is read and three fields are replaced, so its other fields survive,
        // unlike in ApplyTexts.
        CHROMAKEY key = JobImageAdjustments::Of(doc).GetImageChromaKey(id);
        Check(engine->SetParameterText(key.parameters));
        Check(RunOperation(*engine, operation, variant));
        QString text;
        Check(engine->GetParameterText(&text));
        key.mode = ChromaKeyParameters;
        key.enabled = 1;
        key.parameters = text;
        JobImageAdjustments::Of(doc).SetImageChromaKey(id, key);
    }
}

// The colour counts only for SpillSolid; the other two kinds ignore it.
void CChromaKeyTool::ApplySpillReplacement(SpillKind kind, std::int32_t colour)
{
    CTheDocument &doc = m_view.Document();
    if (!m_view.List() || m_view.List()->GetSelectedCount() == 0 || doc.IsReadOnly())
        return;
    const auto engine = components::CreateChromaKeyEngine();
    if (!engine)
        return;
    for (const QString &id : KeyTargets()) {
        CHROMAKEY key = JobImageAdjustments::Of(doc).GetImageChromaKey(id);
        Check(engine->SetParameterText(key.parameters));
        if (kind == SpillSolid)
            Check(engine->SetSpillReplaceColor(colour));
        else if (kind == SpillComplement)
            Check(engine->SetSpillReplaceComplement());
        else
            Check(engine->SetSpillReplaceDefocus());
        QString text;
        Check(engine->GetParameterText(&text));
        key.mode = ChromaKeyParameters;
        key.enabled = 1;
        key.parameters = text;
        JobImageAdjustments::Of(doc).SetImageChromaKey(id, key);
    }
    // Closed once after the loop, so the whole selection belongs to one undo step.
    JobImageAdjustments::Of(doc).BeginChromaKeyUndoStep();
}

// ---------------------------------------------------------------------------------------------
// Previews.

QString CChromaKeyTool::GetPreviewKeyText(const QString &id)
{
    const CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    // Fine tuning shows one text from the bar on every image, so it needs neither the engine nor
    // the cache.
    if (state.operation == KeyOpFineTune)
        return m_tmpText;
    const auto cached = m_previewCache.find(id);
    if (cached != m_previewCache.end())
        return cached->second;
    // Placed after the cache lookup, so the wait cursor appears just when a text has to be
    // computed.
    ImagesWaitCursor wait;
    const auto engine = components::CreateChromaKeyEngine();
    if (!engine)
        return QString();
    CTheDocument &doc = m_view.Document();
    // Auto compute looks at the picture as processed, before any key of its own. The cell
    // painting asks for these texts, so an engine failure gives the empty text (not cached)
    // instead of an error in the middle of a paint.
    HRESULT hr = S_OK;
    // Without a bitmap, or under an operation not handled here, the engine stays untouched and its
    // initial text becomes the result, which is cached like any other.
    if (const auto bitmap = JobImages::Of(doc).GetImageBitmap(id, 3)) {
        if (state.operation == KeyOpAutoCompute) {
            // The engine takes the background factor first, while the bar's event handler takes
            // the foreground first.
            hr = engine->AutoCompute(bitmap, m_bg, m_fg);
        } else if (state.operation == KeyOpSpillPick) {
            const CHROMAKEY key = JobImageAdjustments::Of(doc).GetImageChromaKey(id);
            // Only an enabled key in parameter mode has text to load; for other images the preview
            // is the engine's initial text, without the picked colour.
            if (key.enabled && key.mode == ChromaKeyParameters) {
                hr = engine->SetParameterText(key.parameters);
                if (SUCCEEDED(hr))
                    hr = engine->SetSpillReplaceColor(std::int32_t(m_spillPreview & 0xFFFFFF));
            }
        }
    }
    QString text;
    if (SUCCEEDED(hr))
        hr = engine->GetParameterText(&text);
    if (FAILED(hr))
        return QString();
    m_previewCache[id] = text;
    return text;
}

void CChromaKeyTool::InvalidateSelected()
{
    for (const QString &id : m_view.SelectedIds())
        m_view.RedrawCell(id);
}

void CChromaKeyTool::RedrawSelectedLater()
{
    auto *list = m_view.List();
    if (!list)
        return;
    // An image whose cell has no handle yet is skipped.
    for (const QString &id : m_view.SelectedIds())
        if (const std::uint32_t handle = m_view.GetCellHandle(id))
            list->RedrawItemLater(ITEMREF::ById(handle), 500);
}

void CChromaKeyTool::ApplyTexts(const std::function<QString(const QString &id)> &textOf)
{
    CTheDocument &doc = m_view.Document();
    if (!m_view.List() || m_view.List()->GetSelectedCount() == 0 || doc.IsReadOnly())
        return;
    // This engine is not used; creating it tests that one is available, so that nothing is stored
    // when it is not.
    if (!components::CreateChromaKeyEngine())
        return;
    // The text is asked for image by image, so auto compute and the spill pick can give each image
    // its own, while fine tuning gives them all the same.
    for (const QString &id : KeyTargets()) {
        CHROMAKEY key;
        key.mode = ChromaKeyParameters;
        key.enabled = 1;
        key.parameters = textOf(id);
        JobImageAdjustments::Of(doc).SetImageChromaKey(id, key);
    }
    JobImageAdjustments::Of(doc).BeginChromaKeyUndoStep();
}

void CChromaKeyTool::OnTmpPrimatte(const QString &text, bool apply)
{
    if (apply) {
        ApplyTexts([&](const QString &) { return text; });
        return;
    }
    // An unchanged text causes no redraw. The cache needs no clearing here because fine tuning
    // bypasses it.
    if (text == m_tmpText)
        return;
    m_tmpText = text;
    RedrawSelectedLater();
}

void CChromaKeyTool::OnAutoComputeValues(float fg, float bg, bool apply)
{
    if (apply) {
        // Applying stores the texts the preview shows, computed from the factors already held; the
        // values that come with the apply event are not read.
        ApplyTexts([this](const QString &id) { return GetPreviewKeyText(id); });
        return;
    }
    if (fg == m_fg && bg == m_bg)
        return;
    m_fg = fg;
    m_bg = bg;
    // Cached texts were computed from the old factors, so they must go before the cells ask again.
    m_previewCache.clear();
    RedrawSelectedLater();
}

void CChromaKeyTool::OnSpillSuppressColorValues(std::int32_t colour, bool apply)
{
    if (apply) {
        ApplyTexts([this](const QString &id) { return GetPreviewKeyText(id); });
        return;
    }
    if (std::uint32_t(colour) == m_spillPreview)
        return;
    // Kept as it arrives; GetPreviewKeyText masks it to 24 bits when it passes it to the engine.
    m_spillPreview = std::uint32_t(colour);
    m_previewCache.clear();
    RedrawSelectedLater();
}

int32_t CChromaKeyTool::OnEvent(EventSource *, Event *event)
{
    // The view reports what goes wrong while it handles its own commands; these events come
    // from the bar, so an engine error is reported here.
    ReportExceptions([&] {
        // At most one branch runs, and an event of another type falls through without effect.
        if (auto *tmp = EventAs<TmpPrimatte>(event))
            OnTmpPrimatte(tmp->text, tmp->apply);
        else if (auto *values = EventAs<PrimatteAutoComputeValues>(event))
            OnAutoComputeValues(values->fg, values->bg, values->apply);
        else if (auto *spill = EventAs<PrimatteSpillSuppressColorValues>(event))
            OnSpillSuppressColorValues(spill->colour, spill->apply);
    });
    return 0;
}
