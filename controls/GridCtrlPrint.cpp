// Printing a grid: a header with the program's title and the window caption, the heading rows, as many
// body rows as fit, and a footer with the page number and the time, scaled to the paper width.

#include "controls/GridCtrl.h"

#include <QPainter>
#include <QPrinter>

#include <ctime>

namespace {
// The right and bottom edges r and b lie outside the rectangle: winRect(0, 0, 49, 19) covers x 0
// to 48 and y 0 to 18. QRect's two-point constructor, used for the grid lines, includes both
// corners instead.
QRect winRect(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// The text follows the C locale in force ("%c") and is decoded from the local 8-bit encoding to
// match.
QString localTimeText()
{
    char buf[128] = {};
    const std::time_t now = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&now, &tmv);
    std::strftime(buf, sizeof buf, "%c", &tmv);
    return QString::fromLocal8Bit(buf);
}
} // namespace

// Fixes the font, the page geometry and the page count that OnPrint and printBodyFirstRowOfPage
// rely on, so it must run before the first page, with a painter already active on the target
// device.
void CGridCtrl::OnBeginPrinting(QPainter *painter, CPrintInfo *info)
{
    if (!painter || !info)
        return;
    // With no body rows the page count is 0, so PrintGrid's loop prints nothing, and neither font
    // nor layout is set up.
    if (GetRowCount(TRUE) - m_fixedRows <= 0) {
        info->m_nMaxPage = 0;
        return;
    }
    m_printerFont = QFont(QStringLiteral("Times New Roman"));
    m_printerFont.setPixelSize(9);
    m_printerFont.setWeight(QFont::Normal);
    m_printerFontMade = true;
    const QFontMetrics fm(m_printerFont);
    const QString sample = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSATUVWXYZ");
    PrintLayout &layout = m_printLayout;
    layout.printChar = QSize(std::max(1, fm.horizontalAdvance(sample) / 52), std::max(1, fm.height()));
    layout.paper = QSize(painter->device()->width(), painter->device()->height());
    // Logical units are grid pixels: the full width of the columns plus a margin of four character
    // widths on each side. A grid 752 wide with characters 6 wide gives 752 + 48 = 800.
    const int logicalWidth = GetVirtualWidth() + 8 * layout.printChar.width();
    // The logical page takes the paper's proportions, so both axes scale alike: 800 units on paper
    // of 4000 by 6000 give a height of 1200. The product is formed in 64 bits because it can
    // exceed an int.
    layout.logicalPage =
        QSize(logicalWidth, int(qint64(logicalWidth) * layout.paper.height() / std::max(1, layout.paper.width())));
    // The six character heights are two for the header, one gap below it, one gap above the footer
    // and two for the footer. With a page of 1200, characters 10 high and 20 of headings, 1120 is
    // left for rows.
    layout.bodyHeight = layout.logicalPage.height() - 6 * layout.printChar.height() - GetFixedRowHeight();

    // A row is never split; a page is counted only once it holds a row, so a first row taller than the
    // body does not leave page 1 blank.
    int pages = 1;
    int running = 0;
    int onPage = 0;
    for (int row = m_fixedRows; row < m_rows; ++row) {
        const int h = GetRowHeight(row);
        // The same page-break rule stands in printBodyFirstRowOfPage and OnPrint; the three must
        // change together, or rows are skipped or repeated and the page total is off. With a body
        // of 1120, rows of 500, 500 and 300 break before the third, as 1300 would not fit.
        if (onPage > 0 && running + h > m_printLayout.bodyHeight) {
            ++pages;
            running = 0;
            onPage = 0;
        }
        running += h;
        ++onPage;
    }
    info->m_nMaxPage = pages;
    info->m_nCurPage = 1;
}

// Finds where a page starts by replaying the page breaks from the first body row, so pages can be
// printed in any order. Returns -1 for a page below 1 or past the last.
int CGridCtrl::printBodyFirstRowOfPage(int page) const
{
    int current = 1;
    int running = 0;
    int onPage = 0;
    for (int row = m_fixedRows; row < m_rows; ++row) {
        const int h = m_rowData[size_t(row)].height;
        if (onPage > 0 && running + h > m_printLayout.bodyHeight) {
            ++current;
            running = 0;
            onPage = 0;
        }
        if (current == page && onPage == 0)
            return row;
        // Reached only for a page below 1: current grows by one at a time, and each time on a row
        // that opens a page, so a valid page has returned above.
        if (current > page)
            return -1;
        running += h;
        ++onPage;
    }
    return -1;
}

