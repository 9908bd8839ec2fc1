#pragma once
// The cutter output seam: how print targets talk to a print cutter (a batch header page, a
// barcode strip beside every page and a list of the pages of a batch). The print settings
// own the one cutter object and make it on first use through the maker registered here.

#include <QPointF>

#include <QString>

#include <functional>
#include <memory>

class CInfoSource;
class CPage;
class QPainter;
class QRect;
class QWidget;

class CPrint
{
public:
    class CCutter
    {
    public:
        virtual ~CCutter() = default;
        /// Runs the cutter's setup; true when it ran.
        virtual bool Setup(QWidget *parent) { (void)parent; return false; }
        /// Inches added along one page edge for the barcode.
        virtual double GetStripWidth() = 0;
        virtual bool IsOtherSide() = 0;
        virtual bool QueryFlag() { return false; }
        /// The batch header page of the width in inches; the cutter keeps it. Null: none.
        virtual CPage *GetHeaderPage(float width) { (void)width; return nullptr; }
        /// True when the cutter's lines name the pieces rather than the pages.
        virtual bool NamesPieces() { return true; }
        virtual bool StartBatch(QWidget *parent) { (void)parent; return true; }
        virtual bool EndBatch(bool ok) { (void)ok; return true; }
        virtual bool StartItem(CInfoSource *item) { (void)item; return true; }
        virtual bool AddPage(const QString &title, int pieces) { (void)title; (void)pieces; return true; }
        virtual void OnPageFailed(int code) { (void)code; }
        virtual bool WriteLine(const QString &name, float length, int copies)
        {
            (void)name; (void)length; (void)copies;
            return true;
        }
        virtual void DrawBarcode(QPainter *dc, const QRect &page, const QPointF &pageSizeInches,
                                 int side) = 0;
    };

    /// Makes the cutter (loaded with its settings); null when none can be made.
    using CutterMaker = std::function<std::unique_ptr<CCutter>()>;
    /// Registers the maker the print settings use; returns the one it replaced.
    static CutterMaker SetCutterMaker(CutterMaker maker);
    static std::unique_ptr<CCutter> MakeCutter();
};
