#pragma once
// CPrintToBmpDump: the print target that hands every page, or every cut piece of it, to a
// bitmap-dump component as a bitmap file. The component names the file and the medium; the
// target renders the page at the component's resolution, turned to suit the roll, saves it
// in the component's format and tells the component when each file, page and job is
// complete. With cutter output on, every page goes piece by piece with a barcode strip and a
// line in the cutter's batch.
//
// Only the program's built-in component classes are made. Errors of the component are shown
// in its own error box at once and recorded as shown; errors of the bitmap, the file and the
// cutter are recorded and reported at the end of the run. UI thread only.

#include "print/PrintTo.h"

#include "common/Sharpen.h"
#include "design/CutMarks.h"
#include "engine/components/BitmapDump.h"
#include "platform/com/Variant.h"

#include <memory>

class CPrintToBmpDump : public CPrintTo
{
public:
    static std::unique_ptr<CPrintToBmpDump> Create(CTheDocument *doc);

    explicit CPrintToBmpDump(CTheDocument *doc);
    ~CPrintToBmpDump() override;

    bool StartItem(CInfoSource *item) override;
    bool Open() override;
    bool OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant) override;
    bool Close(bool ok) override;
    double GetHeaderWidth() override { return m_media.rollWidth; }

    /// Quarter turns of a bitmap of extent x by y on the medium: 0 straight, 1 or 3 a
    /// quarter turn, 2 a half turn.
    static int QuarterTurns(const BITMAPDUMP_MEDIA &media, double x, double y);
    /// The quarter turn the medium's direction flags give (1 or 3).
    static int TurnedValue(const BITMAPDUMP_MEDIA &media);
    /// The bitmap's extent (a wide, b high, before turning) for extent x by y turned q times.
    static void BitmapExtent(const BITMAPDUMP_MEDIA &media, int q, double x, double y, double *a, double *b);

    const BITMAPDUMP_MEDIA &Media() const { return m_media; }
    const BITMAPDUMP_OUTPUT_FORMAT &OutputFormat() const { return m_outputFormat; }

private:
    bool RenderFile(CPrintingDlg *progress, CPage *page, int copies, int variant, int pieceNo,
                    const CUTMARKS::PIECE *piece);
    /// Shows the component's error box for a failing call and records it as shown; false.
    bool ComponentError(HRESULT hr);
    /// Records the cutter's failure (its errno, else an input/output error), not shown; false.
    bool CutterError();

    std::shared_ptr<IUnknown> m_pObject;
    std::shared_ptr<IBitmapDump> m_pDump;
    std::shared_ptr<IBitmapDumpPageMedia> m_pPageMedia;
    std::shared_ptr<IBitmapDumpPageMedia2> m_pPageMedia2;
    BITMAPDUMP_OUTPUT_FORMAT m_outputFormat;
    BITMAPDUMP_MEDIA m_media;
    Variant m_formatSettings;
    SharpenValues m_sharpen;
};

/// The text of the component's error box for a failing call: the component's description,
/// else the system's text, else "Error 0x%08X".
QString BitmapDumpErrorText(const std::shared_ptr<IUnknown> &component, HRESULT hr);