void CGridCtrl::OnPrint(QPainter *painter, CPrintInfo *info)
{
    if (!painter || !info || !m_printerFontMade)
        return;
    // While this is set, cells are drawn even if redrawing is switched off, and without selection
    // colours or focus frame. Each way out below must clear it.
    m_printing = true;
    painter->save();
    painter->setFont(m_printerFont);
    painter->setViewport(0, 0, m_printLayout.paper.width(), m_printLayout.paper.height());
    const int cw = m_printLayout.printChar.width();
    const int ch = m_printLayout.printChar.height();
    int originY = 0;
    // Moving the window's origin to negative values shifts the drawing right and down. With an
    // origin of (-24, -30), logical (0, 0) lands 24 units in and 30 down, so each part of the page
    // can draw from its own zero.
    auto setOrigin = [&](int x, int y) { painter->setWindow(QRect(QPoint(x, y), m_printLayout.logicalPage)); };
    setOrigin(-4 * cw, 0);

    info->m_rectDraw = winRect(0, 0, m_printLayout.logicalPage.width() - 8 * cw, 2 * ch);
    PrintHeader(painter, info);
    originY -= 3 * ch;
    setOrigin(-4 * cw, originY);

    info->m_rectDraw.setBottom(GetFixedRowHeight() - 1);
    PrintColumnHeadings(painter, info);
    originY -= GetFixedRowHeight();
    setOrigin(-4 * cw, originY);

    const int firstRow = printBodyFirstRowOfPage(info->m_nCurPage);
    if (firstRow < 0) {
        painter->restore();
        m_printing = false;
        return;
    }
    painter->setPen(QPen(ColorFromRef(m_crGridLine), 0));
    int y = 0;
    int running = 0;
    for (int row = firstRow; row < m_rows; ++row) {
        const int h = GetRowHeight(row);
        // The first row is printed even when it is taller than the body, otherwise its page would
        // stay empty.
        if (row > firstRow && running + h > m_printLayout.bodyHeight)
            break;
        running += h;
        const int top = y;
        const int bottom = y + h - 1;
        int left = 0;
        for (int col = 0; col < m_cols; ++col) {
            const int w = GetColumnWidth(col);
            const int right = left + w - 1;
            // The rectangle stops one pixel short of the cell's right and bottom edges, which is
            // where the grid lines go. Without vertical lines (bit 2) or horizontal lines (bit 1)
            // the cell takes that pixel back below.
            QRect rect = winRect(left, top, right, bottom);
            if (!(m_gridLines & 2))
                rect.setWidth(rect.width() + 1);
            if (!(m_gridLines & 1))
                rect.setHeight(rect.height() + 1);
            DrawCell(painter, row, col, rect, FALSE);
            printCellLines(painter, row, col, QRect(QPoint(left, top), QPoint(right, bottom)), row == firstRow);
            left = right + 1;
        }
        y = bottom + 1;
    }

    info->m_rectDraw = winRect(0, 0, m_printLayout.logicalPage.width() - 8 * cw, 2 * ch);
    // Puts logical y 0 two character heights above the paper's end: with a page of 1200 and
    // characters 10 high the origin is -1180, so the footer fills 1180 to 1199.
    setOrigin(-4 * cw, 2 * ch - m_printLayout.logicalPage.height());
    PrintFooter(painter, info);
    painter->restore();
    m_printing = false;
}

// The grid lines of the printed cell spanning the pixels of cell: its bottom and right edges, the top edge in
// row 0 and the left edge in column 0. A horizontal line starts one pixel back over the cell before it, except
// in column 0; a vertical one starts one pixel up, except in the first row of the page (firstOnPage).
void CGridCtrl::printCellLines(QPainter *painter, int row, int col, const QRect &cell, bool firstOnPage)
{
    const int left = cell.left(), top = cell.top(), right = cell.right(), bottom = cell.bottom();
    const int lineLeft = col == 0 ? left : left - 1;
    const int lineTop = firstOnPage ? top : top - 1;
    // A pen of width 0 is cosmetic: it stays one device pixel wide however much the page is
    // scaled.
    painter->setPen(QPen(ColorFromRef(m_crGridLine), 0));
    if (m_gridLines & 1) {
        painter->drawLine(lineLeft, bottom, right, bottom);
        if (row == 0)
            painter->drawLine(lineLeft, top, right, top);
    }
    if (m_gridLines & 2) {
        painter->drawLine(right, lineTop, right, bottom);
        if (col == 0)
            painter->drawLine(left, lineTop, left, bottom);
    }
}

