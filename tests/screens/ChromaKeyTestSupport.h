/*
 * Builds the scene in which the real chroma-key tool runs against an engine whose calls can be
 * read back. The registered factory hands out recording engines, and each writes to one
 * process-wide log, once in a shared list and once in a list of its own, so a test can check the
 * overall order or follow a single engine. Set-up clears that log, registers the factory and swaps
 * the base fixture's view for one that owns the tool under test; tear-down resets the shared
 * registry, defaults and tool state. A test then adds pictures, sets the tool state, selects cells
 * and sends input, and reads the outcome from the log, the event sink, the draw counts and the
 * stored keys.
 */
#pragma once
// The chroma-key tool's tests: an images view with the real tool and bar, a chroma-key engine
// that records every call before doing what the real one does, and a sink that counts the
// tool's events.

#include "ImagesViewFixture.h"

#include "common/ComponentRegistry.h"
#include "engine/components/ChromaKeyEngine.h"
#include "images/ImageDefaults.h"
#include "images/JobImageAdjustments.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/ChromaKeyBar.h"
#include "screens/images/ChromaKeyFullTool.h"

#include <optional>

namespace chromakeytest {

using namespace imagesview;

/// What the recording engines were asked, in order, across all instances.
struct EngineLog
{
    // An entry is the bare method name, or the name with its arguments after colons; tests match
    // entries literally or by prefix, so changing a format here breaks them.
    std::vector<QString> calls;
    /// The same calls, one list per engine made.
    std::vector<std::vector<QString>> perEngine;
    // Counts runs of the registered factory, whereas perEngine grows with each constructor call.
    int created = 0;
    /// When set, FineTuneColor answers this colour and opacity (and still adjusts the text).
    std::optional<std::pair<std::int32_t, float>> fineTune;
};
inline EngineLog &Log()
{
    // A local static in an inline function is one object for the whole program, so engines and
    // tests share it. It outlives each test, which is why SetUp assigns a fresh log.
    static EngineLog log;
    return log;
}

// Each override forwards to the real engine and returns its result, so the key texts a test sees
// are genuine and only the log is extra.
class RecordingEngine : public components::ChromaKeyEngine
{
public:
    using Base = components::ChromaKeyEngine;
    // The index is taken before the engine's own list is appended, so the first engine after a
    // reset gets 0 and its list sits at perEngine[0].
    RecordingEngine() : m_index(Log().perEngine.size()) { Log().perEngine.emplace_back(); }
    HRESULT SetParameterText(const QString &text) override
    {
        Note(QStringLiteral("Set:") + text);
        return Base::SetParameterText(text);
    }
    HRESULT GetParameterText(QString *text) override
    {
        Note(QStringLiteral("Get"));
        return Base::GetParameterText(text);
    }
    HRESULT AutoCompute(const std::shared_ptr<jvqImage::IBitmap> &bitmap, float bg, float fg) override
    {
        // The background factor comes first: bg 0.5 with fg 0 is logged as "AutoCompute:0.5:0".
        Note(QStringLiteral("AutoCompute:%1:%2").arg(double(bg)).arg(double(fg)));
        return Base::AutoCompute(bitmap, bg, fg);
    }
    // The base call is an argument of Record, so it runs before the name is logged. In the
    // overrides that call Note themselves the entry comes first.
    HRESULT SelectBackgroundColor(const Variant &s) override { return Record("SelectBackgroundColor", Base::SelectBackgroundColor(s)); }
    HRESULT CleanBackground(const Variant &s) override { return Record("CleanBackground", Base::CleanBackground(s)); }
    HRESULT CleanForeground(const Variant &s) override { return Record("CleanForeground", Base::CleanForeground(s)); }
    HRESULT MatteSponge(const Variant &s) override { return Record("MatteSponge", Base::MatteSponge(s)); }
    HRESULT SpillSponge(const Variant &s) override { return Record("SpillSponge", Base::SpillSponge(s)); }
    HRESULT AdjustMatte(const Variant &s, bool more) override
    {
        return Record(more ? "AdjustMatte+" : "AdjustMatte-", Base::AdjustMatte(s, more));
    }
    HRESULT AdjustSpill(const Variant &s, bool more) override
    {
        return Record(more ? "AdjustSpill+" : "AdjustSpill-", Base::AdjustSpill(s, more));
    }
    HRESULT FineTuneColor(const Variant &colour, float spill, float transparency, float detail, std::int32_t *keyed,
                          float *opacity) override
    {
        Note(QStringLiteral("FineTune"));
        const HRESULT hr = Base::FineTuneColor(colour, spill, transparency, detail, keyed, opacity);
        // The answer is replaced only after the real engine has run, so its key text is adjusted
        // as usual. Both pointers must be valid when fineTune is set, and the returned code is
        // still the engine's own.
        if (Log().fineTune) {
            *keyed = Log().fineTune->first;
            *opacity = Log().fineTune->second;
        }
        return hr;
    }
    HRESULT SetSpillReplaceColor(std::int32_t colour) override
    {
        // The colour is logged as a signed decimal: 0x123456 appears as 1193046, and -1 stays -1.
        Note(QStringLiteral("SpillColor:%1").arg(colour));
        return Base::SetSpillReplaceColor(colour);
    }
    HRESULT SetSpillReplaceComplement() override { return Record("SpillComplement", Base::SetSpillReplaceComplement()); }
    HRESULT SetSpillReplaceDefocus() override { return Record("SpillDefocus", Base::SetSpillReplaceDefocus()); }

private:
    void Note(const QString &call)
    {
        Log().calls.push_back(call);
        // Assigning a new log empties perEngine, so an engine made earlier may hold an index past
        // its end; its call then goes to the shared list alone.
        if (m_index < Log().perEngine.size())
            Log().perEngine[m_index].push_back(call);
    }
    HRESULT Record(const char *name, HRESULT hr)
    {
        Note(QString::fromLatin1(name));
        return hr;
    }
    std::size_t m_index;
};

inline void RegisterRecordingEngine()
{
    ComponentClass c;
    c.clsid = components::CLSID_ChromaKeyEngine;
    c.name = QStringLiteral("Chroma key");
    c.factory = [] {
        // Counted per instance handed out, which lets a test prove that a cached result needed no
        // new engine.
        ++Log().created;
        return std::static_pointer_cast<IUnknown>(std::make_shared<RecordingEngine>());
    };
    ComponentRegistry::Instance().Register(std::move(c));
}

/// Counts the tool's and the bar's events.
class KeyEvents : public EventSink
{
public:
    // The sink listens to the document and to the application-wide source, and leaves both in its
    // destructor. The document must therefore outlive it.
    explicit KeyEvents(CTheDocument &doc) : m_doc(doc)
    {
        doc.Attach(this);
        AppEventSource().Attach(this);
    }
    ~KeyEvents() override
    {
        m_doc.Detach(this);
        AppEventSource().Detach(this);
    }
    int32_t OnEvent(EventSource *, Event *e) override
    {
        // The tests form one chain, so an event is counted under one type at most. Returning 0 is
        // the same for handled and unknown events.
        if (IsEventOf<PrimatteSendSample>(e))
            ++samples;
        else if (IsEventOf<PrimatteOpChange>(e))
            ++opChanges;
        else if (IsEventOf<PrimatteViewChange>(e))
            ++viewChanges;
        else if (auto *tmp = EventAs<TmpPrimatte>(e))
            tmpTexts.emplace_back(tmp->text, tmp->apply);
        else if (auto *spill = EventAs<PrimatteSpillSuppressColorValues>(e))
            spillColours.emplace_back(spill->colour, spill->apply);
        else if (auto *ac = EventAs<PrimatteAutoComputeValues>(e))
            factors.push_back({ac->fg, ac->bg, ac->apply ? 1.0f : 0.0f});
        return 0;
    }
    int samples = 0;
    int opChanges = 0;
    int viewChanges = 0;
    std::vector<std::pair<QString, bool>> tmpTexts;
    std::vector<std::pair<std::int32_t, bool>> spillColours;
    // Each entry holds fg, bg and the apply flag in that order, with the flag stored as 1 or 0 to
    // fit the float array.
    std::vector<std::array<float, 3>> factors;

private:
    CTheDocument &m_doc;
};

/// A view that counts the cells it draws.
class DrawCountingView : public CountingView
{
public:
    using CountingView::CountingView;
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &cell, const QRect &clip, int state) override
    {
        ++draws[index];
        return CountingView::DrawItem(ctl, dc, index, cell, clip, state);
    }
    // Keyed by cell index. Reading a missing cell with [] inserts a zero entry, so use count() or
    // empty() to show that a cell was not drawn.
    std::map<int, int> draws;
};

