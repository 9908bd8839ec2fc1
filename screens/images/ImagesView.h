#pragma once
// The images view: a scrolling grid of the job's image cells, each painted as it will print
// (trimmed, cropped, masked, colour-managed) with the guides of the current image tool and a
// label strip, the filter bar above it, the chroma-key bar under that while the chroma-key
// tool is chosen, and a small tool bar along the bottom.
//
// The view owns the cell list and supplies its items (image ids, in ascending number), keeps
// the list in step with the job through the document's events, answers the selection and
// set requests of the bars and other screens, owns the current image tool (0 none, 1 crop
// and scale, 3 chroma key), and pre-translates keys so that the colour-correction and tool
// keys work wherever the focus is inside it. Which images are shown is the concrete view's
// choice (GetShownImageIds, IsImageShown).
//
// Painting never waits for loading: the deferred first pass draws only what the bitmap cache
// holds and leaves the other cells to the idle-time pass.
//
// UI thread only.

#include "screens/images/ImagesCommands.h"
#include "shell/CommandIds.h"
#include "common/AspectRatios.h"
#include "common/SharedContainers.h"
#include "screens/images/ChromaKeyTool.h"
#include "screens/images/ImagesServices.h"
#include "images/ImagesList.h"
#include "shell/CellListView.h"
#include "shell/PreTranslate.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CDetailsFields;
class CImageFilterDlg;
class CTheDocument;
class ChromaKeyTool;

class CImagesView : public CCellListView, public IPreTranslateKeys
{
public:
    /// The cell list: a multi-selecting cell list with deferred drawing whose focus shows the
    /// view's focus indicator. It remembers the modifiers of the last mouse and key event, so
    /// the view can tell Alt presses apart.
    class CListCtl : public COwnerCellCtl
    {
    public:
        CListCtl(CImagesView &view, QWidget *parent);
        Qt::KeyboardModifiers InputModifiers() const { return m_inputModifiers; }

    protected:
        void mousePressEvent(QMouseEvent *e) override;
        void mouseReleaseEvent(QMouseEvent *e) override;
        void mouseDoubleClickEvent(QMouseEvent *e) override;
        void mouseMoveEvent(QMouseEvent *e) override;
        void wheelEvent(QWheelEvent *e) override;
        void keyPressEvent(QKeyEvent *e) override;
        void keyReleaseEvent(QKeyEvent *e) override;
        void paintEvent(QPaintEvent *e) override;

    private:
        CImagesView &m_view;
        Qt::KeyboardModifiers m_inputModifiers;
    };

    /// An image's crop and colour as they were when it last got the focus or a crop drag
    /// began on it.
    struct ORIGINAL
    {
        CROPSCALE cropScale;
        COLORCORRECT colorCorrect;
    };

    /// Cell geometry from the dialog base units: margin, label band and number box heights.
    struct CELL_GEOMETRY
    {
        int dbuX = 0, dbuY = 0;
        int margin = 0, labelHeight = 0, numberBoxHeight = 0;
    };
    /// Sets the base units the cell geometry and label sizes derive from (the program sets
    /// them once at start; tests set their own).
    static void SetBaseUnits(int dbuX, int dbuY);
    static const CELL_GEOMETRY &Geometry();
    static QRect GetCellImageRect(const QRect &cell);
    static QRect GetCellLabelRect(const QRect &cell);

    /// Process-wide cell colours (COLORREF), read from "Settings\ImageList" at each creation.
    struct CELL_COLOURS
    {
        std::uint32_t voidColour = 0xE0E0E0;
        std::uint32_t selected = 0x909090;
        std::uint32_t background = 0xD0D0D0;
        std::uint32_t text = 0x000000;
    };
    static CELL_COLOURS &Colours();

    /// The image tools: none, crop and scale, chroma key.
    enum ImageTool : int { ImageToolNone = 0, ImageToolCrop = 1, ImageToolChromaKey = 3 };

