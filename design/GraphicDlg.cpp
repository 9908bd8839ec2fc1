/*
 * Lets the user replace, mask, edit or drop one graphic, working on the dialog's own state until
 * the opener reads the result. The mode says which of the bitmap and the vector picture counts,
 * and the button handlers alter that state and then call Changed, which enables OK, repaints the
 * preview and refreshes the buttons. Transparency is held twice: set in the bitmap so that the
 * preview shows it, and as a colour or mask value that is handed back. Paint and LButtonDown both
 * place the picture with PictureRect, so a click lands on the pixel that was drawn there.
 */
#include "design/GraphicDlg.h"

#include "color/IcmRender.h"
#include "common/MemDC.h"
#include "common/Utilities.h"
#include "design/GraphicImages.h"
#include "design/GraphicsList.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/VectorPicture.h"
#include "images/EditImage.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr unsigned kGraphicDlgSrcCopy = 0x00CC0020u;

const QString kGraphicFileFilter = QStringLiteral(
    "Graphic files (*.bmp *.png *.jpg *.jpeg *.tif *.tiff *.wmf *.emf *.svg);;Bitmap (*.bmp);;PNG (*.png);;"
    "JPEG (*.jpg *.jpeg);;TIFF (*.tif *.tiff);;Metafile (*.wmf *.emf);;All files (*)");

class StandardGraphicFileDlg : public IFileGraphicOpenDlg
{
public:
    bool ChooseGraphicFile(QWidget *parent, const QString &title, const QString &folder, QString &path) override
    {
        ui::FileDialogRequest request;
        request.caption = title;
        request.directory = folder;
        request.filter = kGraphicFileFilter;
        request.parent = parent;
        // The request goes through the current dialog seam, so a replaced seam answers here too.
        // On cancel the caller's path is left unwritten.
        const auto result = ui::CurrentDialogs().FileDialog(request);
        if (!result || result->files.isEmpty())
            return false;
        path = result->files.front();
        return true;
    }
};

class ExternalGraphicEditor : public IGraphicEditor
{
public:
    explicit ExternalGraphicEditor(std::function<QString()> program) : m_program(std::move(program)) {}

    bool Available() const override { return m_program && !m_program().isEmpty(); }

    std::shared_ptr<jvqImage::IBitmap> Edit(QWidget *parent, const QString &file,
                                            const std::shared_ptr<jvqImage::IBitmap> &bitmap) override
    {
        CEditImage edit{m_program ? m_program() : QString()};
        // A named file takes precedence and the bitmap is then ignored. Exactly one picture is
        // added either way, which is why the result is read at index 0.
        if (!file.isEmpty())
            edit.AddFile(file);
        else
            edit.AddBitmap(bitmap);
        if (!edit.Run(parent))
            return nullptr;
        return edit.GetChangedBitmap(0);
    }

private:
    std::function<QString()> m_program;
};

GRAPHIC_DLG_SERVICES WithGraphicDlgDefaults(GRAPHIC_DLG_SERVICES services)
{
    // Only the file dialog gets a default, so OnSelectFile can call it without a null test. The
    // mask dialog and the editor may stay null and are tested wherever they are used.
    if (!services.fileOpen)
        services.fileOpen = std::make_shared<StandardGraphicFileDlg>();
    return services;
}

jvqImage::COLORREF GraphicPixelColour(const QImage &pixels, int x, int y)
{
    // The alpha byte is dropped: a pixel of 0xFFFF8000 gives the components 255, 128, 0.
    const QRgb rgb = pixels.pixel(x, y);
    return jvqImage::RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

} // namespace

std::shared_ptr<IGraphicEditor> MakeExternalGraphicEditor(std::function<QString()> program)
{
    return std::make_shared<ExternalGraphicEditor>(std::move(program));
}

// A record whose kind is set but whose picture pointer is null opens as "no picture". The mask
// pointer is shared with the cached entry rather than copied, so handlers here swap the pointer
// and must not draw into the mask.
CGraphicDlg::CGraphicDlg(const GRAPHIC_CACHE_ENTRY &graphic, const GRAPHIC_DLG_SERVICES &services, QWidget *parent)
    : QDialog(parent), m_services(WithGraphicDlgDefaults(services))
{
    // The dialog edits copies: the cached graphic stays as it was until the choice is stored.
    if (graphic.kind == GraphicKindBitmap && graphic.bitmap) {
        m_mode = GraphicKindBitmap;
        m_bitmap = jvqImage::CreateBitmap();
        m_bitmap->LoadFrom(graphic.bitmap);
        m_colour = graphic.transparentColour;
        m_mask = graphic.mask;
    } else if (graphic.kind == GraphicKindVector && graphic.object) {
        m_mode = GraphicKindVector;
        m_object = graphic.object->Copy();
    }
    m_fullPath = graphic.path;
    m_fileText = graphic.file;
    // Build must come first, because UpdateButtons dereferences the controls it creates.
    Build();
    UpdateButtons();
}

