/*
 * Places the keyed preview of an image inside its cell and switches the chroma-key view mode. Zoom
 * and pan are kept per image id, start neutral on first access through Preview, and become pixels
 * only in GetKeyPreviewRect; the zoom and pan methods change the numbers and ask the view to
 * redraw the cell. View mode and operation live in one process-wide state instead, so a mode
 * change is announced by an event.
 */
#include "screens/images/ChromaKeyTool.h"

#include "common/AppEvents.h"
#include "common/BlendTable.h"
#include "common/Utilities.h"
#include "document/Document.h"
#include "engine/imaging/Bitmap.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"
#include "screens/images/ImagesEvents.h"
#include "screens/images/ImagesView.h"

#include <QFrame>

#include <cmath>

CHROMAKEY_TOOL_STATE &ChromaKeyToolState()
{
    static CHROMAKEY_TOOL_STATE state;
    return state;
}

QWidget *ChromaKeyTool::CreateBar(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("ChromaKeyBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFixedHeight(CImagesView::Geometry().dbuY * 26 / 8);
    return bar;
}

QRect ChromaKeyTool::GetKeyPreviewRect(const QString &id, const QRect &cell, QRect *cropFrame)
{
    CTheDocument &doc = m_view.Document();
    const auto bitmap = JobImages::Of(doc).GetImageBitmap(id, 4);
    if (!bitmap)
        return QRect();
    const QSize shown = m_view.GetDisplayAspect(QSize(bitmap->GetWidth(), bitmap->GetHeight()));
    const QRect F = FitAspectInside(CImagesView::GetCellImageRect(cell), shown.width(), shown.height());
    const KEY_PREVIEW &p = Preview(id);
    // Zoom grows the picture about the centre of its fitted place, and pan is a fraction of the
    // zoomed size. With F 200 wide at left 10, zoom 1.5 and panX 0.1, W is 300, the centre 110
    // moves to 140, and left becomes -10.
    const int W = int(std::trunc(F.width() * p.zoom));
    const int H = int(std::trunc(F.height() * p.zoom));
    const int cx = (F.left() + F.left() + F.width()) / 2;
    const int cy = (F.top() + F.top() + F.height()) / 2;
    const int left = int(std::trunc(W * p.panX + cx)) - W / 2;
    const int top = int(std::trunc(H * p.panY + cy)) - H / 2;
    const QRect R(left, top, W, H);
    if (cropFrame) {
        const CROPSCALE crop = JobImageAdjustments::Of(doc).GetImageCropScale(id);
        // A scale of zero or less counts as 1, which keeps the divisions below valid.
        const double scale = crop.scale > 0 ? crop.scale : 1.0;
        const int gw = CropPixels(W / scale);
        const int gh = CropPixels(H / scale);
        const int l = -(gw / 2) + (R.left() + R.left() + W) / 2 - CropPixels(gw * crop.x);
        const int t = -(gh / 2) + (R.top() + R.top() + H) / 2 - CropPixels(gh * crop.y);
        *cropFrame = QRect(l, t, gw, gh);
    }
    return R;
}

QString ChromaKeyTool::GetPreviewKeyText(const QString &id)
{
    return JobImageAdjustments::Of(m_view.Document()).GetImageChromaKey(id).parameters;
}

void ChromaKeyTool::SampleChromaKey(const QImage &samples)
{
    m_lastSamples = samples;
}

void ChromaKeyTool::RepeatSample()
{
    if (!m_lastSamples.isNull())
        SampleChromaKey(m_lastSamples);
}

void ChromaKeyTool::SetKeyViewMode(int mode)
{
    CHROMAKEY_TOOL_STATE &state = ChromaKeyToolState();
    if (mode >= KeyViewUnkeyed && mode <= KeyViewOnBackground && mode != state.viewMode) {
        // The slot of the mode being entered receives the mode being left. The range test above
        // also guards this index.
        m_view.RememberedViewModes()[std::size_t(mode)] = state.viewMode;
        state.viewMode = mode;
        PrimatteViewChange change;
        AppEventSource().Fire(&change);
    }
    if (m_view.GetImageTool() != CImagesView::ImageToolChromaKey)
        m_view.SetImageTool(CImagesView::ImageToolChromaKey);
}

std::vector<QString> ChromaKeyTool::KeyPreviewTargets() const
{
    std::vector<QString> targets = m_view.SelectedIds();
    if (targets.empty() && m_view.Arrangement().arrange == 0 && m_view.List()->GetItemCount() > 0)
        targets.push_back(m_view.GetItemIdAt(m_view.List()->GetTopIndex()));
    return targets;
}

void ChromaKeyTool::ZoomKeyPreview(int steps)
{
    const double z = 0.04 * steps;
    const std::vector<QString> targets = KeyPreviewTargets();
    // Every target is tested before one is changed, so the images zoom together or not at all: one
    // step down with a target at 0.12 would give 0.08, and nothing moves.
    for (const QString &id : targets) {
        const double zoom = Preview(id).zoom + z;
        if (zoom < 0.1 || zoom > 10)
            return;
    }
    for (const QString &id : targets) {
        Preview(id).zoom += z;
        m_view.RedrawCell(id);
    }
}

void ChromaKeyTool::PanKeyPreview(int dx, int dy)
{
    for (const QString &id : KeyPreviewTargets()) {
        Preview(id).panX += dx / 100.0;
        Preview(id).panY += dy / 100.0;
        m_view.RedrawCell(id);
    }
}

void ChromaKeyTool::PanKeyPreviewByDrag(const QString &id, const QRect &cell, int dx, int dy)
{
    if (cell.isEmpty())
        return;
    const QRect R = GetKeyPreviewRect(id, cell);
    if (R.isEmpty())
        return;
    // Dividing by the shown size makes the picture follow the pointer: 30 pixels over a width of
    // 300 add 0.1, which GetKeyPreviewRect turns back into 30. The empty test above prevents a
    // division by zero.
    Preview(id).panX += double(dx) / R.width();
    Preview(id).panY += double(dy) / R.height();
    m_view.RedrawCell(id);
}

void ChromaKeyTool::ResetKeyPreviewZoom(const QString &id)
{
    m_previews.erase(id);
    m_view.RedrawCell(id);
}