    /// Command ids of the view and of the commands it runs.
    enum Command : int {
        ID_INSERT_BLANKS = 33006,
        ID_TAG_IMAGES = 33022,
        ID_UNTAG_IMAGES = 33023,
        ID_ROTATE_LEFT = 35252,
        ID_ROTATE_RIGHT = 35253,
        ID_ROTATE_180 = 35254,
        ID_ROTATE_SLIGHTLY_RIGHT = 35305,
        ID_ROTATE_SLIGHTLY_LEFT = 35306,
        ID_DELETE_WITH_SUBJECT = 33026,
        ID_ADD_BLANK = 33007,
        ID_SHOW_FILE_NAMES = 33011,
        ID_SHOW_TAGGED = 33024,
        ID_REFRESH = 35251,
        ID_DUPLICATE = 35310,
        ID_MASK_ON = 35313,
        ID_MASK_OFF = 35314,
        ID_BACKGROUND_ON = 35318,
        ID_BACKGROUND_OFF = 35319,
        ID_MASK_SET = 35315,
        ID_BACKGROUND_SET = 35317,
        ID_MASK_FROM_FIELD = 35321,
        ID_BACKGROUND_FROM_FIELD = 35320,
    };

    // The image commands (each also runs from the command table).
    /// Asks box 833 and removes the selected images; nothing unless the cell list has the focus.
    void RemoveSelectedImages();
    void DeleteWithSubjects();
    void InsertBlanks();
    void DuplicateSelected();
    void CopyChromaKey();
    void PasteChromaKey();
    const CHROMAKEY &ChromaKeyClipboard() const { return m_keyClipboard; }
    /// Mask (or, with background set, background) from a picture file.
    void SetPictureFromFile(bool background);
    /// Mask (or background) from each image's subject field text.
    void SetPictureFromField(bool background);

    /// services: the screen's options, field chooser and solid colour store (its options
    /// store must not be null).
    CImagesView(CTheDocument &doc, ImagesScreenServices services, QWidget *parent = nullptr);
    ~CImagesView() override;

    /// Builds the children and attaches to the application's and the document's events;
    /// false when the cell list cannot be made. The chroma-key tool is the given one, or the
    /// stand-in when none is given.
    bool Create(std::unique_ptr<ChromaKeyTool> tool = nullptr);

    CTheDocument &Document() const { return m_doc; }
    const ImagesScreenServices &Services() const { return m_services; }
    CImagesOptionsStore &Options() const { return *m_services.options; }
    CListCtl *List() const { return static_cast<CListCtl *>(m_list); }
    CImageFilterDlg *FilterBar() const { return m_filterBar; }
    QWidget *ChromaKeyBar() const { return m_chromaBar; }
    ChromaKeyTool &KeyTool() const { return *m_keyTool; }

    // Virtual operations.
    virtual void SetActive(bool active);
    bool IsRebuildPending() const { return m_rebuildPending; }
    virtual ID_LIST GetShownImageIds() = 0;
    virtual bool IsImageShown(const QString &id);
    virtual bool VetoRemoveImages(const ID_LIST &ids);
    virtual QString GetMatchText(const QString &id);
    virtual int CompareByNumber(const QString &a, const QString &b);
    virtual void Refresh();
    virtual void ClearList();
    virtual void RebuildList();

    // Tools and layout.
    bool SetImageTool(ImageTool tool);
    ImageTool GetImageTool() const { return m_tool; }
    bool IsChromaKeyAllowed() const { return m_chromaKeyAllowed; }
    void RecalcLayout();
    /// The filter bar and, with the chroma-key tool, its bar along the top, the cells below
    /// them laid out anew.
    void LayoutChildren(int cx, int cy) override;

    // Cells.
    // sorted: put at its place by number; else appended (the caller puts the list in order).
    std::uint32_t AddImageId(const QString &id, bool sorted = true);
    bool RemoveImageId(const QString &id);
    bool HasImageId(const QString &id) const;
    std::uint32_t GetCellHandle(const QString &id) const;
    QString GetItemIdAt(int index) const;
    /// The image ids of the cells in list order.
    std::vector<QString> CellIds() const;
    void RedrawCell(const QString &id);
    void SelectImage(const QString &id);
    void SelectImages(const ID_LIST &ids);
    void SetAllSelected(bool select);
    /// The selected cells' ids in list order.
    std::vector<QString> SelectedIds() const;

