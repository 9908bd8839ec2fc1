#include "print/PrintCommand.h"

#include "common/PumpMessagesAndIdle.h"
#include "composite/CompositePage.h"
#include "composite/JobComposites.h"
#include "document/Document.h"
#include "document/PropertiesEvents.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintCompositeDlg.h"
#include "print/PrintProgressDlg.h"
#include "print/PrintSettings.h"
#include "print/PrintSetupDlg.h"
#include "print/PrintTo.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <memory>

namespace {

PrintChooser &InstalledChooser()
{
    static PrintChooser chooser;
    return chooser;
}

// Case is ignored the way the composites list sorts: compared after folding to lower case.
int CompareNoCase(const QString &a, const QString &b)
{
    return a.toLower().compare(b.toLower());
}

// A shell sort: equal names may change places, as they always have.
void SortByFullName(CTheDocument &doc, std::vector<QString> &keys)
{
    std::vector<QString> names;
    names.reserve(keys.size());
    for (const QString &key : keys)
        names.push_back(JobComposites::Of(doc).GetCompositeFullName(key));
    const int count = int(keys.size());
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < count; ++i) {
            for (int j = i - gap; j >= 0 && CompareNoCase(names[std::size_t(j)], names[std::size_t(j + gap)]) > 0;
                 j -= gap) {
                std::swap(keys[std::size_t(j)], keys[std::size_t(j + gap)]);
                std::swap(names[std::size_t(j)], names[std::size_t(j + gap)]);
            }
        }
    }
}

std::optional<PrintChoice> AskWithDialog(CTheDocument &doc, QWidget *parent, const PrintServices &services)
{
    CPrintCompositeDlg dlg(&doc, services, parent);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.Choice();
}

const jvqImage::TJvqSize kWholePage(jvqImage::UNITS_PARENT, 1, 1);

} // namespace

int PrintChoice::GetWholeCopies(const QString &key) const
{
    const auto it = wholeCopies.find(key);
    return it == wholeCopies.end() ? 0 : it->second;
}

std::vector<std::pair<int, int>> PrintChoice::GetPageCopies(const QString &key) const
{
    const auto it = pageCopies.find(key);
    return it == pageCopies.end() ? std::vector<std::pair<int, int>>() : it->second;
}

PrintChooser SetPrintChooser(PrintChooser chooser)
{
    return std::exchange(InstalledChooser(), std::move(chooser));
}

