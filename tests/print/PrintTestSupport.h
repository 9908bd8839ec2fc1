/*
 * Lets a test drive the job logic inherited from CPrintTo with no real output and read afterwards
 * what happened. The test sets page texts or failing steps, calls BeginJob, PrintPage and EndJob,
 * then looks at the public members in which the doubles log their calls. The settings object and
 * PrintAborted are shared by the whole process, so a ScopedPrintSettings must exist before a test
 * changes either of them. Creating it later would reset what the test had set.
 */
#pragma once
// Doubles for the print targets' tests: a page with fixed texts, a target that records the
// steps it is driven through, a progress dialog that records the bar, and a cutter.

#include "composite/Page.h"
#include "platform/registry/SettingsStore.h"
#include "print/Cutter.h"
#include "print/PrintSettings.h"
#include "print/PrintTo.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <set>
#include <vector>

namespace printtest {

class TextPage : public CPage
{
public:
    explicit TextPage(QString title = QString(), QString n = QString()) : CPage(nullptr), title(title), n(n) {}
    QString GetTitle() override { return title; }
    QString GetTextN() override { return n; }
    QString GetTextT() override { return t; }
    QString GetTextC() override { return c; }
    QString GetFileText() override { return fileText; }
    jvqImage::TJvqSize GetPageSize() override { return jvqImage::TJvqSize(jvqImage::UNITS_INCH, 8.5, 11); }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override { return nullptr; }

    QString title, n, t, c, fileText;
};

class RecordingProgress : public CPrintingDlg
{
public:
    void SetProgressPos(int percent) override { positions.push_back(percent); }
    std::vector<int> positions;
};

/// Records "Step(args)" for every step; a step named in `failing` returns false.
class RecordingTarget : public CPrintTo
{
public:
    // The flag is kept in a public member and not passed to the base, so that a factory test can
    // see what the maker was given.
    explicit RecordingTarget(CTheDocument *doc = nullptr, bool toFile = false) : CPrintTo(doc), toFile(toFile) {}

    bool Open() override { return Step(QStringLiteral("Open")); }
    bool BeginOutput(CPrintingDlg *) override { return Step(QStringLiteral("BeginOutput")); }
    bool StartPage(CPrintingDlg *, CPage *page, int copies, int variant) override
    {
        return Step(QStringLiteral("StartPage(%1,%2,%3)").arg(page->GetTitle()).arg(copies).arg(variant),
                    QStringLiteral("StartPage"));
    }
    bool OutputPage(CPrintingDlg *, CPage *page, int copies, int variant) override
    {
        return Step(QStringLiteral("OutputPage(%1,%2,%3)").arg(page->GetTitle()).arg(copies).arg(variant),
                    QStringLiteral("OutputPage"));
    }
    bool EndPage(CPrintingDlg *, bool ok) override
    {
        return Step(QStringLiteral("EndPage(%1)").arg(ok), QStringLiteral("EndPage"));
    }
    bool EndOutput(CPrintingDlg *, bool ok) override
    {
        return Step(QStringLiteral("EndOutput(%1)").arg(ok), QStringLiteral("EndOutput"));
    }
    bool Close(bool ok) override { return Step(QStringLiteral("Close(%1)").arg(ok), QStringLiteral("Close")); }

    int Done() const { return m_nDone; }

    bool toFile;
    QStringList steps;
    // Holds bare step names such as OutputPage, without arguments, so one entry makes that step
    // fail for any page.
    std::set<QString> failing;

private:
    // The entry is logged before the answer is chosen, so a failing step still appears in steps.
    // For steps without arguments the entry doubles as the name.
    bool Step(const QString &entry, const QString &name = QString())
    {
        steps << entry;
        return !failing.count(name.isEmpty() ? entry : name);
    }
};

class HeaderCutter : public CPrint::CCutter
{
public:
    explicit HeaderCutter(bool withHeader) : header(withHeader ? std::make_unique<TextPage>("Header") : nullptr) {}
    double GetStripWidth() override { return 0.05; }
    bool IsOtherSide() override { return false; }
    CPage *GetHeaderPage(float width) override
    {
        widths.push_back(width);
        // Null when built without a header. The cutter keeps ownership, so the page lives no
        // longer than the cutter does.
        return header.get();
    }
    void DrawBarcode(QPainter *, const QRect &, const QPointF &, int) override {}

    std::unique_ptr<TextPage> header;
    std::vector<float> widths;
};

/// The print settings back at their defaults over an empty store for a test's lifetime.
class ScopedPrintSettings
{
public:
    // The settings member is built before this body runs, so the Load in Reset already reads the
    // empty store.
    ScopedPrintSettings() { Reset(); }
    ~ScopedPrintSettings()
    {
        // Saving releases the cutter; the defaults then come from a store of their own.
        PrintSettings::Instance()->Save();
        ScopedAppSettings fresh;
        Reset();
    }
    static void Reset()
    {
        PrintSettings &s = *PrintSettings::Instance();
        s.Load();
        // These assignments must follow Load, which would otherwise overwrite them. The name and
        // index-line tests rely on exactly these separators and this template.
        s.PrintIndexChar = QLatin1Char('#');
        s.PrintSectionChar = QLatin1Char('^');
        s.IndexLineHeight = 12;
        s.IndexLineGap = 50;
        s.IndexLinePosition = 0;
        s.IndexLineAlign = 0;
        s.IndexLineText = QStringLiteral("@f @D @T @n @q @p");
        PrintAborted = false;
    }
    ScopedAppSettings settings;
};

} // namespace printtest
