/*
 * Stands in for a printer and keeps what is drawn as data that tests can query. ReportDriver makes
 * a ReportDevice, which opens a RecordingPage for each page started; that page's RecordingEngine
 * receives the QPainter calls and appends them to a ReportLog. The log is shared by the driver and
 * its devices, so it can still be read after the printing code has destroyed a device. Drawing is
 * possible only between StartPage and EndPage or AbortDoc.
 */
#pragma once
// A printer for report tests: a device context that records every page, every text drawn
// (with its font size, position and advance), every line, rectangle and polyline, in device
// units; and a driver with named printers that makes such devices. Letter at 300 dpi unless
// told otherwise; the page turns with the settings' orientation.

#include "platform/printing/PrinterDriver.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygonF>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace reporttest {

struct TextItem
{
    // Index into ReportLog::pages, counted from 0 over the whole log and not per document.
    int page = 0;
    QString text;
    QPointF baseline; // device units
    double advance = 0;
    int pixelSize = 0;
    bool bold = false;
    bool italic = false;
};

struct LineItem
{
    int page = 0;
    QLineF line;
    // The pen's own width; unlike the end points, it is not put through the transform.
    double penWidth = 0;
};

struct ShapeItem
{
    int page = 0;
    QPolygonF points; // a rectangle's corners, or a polyline
    double penWidth = 0;
    bool rectangle = false;
};

struct ReportLog
{
    struct Document
    {
        QString name;
        bool ended = false;
        bool aborted = false;
    };
    std::vector<Document> documents;
    std::vector<QSize> pages; // each page's size in device units
    std::vector<TextItem> texts;
    std::vector<LineItem> lines;
    std::vector<ShapeItem> shapes;
    QStringList calls;

    std::vector<TextItem> TextsOnPage(int page) const
    {
        std::vector<TextItem> found;
        for (const TextItem &t : texts)
            if (t.page == page)
                found.push_back(t);
        return found;
    }
    // Matches the whole text of one item and returns the first drawn; a negative page searches all
    // pages. The pointer goes into texts, so it is valid only until another text is recorded or
    // the log is destroyed.
    const TextItem *FindText(const QString &text, int page = -1) const
    {
        for (const TextItem &t : texts)
            if (t.text == text && (page < 0 || t.page == page))
                return &t;
        return nullptr;
    }
    QStringList Texts() const
    {
        QStringList list;
        for (const TextItem &t : texts)
            list << t.text;
        return list;
    }
};

class RecordingEngine : public QPaintEngine
{
public:
    // Claiming all features makes QPainter pass on coordinates untransformed, which is why the
    // draw methods below map each point themselves.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &state) override
    {
        // Only the parts flagged as dirty are taken; the others keep their last value, which the
        // draw methods go on using.
        if (state.state() & QPaintEngine::DirtyTransform)
            transform = state.transform();
        if (state.state() & QPaintEngine::DirtyPen)
            pen = state.pen();
    }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        TextItem t;
        t.page = page;
        t.text = item.text();
        t.baseline = transform.map(p);
        t.advance = item.width();
        t.pixelSize = item.font().pixelSize();
        t.bold = item.font().bold();
        t.italic = item.font().italic();
        log->texts.push_back(t);
    }
    void drawLines(const QLineF *lines, int count) override
    {
        for (int i = 0; i < count; ++i)
            log->lines.push_back({page, transform.map(lines[i]), pen.widthF()});
    }
    void drawRects(const QRectF *rects, int count) override
    {
        // Mapped as a polygon, so a rotated rectangle keeps its true corners. QPolygonF closes the
        // shape, which gives five points with the first repeated at the end.
        for (int i = 0; i < count; ++i)
            log->shapes.push_back({page, transform.map(QPolygonF(rects[i])), pen.widthF(), true});
    }
    // The mode is ignored: open polylines and closed polygons are logged alike, with rectangle
    // false.
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << transform.map(points[i]);
        log->shapes.push_back({page, polygon, pen.widthF(), false});
    }
    // Pure virtual in QPaintEngine, so it needs a body; pixmaps leave no trace in the log.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    Type type() const override { return QPaintEngine::User; }

    ReportLog *log = nullptr;
    int page = 0;
    QTransform transform;
    QPen pen;
};

