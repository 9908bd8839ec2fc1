#pragma once
// CPrintToBitmap: the print target that writes every page, or every cut piece of it, as one
// bitmap file in the bitmap output folder: rendered at the print settings' resolution,
// passed through the print look-up table and sharpening, mirrored and turned as set, and
// saved in the chosen format. Extra copies of a page become numbered copies of its file
// ("name[1].jpg", "name[2].jpg", ...) when the settings ask for copies as files.
//
// The look-up table and sharpening are taken from the settings once, when the target is
// made; a running job does not see later changes. UI thread only.

#include "print/PrintTo.h"

#include "common/Sharpen.h"
#include "design/CutMarks.h"
#include "platform/com/Variant.h"

#include <memory>

class CPrintToBitmap : public CPrintTo
{
public:
    /// A new target for the document with the settings' look-up table and sharpening; null
    /// when memory runs out.
    static std::unique_ptr<CPrintToBitmap> Create(CTheDocument *doc);

    explicit CPrintToBitmap(CTheDocument *doc);
    ~CPrintToBitmap() override;

    bool Open() override;
    bool OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant) override;
    bool EndPage(CPrintingDlg *progress, bool ok) override;

    const Variant &GetLut() const { return m_lut; }
    const SharpenValues &GetSharpen() const { return m_sharpen; }

private:
    bool OutputWholePage(CPrintingDlg *progress, CPage *page, int copies, int variant);
    bool OutputPiece(CPrintingDlg *progress, CPage *page, int copies, int variant, int pieceNo,
                     const CUTMARKS::PIECE &piece);
    // Renders into a picture of the size in inches and writes it (and its copies) to file:
    // the steps a whole page and a piece share. piece is null for the whole page.
    bool RenderAndSave(CPrintingDlg *progress, CPage *page, int copies, int variant, int pieceNo,
                       const CUTMARKS::PIECE *piece);
    bool WriteCopies(const QString &file, int copies);

    Variant m_lut;
    SharpenValues m_sharpen;
};
