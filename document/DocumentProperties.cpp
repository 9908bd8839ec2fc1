// The job's Properties command and the print hook.
#include "document/Document.h"
#include "document/DocumentImageLookup.h"
#include "document/DocumentMatchImages.h"
#include "document/PropertiesEvents.h"

#include <algorithm>

namespace {

// Budgets are kept in bytes in 32 bits: larger KB values would wrap on the way in.
constexpr std::uint32_t kMaxBudgetKB = 4194303;

std::array<CTheDocument::PrintCacheClearer, std::size_t(CTheDocument::PrintCache::Count)> &DefaultPrintCaches()
{
    // Being local to the function, the table is built on the first call, so a registration made
    // while another file's static objects are still being set up already finds it.
    static std::array<CTheDocument::PrintCacheClearer, std::size_t(CTheDocument::PrintCache::Count)> caches;
    return caches;
}

std::uint32_t KBToBytes(std::uint32_t kb)
{
    // The cap comes before the multiplication: 4194303 KB gives 4294966272 bytes, which still fits
    // 32 bits, while 4194304 KB would wrap to 0.
    return std::min(kb, kMaxBudgetKB) * 1024u;
}

} // namespace

void CTheDocument::RegisterPrintCache(PrintCache cache, PrintCacheClearer clear)
{
    DefaultPrintCaches()[std::size_t(cache)] = std::move(clear);
}

// Overrides the registered default for this document alone; an empty function brings the default
// back into use.
void CTheDocument::SetPrintCache(PrintCache cache, PrintCacheClearer clear)
{
    m_printCaches[std::size_t(cache)] = std::move(clear);
}

void CTheDocument::AfterPrint()
{
    for (std::size_t i = 0; i < m_printCaches.size(); ++i) {
        // A slot runs one clearer, the document's own or else the shared default, and is skipped
        // when neither is set.
        const PrintCacheClearer &clear = m_printCaches[i] ? m_printCaches[i] : DefaultPrintCaches()[i];
        if (clear)
            clear(*this);
    }
    PostPrintEvent event;
    Fire(&event);
}

void CTheDocument::OnProperties()
{
    JobProperties sheet;
    sheet.imagesIndexed = AreImagesIndexed();
    sheet.primaryFirst = IsPrimaryImageFirst();
    sheet.finalKB = StoredImageSize() / 1024;
    sheet.draftKB = PreviewBitmapSize() / 1024;
    sheet.workspaceCode = WorkspaceCode();
    try {
        if (!m_app->EditProperties(sheet))
            return;

        // This must run before SetImagesIndexed below, while AreImagesIndexed() still gives the
        // old state. A lookup that is absent or has no numbering of its own fails the cast, and
        // the match table's images are renumbered instead.
        if (AreImagesIndexed() && !sheet.imagesIndexed) {
            if (auto *images = dynamic_cast<IJobImageNumbering *>(GetImageLookup()))
                images->RenumberImagesByPosition();
            else
                RenumberMatchImages();
        }
        SetStoredImageSize(KBToBytes(sheet.finalKB));
        SetPreviewBitmapSize(KBToBytes(sheet.draftKB));
        SetImagesIndexed(sheet.imagesIndexed);

        if (sheet.primaryFirst != IsPrimaryImageFirst()) {
            SetPrimaryImageFirst(sheet.primaryFirst);
            PrimaryImageIsFirstChangeEvent event;
            Fire(&event);
        }

        // Template folders are switched just when the code changed, so confirming the sheet with
        // the same workspace leaves them as they are.
        if (sheet.workspaceCode != WorkspaceCode()) {
            SetWorkspaceCode(sheet.workspaceCode);
            JobWorkspace workspace;
            // A code the workspace list no longer holds has no template setting of its own.
            if (sheet.workspaceCode.isEmpty() || !m_app->FindWorkspace(sheet.workspaceCode, workspace)
                || (workspace.flags & JobWorkspace::UseDefaultTemplateFolders))
                m_app->UseDefaultTemplateFolders(QString());
            else
                m_app->UseWorkspaceTemplateFolders(sheet.workspaceCode, workspace.templatePath, QString());
        }

        PropertiesChangeEvent changed;
        Fire(&changed);
        SetModified();
    } catch (...) {
        ReportCurrentException();
    }
}
