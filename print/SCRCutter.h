#pragma once
// CSCRCutter: the SCR print cutter. Each print job is one batch: a header page "Batch n"
// printed first, a 16-bit barcode beside every output page, and a text file "n.TXT" in the
// cutter's folder listing every output page (line number, item, length in hundredths of an
// inch, copies and the item's envelope texts), CR LF lines in Windows-1252. Batch numbers
// run from "Batch From" to "Batch To" and wrap round. Its settings live in
// "Print\Cutter\SCR" and are written back when the cutter is released.
//
// UI thread only.

#include "composite/Page.h"
#include "design/CutMarks.h"
#include "print/Cutter.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdio>
#include <memory>

class QCheckBox;
class QLineEdit;

class CSCRCutter : public CPrint::CCutter
{
public:
    /// The cutter's settings, one set for the program run.
    struct Settings
    {
        QString path;
        unsigned int batchFrom = 32767;
        unsigned int batchTo = 65530;
        unsigned int batchNext = 32767;
        bool otherSide = false;
        std::array<QString, 4> lines;
        double headerWidth = 5.0;
    };

    /// The batch header page: width by 3.5 inches showing "Batch n"; no job behind it.
    class CHeaderPage : public CPage
    {
    public:
        explicit CHeaderPage(double width);
        jvqImage::TJvqSize GetPageSize() override { return m_size; }
        std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t quality) override;
        CUTMARKS GetCutMarks() override { return m_cutMarks; }

        void SetImage(std::shared_ptr<jvqImage::IFrameObject> image) { m_image = std::move(image); }

    private:
        jvqImage::TJvqSize m_size;
        std::shared_ptr<jvqImage::IFrameObject> m_image;
        CUTMARKS m_cutMarks;
    };

    static constexpr unsigned int kLowestBatch = 32767;
    static constexpr unsigned int kHighestBatch = 65530;

    CSCRCutter();
    /// Writes the settings back, closes the batch file and frees the header page.
    ~CSCRCutter() override;

    /// The settings from "Print\Cutter\SCR", each keeping its current value when missing.
    void LoadSettings();
    void SaveSettings() const;
    Settings &GetSettings() { return m_settings; }

    bool Setup(QWidget *parent) override;
    double GetStripWidth() override { return 0.05; }
    bool IsOtherSide() override { return m_settings.otherSide; }
    bool QueryFlag() override { return true; }
    CPage *GetHeaderPage(float width) override;
    bool NamesPieces() override { return false; }
    /// Takes the next batch number and opens its text file; false (errno set) when the
    /// folder or the file cannot be made.
    bool StartBatch(QWidget *parent) override;
    bool EndBatch(bool ok) override;
    bool StartItem(CInfoSource *item) override;
    bool AddPage(const QString &title, int pieces) override;
    /// Writes one line of the batch file; false (errno set) when it cannot be written.
    bool WriteLine(const QString &name, float length, int copies) override;
    void DrawBarcode(QPainter *dc, const QRect &page, const QPointF &pageSizeInches, int side) override;

    unsigned int GetBatch() const { return m_batch; }
    QString GetFilePath() const { return m_filePath; }

    /// An envelope line as the batch file takes it: at most 80 characters; commas and
    /// control characters (line breaks among them) become "_".
    static QString CleanEnvelopeLine(const QString &text);
    /// Leading decimal number of the text as the C run time reads it; 0 when none.
    static double ParseHeaderWidth(const QString &text);

private:
    void CloseFile();

    std::unique_ptr<CHeaderPage> m_headerPage;
    QString m_filePath;
    std::FILE *m_file = nullptr;
    // The batch file was made by this batch: only then does a failed batch delete it.
    bool m_fileMade = false;
    unsigned int m_batch = 0;
    int m_itemCount = 0;
    int m_lineIndex = -1;
    int m_itemLines = 0;
    std::array<QString, 4> m_envelope;
    Settings m_settings;
};

/// "SCR Cutter Setup": the batch file folder, the batch number range, the barcode side
/// and the four envelope lines. OK checks the numbers and stores them in the settings.
class CSCRCutterSetupDlg : public QDialog
{
public:
    enum : int {
        IDC_PATH = 3755,
        IDC_BROWSE = 3756,
        IDC_OTHER_SIDE = 3758,
        IDC_BATCH_FROM = 3759,
        IDC_BATCH_TO = 3760,
        IDC_BATCH_NEXT = 3761,
        IDC_LINE_1 = 3767, // the envelope lines, one after another
        IDC_LINE_2 = 3768,
        IDC_LINE_3 = 3769,
        IDC_LINE_4 = 3770,
    };

    CSCRCutterSetupDlg(CSCRCutter::Settings &settings, QWidget *parent = nullptr);
    void accept() override;

private:
    CSCRCutter::Settings &m_settings;
    QLineEdit *m_path = nullptr;
    QLineEdit *m_from = nullptr;
    QLineEdit *m_to = nullptr;
    QLineEdit *m_next = nullptr;
    QCheckBox *m_otherSide = nullptr;
    std::array<QLineEdit *, 4> m_lines{};
};

/// Registers the SCR cutter as the cutter the print settings make.
void RegisterSCRCutter();
