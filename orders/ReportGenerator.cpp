/*
 * Prints a table report on a printer, with optional groups, group totals and grand totals. Print
 * opens the document, measures fonts and columns in device pixels, then pulls rows through
 * MoreRows and FillRow, and groups through MoreGroups and NextGroup. m_y is the shared vertical
 * cursor: drawing steps move it down, and the EnsureRoom methods compare it with m_pageHeight and
 * start a new page when too little is left. Printing steps return false on failure, which ends the
 * run and withdraws the document; Fail keeps the reason.
 */
#include "orders/ReportGenerator.h"

#include "common/Locale.h"
#include "common/TextLines.h"
#include "engine/imaging/TextFormat.h"
#include "platform/ui/MessageBox.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <limits>

namespace {

// The face every report prints with; the engine's font map finds the installed family.
const QString kReportFace = QStringLiteral("ARIAL");

QFont MakeReportFont(int height, bool bold, bool italic)
{
    QFont font;
    font.setFamilies(jvqImage::FontFamiliesFor(kReportFace));
    // Qt accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, height));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setItalic(italic);
    font.setKerning(false);
    return font;
}

int ReportTextHeight(const QFont &font)
{
    return QFontMetrics(font).height();
}

int ReportTextWidth(const QFont &font, const QString &text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

// Single line, vertically centred, never clipped, '&' drawn as itself.
constexpr int kReportTextFlags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextDontClip;

} // namespace

// Height is the only key, so bold and italic must not change once a font is cached. Being a pixel
// height, it stays right when a later run prints at another resolution.
const QFont &CReportGenerator::FONTCACHE::GetFont(int height)
{
    auto it = fonts.find(height);
    if (it == fonts.end())
        it = fonts.emplace(height, MakeReportFont(height, bold, italic)).first;
    return it->second;
}

CReportGenerator::CReportGenerator(bool grouped, bool pagePerGroup, bool groupTotals, bool grandTotals)
    : m_grouped(grouped), m_pagePerGroup(pagePerGroup), m_groupTotalsOn(groupTotals), m_grandTotalsOn(grandTotals)
{
}

CReportGenerator::~CReportGenerator() = default;

void CReportGenerator::AddColumn(const QString &title, int weight, VARTYPE type)
{
    COLUMN column;
    column.title = title;
    // A weight of at least 1 keeps the sum in LayoutColumns positive and gives every column a
    // share of the width.
    column.weight = weight > 0 ? weight : 1;
    column.type = type;
    m_columns.push_back(column);
}

bool CReportGenerator::NextGroup(QString &)
{
    return false;
}

// Keeps the first reason only, since later failures usually follow from it. A text set here also
// makes Print return false.
void CReportGenerator::Fail(const QString &reason)
{
    if (m_errorText.isEmpty())
        m_errorText = reason;
}

int CReportGenerator::MulDivY(int points) const
{
    // MulDiv rounds to the nearest integer.
    const long long product = static_cast<long long>(points) * m_dpiY;
    // Adding 36, half of 72, before the division rounds to the nearest pixel, and negative values
    // mirror this. At 600 dpi, 11 points give (6600 + 36) / 72 = 92.
    return static_cast<int>(product >= 0 ? (product + 36) / 72 : -((-product + 36) / 72));
}

bool CReportGenerator::Print(const PRINTERDEVICE &printer, const QString &documentName)
{
    m_errorText.clear();
    m_errorShown = false;
    if (!BeginDocument(printer, documentName))
        return false;
    MeasureFonts();
    LayoutColumns();
    m_pageCount = 0;
    // Starting at the page bottom makes the first EnsureRoom call open page one. Without rows,
    // groups or grand totals no page is started at all.
    m_y = m_pageHeight;
    m_grandTotals.assign(m_columns.size(), Variant());
    m_groupTotals.assign(m_columns.size(), Variant());

    bool ok = m_grouped ? PrintGroups() : PrintRows();
    if (ok) {
        if (m_grandTotalsOn) {
            ok = EnsureRoomForGrandTotals();
            if (ok)
                PrintGrandTotals();
        }
        // NewPage closes only the page before it, so the last page is closed here.
        if (ok && m_pageCount > 0)
            ok = ClosePage();
    }
    EndDocument(ok);
    // EndDocument can still fail after all pages went well; that shows only in m_errorText.
    return ok && m_errorText.isEmpty();
}

bool CReportGenerator::BeginDocument(const PRINTERDEVICE &printer, const QString &documentName)
{
    printing::PrinterDriver *driver = printing::CurrentPrinterDriver();
    m_dc = driver ? driver->CreateDevice(printer.GetName(), printer.GetDevMode()) : nullptr;
    if (!m_dc) {
        ShowMessageBox(QStringLiteral("Cannot open printer"), QString(), MB_OK);
        // The user has already been told, so this failure sets the flag and leaves m_errorText
        // empty.
        m_errorShown = true;
        return false;
    }
    if (!m_dc->StartDoc(documentName, QString())) {
        m_dc.reset();
        Fail(QStringLiteral("The printer did not start the document."));
        return false;
    }
    const printing::DeviceCaps caps = m_dc->Caps();
    m_dpiX = caps.dpiX;
    m_dpiY = caps.dpiY;
    if (m_dpiX <= 0 || m_dpiY <= 0) {
        // The document is open: withdraw it rather than leave an empty job behind.
        m_dc->AbortDoc();
        Fail(QStringLiteral("The printer reports no resolution."));
        return false;
    }
    // Margins of 15 mm on each side, in pixels: at 600 dpi 600 * 15 / 25.4 gives 354, so a sheet
    // 4960 pixels wide leaves 4252 to print on.
    const int mX = static_cast<int>(m_dpiX * 15 / 25.4);
    const int mY = static_cast<int>(m_dpiY * 15 / 25.4);
    m_pageWidth = caps.physical.width() - 2 * mX;
    m_pageHeight = caps.physical.height() - 2 * mY;
    // A device that states no printable-area offset (an empty size) draws from the corner.
    const int offsetX = std::max(0, caps.physicalOffset.width());
    const int offsetY = std::max(0, caps.physicalOffset.height());
    // Drawing starts at the corner of the printable area, not of the sheet, so its offset comes
    // off the margin: 354 with an offset of 100 gives 254.
    m_origin = QPoint(mX - offsetX, mY - offsetY);
    return true;
}

void CReportGenerator::EndDocument(bool success)
{
    if (!m_dc)
        return;
    if (success) {
        if (!m_dc->EndDoc())
            Fail(QStringLiteral("The printer did not finish the document."));
    } else {
        m_dc->AbortDoc();
    }
}

// Needs the resolution read by BeginDocument. The row height comes from the 10 point header font;
// smaller fonts chosen by FitFont are centred in the same height, so rows stay evenly spaced.
void CReportGenerator::MeasureFonts()
{
    m_titleFont = MakeReportFont(MulDivY(13), true, false);
    m_headingFont = MakeReportFont(MulDivY(11), true, false);
    m_extraFont = MakeReportFont(MulDivY(10), false, true);
    m_titleHeight = ReportTextHeight(m_titleFont);
    m_headingHeight = ReportTextHeight(m_headingFont);
    m_extraHeight = ReportTextHeight(m_extraFont);
    m_rowHeight = ReportTextHeight(m_headerCache.GetFont(MulDivY(10)));
}

// Shares the width left after the 5 mm gaps by weight. Each column takes its part of what remains,
// so rounding is passed on and the last column gets the exact rest: 100 pixels at weights 1, 1, 1
// become 33, 33 and 34.
void CReportGenerator::LayoutColumns()
{
    const int gap = static_cast<int>(m_dpiX * 5 / 25.4);
    const int count = static_cast<int>(m_columns.size());
    int remaining = m_pageWidth - gap * (count - 1);
    int sum = 0;
    for (const COLUMN &column : m_columns)
        sum += column.weight;
    int x = 0;
    for (COLUMN &column : m_columns) {
        column.x = x;
        column.width = sum > 0 ? static_cast<int>(static_cast<long long>(remaining) * column.weight / sum) : 0;
        remaining -= column.width;
        sum -= column.weight;
        x += column.width + gap;
    }
}

bool CReportGenerator::OpenPage()
{
    if (!m_dc->StartPage()) {
        Fail(QStringLiteral("The printer did not start a new page."));
        return false;
    }
    QPainter *painter = m_dc->Painter();
    if (!painter) {
        Fail(QStringLiteral("The printer gave no page to draw on."));
        return false;
    }
    // Reset first, so that the margin offset is not added to a transform left from an earlier
    // page. From here on (0, 0) is the inner corner of the margins.
    painter->resetTransform();
    painter->translate(m_origin);
    painter->setBackgroundMode(Qt::TransparentMode);
    painter->setBrush(Qt::NoBrush);
    return true;
}

bool CReportGenerator::ClosePage()
{
    if (!m_dc->EndPage()) {
        Fail(QStringLiteral("The printer did not finish a page."));
        return false;
    }
    return true;
}

bool CReportGenerator::NewPage()
{
    if (m_pageCount > 0 && !ClosePage())
        return false;
    if (!OpenPage())
        return false;
    m_y = 0;
    // Counted only once the page is open, because a count above zero tells NewPage and Print that
    // there is a page to close.
    ++m_pageCount;
    PrintTitle();
    PrintExtraText();
    PrintColumnHeaders();
    return true;
}

// The alignment is horizontal only; the shared flags centre the text vertically and let it run
// past the rectangle when it is too wide.
void CReportGenerator::DrawText(const QRect &rect, int alignment, const QString &text, const QFont &font)
{
    QPainter *painter = m_dc ? m_dc->Painter() : nullptr;
    if (!painter || text.isEmpty())
        return;
    painter->setFont(font);
    painter->setPen(QPen(Qt::black));
    painter->drawText(rect, kReportTextFlags | alignment, text);
}

// Draws at m_y without moving it; callers add their own space below.
void CReportGenerator::DrawRule()
{
    QPainter *painter = m_dc ? m_dc->Painter() : nullptr;
    if (!painter)
        return;
    painter->setPen(QPen(Qt::black, MulDivY(1), Qt::SolidLine, Qt::FlatCap));
    painter->drawLine(0, m_y, m_pageWidth, m_y);
}

void CReportGenerator::PrintTitle()
{
    DrawText(QRect(0, m_y, m_pageWidth, m_titleHeight), Qt::AlignLeft, m_title, m_titleFont);
    // One height for the title and one blank below it, kept even when the title is empty.
    m_y += 2 * m_titleHeight;
}

void CReportGenerator::PrintExtraText()
{
    if (m_extraText.isEmpty())
        return;
    QString rest = m_extraText;
    while (!rest.isEmpty()) {
        // The loop ends only because each call takes a field off the front of rest. An empty part
        // draws nothing but still takes up a line.
        const QString part = ExtractDelimitedField(rest, QLatin1Char('\t'));
        DrawText(QRect(0, m_y, m_pageWidth, m_extraHeight), Qt::AlignLeft, part, m_extraFont);
        m_y += m_extraHeight;
    }
    m_y += m_extraHeight;
}

// Finds the largest font that fits the width. The cast drops the half points, so the sizes tried
// are 10, 9, 8, 7 and 6 points, at 600 dpi 83, 75, 67, 58 and 50 pixels. Text too wide even at 6
// points gets that font and overruns its column.
const QFont &CReportGenerator::FitFont(FONTCACHE &cache, const QString &text, int width)
{
    double size = 10.0;
    const QFont *font = nullptr;
    for (;;) {
        font = &cache.GetFont(MulDivY(static_cast<int>(size)));
        if (ReportTextWidth(*font, text) <= width)
            break;
        size -= 0.5;
        if (size < 6.0)
            break;
    }
    return *font;
}

namespace {

// Titles follow the column type, so they line up with the numbers, boxes or text below them.
int ReportColumnAlignment(VARTYPE type)
{
    if (type == VT_I4 || type == VT_CY)
        return Qt::AlignRight;
    if (type == VT_BOOL)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

} // namespace

void CReportGenerator::PrintColumnHeaders()
{
    for (const COLUMN &column : m_columns) {
        const QFont &font = FitFont(m_headerCache, column.title, column.width);
        DrawText(QRect(column.x, m_y, column.width, m_rowHeight), ReportColumnAlignment(column.type), column.title,
                 font);
    }
    m_y = static_cast<int>(m_y + 1.2 * m_rowHeight);
    DrawRule();
    // A group heading follows directly in a grouped report, so the gap is measured by its font
    // instead of by the row.
    if (m_grouped)
        m_y += m_headingHeight;
    else
        m_y = static_cast<int>(m_y + 1.2 * m_rowHeight);
}

void CReportGenerator::PrintGroupHeading(bool continued)
{
    QString text = m_groupTitle;
    if (continued)
        text += QStringLiteral(" (Continued)");
    DrawText(QRect(0, m_y, m_pageWidth, m_headingHeight), Qt::AlignLeft, text, m_headingFont);
    m_y = static_cast<int>(m_y + 1.5 * m_headingHeight);
}

// Converts the cell to the column type and returns its text, with the alignment through the
// pointer. An empty cell, a failed conversion or an unhandled type gives an empty text, which
// PrintRow skips, so one bad value does not stop the report. VT_BOOL never gets here from
// PrintRow, which draws a box instead.
QString CReportGenerator::FormatCell(const Variant &cell, VARTYPE type, int *alignment) const
{
    *alignment = Qt::AlignLeft;
    if (cell.IsEmpty())
        return QString();
    try {
        const Variant value = cell.ChangedType(type);
        switch (type) {
        case VT_I4:
            *alignment = Qt::AlignRight;
            return QString::number(value.lVal());
        case VT_CY: {
            const QString text = FormatLocalCurrency(COleCurrency::FromRaw(value.cyVal()));
            *alignment = text.isEmpty() ? int(Qt::AlignLeft) : int(Qt::AlignRight);
            return text;
        }
        case VT_DATE:
            return FormatLocalDate(COleDateTime(value.date()));
        case VT_BSTR:
            return value.Text();
        default:
            return QString();
        }
    } catch (...) {
        *alignment = Qt::AlignLeft;
        return QString();
    }
}

void CReportGenerator::DrawCheckBox(const COLUMN &column, bool ticked)
{
    QPainter *painter = m_dc ? m_dc->Painter() : nullptr;
    if (!painter)
        return;
    // The box is 0.8 of the row height, centred in column and row: a row of 90 pixels gives a box
    // of 72.
    const int s = static_cast<int>(0.8 * m_rowHeight);
    const int left = column.x + column.width / 2 - s / 2;
    const int top = m_y + m_rowHeight / 2 - s / 2;
    painter->setBrush(Qt::NoBrush);
    // Width 0 is a cosmetic pen, one pixel wide at any resolution.
    painter->setPen(QPen(Qt::black, 0));
    painter->drawRect(QRect(left, top, s, s));
    if (!ticked)
        return;
    painter->setPen(QPen(Qt::black, MulDivY(2), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPoint tick[3] = {
        QPoint(static_cast<int>(left + 0.2 * s), static_cast<int>(top + 0.5 * s)),
        QPoint(static_cast<int>(left + 0.4 * s), static_cast<int>(top + 0.8 * s)),
        QPoint(static_cast<int>(left + 1.1 * s), static_cast<int>(top - 0.1 * s)),
    };
    painter->drawPolyline(tick, 3);
}

// Prints data rows and totals rows alike; the cache decides the font style. It does not check for
// room, so the matching EnsureRoom method must run first.
void CReportGenerator::PrintRow(const std::vector<Variant> &cells, FONTCACHE &cache)
{
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const COLUMN &column = m_columns[i];
        // A row shorter than the column list leaves the remaining columns blank.
        const Variant &cell = i < cells.size() ? cells[i] : Variant();
        if (column.type == VT_BOOL) {
            // Empty is not the same as false: it draws no box, where false draws one without a
            // tick. Totals rows rely on this, since AddToTotals leaves these columns empty.
            if (cell.IsEmpty())
                continue;
            bool ticked = false;
            try {
                ticked = cell.ChangedType(VT_BOOL).boolVal() != VARIANT_FALSE;
            } catch (...) {
                continue; // this box alone is skipped
            }
            DrawCheckBox(column, ticked);
            continue;
        }
        int alignment = Qt::AlignLeft;
        const QString text = FormatCell(cell, column.type, &alignment);
        if (text.isEmpty())
            continue;
        DrawText(QRect(column.x, m_y, column.width, m_rowHeight), alignment, text, FitFont(cache, text, column.width));
    }
    m_y = static_cast<int>(m_y + 1.2 * m_rowHeight);
}

// Adds the integer and currency cells of one row to running totals held in the column type. A
// total stays empty until a value is added, so a column without values prints blank and not 0.
void CReportGenerator::AddToTotals(const std::vector<Variant> &row, std::vector<Variant> &totals) const
{
    for (std::size_t i = 0; i < m_columns.size() && i < row.size() && i < totals.size(); ++i) {
        const VARTYPE type = m_columns[i].type;
        if ((type != VT_I4 && type != VT_CY) || row[i].IsEmpty())
            continue;
        try {
            const Variant value = row[i].ChangedType(type);
            Variant &total = totals[i];
            if (type == VT_I4) {
                // Summed in 64 bits so that the range can be tested before storing. With a total
                // of 2147483000, a cell of 1000 would pass 2147483647, so it is left out and the
                // total stays.
                const long long sum = (total.IsEmpty() ? 0LL : total.lVal()) + value.lVal();
                if (sum < std::numeric_limits<std::int32_t>::min() || sum > std::numeric_limits<std::int32_t>::max())
                    continue;
                total.SetI4(static_cast<std::int32_t>(sum));
            } else {
                const COleCurrency sum = COleCurrency::FromRaw(total.IsEmpty() ? 0 : total.cyVal()) +
                                         COleCurrency::FromRaw(value.cyVal());
                if (sum.GetStatus() != COleCurrency::valid)
                    continue;
                total.SetCy(sum.m_cur);
            }
        } catch (...) {
            // this cell alone is skipped
        }
    }
}

bool CReportGenerator::EnsureRoomForHeading()
{
    // A heading advances by 1.5 heights; asking for 3 leaves space below it.
    if (m_y + 3 * m_headingHeight >= m_pageHeight)
        return NewPage();
    return true;
}

bool CReportGenerator::EnsureRoomForRow()
{
    // A row advances by 1.2 heights, but 2 must be free. With rows of 90 pixels on a page of 6000,
    // the break comes once m_y reaches 5820.
    if (m_y + 2 * m_rowHeight >= m_pageHeight) {
        if (!NewPage())
            return false;
        // A break before a row falls inside a group, so its heading is repeated with the continued
        // mark.
        if (m_grouped)
            PrintGroupHeading(true);
    }
    return true;
}

bool CReportGenerator::EnsureRoomForGroupTotals()
{
    if (m_y + 3 * m_rowHeight >= m_pageHeight)
        return NewPage();
    return true;
}

bool CReportGenerator::EnsureRoomForGrandTotals()
{
    if (m_y + 4 * m_rowHeight >= m_pageHeight)
        return NewPage();
    return true;
}

bool CReportGenerator::PrintRows()
{
    std::vector<Variant> cells(m_columns.size());
    while (MoreRows()) {
        // The vector is reused, so a cell that FillRow leaves unset must not show the value of the
        // row before.
        for (Variant &cell : cells)
            cell.Clear();
        // The end of the rows is told by MoreRows; false from FillRow is an error and aborts the
        // document.
        if (!FillRow(cells)) {
            Fail(QStringLiteral("A row of the report could not be read."));
            return false;
        }
        if (!EnsureRoomForRow())
            return false;
        PrintRow(cells, m_dataCache);
        // In a grouped report each amount must reach the grand totals once: through the group
        // totals, which PrintGroups adds on, or straight from the row when group totals are off.
        if (m_groupTotalsOn)
            AddToTotals(cells, m_groupTotals);
        else if (m_grandTotalsOn)
            AddToTotals(cells, m_grandTotals);
    }
    return true;
}

void CReportGenerator::PrintGroupTotals()
{
    m_y = static_cast<int>(m_y + 0.5 * m_rowHeight);
    PrintRow(m_groupTotals, m_totalsCache);
}

void CReportGenerator::PrintGrandTotals()
{
    m_y = static_cast<int>(m_y + 0.5 * m_rowHeight);
    PrintRow(m_grandTotals, m_totalsCache);
    DrawRule();
}

// Prints each group as heading, rows and optional totals. MoreRows must turn false at the end of
// each group, because PrintRows runs once per group and stops only there.
bool CReportGenerator::PrintGroups()
{
    if (!MoreGroups())
        return true;
    for (;;) {
        QString title;
        if (!NextGroup(title)) {
            Fail(QStringLiteral("A group of the report could not be read."));
            return false;
        }
        m_groupTitle = title;
        if (m_pagePerGroup ? !NewPage() : !EnsureRoomForHeading())
            return false;
        PrintGroupHeading(false);
        // Cleared for each group, otherwise the sums of the previous group would carry over.
        m_groupTotals.assign(m_columns.size(), Variant());
        if (!PrintRows())
            return false;
        if (m_groupTotalsOn) {
            // PrintGroupTotals adds another half row, so the totals stand a full row height below
            // the data. After a page break only its own half remains, as NewPage resets m_y.
            m_y = static_cast<int>(m_y + 0.5 * m_rowHeight);
            if (!EnsureRoomForGroupTotals())
                return false;
            PrintGroupTotals();
            // Runs after the group totals are complete and before the next group clears them.
            AddToTotals(m_groupTotals, m_grandTotals);
        }
        m_y += m_rowHeight;
        if (!MoreGroups())
            return true;
    }
}