// The tool and keyView pointers do not own anything: the view owns the tool, and keyView is the
// same object as the base fixture's view.
struct ChromaKeyToolTest : ImagesViewTest {
    CChromaKeyTool *tool = nullptr;
    DrawCountingView *keyView = nullptr;
    std::unique_ptr<KeyEvents> events;
    ui::RecordingDialogs dialogs;
    std::unique_ptr<ui::ScopedDialogs> scoped;

    void SetUp() override
    {
        ImagesViewTest::SetUp();
        Log() = EngineLog();
        RegisterRecordingEngine();
        ImageDefaults::Instance().Reset();
        options->values.useChromaKey = true;
        scoped = std::make_unique<ui::ScopedDialogs>(dialogs);
        // The base SetUp has already made a plain view. It is replaced, and the view pointer
        // reassigned, because the helpers below and the base fixture go through that pointer.
        delete view;
        keyView = new DrawCountingView(*job.doc, Services(), host.get());
        view = keyView;
        auto own = std::make_unique<CChromaKeyTool>(*view);
        // The raw pointer has to be taken before Create receives ownership, since own is empty
        // after the move.
        tool = own.get();
        ASSERT_TRUE(view->Create(std::move(own)));
        view->setGeometry(0, 0, 900, 560);
        view->Arrangement().arrange = 1;
        view->Arrangement().across = 4;
        view->Arrangement().down = 2;
        view->RelayoutCells();
        view->show();
        view->SetActive(true);
        // Attached last, so events fired while the view is built and activated are not counted.
        events = std::make_unique<KeyEvents>(*job.doc);
    }
    void TearDown() override
    {
        // The sink goes first because its destructor still uses job.doc. The dialog recorder stays
        // in place until the base tear-down has finished.
        events.reset();
        ImagesViewTest::TearDown();
        scoped.reset();
        ComponentRegistry::Instance().Unregister(components::CLSID_ChromaKeyEngine);
        ImageDefaults::Instance().Reset();
        // This state is global; without the reset, a test's operation or sample mode would leak
        // into the next one.
        ChromaKeyToolState() = CHROMAKEY_TOOL_STATE();
    }

