/*
 * Runs two modal dialogs that share a preview layout, a draw routine and a button lookup. The
 * first edits its own copy of a mask in place and hands it out through GetMask. The second keeps
 * the caller's bitmap beside a working copy: clicks, masks and resets change the copy at once and
 * are noted in m_action, and accept repeats just the last of them on the caller's bitmap. Clicked
 * colours come from a separate scaled DIB taken from the bitmap at the start, not from the painted
 * preview. Engine failures in the handlers go through ReportExceptions.
 */
#include "screens/images/MaskDlg.h"

#include "color/IcmRender.h"
#include "common/MemDC.h"
#include "common/MyException.h"
#include "common/Utilities.h"
#include "design/GraphicDlg.h"
#include "engine/imaging/Bitmap.h"
#include "images/MaskTransparency.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/ImagesWaitCursor.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t kMaskDlgSrcCopy = 0x00CC0020u;
const QColor kMaskDlgGrey(192, 192, 192);

// Reads four bytes, lowest first, so 28 00 00 00 (hex) gives 40. The caller must have checked that
// they exist. Each byte is widened before its shift, as a shift by 24 in a plain int could run
// into the sign bit.
std::uint32_t MaskDlgLe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// The client rectangle less a twentieth of its width on the left and right and of its height
// at the top and bottom; in it, the largest rectangle of the picture's aspect.
QRect MaskPreviewRect(const QRect &client, const std::shared_ptr<jvqImage::IBitmap> &bitmap)
{
    if (!bitmap)
        return {};
    const int width = bitmap->GetWidth();
    const int height = bitmap->GetHeight();
    if (width <= 0 || height <= 0)
        return {};
    // A client of 200 by 100 gives margins of 10 and 5, leaving 180 by 90 for the picture. Below
    // 20 pixels the whole-number division gives no margin at all.
    const int dx = client.width() / 20;
    const int dy = client.height() / 20;
    return FitAspectInside(client.adjusted(dx, dy, -dx, -dy), width, height);
}

// Draws the whole bitmap into dest colour-managed for the screen (from sRGB); a bitmap the
// colour renderer refuses still shows, uncorrected. Painting never raises: a bitmap that
// cannot be drawn at all leaves the background (an error box from inside a paint would
// only bring the next paint and the next box).
void DrawMaskDlgBitmap(QPainter *p, const std::shared_ptr<jvqImage::IBitmap> &bitmap, const QRect &dest)
{
    try {
        const QRectF whole(0, 0, bitmap->GetWidth(), bitmap->GetHeight());
        IcmTarget target(p);
        IcmDisplay renderer(target);
        if (FAILED(renderer.DrawImage(0, bitmap, QRectF(dest), whole, kMaskDlgSrcCopy)))
            bitmap->Draw(*p, QRectF(dest), whole);
    } catch (const std::exception &) {
    }
}

// Buttons are found by object name, which is the control id written as decimal text; null when no
// child button has that name.
QPushButton *FindMaskDlgButton(const QWidget *dialog, int id)
{
    return dialog->findChild<QPushButton *>(QString::number(id));
}

// Opens a fresh dialog for each call but hands every one the same folder access, so a remembered
// folder carries over when that access is set.
class ImageMaskDialogService : public IImageMaskDlg
{
public:
    explicit ImageMaskDialogService(MASK_FOLDER_ACCESS folder) : m_folder(std::move(folder)) {}
    bool EditMask(QWidget *parent, const std::shared_ptr<jvqImage::IBitmap> &mask,
                  std::shared_ptr<jvqImage::IBitmap> &result) override
    {
        CImageMaskDlg dialog(mask, m_folder, parent);
        if (dialog.DoModal() != IDOK)
            return false;
        // May be null after OK, which means the operator chose to have no mask; on Cancel result
        // is not touched.
        result = dialog.GetMask();
        return true;
    }

private:
    MASK_FOLDER_ACCESS m_folder;
};

} // namespace