class RecordingPage : public QPaintDevice
{
public:
    RecordingPage(QSize size, int dpi) : size(size), dpi(dpi) {}
    ~RecordingPage() override = default;
    QPaintEngine *paintEngine() const override { return &engine; }

    QSize size;
    int dpi;
    // Mutable because paintEngine() is const but has to return a pointer through which the engine
    // can change.
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size.width();
        case PdmHeight: return size.height();
        // Cut to whole millimetres: 2550 units at 300 dpi are 215.9 mm and give 215.
        case PdmWidthMM: return int(size.width() * 25.4 / dpi);
        case PdmHeightMM: return int(size.height() * 25.4 / dpi);
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }
};

class ReportDevice : public printing::PrinterDevice
{
public:
    ReportDevice(std::shared_ptr<ReportLog> log, int dpi, DEVMODE devMode)
        : log(std::move(log)), dpi(dpi), devMode(std::move(devMode))
    {
    }

    QSize Physical() const
    {
        // Letter, with the width rounded: at 300 dpi it is 2550 by 3300, and landscape turns it to
        // 3300 by 2550. The orientation counts only if its bit is set in dmFields.
        QSize size(int(8.5 * dpi + 0.5), 11 * dpi);
        if ((devMode.dmFields & DEVMODE::DM_ORIENTATION) && devMode.dmOrientation == DEVMODE::DMORIENT_LANDSCAPE)
            size.transpose();
        return size;
    }
    printing::DeviceCaps Caps() const override
    {
        printing::DeviceCaps caps;
        // zeroDpi changes only what is reported here; page size and metrics still use dpi.
        caps.dpiX = caps.dpiY = zeroDpi ? 0 : dpi;
        caps.physical = Physical();
        return caps;
    }
    std::uint32_t Fields() const override { return DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE; }
    std::vector<printing::DevicePaper> Papers() const override { return {{1, QSize(2159, 2794)}}; }
    QSize MinExtent() const override { return QSize(254, 254); }
    QSize MaxExtent() const override { return QSize(3302, 32767); }
    bool Reset(const DEVMODE &dm) override
    {
        // Takes effect at the next StartPage, as a page already open keeps its size.
        devMode = dm;
        return true;
    }
    bool StartDoc(const QString &name, const QString &) override
    {
        // Logged before the failure check, so a refused start appears in calls but not in
        // documents.
        log->calls << QStringLiteral("StartDoc");
        if (failStartDoc)
            return false;
        log->documents.push_back({name});
        return true;
    }
    bool StartPage() override
    {
        log->calls << QStringLiteral("StartPage");
        // Compares with the pages already in the log: 0 refuses the first page, 2 the third, and
        // -1 none.
        if (failStartPageAt >= 0 && int(log->pages.size()) == failStartPageAt)
            return false;
        log->pages.push_back(Physical());
        // Replacing page destroys the previous one, so the painter must have been ended by then.
        // The engine gets its log and page index before painting begins.
        page = std::make_unique<RecordingPage>(Physical(), dpi);
        page->engine.log = log.get();
        page->engine.page = int(log->pages.size()) - 1;
        painter.begin(page.get());
        return true;
    }
    QPainter *Painter() override { return painter.isActive() ? &painter : nullptr; }
    bool EndPage() override
    {
        log->calls << QStringLiteral("EndPage");
        // The painter is ended even when failEndPage makes the call report failure.
        if (painter.isActive())
            painter.end();
        return !failEndPage;
    }
    bool EndDoc() override
    {
        log->calls << QStringLiteral("EndDoc");
        if (!log->documents.empty())
            log->documents.back().ended = true;
        return true;
    }
    bool AbortDoc() override
    {
        log->calls << QStringLiteral("AbortDoc");
        // An abort can come in the middle of a page, with the painter still active.
        if (painter.isActive())
            painter.end();
        if (!log->documents.empty())
            log->documents.back().aborted = true;
        return true;
    }
    int Escape(int, const QByteArray &, QByteArray *) override { return 0; }

