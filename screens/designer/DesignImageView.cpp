/*
 * Shows the bound design's current image on a canvas and turns user actions into changes of that
 * image. Binding, file and twin events end in one refresh that hands the image to the canvas,
 * updates the strip under it and restarts the undo history. The canvas calls back on edits and
 * selection changes; these set the modified flag, record undo steps and fire events on the design.
 * Between the begin and end events of a multiple change, edits are collected into a single undo
 * step. Drawing a rectangle with a creation tool active builds an object, through a dialog for
 * some kinds, and adds it to the image.
 */
#include "screens/designer/DesignImageView.h"

#include "common/EventGuard.h"
#include "common/MemDC.h"
#include "common/MyException.h"
#include "design/CanvasGeometry.h"
#include "design/Design.h"
#include "engine/components/Barcode.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/VectorPicture.h"
#include "platform/ui/DialogUnits.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/designer/DesignerSettings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>

#include <typeinfo>

namespace {

// Initial value for both copied sizes: one by one in parent units.
jvqImage::TJvqSize DesignViewUnitSize()
{
    return jvqImage::TJvqSize(jvqImage::UNITS_PARENT, 1, 1, 0);
}

// Compares the dynamic type exactly, so a class derived from the given type does not match. A null
// design gives false.
bool DesignViewIsExactly(const CDesign *design, const std::type_info &type)
{
    return design && typeid(*design) == type;
}

} // namespace

// The dialogs are held by reference and must outlive the view.
CDesignImageView::CDesignImageView(IDesignerDialogs &dialogs, QWidget *parent)
    : QWidget(parent),
      m_dialogs(dialogs),
      m_clipboard(std::make_unique<CClipboard>()),
      m_undo(std::make_unique<CUndo>(UNDO_DEPTH)),
      m_copiedAbstract(DesignViewUnitSize()),
      m_copiedOther(DesignViewUnitSize())
{
    setObjectName(QStringLiteral("DesignImageView"));
    setFocusPolicy(Qt::StrongFocus);
    // Qt does not erase the background under this attribute, so the canvas and strip have to cover
    // the whole view; Layout sees to that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_canvas = new CImageCompositeCtrl(this, this);
    m_canvas->setObjectName(QString::number(IDC_CANVAS));
    m_strip = new COwnerCtl(this, this);
    m_strip->Create(COwnerCtl::WS_VISIBLE, QRect(), this, IDC_STRIP);
    m_strip->setObjectName(QString::number(IDC_STRIP));
    RegisterCommands();
    // Needs both child controls, so it comes after their creation.
    Layout();
}

CDesignImageView::~CDesignImageView()
{
    // The design is released while the canvas, strip and undo history still exist, because
    // OnAttached refreshes all three when no design is left.
    SetDesign(nullptr);
    // The canvas calls its owner while it goes: it goes before the view's members.
    delete m_canvas;
    m_canvas = nullptr;
}

// Without orientation versions this is the default image. With them it is the open version's
// image, version 1 being asked first, and null when neither is open, so callers must expect null
// even with a design bound.
std::shared_ptr<jvqImage::IImage> CDesignImageView::GetDesignImage() const
{
    CDesignInstance *design = GetDesign();
    if (!design)
        return nullptr;
    if (!design->HasOrientationVersions())
        return design->GetDefaultImage(true);
    if (design->IsVersion1Open())
        return design->GetVersion1Image(true);
    if (design->IsVersion2Open())
        return design->GetVersion2Image(true);
    return nullptr;
}

// For callers that cannot go on without an image: throws E_POINTER where GetDesignImage would
// return null.
std::shared_ptr<jvqImage::IImage> CDesignImageView::RequireDesignImage() const
{
    auto image = GetDesignImage();
    if (!image)
        ThrowComError(E_POINTER);
    return image;
}