CGraphicDlg::~CGraphicDlg() = default;

void CGraphicDlg::Build()
{
    setWindowTitle(QStringLiteral("Graphic value"));
    setObjectName(QString::number(IDD));
    QFont dialogFont = font();
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    ui::DialogLayout place(this);
    place.FixedSize(247, 199);

    QPushButton *select = place.Button(QStringLiteral("&Select file ..."), IDC_SELECT_FILE, 7, 7, 50, 14);
    m_fileLabel = place(new QLabel(m_fileText, this), IDC_FILE_TEXT, 62, 10, 177, 8);
    auto *line = place(new QFrame(this), -1, 7, 26, 233, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_hint = place(new QLabel(QStringLiteral("Click on the bitmap to pick color for transparency mask"), this),
                   IDC_HINT, 7, 33, 173, 8);
    // The dialog is both parent and owner of the preview, so the control's painting and clicks
    // arrive in Paint and LButtonDown.
    m_preview = place(new COwnerCtl(this, this), IDC_PREVIEW, 7, 44, 177, 148);
    m_maskFile = place.Button(QStringLiteral("Mask &file ..."), IDC_MASK_FILE, 190, 44, 50, 14);
    m_noMask = place.Button(QStringLiteral("&No mask"), IDC_NO_MASK, 190, 64, 50, 14);
    m_edit = place.Button(QStringLiteral("E&dit"), IDC_EDIT, 190, 120, 50, 14);
    m_empty = place.Button(QStringLiteral("&Empty"), IDC_EMPTY, 190, 140, 50, 14);
    const auto buttons = place.OkCancel(190, 160, 190, 179);
    m_ok = buttons.ok;

    connect(select, &QPushButton::clicked, this, [this] { OnSelectFile(); });
    connect(m_maskFile, &QPushButton::clicked, this, [this] { OnMaskFile(); });
    connect(m_noMask, &QPushButton::clicked, this, [this] { OnNoMask(); });
    connect(m_edit, &QPushButton::clicked, this, [this] { OnEdit(); });
    connect(m_empty, &QPushButton::clicked, this, [this] { OnEmpty(); });
}

void CGraphicDlg::UpdateButtons()
{
    const bool bitmap = m_mode == GraphicKindBitmap;
    m_empty->setEnabled(m_mode != GraphicKindNone);
    const bool editor = m_services.editor && m_services.editor->Available();
    // Edit needs something to hand over: a bitmap kept in the job (no file text), or a referenced
    // file whose full path is known. With the text "logo.png" and an empty path, the button stays
    // disabled.
    m_edit->setEnabled(editor &&
                       ((bitmap && m_fileText.isEmpty()) || (!m_fileText.isEmpty() && !m_fullPath.isEmpty())));
    m_hint->setEnabled(bitmap);
    m_maskFile->setEnabled(bitmap && m_services.mask);
    m_noMask->setEnabled(bitmap && (m_colour != -1 || m_mask));
    // OK opens up with the first change and stays enabled, since m_changed is not set back.
    m_ok->setEnabled(m_changed);
}

void CGraphicDlg::Changed()
{
    m_changed = true;
    m_preview->Redraw();
    UpdateButtons();
}

GRAPHIC_IMAGES CGraphicDlg::GetGraphicImages() const
{
    if (m_mode == GraphicKindBitmap) {
        // A colour wins over a mask, and -1 means no colour. The record shares the dialog's
        // bitmap, so it should be read after accept, which has by then taken the transparency out
        // of the bitmap.
        if (m_colour == -1)
            return m_mask ? MakeBitmapGraphicWithMask(m_bitmap, m_mask) : MakeBitmapGraphic(m_bitmap);
        return MakeBitmapGraphicWithColour(m_bitmap, m_colour);
    }
    if (m_mode == GraphicKindVector)
        return MakeObjectGraphic(m_object);
    return {};
}

void CGraphicDlg::OnSelectFile()
{
    GRAPHICS_SETTINGS &settings = GetGraphicsSettings();
    QString path;
    if (!m_services.fileOpen->ChooseGraphicFile(this, QStringLiteral("Open Graphic"), settings.path, path))
        return;
    // Keeps the folder with its separator for the next opening: "/a/b/x.png" gives "/a/b/", and a
    // path without a separator gives an empty folder. This happens even if the file then fails to
    // load.
    settings.path = path.left(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);

    auto bitmap = jvqImage::CreateBitmap();
    if (!bitmap)
        return;
    bitmap->Reset(0);
    bitmap->SetStreamOptions(1, 0);
    // Bitmap decoding is tried first and the vector reader only after it fails. The members are
    // assigned only once a load has succeeded, so a file neither can read leaves the current
    // choice as it was.
    if (jvqImage::CodeOf([&] { return bitmap->LoadFile(path, 24); }) != S_OK) {
        auto object = std::make_shared<jvqImage::VectorPicture>();
        if (jvqImage::CodeOf([&] { return object->LoadFile(path); }) != S_OK)
            return;
        // A vector picture is always kept in the job: there is no file to refer to.
        m_mode = GraphicKindVector;
        m_object = object;
        m_bitmap.reset();
        m_mask.reset();
        m_colour = -1;
        m_fullPath.clear();
        m_fileText.clear();
    } else {
        // The file's own transparency decides the colour and the mask.
        const auto info = QueryInterface<jvqImage::ITransparencyInfo>(bitmap);
        const int kind = info ? info->GetTransparencyKind() : 0;
        std::int32_t colour = -1;
        std::shared_ptr<jvqImage::IBitmap> mask;
        bool opaque = kind == jvqImage::TransparencyNone;
        if (kind == jvqImage::TransparencyColor) {
            // A file colour that converts to -1 cannot be told from "no colour", so the next line
            // treats such a picture as opaque.
            colour = std::int32_t(info->GetTransparentColor());
            opaque = colour == -1;
        } else if (kind == jvqImage::TransparencyMask) {
            mask = info->GetTransparencyMask();
            opaque = !mask;
        }
        // Brings the bitmap into line with the two values, so that the preview does not show a
        // transparency that would not be stored.
        if (opaque) {
            bitmap->RemoveTransparency();
            colour = -1;
            mask.reset();
        }
        m_mode = GraphicKindBitmap;
        m_bitmap = bitmap;
        m_colour = colour;
        m_mask = mask;
        m_object.reset();
        // The scaled copy belongs to the previous bitmap; clearing it makes the next click build a
        // new one.
        m_previewPixels = QImage();
        // With references on, the text is what GetFilePath returns and the full path is what the
        // editor opens. For "/pics/logo.png" the text is "logo.png", or the whole path when
        // keepPath is set. With references off both are empty, which marks a picture kept in the
        // job.
        if (settings.reference) {
            m_fullPath = path;
            m_fileText = settings.keepPath ? path : path.mid(path.lastIndexOf(u'/') + 1);
        } else {
            m_fullPath.clear();
            m_fileText.clear();
        }
    }
    m_fileLabel->setText(m_fileText);
    Changed();
}

void CGraphicDlg::OnMaskFile()
{
    if (m_mode != GraphicKindBitmap || !m_services.mask)
        return;
    std::shared_ptr<jvqImage::IBitmap> mask;
    if (!m_services.mask->EditMask(this, m_mask, mask))
        return;
    // A colour and a mask exclude each other, and GetGraphicImages would prefer the colour, so it
    // has to go before the mask can count. A null mask returned with success means the mask was
    // removed.
    m_colour = -1;
    m_mask = mask;
    if (m_mask)
        m_bitmap->SetMask(m_mask);
    else
        m_bitmap->RemoveTransparency();
    Changed();
}

void CGraphicDlg::OnNoMask()
{
    if (m_mode != GraphicKindBitmap)
        return;
    m_colour = -1;
    m_mask.reset();
    m_bitmap->RemoveTransparency();
    Changed();
}

void CGraphicDlg::OnEdit()
{
    if (!m_services.editor || !m_services.editor->Available())
        return;
    // For a referenced file the editor receives the path; with an empty path it receives the
    // bitmap. Null covers both "unchanged" and "did not run", and leaves the dialog untouched.
    const auto changed = m_services.editor->Edit(this, m_fullPath, m_bitmap);
    if (!changed)
        return;
    // The colour and the mask stay as values; the edited picture shows without them.
    m_bitmap = changed;
    m_previewPixels = QImage();
    Changed();
}

void CGraphicDlg::OnEmpty()
{
    // The mode alone makes the choice empty. The old bitmap or vector picture may still be held,
    // but drawing, picking and GetGraphicImages look at the mode first.
    m_mode = GraphicKindNone;
    m_fullPath.clear();
    m_fileLabel->clear();
    Changed();
}

void CGraphicDlg::accept()
{
    // The picture goes back plain; its colour and mask travel as values.
    if (m_mode == GraphicKindBitmap && m_bitmap)
        m_bitmap->RemoveTransparency();
    QDialog::accept();
}

QRect CGraphicDlg::PictureRect(const QRect &client) const
{
    int width = 0;
    int height = 0;
    if (m_mode == GraphicKindBitmap && m_bitmap) {
        width = m_bitmap->GetWidth();
        height = m_bitmap->GetHeight();
    } else if (m_mode == GraphicKindVector && m_object) {
        const QSizeF size = m_object->NaturalSize();
        width = int(size.width());
        height = int(size.height());
    }
    // The empty rectangle also protects callers: a non-empty one proves that the mode's picture
    // pointer is set. A vector size is cut to whole units, so a width of 0.6 counts as 0 and
    // nothing is drawn.
    if (width <= 0 || height <= 0)
        return {};
    // Leaves a twentieth of the client free on each side: 400 x 300 gives margins of 20 and 15 and
    // a 360 x 270 box to fit into.
    const int dx = client.width() / 20;
    const int dy = client.height() / 20;
    return FitAspectInside(client.adjusted(dx, dy, -dx, -dy), width, height);
}

void CGraphicDlg::Paint(COwnerCtl *, QPainter *dc, const QRect &, const QRect &rcClient)
{
    // Everything is drawn into a memory image and reaches the screen only at BlitBack, which
    // avoids flicker.
    jvq::TMemDC<> mem;
    mem.Create(dc, rcClient);
    QPainter *p = mem.GetDC();
    p->fillRect(rcClient, QColor(204, 204, 204));
    const QRect picture = PictureRect(rcClient);
    if (!picture.isEmpty()) {
        // The hatch lies under the picture so that its transparent parts can be seen.
        p->fillRect(picture, Qt::white);
        p->fillRect(picture, QBrush(QColor(192, 192, 192), Qt::DiagCrossPattern));
        IcmTarget target(p);
        IcmDisplay renderer(target);
        if (m_mode == GraphicKindBitmap) {
            const QRectF whole(0, 0, m_bitmap->GetWidth(), m_bitmap->GetHeight());
            // A picture the colour renderer refuses still shows, uncorrected.
            if (FAILED(renderer.DrawImage(0, m_bitmap, QRectF(picture), whole, kGraphicDlgSrcCopy)))
                m_bitmap->Draw(*p, QRectF(picture), whole);
        } else {
            // A vector picture's colours are sRGB: it is drawn into sRGB pixels, which the
            // display's colour management takes from sRGB.
            QImage pixels(picture.size(), QImage::Format_ARGB32_Premultiplied);
            // Starts from clear pixels, so the hatch stays visible wherever the vector picture
            // draws nothing.
            pixels.fill(Qt::transparent);
            {
                // The inner block ends this painter before the pixels are handed on; the image
                // must not be read while it is still being painted.
                QPainter vector(&pixels);
                m_object->DrawObjectSRGB(vector, QRectF(QPointF(0, 0), QSizeF(picture.size())));
            }
            auto drawn = jvqImage::CreateBitmap();
            drawn->SetImage(pixels);
            if (FAILED(renderer.DrawImage(0, drawn, QRectF(picture), QRectF(pixels.rect()), kGraphicDlgSrcCopy)))
                p->drawImage(picture, pixels);
        }
    }
    mem.BlitBack();
}

void CGraphicDlg::LButtonDown(COwnerCtl *ctl, unsigned, int x, int y)
{
    if (m_mode != GraphicKindBitmap || !m_bitmap)
        return;
    const QRect picture = PictureRect(ctl->GetClientRect());
    if (picture.isEmpty())
        return;
    if (m_previewPixels.isNull()) {
        // Scaling is done on a copy, so the bitmap that will be stored keeps its full size. If the
        // copy or the scaling throws, the click is ignored and the next one tries again.
        try {
            auto copy = jvqImage::CreateBitmap();
            copy->LoadFrom(m_bitmap);
            copy->Resize(picture.width(), picture.height(), 24);
            m_previewPixels = copy->GetImage();
        } catch (...) {
            return;
        }
    }
    if (!picture.contains(x, y))
        return;
    // Turns the click into picture coordinates, which match the scaled copy one to one: with the
    // picture's left edge at 30, a click at x = 42 reads column 12. The check below guards against
    // a copy smaller than the rectangle.
    const int px = x - picture.left();
    const int py = y - picture.top();
    if (px >= m_previewPixels.width() || py >= m_previewPixels.height())
        return;
    // The picked colour replaces any mask, as only one of the two may be set.
    m_mask.reset();
    m_colour = std::int32_t(GraphicPixelColour(m_previewPixels, px, py));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_bitmap->MakeColorTransparent(jvqImage::COLORREF(m_colour));
    QApplication::restoreOverrideCursor();
    Changed();
}
