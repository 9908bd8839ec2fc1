#pragma once
// CReportGenerator: the tabular report printer. A report derives from it, declares its
// columns, and hands over its groups and rows one at a time through MoreGroups, NextGroup,
// MoreRows and FillRow; the generator owns the page: margins of 15 mm from the sheet's edge,
// the title, the extra text and the column headers on every page, group headings (repeated
// with "(Continued)" on a new page), cells fitted to their column, check boxes, group and
// grand totals. It paints with QPainter on the device the printer driver opens for the
// printer record, one printer document per Print; the device opens its first page only when
// there is something to print on it.
//
// UI thread only.

#include "platform/com/Variant.h"
#include "platform/printing/PrinterDriver.h"
#include "print/PrinterDevice.h"

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QPainter;

class CReportGenerator
{
public:
    struct COLUMN
    {
        QString title;
        int weight = 1;
        VARTYPE type = VT_BSTR;
        int x = 0;
        int width = 0;
    };

    /// Fonts of one style by character height (device pixels), made on first request.
    struct FONTCACHE
    {
        bool bold = false;
        bool italic = false;
        std::map<int, QFont> fonts;
        const QFont &GetFont(int height);
    };

    CReportGenerator(bool grouped, bool pagePerGroup, bool groupTotals, bool grandTotals);
    virtual ~CReportGenerator();
    CReportGenerator(const CReportGenerator &) = delete;
    CReportGenerator &operator=(const CReportGenerator &) = delete;

    void SetTitle(const QString &title) { m_title = title; }
    void SetExtraText(const QString &text) { m_extraText = text; }
    void AddColumn(const QString &title, int weight, VARTYPE type);

    /// Prints the whole report as one printer document of that name; true when every page
    /// was printed and the last one closed.
    bool Print(const PRINTERDEVICE &printer, const QString &documentName);

    /// Why the last Print failed; empty when the reason is not known.
    QString GetErrorText() const { return m_errorText; }
    /// Whether the last Print already showed its failure to the user ("Cannot open printer").
    bool ErrorShown() const { return m_errorShown; }

    const std::vector<COLUMN> &Columns() const { return m_columns; }
    int PageCount() const { return m_pageCount; }

protected:
    // Hooks a report may define; the generator never calls them.
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    virtual void Reserved4() {}

    /// Whether another group is to come.
    virtual bool MoreGroups() { return false; }
    /// Whether another row is to come in the current group (or the report, when flat).
    virtual bool MoreRows() = 0;
    /// Moves to the next group and gives its title; false stops the print as a failure.
    virtual bool NextGroup(QString &title);
    /// Writes the next row into the cells (one per column, all empty on entry) and moves past
    /// it; false stops the print as a failure.
    virtual bool FillRow(std::vector<Variant> &cells) = 0;

private:
    enum class Style { Header, Data, Totals };

    bool BeginDocument(const PRINTERDEVICE &printer, const QString &documentName);
    void EndDocument(bool success);
    void MeasureFonts();
    void LayoutColumns();
    bool NewPage();
    bool OpenPage();
    bool ClosePage();
    void PrintTitle();
    void PrintExtraText();
    void PrintColumnHeaders();
    void PrintGroupHeading(bool continued);
    void PrintRow(const std::vector<Variant> &cells, FONTCACHE &cache);
    void PrintGroupTotals();
    void PrintGrandTotals();
    void AddToTotals(const std::vector<Variant> &row, std::vector<Variant> &totals) const;
    bool PrintRows();
    bool PrintGroups();
    bool EnsureRoomForHeading();
    bool EnsureRoomForRow();
    bool EnsureRoomForGroupTotals();
    bool EnsureRoomForGrandTotals();

    const QFont &FitFont(FONTCACHE &cache, const QString &text, int width);
    void DrawText(const QRect &rect, int alignment, const QString &text, const QFont &font);
    void DrawRule();
    void DrawCheckBox(const COLUMN &column, bool ticked);
    QString FormatCell(const Variant &cell, VARTYPE type, int *alignment) const;
    int MulDivY(int points) const;
    void Fail(const QString &reason);

    const bool m_grouped;
    const bool m_pagePerGroup;
    const bool m_groupTotalsOn;
    const bool m_grandTotalsOn;
    QString m_title;
    QString m_extraText;
    std::vector<COLUMN> m_columns;

    std::unique_ptr<printing::PrinterDevice> m_dc;
    int m_dpiX = 0;
    int m_dpiY = 0;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    QPoint m_origin; // where logical (0, 0) lies on the device
    QFont m_titleFont;
    QFont m_headingFont;
    QFont m_extraFont;
    int m_titleHeight = 0;
    int m_headingHeight = 0;
    int m_extraHeight = 0;
    int m_rowHeight = 0;
    int m_pageCount = 0;
    int m_y = 0;
    FONTCACHE m_headerCache{true, true, {}};
    FONTCACHE m_dataCache{false, false, {}};
    FONTCACHE m_totalsCache{true, false, {}};
    std::vector<Variant> m_groupTotals;
    std::vector<Variant> m_grandTotals;
    QString m_groupTitle;

    QString m_errorText;
    bool m_errorShown = false;
};