void CDesignImageView::RefreshFromDesign()
{
    // The canvas gets the image first, because OnSelectionChanged below reads the selection back
    // from it. The undo history is reset last, so it starts from the image now shown and nothing
    // from the former image can be undone into it.
    const auto image = GetDesignImage();
    m_canvas->SetImage(image);
    if (CDesignInstance *design = GetDesign())
        m_canvas->SetCutMarks(design->GetCutMarks());
    m_stripText = GetBlockUnfeaturedText();
    m_strip->viewport()->update();
    Layout();
    if (CDesignInstance *design = GetDesign()) {
        ImageCtlSet set(image);
        design->FireEvent(set);
    }
    OnSelectionChanged();
    if (image) {
        m_undo->Reset(image);
    } else {
        // Nothing shown (no design, or versions and none open): the history is let go and
        // stays empty; that is no error.
        try {
            m_undo->Reset(image);
        } catch (const ComError &) {
        }
    }
}

void CDesignImageView::SafeRefreshFromDesign()
{
    ReportExceptions([this] { RefreshFromDesign(); });
}

void CDesignImageView::ApplyDesignerSettings()
{
    m_canvas->UpdateRulers();
}

std::shared_ptr<jvqImage::TextObject> CDesignImageView::GetBlockUnfeaturedText() const
{
    if (!DesignViewIsExactly(GetDesign(), typeid(CDesignCompositeBlock)))
        return nullptr;
    const auto image = GetDesignImage();
    return image ? GetUnfeaturedTextObject(image) : nullptr;
}

// Does nothing for another design type or when no image is shown.
void CDesignImageView::SetBlockUnfeaturedText(const std::shared_ptr<jvqImage::TextObject> &text)
{
    if (!DesignViewIsExactly(GetDesign(), typeid(CDesignCompositeBlock)))
        return;
    if (const auto image = GetDesignImage())
        SetUnfeaturedTextObject(image, text);
}

int CDesignImageView::StripHeight() const
{
    if (!DesignViewIsExactly(GetDesign(), typeid(CDesignCompositeBlock)))
        return 0;
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    // Fourteen vertical dialog units at an eighth of the base height each, cut to whole pixels: a
    // base height of 16 gives 28, and 13 gives 22.75, so 22.
    return int(units.cy * 14 * 0.125);
}

void CDesignImageView::Layout()
{
    const int cx = width(), cy = height();
    const int h = StripHeight();
    // The strip takes its height from the bottom and the canvas the rest. In a view 20 high with a
    // 28 high strip the canvas height is held at 0 and the strip starts at -8. For designs without
    // a strip its height is 0 and the canvas fills the view.
    m_canvas->setGeometry(0, 0, cx, std::max(0, cy - h));
    m_strip->setGeometry(0, cy - h, cx, h);
    m_canvas->update();
    m_strip->viewport()->update();
}

void CDesignImageView::resizeEvent(QResizeEvent *event)
try {
    QWidget::resizeEvent(event);
    Layout();
} catch (...) {
    // Exceptions must not travel through Qt's event dispatch, so they end here.
    ReportEventFailure();
}

void CDesignImageView::focusInEvent(QFocusEvent *event)
try {
    QWidget::focusInEvent(event);
    // The view takes no keys for itself; focus is passed on to the canvas.
    m_canvas->setFocus();
} catch (...) {
    ReportEventFailure();
}