    std::shared_ptr<ReportLog> log;
    int dpi;
    DEVMODE devMode;
    bool failStartDoc = false;
    int failStartPageAt = -1;
    bool failEndPage = false;
    bool zeroDpi = false;

private:
    std::unique_ptr<RecordingPage> page;
    // Declared after page so that it is destroyed first, while the device it paints on still
    // exists.
    QPainter painter;
};

/// A driver with named printers making ReportDevices; `devModes` records the settings each
/// device was made with.
class ReportDriver : public printing::PrinterDriver
{
public:
    std::vector<QString> Printers() override { return printers; }
    std::optional<QString> DriverName(const QString &printer) override
    {
        if (!Knows(printer))
            return std::nullopt;
        return QStringLiteral("Report Test Driver");
    }
    std::optional<QByteArray> DocumentProperties(const QString &printer, const QByteArray &current, bool prompt,
                                                 QWidget *) override
    {
        // Counts refused calls too.
        ++propertiesCalls;
        if (!Knows(printer) || refuseSettings || (prompt && !dialogAccepts))
            return std::nullopt;
        // Settings that FromBlock cannot read are replaced by defaults. A prompt then acts as a
        // user who picks dialogOrientation, leaving the other values as they were.
        auto dm = DEVMODE::FromBlock(current);
        DEVMODE out = dm ? *dm : defaults;
        if (prompt) {
            out.dmFields |= DEVMODE::DM_ORIENTATION;
            out.dmOrientation = dialogOrientation;
        }
        return out.ToBlock();
    }
    QString DeviceIcmProfile(const QString &, const QByteArray &) override { return QString(); }
    std::unique_ptr<printing::PrinterDevice> CreateDevice(const QString &printer, const DEVMODE *dm) override
    {
        if (!Knows(printer) || refuseDevice)
            return nullptr;
        // One entry for each device made, empty if the caller passed no settings; refused requests
        // add none.
        devModes.push_back(dm ? std::optional<DEVMODE>(*dm) : std::nullopt);
        auto device = std::make_unique<ReportDevice>(log, dpi, dm ? *dm : DEVMODE());
        // Runs before the caller gets the device, so failure flags set here already hold for its
        // first StartDoc.
        if (configure)
            configure(*device);
        return device;
    }
    bool Knows(const QString &printer) const
    {
        return std::find(printers.begin(), printers.end(), printer) != printers.end();
    }

    std::vector<QString> printers{QStringLiteral("Office")};
    DEVMODE defaults = [] {
        DEVMODE dm;
        dm.dmFields = DEVMODE::DM_PAPERSIZE | DEVMODE::DM_ORIENTATION;
        dm.dmPaperSize = 1;
        dm.dmOrientation = DEVMODE::DMORIENT_PORTRAIT;
        return dm;
    }();
    int dpi = 300;
    bool refuseSettings = false; // the driver cannot complete any settings
    bool refuseDevice = false;   // no device context can be made
    bool dialogAccepts = true;
    std::int16_t dialogOrientation = DEVMODE::DMORIENT_LANDSCAPE;
    int propertiesCalls = 0;
    std::function<void(ReportDevice &)> configure;
    std::vector<std::optional<DEVMODE>> devModes;
    // Each device copies this pointer when made. Assigning a new log therefore affects later
    // devices only.
    std::shared_ptr<ReportLog> log = std::make_shared<ReportLog>();
};

} // namespace reporttest