void OnPrint(CTheDocument &doc, QWidget *mainWindow, const PrintServices &services)
{
    // Views and editors commit their pending edits first.
    {
        PrePrintEvent event;
        doc.Fire(&event);
    }

    const PrintChooser &chooser = InstalledChooser();
    const std::optional<PrintChoice> choice = chooser ? chooser(doc, mainWindow) : AskWithDialog(doc, mainWindow, services);
    if (!choice)
        return;

    PrintSettings &settings = *PrintSettings::Instance();
    CPage::s_useDrafts = settings.UseDrafts;

    std::deque<QString> keys;
    {
        std::vector<QString> chosen;
        const ID_LIST all = JobComposites::Of(doc).GetCompositeKeys();
        for (const QString &key : all.Items()) {
            if (choice->GetWholeCopies(key) + int(choice->GetPageCopies(key).size()) != 0)
                chosen.push_back(key);
        }
        if (chosen.empty()) {
            ShowMessageBox(QStringLiteral("Nothing to print"), QString(), MB_OK, mainWindow);
            return;
        }
        SortByFullName(doc, chosen);
        keys.assign(chosen.begin(), chosen.end());
    }

    std::unique_ptr<CPrintTo> target = CreatePrintTarget(&doc);
    if (!target)
        return;

    // The run holds the freeze guard: the shell neither closes the job nor lets the window go
    // while pages are printed (a window manager may close a disabled window).
    CTheDocument::FreezeGuard freeze(doc);
    const bool wasEnabled = mainWindow && mainWindow->isEnabled();
    if (mainWindow)
        mainWindow->setEnabled(false);
    auto progress = std::make_unique<CPrintProgressDlg>(mainWindow);
    progress->show();
    progress->PaintNow();

    bool failed = false;
    bool errorShown = false;
    QStringList skipped;
    while (!keys.empty() && !failed && !PrintAborted) {
        std::vector<QString> batch;
        int total = 0;
        do {
            const QString key = keys.front();
            keys.pop_front();
            for (const auto &entry : choice->GetPageCopies(key))
                total += entry.second;
            total += choice->GetWholeCopies(key);
            batch.push_back(key);
        } while (!settings.BatchPrint && !keys.empty());

        progress->SetProgressPos(0);
        progress->PaintNow();
        failed = !target->BeginJob(progress.get(), total);

        std::size_t visited = 0;
        int printed = 0; // pages the target took in this job
        for (const QString &key : batch) {
            if (failed || PrintAborted)
                break;
            try {
                CCompositePage page(&doc, key);
                // A composite left out is named at the end with why, so the operator knows
                // which template to mend.
                const auto skip = [&] {
                    const QString why = page.BuildFailureText();
                    skipped << JobComposites::Of(doc).GetCompositeFullName(key)
                                   + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
                };
                if (!page.IsValid()) {
                    // Not printable: the rest goes on and the run names it at the end.
                    skip();
                    ++visited;
                    continue;
                }
                page.LoadAllImages();
                progress->SetPageText(page.GetTitle());

                // A page whose image cannot be built is not handed to the target: the run
                // goes on and names its composite at the end, as for one that cannot be set up.
                bool unbuilt = false;
                const auto builds = [&page, &unbuilt] {
                    try {
                        if (page.GetImage(CPage::QualityPrint))
                            return true;
                    } catch (...) {
                    }
                    unbuilt = true;
                    return false;
                };
                const std::vector<std::pair<int, int>> pages = choice->GetPageCopies(key);
                if (!pages.empty()) {
                    for (std::size_t k = 0; k < pages.size() && !failed && !PrintAborted; ++k) {
                        page.SetPageIndex(pages[k].first);
                        if (!builds())
                            break;
                        progress->SetPageText(page.GetTitle());
                        progress->ShowPreview(&page, kWholePage);
                        progress->PaintNow();
                        failed = !target->PrintPage(&page, pages[k].second, int(k));
                        printed += failed ? 0 : 1;
                        PumpMessagesAndIdle();
                    }
                    page.SetPageIndex(-1);
                }
                const int extra = choice->GetWholeCopies(key);
                if (!failed && !unbuilt && extra != 0 && builds()) {
                    progress->SetPageText(page.GetTitle());
                    progress->ShowPreview(&page, kWholePage);
                    progress->PaintNow();
                    failed = !target->PrintPage(&page, extra, -1);
                    printed += failed ? 0 : 1;
                    PumpMessagesAndIdle();
                }
                if (unbuilt)
                    skip();
            } catch (...) {
                doc.ReportCurrentException();
                failed = true;
                errorShown = true;
            }
            if (!failed && !PrintAborted)
                ++visited;
        }
        // A job that printed no page (every composite of it could not be built) is no job:
        // ended as incomplete, a file target leaves no empty file behind.
        const bool complete = visited == batch.size() && printed > 0 && !failed && !PrintAborted;
        if (!target->EndJob(complete) || failed)
            failed = true;
    }

    if (mainWindow && wasEnabled)
        mainWindow->setEnabled(true);
    if (failed && !PrintAborted && !errorShown)
        target->ReportError();
    if (!skipped.isEmpty()) {
        ShowMessageBox(QStringLiteral("These composites could not be built and were not printed:\n") +
                           skipped.join(QLatin1Char('\n')),
                       QString(), MB_OK | MB_ICONWARNING, mainWindow);
    }
    progress.reset();
    target.reset();
    freeze.Release();
    doc.AfterPrint();
}

void OnPrintSetup(QWidget *mainWindow, const PrintServices &services)
{
    // The dialog stores its changes itself on OK.
    CPrintSetupDlg dlg(services, mainWindow);
    dlg.exec();
}