int DibNumColors(const std::uint8_t *header, std::size_t size)
{
    // 40 bytes is the length of a BITMAPINFOHEADER, which covers the reads at offsets 14 and 32
    // below.
    if (!header || size < 40)
        return 0;
    const std::uint32_t used = MaskDlgLe32(header + 32);
    // A stated count takes precedence over the bit depth: 8 bits with 16 colours used gives 16,
    // and with 0 used gives 256. The cap keeps a huge count from turning negative as an int.
    if (used != 0)
        return int(std::min<std::uint32_t>(used, 0x7FFFFFFF));
    const int bits = int(header[14]) | (int(header[15]) << 8);
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

std::shared_ptr<IImageMaskDlg> MakeImageMaskDialog(MASK_FOLDER_ACCESS folder)
{
    return std::make_shared<ImageMaskDialogService>(std::move(folder));
}

// ---- "Set Mask" ----

CImageMaskDlg::CImageMaskDlg(const std::shared_ptr<jvqImage::IBitmap> &mask, MASK_FOLDER_ACCESS folder, QWidget *parent)
    : QDialog(parent), m_folder(std::move(folder))
{
    if (mask) {
        auto copy = jvqImage::CreateBitmap();
        if (!copy)
            ThrowComError(E_OUTOFMEMORY);
        // Rotating and flipping work in place, so they need a bitmap of the dialog's own or the
        // caller's mask would turn with them.
        copy->LoadFrom(mask);
        m_mask = std::move(copy);
    }
    setWindowTitle(QStringLiteral("Set Mask"));
    setObjectName(QString::number(IDD));
    QFont dialogFont(QStringLiteral("Microsoft Sans Serif"));
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    ui::DialogLayout place(this);
    place.FixedSize(248, 174);
    m_preview = place(new COwnerCtl(this, this), IDC_PREVIEW, 7, 7, 177, 160);
    // The picture answers the mouse only; focused, it would take Escape from the dialog.
    m_preview->setFocusPolicy(Qt::NoFocus);
    QPushButton *load = place.Button(QStringLiteral("&Load"), IDC_LOAD, 191, 7, 50, 14);
    QPushButton *none = place.Button(QStringLiteral("&None"), IDC_NONE, 191, 24, 50, 14);
    QPushButton *cw = place.Button(QStringLiteral("&Rotate CW"), IDC_ROTATE_CW, 191, 52, 50, 14);
    QPushButton *ccw = place.Button(QStringLiteral("Rotate &CCW"), IDC_ROTATE_CCW, 191, 69, 50, 14);
    QPushButton *flipX = place.Button(QStringLiteral("Flip &X"), IDC_FLIP_X, 191, 94, 50, 14);
    QPushButton *flipY = place.Button(QStringLiteral("Flip &Y"), IDC_FLIP_Y, 191, 111, 50, 14);
    place.OkCancel(191, 136, 191, 153);

    connect(load, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(none, &QPushButton::clicked, this, [this] { OnNone(); });
    // Turns of the engine go counter-clockwise: three quarters of a turn is a quarter clockwise.
    connect(cw, &QPushButton::clicked, this, [this] { OnRotate(0.75f); });
    connect(ccw, &QPushButton::clicked, this, [this] { OnRotate(0.25f); });
    connect(flipX, &QPushButton::clicked, this, [this] { OnFlip(true); });
    connect(flipY, &QPushButton::clicked, this, [this] { OnFlip(false); });
    // Has to come after the buttons exist, since it finds them among the dialog's children.
    UpdateButtons();
}

CImageMaskDlg::~CImageMaskDlg() = default;

int CImageMaskDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QPushButton *CImageMaskDlg::Button(int id) const
{
    return FindMaskDlgButton(this, id);
}

// Worked out from the mask's present size on each call, so a turn that changes its proportions is
// followed at the next paint.
QRect CImageMaskDlg::PreviewRect(const QRect &client) const
{
    return MaskPreviewRect(client, m_mask);
}

void CImageMaskDlg::UpdateButtons()
{
    const bool mask = m_mask != nullptr;
    // These five act on an existing mask. Load is left out because it must work without one.
    for (int id : {IDC_NONE, IDC_ROTATE_CW, IDC_ROTATE_CCW, IDC_FLIP_X, IDC_FLIP_Y})
        if (QPushButton *b = Button(id))
            b->setEnabled(mask);
}

// For steps that can add or drop the mask. Turns and flips leave its presence as it was, so they
// only redraw.
void CImageMaskDlg::Changed()
{
    m_preview->Redraw();
    UpdateButtons();
}

void CImageMaskDlg::Paint(COwnerCtl *, QPainter *dc, const QRect &, const QRect &rcClient)
{
    // Everything is drawn into a memory surface and copied over in one go by BlitBack, so the grey
    // fill does not flash before the picture.
    jvq::TMemDC<> mem;
    mem.Create(dc, rcClient);
    QPainter *p = mem.GetDC();
    p->fillRect(rcClient, kMaskDlgGrey);
    const QRect picture = PreviewRect(rcClient);
    if (m_mask && !picture.isEmpty())
        DrawMaskDlgBitmap(p, m_mask, picture);
    mem.BlitBack();
}

void CImageMaskDlg::OnLoad()
{
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::OpenFile;
    request.caption = QStringLiteral("Open");
    request.directory = m_folder.get ? m_folder.get() : m_ownFolder;
    request.filter = ui::QtFileFilter(QStringLiteral("Bitmap Files (*.bmp;*.png;*.jpg;*.tif)|*.bmp;*.png;*.jpg;*.tif|"
                                                     "All Files (*.*)|*.*||"));
    request.parent = this;
    const auto chosen = ui::CurrentDialogs().FileDialog(request);
    if (!chosen || chosen->files.isEmpty())
        return;
    const QString path = chosen->files.front();
    // Keeps the last separator: for C:/masks/a.png it is at index 8, so the first 9 characters,
    // C:/masks/, remain. With no separator, -1 + 1 gives an empty folder. It is remembered before
    // loading, so a file that fails to load still moves the starting folder.
    const QString folder = path.left(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    if (m_folder.set)
        m_folder.set(folder);
    else
        m_ownFolder = folder;

    // The file loads into a bitmap of its own: the working mask is replaced only by one that
    // has loaded and been prepared, so a failed load keeps the mask the operator had.
    ReportExceptions([&] {
        auto loaded = jvqImage::CreateBitmap();
        if (!loaded)
            ThrowComError(E_OUTOFMEMORY);
        const HRESULT hr = loaded->LoadFile(path, 0);
        // Success codes other than S_OK are refused too. S_FALSE, for example, is not a failure
        // code, so E_FAIL is raised in its place.
        if (hr != S_OK)
            ThrowComError(FAILED(hr) ? hr : E_FAIL);
        loaded->PrepareMask();
        if (loaded->GetWidth() <= 0 || loaded->GetHeight() <= 0)
            ThrowComError(E_FAIL);
        // Must stay the last step: anything thrown above skips it and the previous mask remains.
        m_mask = std::move(loaded);
    });
    Changed();
}

void CImageMaskDlg::OnNone()
{
    // Drops only the dialog's reference; GetMask then returns null, which callers take as no mask.
    m_mask.reset();
    Changed();
}

void CImageMaskDlg::OnRotate(float turns)
{
    if (!m_mask)
        return;
    ReportExceptions([&] { m_mask->Rotate(turns); });
    m_preview->Redraw();
}

void CImageMaskDlg::OnFlip(bool x)
{
    if (!m_mask)
        return;
    // Mirroring belongs to a separate interface; a bitmap that does not offer it is left as it is.
    const auto edit = QueryInterface<jvqImage::IImageEdit>(m_mask);
    if (!edit)
        return;
    ReportExceptions([&] {
        if (x)
            edit->FlipX();
        else
            edit->FlipY();
    });
    m_preview->Redraw();
}

// ---- "Set Bitmap Mask" ----

CBitmapMaskDlg::CBitmapMaskDlg(const std::shared_ptr<jvqImage::IBitmap> &bitmap, MASK_FOLDER_ACCESS maskFolder,
                               QWidget *parent)
    : QDialog(parent), m_bitmap(bitmap), m_maskFolder(std::move(maskFolder))
{
    setWindowTitle(QStringLiteral("Set Bitmap Mask"));
    setObjectName(QString::number(IDD));
    QFont dialogFont(QStringLiteral("Microsoft Sans Serif"));
    dialogFont.setPointSize(8);
    setFont(dialogFont);
    ui::DialogLayout place(this);
    place.FixedSize(248, 174);
    place(new QLabel(QStringLiteral("Click on the bitmap to pick color for transparency mask"), this), -1, 7, 7, 173,
          8);
    m_preview = place(new COwnerCtl(this, this), IDC_PREVIEW, 7, 19, 177, 148);
    // The picture answers the mouse only; focused, it would take Escape from the dialog.
    m_preview->setFocusPolicy(Qt::NoFocus);
    QPushButton *fromFile = place.Button(QStringLiteral("From &file ..."), IDC_FROM_FILE, 191, 19, 50, 14);
    QPushButton *reset = place.Button(QStringLiteral("&Reset"), IDC_RESET, 191, 38, 50, 14);
    place.OkCancel(191, 136, 191, 153);
    connect(fromFile, &QPushButton::clicked, this, [this] { OnFromFile(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
    // Prepare needs the preview control in place, because its client rectangle sets the size of
    // the scaled pixels. A null m_working marks the dialog as unusable, and DoModal then returns
    // without showing it.
    if (!Prepare())
        m_working.reset();
}

CBitmapMaskDlg::~CBitmapMaskDlg() = default;

bool CBitmapMaskDlg::Prepare()
{
    if (!m_bitmap)
        return false;
    try {
        auto working = jvqImage::CreateBitmap();
        if (!working)
            return false;
        working->LoadFrom(m_bitmap);
        const QRect picture = PreviewRect(m_preview->GetClientRect());
        if (picture.isEmpty())
            return false;
        auto scaled = jvqImage::CreateBitmap();
        if (!scaled)
            return false;
        scaled->LoadFrom(m_bitmap);
        // Scaled to exactly the drawn rectangle, so one preview pixel matches one DIB pixel and a
        // click needs no rescaling.
        scaled->Resample(picture.width(), picture.height(), 24);
        m_previewBits = scaled->GetPackedDib();
        // Assigned only once all else has succeeded, so a non-null working copy implies that the
        // preview pixels exist as well.
        m_working = std::move(working);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int CBitmapMaskDlg::DoModal()
{
    if (!IsUsable())
        return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

QPushButton *CBitmapMaskDlg::Button(int id) const
{
    return FindMaskDlgButton(this, id);
}

// Uses the caller's bitmap and not the working copy, so painting and clicks share the same
// geometry whatever has been done to the copy.
QRect CBitmapMaskDlg::PreviewRect(const QRect &client) const
{
    return MaskPreviewRect(client, m_bitmap);
}

void CBitmapMaskDlg::Paint(COwnerCtl *, QPainter *dc, const QRect &, const QRect &rcClient)
{
    jvq::TMemDC<> mem;
    mem.Create(dc, rcClient);
    QPainter *p = mem.GetDC();
    p->fillRect(rcClient, kMaskDlgGrey);
    const QRect picture = PreviewRect(rcClient);
    if (!picture.isEmpty()) {
        // The hatch shows through the parts the working copy has made transparent.
        p->fillRect(picture, Qt::white);
        p->fillRect(picture, QBrush(kMaskDlgGrey, Qt::DiagCrossPattern));
        if (m_working)
            DrawMaskDlgBitmap(p, m_working, picture);
    }
    mem.BlitBack();
}

// Turns a click into a colour by reading m_previewBits at that point. Clicks outside the picture,
// or on a DIB that does not pass the checks, change nothing, not even m_action.
void CBitmapMaskDlg::LButtonDown(COwnerCtl *ctl, unsigned, int x, int y)
{
    if (!m_working)
        return;
    const QRect picture = PreviewRect(ctl->GetClientRect());
    if (picture.isEmpty() || !picture.contains(x, y))
        return;
    const auto *bits = reinterpret_cast<const std::uint8_t *>(m_previewBits.constData());
    const std::size_t size = std::size_t(m_previewBits.size());
    if (size < 40)
        return;
    const std::uint32_t headerSize = MaskDlgLe32(bits);
    const auto width = std::int32_t(MaskDlgLe32(bits + 4));
    const auto height = std::int32_t(MaskDlgLe32(bits + 8));
    const int bitCount = int(bits[14]) | (int(bits[15]) << 8);
    if (headerSize < 40 || width <= 0 || height <= 0 || (bitCount != 24 && bitCount != 8))
        return;
    // Rows are stored bottom up.
    const qint64 row = qint64(picture.top()) + height - y - 1;
    const qint64 column = qint64(x) - picture.left();
    if (row < 0 || row >= height || column < 0 || column >= width)
        return;
    // Rows are padded to whole 32-bit units: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes of which 15 hold pixels. The 64-bit arithmetic keeps large header values
    // from overflowing before the size check.
    const qint64 stride = ((qint64(width) * bitCount + 31) / 32) * 4;
    const qint64 colours = DibNumColors(bits, size);
    // Pixels follow the header and its palette of 4-byte entries, so a 40-byte header with 256
    // colours puts them at 1064.
    const qint64 pixels = qint64(headerSize) + colours * 4;
    const qint64 at = pixels + row * stride + column * (bitCount / 8);
    if (at + bitCount / 8 > qint64(size))
        return;
    const std::uint8_t *pixel = bits + at;
    if (bitCount == 8) {
        // At 8 bits the pixel is an index into the palette. Only the first three bytes of the
        // entry are read, hence the + 3 in the bounds check.
        const qint64 entry = qint64(headerSize) + qint64(pixel[0]) * 4;
        if (pixel[0] >= colours || entry + 3 > qint64(size))
            return;
        pixel = bits + entry;
    }
    // DIB colours are stored blue, green, red. Bytes 10 20 30 (hex) make red 30, green 20, blue
    // 10, that is the key 0x00102030.
    m_key = jvqImage::RGB(pixel[2], pixel[1], pixel[0]);
    m_action = ActionKeyColour;
    {
        ImagesWaitCursor wait;
        ReportExceptions([&] { m_working->MakeColorTransparent(m_key); });
    }
    m_preview->Redraw();
}

void CBitmapMaskDlg::OnReset()
{
    if (!m_working)
        return;
    m_action = ActionReset;
    ReportExceptions([&] { m_working->RemoveTransparency(); });
    m_preview->Redraw();
}

void CBitmapMaskDlg::OnFromFile()
{
    if (!m_working)
        return;
    bool chosen = false;
    ReportExceptions([&] {
        // Starts from the mask chosen last time, so opening the dialog again continues with it.
        CImageMaskDlg masks(m_chosenMask, m_maskFolder, this);
        // This return leaves only the lambda; chosen stays false and the check below then keeps
        // the earlier action.
        if (masks.DoModal() != IDOK)
            return;
        chosen = true;
        m_chosenMask = masks.GetMask();
        ImagesWaitCursor wait;
        if (m_chosenMask)
            m_working->SetMask(MaskAsTransparency(m_chosenMask));
        else
            m_working->RemoveTransparency();
    });
    if (!chosen)
        return;
    m_preview->Redraw();
    m_action = ActionMaskFromFile;
}

void CBitmapMaskDlg::accept()
{
    const bool done = ReportExceptions([&] {
        // Earlier actions are not replayed: a colour click followed by Reset only removes
        // transparency here. ActionNone changes nothing and still closes with OK.
        switch (m_action) {
        case ActionKeyColour: {
            ImagesWaitCursor wait;
            // No null test is needed: each action is recorded only while m_working exists, and
            // Prepare makes that only from a non-null m_bitmap.
            m_bitmap->MakeColorTransparent(m_key);
            break;
        }
        case ActionMaskFromFile: {
            ImagesWaitCursor wait;
            // The chosen mask shows the picture where it is black, as every mask does.
            m_bitmap->SetMask(MaskAsTransparency(m_chosenMask));
            break;
        }
        case ActionReset:
            m_bitmap->RemoveTransparency();
            break;
        default:
            break;
        }
    });
    // After a failure the dialog stays open, so the operator can pick something else or cancel.
    if (done)
        QDialog::accept();
}
