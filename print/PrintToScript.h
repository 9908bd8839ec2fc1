#pragma once
// CPrintToScript: the print target that writes a print run into one print-job file (".vqp")
// for the separate spooling program, which prints it later. The file is a compound file:
// "@Header" describes the job and lists every page with its copies, size and cut marks;
// "@Images" holds the page images (the engine's image collection, one entry "Page<n>" per
// page with its preview); "@Bitmaps" the print-quality pictures those images use, saved by
// the pages. The byte layout is in docs/print-job-file.md.
//
// The file is named after the job: "@" + title + "_" + four digits + ".vqp" in the
// print-job folder, never replacing a file that is there. A run that fails or is aborted
// leaves no file. UI thread only.

#include "print/PrintTo.h"

#include "engine/components/ImageCollection.h"
#include "platform/com/Guid.h"
#include "platform/storage/Storage.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CPrintToScript : public CPrintTo
{
public:
    /// The header's magic (five bytes, no length) and its tag text.
    static constexpr char kMagic[5] = {'@', 'q', 'z', 'x', '@'};
    static constexpr const char *kTag = "<print>";
    /// Header and page record versions: 0x0300 with a colour space of the job's own (header)
    /// or for a composite page (page record); else 0x0200.
    static constexpr std::uint16_t kVersionOwnSpace = 0x0300;
    static constexpr std::uint16_t kVersionPlain = 0x0200;
    /// The reserved header field as this program writes it.
    static constexpr std::uint32_t kReserved = 0;
    /// Profiles of the bitmap colour space larger than this are refused.
    static constexpr std::int64_t kMaxProfileBytes = 4194304;

    /// A new target, no file yet; null when memory runs out.
    static std::unique_ptr<CPrintToScript> Create(CTheDocument *doc);

    explicit CPrintToScript(CTheDocument *doc);
    ~CPrintToScript() override;

    bool Open() override;
    bool BeginOutput(CPrintingDlg *progress) override;
    bool OutputPage(CPrintingDlg *progress, CPage *page, int copies, int variant) override;
    /// Writes the page count and closes the file (ok), or closes and deletes it. False when
    /// the file could not be finished: the error is recorded and the file deleted.
    bool Close(bool ok) override;

    /// The file being written; empty before Open and after a failure.
    const QString &GetFileName() const { return m_fileName; }

    /// The header's check word: CRC-16 (polynomial 0x1021, start 0xFFFF, no reflection)
    /// of the job id's 16 bytes as stored followed by the reserved field's 4 bytes.
    static std::uint16_t CheckWord(const GUID &jobId, std::uint32_t reserved);
    /// The preview's pixel size of a page of w x h inches: about 512 KiB of 24-bit pixels.
    static QSize PreviewSize(double widthInches, double heightInches);
    /// The job title as it stands in a file name: the nine characters a name cannot hold
    /// replaced by "_".
    static QString SafeTitle(const QString &title);

    /// Where the file's numbers come from (tests fix them); empty restores the random ones.
    static void SetNumberSource(std::function<int()> source);

protected:
    /// The job's title: the job file's name without folder and extension, or "<untitled>".
    virtual QString JobTitle() const;
    bool CreateJobFile(const QString &folder);
    void WriteHeader();
    /// The bytes of the colour space's profile (id -2), read from the job or the file the
    /// colour settings name; failures raise ComError.
    QByteArray ColorProfileBytes(bool ownSpace);
    /// Releases everything and deletes the file.
    void Discard();
    void Release();

    QString m_fileName;
    std::shared_ptr<IStorage> m_storage;
    std::shared_ptr<IStream> m_header;
    std::unique_ptr<components::ImageCollection> m_pageWriter;
    std::shared_ptr<IStorage> m_bitmaps;
    int m_pageCount = 0;
    std::uint32_t m_pageCountPos = 0;
};