    /// The size an image of the given size is shown at: itself with the crop or chroma-key
    /// tool, else the job's aspect-ratio limit for it (guides smaller than 1 ignored).
    QSize GetDisplayAspect(QSize size) const;

    // Painting (off-screen, the memory DC of the cell list's draw-item callback).
    bool DrawCell(QPainter *dc, const QRect &cell, const QString &id, bool deferred);
    void DrawNumberLabel(QPainter *dc, const QRect &label, const QString &id, bool focus, bool deferred);
    bool DrawKeyedCell(QPainter *dc, const QRect &cell, const QString &id, bool deferred);

    // The marquee drawn over cells while a key area or a sample rectangle is dragged out.
    void BeginMarquee(const QRect &area, int mode);
    void MoveMarquee(const QPoint &point);
    void EndMarquee(bool apply);
    void SetMarqueeMode(int mode);
    bool IsMarqueeActive() const { return m_marquee.active; }
    /// What the marquee shows over the list while active (null otherwise), and where.
    const QImage &MarqueeImage() const { return m_marquee.shown; }
    QRect MarqueeRect() const { return m_marquee.rect; }
    bool IsMarqueeCancelled() const { return m_marquee.cancelled; }
    int MarqueeMode() const { return m_marquee.mode; }

    // The crop-and-scale operations of the gestures, on the selected non-blank images.
    void MoveCropByDrag(const QRect &cell, int dx, int dy);
    void NudgeCrop(int dx, int dy);
    void StepCropScale(int steps);
    void ScaleCropByDrag(const QRect &cell, int dx, int dy);

    // Chroma-key sampling gestures.
    bool BeginSample(const QString &id, const QRect &cell, const QPoint &point);
    void OnSampleMouseMove(const QString &id, const QRect &cell, const QPoint &point);
    void EndSample(const QString &id, const QRect &cell, const QPoint &point);
    void SampleRect(const QString &id, const QRect &cell, const QPoint &a, const QPoint &b);
    void AddKeyArea(KeyAreaList list, const QString &id, const QRect &cell, const QPoint &a, const QPoint &b);
    const CHROMAKEY &ToolChromaKey() const { return m_toolKey; }
    /// The bitmap rectangle the last sample asked for (right and bottom included).
    QRect LastSampleRect() const { return m_lastSampleRect; }
    bool IsSamplingTimerRunning() const { return m_sampleTimer.isActive(); }
    /// The remembered mode of each chroma-key view mode (the right-click toggle goes back).
    std::array<int, 4> &RememberedViewModes() { return m_rememberedModes; }

    /// How long a failed barcode waits before its beep (tests shorten it).
    static void SetBarcodeBeepDelay(int milliseconds);
    const std::map<QString, ORIGINAL> &StartValues() const { return m_startValues; }
    bool IsCapturing() const { return m_captured; }