    /// n green pictures with a red centre.
    void AddPictures(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The red square covers x 55 to 94 and y 80 to 119, which is 40 by 40 pixels in the
            // middle of a 150 by 200 picture.
            QImage image(150, 200, QImage::Format_RGB888);
            image.fill(QColor(0, 200, 0));
            for (int y = 80; y < 120; ++y)
                for (int x = 55; x < 95; ++x)
                    image.setPixelColor(x, y, QColor(220, 30, 30));
            auto bitmap = jvqImage::CreateBitmap();
            bitmap->SetImage(image);
            AddImage(bitmap);
        }
        view->Refresh();
    }
    void Select(std::initializer_list<int> cells)
    {
        std::vector<QString> ids;
        for (int v : cells)
            ids.push_back(view->GetItemIdAt(v));
        view->SelectImages(ID_LIST(ids));
    }
    CImagePrimatteDlg *Bar() const { return static_cast<CImagePrimatteDlg *>(view->ChromaKeyBar()); }
    QRect Cell(int v) { return view->List()->GetCellRect(v); }
    /// A point of the backdrop (upper left part) of the picture in cell v.
    QPoint Backdrop(int v)
    {
        // The preview rectangle already includes zoom and pan. One eighth in from its corner is
        // about pixel (18, 25) of an AddPictures image, well clear of the red square.
        const QRect preview = tool->GetKeyPreviewRect(view->GetItemIdAt(v), Cell(v));
        return preview.topLeft() + QPoint(preview.width() / 8, preview.height() / 8);
    }
    void ClickCell(int v) { QTest::mouseClick(ListViewport(), Qt::LeftButton, Qt::NoModifier, Backdrop(v)); }
    /// A key made by the real engine: backdrop green.
    static QString GreenKey()
    {
        components::ChromaKeyState state;
        state.hasBackdrop = true;
        // This is the fill colour of AddPictures: green 200 is 0xC8, with red and blue at 0.
        state.backdrop = 0x00C800;
        state.inner = 8;
        state.outer = 56;
        return components::ChromaKeyStateToText(state);
    }
    void Key(const QString &id, const QString &text, KEY_AREA_LIST protect = {})
    {
        CHROMAKEY key;
        key.mode = ChromaKeyParameters;
        key.enabled = 1;
        key.parameters = text;
        key.areas1 = std::move(protect);
        JobImageAdjustments::Of(*job.doc).SetImageChromaKey(id, key);
        // Starting a new step after storing the key separates this preparation from the command
        // under test, so a single undo in the test comes back to this key and not to the state
        // before it.
        JobImageAdjustments::Of(*job.doc).BeginChromaKeyUndoStep();
    }
};

} // namespace chromakeytest