// Clearing the flag makes OnPrint do nothing until OnBeginPrinting has run again.
void CGridCtrl::OnEndPrinting(QPainter *painter, CPrintInfo *info)
{
    (void)painter;
    (void)info;
    m_printerFont = QFont();
    m_printerFontMade = false;
}

// Draws from y 0, relying on OnPrint to have moved the origin below the header, and runs again for
// every page.
void CGridCtrl::PrintColumnHeadings(QPainter *painter, CPrintInfo *info)
{
    (void)info;
    painter->save();
    painter->setFont(m_printerFont);
    int y = 0;
    for (int row = 0; row < m_fixedRows; ++row) {
        const int h = GetRowHeight(row);
        const int top = y;
        const int bottom = y + h - 1;
        int left = 0;
        for (int col = 0; col < m_cols; ++col) {
            const int w = GetColumnWidth(col);
            const int right = left + w - 1;
            DrawFixedCell(painter, row, col, winRect(left, top, right, bottom), FALSE);
            printCellLines(painter, row, col, QRect(QPoint(left, top), QPoint(right, bottom)), row == 0);
            left = right + 1;
        }
        y = bottom + 1;
    }
    painter->restore();
}

void CGridCtrl::PrintHeader(QPainter *painter, CPrintInfo *info)
{
    painter->save();
    QFont bold = m_printerFont;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    painter->setPen(Qt::black);
    const QRect r = info->m_rectDraw;
    DrawTextFlags(painter, r, QStringLiteral("Quorvantelle"), DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    QString caption;
    // The caption comes from the nearest ancestor with a window title; if there is none it stays
    // empty.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (!w->windowTitle().isEmpty()) {
            caption = w->windowTitle();
            break;
        }
    }
    DrawTextFlags(painter, r, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    painter->setPen(QPen(Qt::black, 0));
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter->restore();
}

void CGridCtrl::PrintFooter(QPainter *painter, CPrintInfo *info)
{
    painter->save();
    const QRect r = info->m_rectDraw;
    painter->setPen(QPen(Qt::black, 0));
    painter->drawLine(r.left(), r.top(), r.right(), r.top());
    QFont bold = m_printerFont;
    bold.setWeight(QFont::Bold);
    painter->setFont(bold);
    // Half a character height down keeps the text clear of the rule along the top edge.
    const QRect text = r.translated(0, m_printLayout.printChar.height() / 2);
    const unsigned flags = DT_VCENTER | DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX;
    DrawTextFlags(painter, text, QStringLiteral("Page %1 of %2").arg(info->m_nCurPage).arg(info->m_nMaxPage),
                  DT_LEFT | flags);
    DrawTextFlags(painter, text, localTimeText(), DT_RIGHT | flags);
    painter->restore();
}

// Runs the whole job in its required order: begin, each page, end. Returns the number of pages
// gone through, or 0 without a printer, without body rows or when painting cannot start on the
// printer.
int CGridCtrl::PrintGrid(QPrinter *printer)
{
    if (!printer)
        return 0;
    CPrintInfo info;
    QPainter painter;
    // A grid with nothing but heading rows opens no document at all.
    if (GetRowCount(TRUE) - m_fixedRows <= 0)
        return 0;
    if (!painter.begin(printer))
        return 0;
    OnBeginPrinting(&painter, &info);
    int printed = 0;
    for (int page = 1; page <= info.m_nMaxPage; ++page) {
        // Starting the painter already opened the first page, so a new one is needed only from the
        // second on.
        if (page > 1)
            printer->newPage();
        info.m_nCurPage = page;
        OnPrint(&painter, &info);
        ++printed;
    }
    OnEndPrinting(&painter, &info);
    painter.end();
    return printed;
}