    // COwnerCellCtlOwner.
    void OnItemReleased(COwnerCellCtl *ctl, void *data) override;
    bool DrawItem(COwnerCellCtl *ctl, QPainter *dc, int index, const QRect &rcCell, const QRect &rcClip, int state) override;
    int CompareItems(COwnerCellCtl *ctl, int indexA, void *dataA, int indexB, void *dataB) override;
    void CellLButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellLButtonUp(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellLButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellRButtonDown(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellRButtonDblClk(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellMouseMove(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int x, int y) override;
    void CellWheel(COwnerCellCtl *ctl, int index, const QRect &rcCell, unsigned flags, int delta, int x, int y) override;
    void CellKeyDown(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags) override;
    void CellKeyUp(COwnerCellCtl *ctl, unsigned key, unsigned repeatCount, unsigned flags) override;
    void CellChar(COwnerCellCtl *ctl, unsigned character, unsigned repeatCount, unsigned flags) override;
    void ClickSelect(COwnerCellCtl *ctl, unsigned flags, int index) override;
    void SelectionChanged(COwnerCellCtl *ctl, int index) override;

    // EventSink and key pre-translation.
    int32_t OnEvent(EventSource *source, Event *event) override;
    bool PreTranslateKey(QKeyEvent *event) override;
    /// Remove belongs to the view only while its cells have the focus; otherwise the next
    /// command target answers it.
    bool RouteCommand(int id, bool execute, CmdUI *ui) override;

protected:
    void paintEvent(QPaintEvent *e) override;

    /// The letter keys of a correction keypad device; true when the key was taken.
    bool HandleDeviceKey(int key, bool shift);
    /// Runs a command through the main window's routing (the view's own table first).
    void RunCommand(int id) override;

private:
    class BulkSelection;
    void AddCropScale(float s);
    template <class Work>
    void WithKeyPreview(const QString &id, const QRect &cell, const Work &work);
    bool Alt() const;
    bool CtrlHeld() const;
    bool ShiftHeld() const;
    QString IdOfIndex(int index) const;
    void AddQueuedIds();
    void OnImageAdded(const QString &id, bool follow);
    void OnCommandLine(const QString &text);
    void OnBarcode(const QString &text);
    void FailBarcode();
    bool SelectByFileName(const QString &name);
    bool SelectByNumber(const QString &digits);
    void SelectOnly(int index);
    void AnswerSelection(class ImageSelectionRequestEvent &request);
    void AnswerSet(class ImageSetRequestEvent &request);
    void RegisterCommands();
    void RegisterImageCommands();
    bool HasSelection() const;
    bool IsWritable() const;
    /// Every selected cell whose image is not a blank placeholder, in list order.
    std::vector<QString> SelectedNonBlank() const;
    /// The shown rectangle D and the covering rectangle O of an image in a cell.
    bool ShownRects(const QString &id, const QRect &cell, QRect &shown, QRect &outer);
    void PaintToolOverlay(QPainter *dc, const QRect &S, const QRect &picture, const QSize &bitmapSize);
    void PaintTag(QPainter *dc, const QRect &S, const QString &id);
    void DrawMarqueeFrame();
    void OnSampleTimer();
    void ShowError(const std::function<void()> &work);

    CTheDocument &m_doc;
    ImagesScreenServices m_services;
    CImageFilterDlg *m_filterBar = nullptr;
    QWidget *m_chromaBar = nullptr;
    std::unique_ptr<ChromaKeyTool> m_keyTool;
    bool m_chromaKeyAllowed = false;
    ImageTool m_tool = ImageToolNone;
    QPoint m_pressPoint;
    QPoint m_scaleStart;
    QPoint m_lastPoint;
    QPoint m_cursorPoint;
    float m_scaleStep = 0.0f;
    bool m_rebuildPending = false;
    bool m_clickConsumed = false;
    bool m_selectionEvents = true;
    bool m_bulkChange = false;
    bool m_captured = false;
    std::map<QString, ORIGINAL> m_startValues;
    CHROMAKEY m_toolKey;
    CHROMAKEY m_keyClipboard;
    std::vector<QString> m_pendingIds;
    bool m_pendingSelect = false;
    QString m_sampleId;
    QRect m_sampleCell;
    QPoint m_samplePoint;
    bool m_samplesTaken = false;
    QRect m_lastSampleRect;
    QTimer m_sampleTimer;
    std::array<int, 4> m_rememberedModes{};
    // Each shown image's cell, by image id. Found by hash: a job's open looks up every image
    // here, and the id order (which compares the ids' leading numbers) is never walked.
    std::unordered_map<QString, std::uint32_t> m_idMap;

    struct MARQUEE
    {
        bool active = false;
        bool cancelled = false;
        QPoint anchor;
        QPoint end;
        int mode = KeyAreaEllipse; // the KeyAreaShape drawn and added
        QRect rect;
        QImage saved;
        QImage shown;
    } m_marquee;
};