// Takes a plain Delete press and leaves other keys alone. The keypad flag is not tested, so the
// keypad's Delete counts too. The answer is true once the key is taken, whatever OnEditClear does.
bool CDesignImageView::PreTranslateKey(QKeyEvent *event)
{
    if (event->type() != QEvent::KeyPress || event->key() != Qt::Key_Delete
        || (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    ReportExceptions([this] { OnEditClear(); });
    return true;
}

bool CDesignImageView::IsEditable() const
{
    CDesignInstance *design = GetDesign();
    return design && design->IsEditable();
}

void CDesignImageView::OnAttached(EventSource *source)
{
    CDesignUser::OnAttached(source);
    // Refreshes when the design itself was attached or when none is left. Another source attached
    // beside a bound design changes nothing shown, and a refresh would throw away the undo
    // history.
    if (GetDesign() && source == GetDesign())
        SafeRefreshFromDesign();
    else if (!GetDesign())
        SafeRefreshFromDesign();
}

int32_t CDesignImageView::OnEvent(EventSource *, Event *event)
{
    if (IsEventOf<DesignFileNewEvent>(event) || IsEventOf<DesignFileOpenEvent>(event))
        SafeRefreshFromDesign();
    else if (IsEventOf<DesignTwinChanged>(event))
        RefreshFromDesign();
    else if (IsEventOf<DesignMultipleBegin>(event))
        BeginChangeBatch();
    else if (IsEventOf<DesignMultipleEnd>(event))
        EndChangeBatch();
    return 0;
}

// ---- canvas callbacks ----

void CDesignImageView::OnImageChanged()
{
    // The flag is set before the batch test, so the design counts as modified even while the undo
    // step is still held back.
    if (CDesignInstance *design = GetDesign())
        design->SetModifiedFlag(true);
    if (m_batch) {
        m_pending = true;
        return;
    }
    const auto image = GetDesignImage();
    if (!image)
        return;
    // The image is recorded first and the selection set after it, so that the selection goes with
    // the new step.
    m_undo->Record(image);
    m_undo->SetSelection(m_canvas->GetSelectionIndices());
}

// Batches do not nest: the state is one flag, so the first end event closes the batch.
void CDesignImageView::BeginChangeBatch()
{
    m_batch = true;
    m_pending = false;
}

void CDesignImageView::EndChangeBatch()
{
    // Must be cleared before OnImageChanged is called, or that call would only mark the change as
    // pending again. Five edits in a batch thus give one undo step, and a batch without edits
    // gives none.
    m_batch = false;
    if (m_pending) {
        m_pending = false;
        OnImageChanged();
    }
}

void CDesignImageView::OnSelectionChanged()
{
    const CParseItemList &selection = m_canvas->GetSelection();
    // SelectedObjects loops up to this cached count, so it has to be renewed whenever the canvas
    // selection changes.
    m_selectionCount = selection.GetSize();
    m_pageSelected = false;
    const auto image = GetDesignImage();
    for (int i = 0; i < m_selectionCount && image; ++i) {
        // The page counts as selected when one of the selected objects is the shown image itself.
        if (SelectedObject(i) == std::dynamic_pointer_cast<jvqImage::IFrameObject>(image)) {
            m_pageSelected = true;
            break;
        }
    }
    if (CDesignInstance *design = GetDesign()) {
        // Carries a pointer to the canvas's own selection list, not a copy.
        ImageCtlSelectionChange change(&selection);
        design->FireEvent(change);
    }
    // Left alone during a batch; OnImageChanged stores the selection together with the batch's
    // undo step.
    if (!m_batch)
        m_undo->SetSelection(m_canvas->GetSelectionIndices());
}

// No snapping or limiting is done here: the frame is unpacked and packed again, and a value that
// is not an array is refused with an exception.
void CDesignImageView::AdjustFrame(Variant &frame, short)
{
    if (!frame.IsArray())
        throw std::invalid_argument("Invalid argument");
    const jvqImage::Frame value = canvas::UnpackFrame(frame);
    frame = canvas::PackFrame(value);
}

// Image items give their object directly; other items are asked for it. A missing item throws, but
// an object that is not a frame object comes back as null.
std::shared_ptr<jvqImage::IFrameObject> CDesignImageView::SelectedObject(int index) const
{
    const auto item = m_canvas->GetSelection().GetAt(index);
    if (!item)
        ThrowComError(E_POINTER);
    if (auto parsed = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(item))
        return parsed->Object();
    std::shared_ptr<IUnknown> object;
    item->GetItemObject(&object);
    return std::dynamic_pointer_cast<jvqImage::IFrameObject>(object);
}

// In selection order. An entry can be null where SelectedObject finds no frame object.
std::vector<std::shared_ptr<jvqImage::IFrameObject>> CDesignImageView::SelectedObjects() const
{
    std::vector<std::shared_ptr<jvqImage::IFrameObject>> objects;
    for (int i = 0; i < m_selectionCount; ++i)
        objects.push_back(SelectedObject(i));
    return objects;
}

// Stricter than SelectedObject: an item that is not an image item throws as well, since the placed
// frame is read from that type.
jvqImage::Frame CDesignImageView::SelectedPlacedFrame(int index) const
{
    const auto item = std::dynamic_pointer_cast<jvqImage::ImageParseItem>(m_canvas->GetSelection().GetAt(index));
    if (!item)
        ThrowComError(E_POINTER);
    return item->GetPlacedFrame();
}

// ---- the unfeatured-text strip ----

void CDesignImageView::Paint(COwnerCtl *ctl, QPainter *dc, const QRect &, const QRect &rcClient)
{
    if (ctl != m_strip)
        return;
    // At the screen's own resolution, so the strip's text is sharp on a scaled screen.
    QImage buffer = jvq::DeviceImage(dc, rcClient.size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    buffer.fill(QColor(189, 189, 189));
    {
        // The inner block ends this painter before the buffer is drawn to the screen.
        QPainter p(&buffer);
        const QPalette palette = QApplication::palette();
        // A dark line above a light one makes an etched edge between canvas and strip.
        p.setPen(palette.color(QPalette::Dark));
        p.drawLine(-1, 0, rcClient.width() + 1, 0);
        p.setPen(palette.color(QPalette::Light));
        p.drawLine(-1, 1, rcClient.width() + 1, 1);
        if (m_stripText) {
            const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
            // Margins of 1.5 dialog units, a quarter of the base width across and an eighth of the
            // base height down: base units of 8 by 16 give 3 pixels each way.
            const double mx = 1.5 * units.cx / 4.0, my = 1.5 * units.cy / 8.0;
            const QRectF area(mx, my, rcClient.width() - 2 * mx, rcClient.height() - 2 * my);
            if (area.width() > 0 && area.height() > 0)
                ReportExceptions([&] { m_stripText->Paint(p, area, nullptr); });
        }
    }
    // Uses the same one pixel minimum as the buffer, so an empty strip still has matching source
    // and target sizes.
    jvq::DrawDeviceImage(dc, QRect(rcClient.topLeft(), rcClient.size().expandedTo(QSize(1, 1))), buffer);
}

void CDesignImageView::LButtonDblClk(COwnerCtl *ctl, unsigned, int, int)
{
    if (ctl != m_strip || !m_stripText)
        return;
    ReportExceptions([this] {
        // The dialog edits a duplicate, so cancelling leaves the shown text as it was. Once
        // accepted, the strip and the design's image are given the same object.
        auto clone = std::dynamic_pointer_cast<jvqImage::TextObject>(m_stripText->Duplicate());
        if (!clone)
            ThrowComError(E_NOINTERFACE);
        if (!m_dialogs.EditText(clone, 3, this))
            return;
        m_stripText = clone;
        SetBlockUnfeaturedText(clone);
        m_strip->viewport()->update();
    });
}

// ---- creation ----

QString &CDesignImageView::GraphicsFolder()
{
    // One folder shared by all views for the whole run. It is returned by reference so that
    // AskGraphicObject can assign to it.
    static QString folder;
    return folder;
}

// Works as a toggle. Choosing a new kind starts drawing or switches tools; choosing the active
// kind again, or KIND_NONE, goes back to selecting.
void CDesignImageView::SetCreationTool(int kind)
{
    if (kind != KIND_NONE && kind != m_tool) {
        m_canvas->SetMouseMode(CImageCompositeCtrl::MouseDraw);
        m_canvas->ResetTracking();
        m_canvas->SetShowTracker(true);
        m_tool = kind;
    } else if (m_tool != KIND_NONE) {
        m_canvas->SetMouseMode(CImageCompositeCtrl::MouseSelect);
        m_canvas->SetShowTracker(false);
        m_tool = KIND_NONE;
    }
}

void CDesignImageView::AddToComposite(const std::shared_ptr<jvqImage::IFrameObject> &object, const jvqImage::Frame &frame,
                                      int placement)
{
    const auto composite = RequireDesignImage();
    jvqImage::Placement record;
    record.kind = placement;
    // Placement 0 records the unit frame instead of the drawn one; the drawn frame is still passed
    // to Add as its own argument.
    record.frame = placement == 0 ? canvas::UnitFrame() : frame;
    composite->Add(object, QString(), frame, record);
}

// Returns null when the dialog is cancelled or the kind is unknown. Nothing is added to the image
// here, so a cancelled object simply goes away.
std::shared_ptr<jvqImage::IFrameObject> CDesignImageView::CreateObjectOfKind(int kind, bool &unitPlacement)
{
    using namespace jvqImage;
    unitPlacement = false;
    IDesignerDialogs &dialogs = m_dialogs;
    TEXT_FORMAT face;
    face.cbSize = 96;
    face.mask = 0x100;
    face.charSet = 0;
    face.SetFace(QStringLiteral("Times New Roman"));
    switch (kind) {
    case KIND_GRAPHIC:
        return AskGraphicObject();
    case KIND_TEXT: {
        auto text = CreateTextObject();
        // The text is empty: what the dialog shows and what is typed into it is in the
        // insertion format, so the face goes there as well as onto the whole (empty) text.
        text->SetCharFormat(0, -1, face);
        text->SetInsertionFormat(face);
        text->SetScaling(0.85);
        unitPlacement = true;
        return dialogs.EditText(text, 0, this) ? text : nullptr;
    }
    case KIND_CURVED_TEXT: {
        auto text = CreateCurvedText();
        // The empty text needs the face in both places, as above. The unit placement stays off, so
        // curved text is placed by the drawn frame.
        text->SetCharFormat(0, -1, face);
        text->SetInsertionFormat(face);
        return dialogs.EditCurvedText(text, 0, this) ? text : nullptr;
    }
    case KIND_BARCODE: {
        auto barcode = std::make_shared<components::BarcodeObject>();
        return dialogs.EditBarcode(barcode, this) ? barcode : nullptr;
    }
    case KIND_HOLE: {
        auto hole = CreateHolder(HolderKind::Hole);
        HolderRecord record = hole->GetHolderRecord();
        const std::int32_t fit = 1;
        // Overwrites just the leading 32-bit value of the record; the remaining bytes keep what
        // the new holder had.
        std::memcpy(record.data(), &fit, sizeof fit);
        hole->SetHolderRecord(record);
        hole->SetProperty(QStringLiteral("image"), Variant());
        return hole;
    }
    case KIND_LABELED: {
        auto holder = CreateHolder(HolderKind::Labeled);
        holder->SetHolderFillMode(1);
        // Another interface of the same holder, so what the dialog changes is already in the
        // object returned.
        auto attribute = std::dynamic_pointer_cast<IDesignAttribute>(holder);
        if (!attribute)
            ThrowComError(E_NOINTERFACE);
        return dialogs.EditLabeledHolder(attribute, this) ? holder : nullptr;
    }
    // The area kinds open no dialog and therefore cannot be cancelled.
    case KIND_BLOCKS_AREA:
        return CreateArea(AreaKind::SubjectBlocks);
    case KIND_MAIN_BLOCK:
        return CreateArea(AreaKind::MainSubjectBlock);
    case KIND_UNFEATURED_LIST:
        return CreateArea(AreaKind::UnfeaturedList);
    case KIND_SPACER:
        return CreateArea(AreaKind::BlocksSpacer);
    case KIND_FILL: {
        auto fill = CreateFill(0);
        return dialogs.EditFill(fill, this) ? fill : nullptr;
    }
    default:
        return nullptr;
    }
}

void CDesignImageView::OnTrackEnd()
{
    const jvqImage::Frame frame = m_canvas->GetTrackedFrame();
    // A click without a drag draws no area. The tool stays active, so the user can try again.
    if (frame.width == 0 || frame.height == 0)
        return;
    static const int kinds[] = {KIND_GRAPHIC,    KIND_TEXT,      KIND_CURVED_TEXT,     KIND_BARCODE,
                                KIND_HOLE,       KIND_LABELED,   KIND_BLOCKS_AREA,     KIND_MAIN_BLOCK,
                                KIND_UNFEATURED_LIST, KIND_SPACER, KIND_FILL};
    if (std::find(std::begin(kinds), std::end(kinds), m_tool) == std::end(kinds))
        return;
    std::shared_ptr<jvqImage::IFrameObject> made;
    ReportExceptions([&] {
        bool unitPlacement = false;
        auto object = CreateObjectOfKind(m_tool, unitPlacement);
        if (!object)
            return;
        AddToComposite(object, frame, unitPlacement ? 0 : 1);
        // Set only after the object was added, so a cancelled or failed creation leaves it null
        // and nothing is selected below.
        made = object;
    });
    // Each finished drawing ends the tool, also after a cancel or an error; the next object needs
    // the tool chosen again.
    SetCreationTool(KIND_NONE);
    if (made)
        m_canvas->SelectItemOfImage(made);
    m_canvas->setFocus();
}

std::shared_ptr<jvqImage::IFrameObject> CDesignImageView::AskGraphicObject()
{
    const QString filter = QStringLiteral("Graphic Files (*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf)|*.bmp;*.png;*.jpg;*.tif;*.wmf;*.emf|"
                                          "Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|"
                                          "Vector Files (*.wmf;*.emf)|*.wmf;*.emf|"
                                          "All Files (*.*)|*.*||");
    const QString path = m_dialogs.AskGraphicFile(filter, GraphicsFolder(), this);
    if (path.isEmpty())
        return nullptr;
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    // Kept with its closing separator, of either kind: "C:/art/logo.png" leaves "C:/art/". It is
    // remembered before loading, so a file that fails to load still moves the folder.
    GraphicsFolder() = slash >= 0 ? path.left(slash + 1) : QString();
    // Vector loading is tried first whatever the extension; a null answer means the file is tried
    // as a bitmap.
    if (auto vector = LoadVectorGraphic(path))
        return vector;
    return LoadBitmapGraphic(path);
}

std::shared_ptr<jvqImage::IFrameObject> CDesignImageView::LoadVectorGraphic(const QString &path)
{
    auto item = jvqImage::CreateVectorItem();
    if (!item)
        throw CMyException(E_FAIL, "E_FAIL", "DesignImageView", 754);
    try {
        if (item->LoadFile(path) != S_OK)
            return nullptr;
    } catch (...) {
        // A load that throws counts the same as one that reports failure, which lets the bitmap
        // attempt follow. Failing to create the item is different and does throw.
        return nullptr;
    }
    return item;
}

std::shared_ptr<jvqImage::IFrameObject> CDesignImageView::LoadBitmapGraphic(const QString &path)
{
    auto bitmap = jvqImage::CreateBitmap();
    if (!bitmap)
        throw CMyException(E_FAIL, "E_FAIL", "DesignImageView", 721);
    try {
        if (bitmap->LoadFile(path, 24) != S_OK)
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    const bool accepted = m_dialogs.EditBitmapMask(bitmap, this);
    // Focus returns to the canvas before the answer is looked at, so this happens on cancel too.
    m_canvas->setFocus();
    if (!accepted)
        return nullptr;
    // The mask dialog changed the bitmap itself; the picture shows it as it is now.
    auto picture = jvqImage::CreatePicture(bitmap);
    if (!picture)
        throw CMyException(E_FAIL, "E_FAIL", "DesignImageView", 740);
    return picture;
}
