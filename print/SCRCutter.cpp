/*
 * Numbers print jobs as batches and records their output pages both as barcode strips beside the
 * sheets and as lines of a text file. StartBatch takes a number from the settings and opens the
 * file, StartItem prepares an item's envelope texts, WriteLine advances the line counter and
 * appends a record, and EndBatch closes the file or deletes it after a failure. DrawBarcode and
 * GetHeaderPage read the batch number and line counter that those calls leave in the members, so
 * the order of calls matters. The setup dialog edits the same settings object that StartBatch
 * advances, and the destructor stores it in the profile.
 */
#include "print/SCRCutter.h"

#include "common/PathUtils.h"
#include "common/TextLines.h"
#include "common/Utilities.h"
#include "document/InfoSource.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/TextObject.h"
#include "platform/registry/Profile.h"
#include "platform/text/CodePage.h"
#include "platform/ui/MessageBox.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cerrno>
#include <charconv>
#include <cstdio>

namespace {

const QString &ScrCutterSection()
{
    static const QString section = QStringLiteral("Print\\Cutter\\SCR");
    return section;
}

constexpr int kScrEnvelopeChars = 80;

} // namespace

CSCRCutter::CHeaderPage::CHeaderPage(double width)
    : CPage(nullptr), m_size(jvqImage::UNITS_INCH, width, 3.5)
{
}

// Ignores the requested quality. The result is null when GetHeaderPage could not compose the
// image.
std::shared_ptr<jvqImage::IFrameObject> CSCRCutter::CHeaderPage::GetImage(std::int32_t)
{
    return m_image;
}

CSCRCutter::CSCRCutter() = default;

// Saving here also keeps the advanced batchNext, so the numbering goes on from there in the next
// run.
CSCRCutter::~CSCRCutter()
{
    SaveSettings();
    CloseFile();
    m_headerPage.reset();
}

void CSCRCutter::LoadSettings()
{
    const QString &section = ScrCutterSection();
    Settings &s = m_settings;
    s.path = GetProfileString(section, QStringLiteral("Path"), s.path);
    s.batchFrom = unsigned(GetProfileInt(section, QStringLiteral("Batch From"), int(s.batchFrom)));
    s.batchTo = unsigned(GetProfileInt(section, QStringLiteral("Batch To"), int(s.batchTo)));
    s.batchNext = unsigned(GetProfileInt(section, QStringLiteral("Batch Next"), int(s.batchNext)));
    s.otherSide = GetProfileInt(section, QStringLiteral("Other Side"), s.otherSide ? 1 : 0) != 0;
    // The four lines share one profile value, separated by tabs. The current lines are joined the
    // same way to serve as the default, so a missing entry splits back into what was there before.
    QString joined = s.lines[0] + QLatin1Char('\t') + s.lines[1] + QLatin1Char('\t') + s.lines[2] + QLatin1Char('\t')
        + s.lines[3];
    QString lines = GetProfileString(section, QStringLiteral("Lines"), joined);
    for (QString &line : s.lines)
        line = ExtractDelimitedField(lines, QLatin1Char('\t'));
    // Seventeen significant digits let the default survive the trip through text unchanged.
    // SaveSettings does not write this entry.
    s.headerWidth = ParseHeaderWidth(
        GetProfileString(section, QStringLiteral("Header Width"), QString::number(s.headerWidth, 'g', 17)));
}

void CSCRCutter::SaveSettings() const
{
    const QString &section = ScrCutterSection();
    const Settings &s = m_settings;
    WriteProfileString(section, QStringLiteral("Path"), s.path);
    WriteProfileInt(section, QStringLiteral("Batch From"), int(s.batchFrom));
    WriteProfileInt(section, QStringLiteral("Batch To"), int(s.batchTo));
    WriteProfileInt(section, QStringLiteral("Batch Next"), int(s.batchNext));
    WriteProfileInt(section, QStringLiteral("Other Side"), s.otherSide ? 1 : 0);
    WriteProfileString(section, QStringLiteral("Lines"),
                       s.lines[0] + QLatin1Char('\t') + s.lines[1] + QLatin1Char('\t') + s.lines[2]
                           + QLatin1Char('\t') + s.lines[3]);
}

double CSCRCutter::ParseHeaderWidth(const QString &text)
{
    // As the C run time reads a number in the "C" locale: leading blanks, then the longest
    // decimal number; anything else reads as 0.
    const QByteArray bytes = text.toLatin1();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand
    // first. For example, " +5.5in" gives 5.5, while "abc" or a number too large for a double
    // gives 0.
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    while (begin != end && (*begin == ' ' || *begin == '\t' || *begin == '\n' || *begin == '\r'))
        ++begin;
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    return result.ec == std::errc() ? value : 0.0;
}

QString CSCRCutter::CleanEnvelopeLine(const QString &text)
{
    // Cutting comes first and each replacement is one character for one, so the limit still holds
    // afterwards. "Smith, J" becomes "Smith_ J".
    QString line = text.left(kScrEnvelopeChars);
    for (QChar &c : line) {
        // A comma would split the field; a line break or other control character would forge
        // a line of its own in the batch file.
        if (c == QLatin1Char(',') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return line;
}

void CSCRCutter::CloseFile()
{
    // Clearing the pointer makes a second call harmless: the destructor calls this again after
    // EndBatch has already closed the file.
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

// Returns true for Cancel as well as OK. The dialog changes m_settings only when its checks pass,
// so Cancel needs no undoing here.
bool CSCRCutter::Setup(QWidget *parent)
{
    CSCRCutterSetupDlg dlg(m_settings, parent);
    dlg.exec();
    return true;
}

// A width of 0 selects the width from the settings. The text shows m_batch, so StartBatch has to
// run first. The cutter owns the page: the returned pointer is valid until the next call, EndBatch
// or the destructor.
CPage *CSCRCutter::GetHeaderPage(float width)
{
    const double w = width != 0 ? double(width) : m_settings.headerWidth;
    auto page = std::make_unique<CHeaderPage>(w);
    try {
        auto image = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, w, 3.5));
        auto text = jvqImage::CreateTextObject();
        if (image && text) {
            jvqImage::FONT_RECORD font;
            font.cbSize = 96;
            font.height = 290;
            font.SetFace(QStringLiteral("Courier New"));
            text->SetFont(font);
            text->SetText(QString::asprintf("Batch %d", int(m_batch)));
            // One line across most of the page: a box a fifth of the page wide broke the
            // number inside its words ("Bat", "ch", "327", "67").
            text->SetWrapMode(jvqImage::TEXT_WRAP_OFF);
            text->SetVerticalAlignment(jvqImage::TEXT_VALIGN_MIDDLE);
            const jvqImage::Frame frame(jvqImage::UNITS_PARENT, 0.5, 0.5, 0.9, 0.75);
            image->Add(text, QStringLiteral("batch"), frame, jvqImage::Placement{1, frame});
            page->SetImage(image);
        }
    } catch (const std::exception &) {
        // The page goes without an image: targets print nothing for it.
    }
    m_headerPage = std::move(page);
    return m_headerPage.get();
}

bool CSCRCutter::StartBatch(QWidget *)
{
    Settings &s = m_settings;
    // The number is used up before the folder and file are tried, so a failed start also moves
    // batchNext on. With a range of 32767 to 65530, batch 65530 makes the next value 65531, which
    // is past the end and goes back to 32767.
    m_batch = s.batchNext;
    s.batchNext = s.batchNext + 1;
    if (s.batchNext > s.batchTo)
        s.batchNext = s.batchFrom;
    // Only the folder and the number make the name: no job text reaches the path.
    m_filePath = QDir(s.path).filePath(QString::asprintf("%d.TXT", int(m_batch)));
    m_fileMade = m_file != nullptr;
    if (s.path.trimmed().isEmpty()) {
        errno = ENOENT;
        return false;
    }
    // Cleared first so that a stale code from an earlier call is not reported as the reason. If
    // the call fails without setting one, ENOENT stands in.
    errno = 0;
    if (!CreateFolderPath(s.path)) {
        if (!errno)
            errno = ENOENT;
        return false;
    }
    if (!m_file) {
        errno = 0;
        // Binary mode keeps the CR LF that WriteLine appends as it is. An existing file of the
        // same number, which can occur once the numbers have wrapped, is emptied.
        m_file = std::fopen(QFile::encodeName(m_filePath).constData(), "wb");
        if (!m_file) {
            if (!errno)
                errno = EIO;
            return false;
        }
        m_fileMade = true;
    }
    m_itemCount = 0;
    // Starting at -1 gives the header page index 0 and the first output page index 1.
    m_lineIndex = -1;
    return true;
}

bool CSCRCutter::EndBatch(bool ok)
{
    // The file is closed before it may be removed, which also flushes a successful batch.
    CloseFile();
    // A batch that never made its file (its start failed, or it was ended already) leaves
    // alone whatever file of that name there is.
    if (!ok && m_fileMade)
        QFile::remove(m_filePath);
    // Resetting the flag keeps a repeated call from deleting a file that the finished batch left
    // in place.
    m_fileMade = false;
    m_headerPage.reset();
    return true;
}

bool CSCRCutter::StartItem(CInfoSource *item)
{
    // Resetting the line count makes the item's next record carry the envelope texts.
    ++m_itemCount;
    m_itemLines = 0;
    for (int i = 0; i < 4; ++i) {
        // Cleaning follows expansion because the expanded text can itself bring in commas or line
        // breaks. Without an item the configured line is used unexpanded.
        const QString expanded = item ? item->ExpandText(m_settings.lines[i]) : m_settings.lines[i];
        m_envelope[i] = CleanEnvelopeLine(expanded);
    }
    return true;
}

// Nothing is recorded here; the records come from WriteLine.
bool CSCRCutter::AddPage(const QString &, int)
{
    return true;
}

bool CSCRCutter::WriteLine(const QString &, float length, int copies)
{
    // Advances even when the write fails later on. DrawBarcode encodes this counter, so a page's
    // WriteLine call has to come before its barcode is drawn. The header's call returns before
    // m_itemLines is touched, which leaves the envelope texts for the first real record.
    ++m_lineIndex;
    if (m_lineIndex == 0)
        return true; // the header page's line
    // The length is rounded to whole hundredths. The first page of the first item, 10.5 inches
    // long with 2 copies and the envelope texts A and B, gives "1,1,1050,0,1,0,0,0,0,0,0,2,A,B,,".
    QString line = QStringLiteral("%1,%2,%3,0,1,0,0,0,0,0,0,%4,")
                       .arg(m_lineIndex)
                       .arg(m_itemCount)
                       .arg(int(double(length) * 100 + 0.5))
                       .arg(copies);
    // Only an item's first record carries the texts. Later ones keep the commas with empty fields,
    // so every record has 16 fields. The texts are appended rather than passed to arg, so a "%1"
    // inside one stays literal.
    const bool envelope = m_itemLines == 0;
    for (int i = 0; i < 4; ++i) {
        if (i)
            line += QLatin1Char(',');
        if (envelope)
            line += m_envelope[i];
    }
    QByteArray bytes = text::ToWindows1252Lossy(line);
    bytes += "\r\n";
    ++m_itemLines;
    if (!m_file) {
        errno = EBADF;
        return false;
    }
    errno = 0;
    // Flushing after each record makes a full disk show up at the page concerned instead of at
    // closing time, where CloseFile ignores the result.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file) != size_t(bytes.size())
        || std::fflush(m_file) != 0) {
        if (!errno)
            errno = EIO;
        return false;
    }
    return true;
}

void CSCRCutter::DrawBarcode(QPainter *dc, const QRect &page, const QPointF &pageSizeInches, int side)
{
    if (!dc || side < 6 || side > 9 || pageSizeInches.x() <= 0 || pageSizeInches.y() <= 0)
        return;
    // The header page carries the batch number, other pages their line number. The dialog limits
    // batch numbers to 65530, so they fit the 16 data bits.
    const unsigned number = m_lineIndex == 0 ? m_batch : unsigned(m_lineIndex);
    // A cell is 0.05 inch in device pixels, the same as GetStripWidth. A page 3000 pixels and 10
    // inches wide has 300 pixels per inch, so a cell is 15 pixels wide. The full strip of 32 cells
    // is 1.6 inches long.
    const int mx = int(int(page.width() / pageSizeInches.x()) * 0.05);
    const int my = int(int(page.height() / pageSizeInches.y()) * 0.05);
    bool cells[32];
    // Eight alternating cells frame the data on each side. The leading group starts black and the
    // trailing group ends black, so both ends of the strip are visible whatever the number is.
    for (int i = 0; i < 4; ++i) {
        cells[2 * i] = true;
        cells[2 * i + 1] = false;
        cells[24 + 2 * i] = false;
        cells[24 + 2 * i + 1] = true;
    }
    for (int bit = 0; bit < 16; ++bit)
        cells[8 + bit] = ((number >> (15 - bit)) & 1u) == 0;

    // The far edges are computed because QRect::right and QRect::bottom give the last pixel
    // inside. The strip has to begin on the first pixel outside the page.
    const int left = page.left(), top = page.top();
    const int right = page.left() + page.width(), bottom = page.top() + page.height();
    const int midX = left + page.width() / 2, midY = top + page.height() / 2;
    dc->save();
    // The page rectangle is taken as device pixels, so any transform left on the painter would
    // move or scale the strip. The save and restore around it give the caller its state back.
    dc->resetTransform();
    for (int i = 0; i < 32; ++i) {
        if (!cells[i])
            continue;
        QRect cell;
        // Each strip is centred on its edge, 16 cells either side of the middle. The four
        // directions run anticlockwise round the page, so the strip reads the same way relative to
        // its edge on every side.
        switch (side) {
        case 6: // left of the page, downwards
            cell = QRect(left - mx, midY - 16 * my + i * my, mx, my);
            break;
        case 7: // right of the page, upwards
            cell = QRect(right, midY + 16 * my - (i + 1) * my, mx, my);
            break;
        case 8: // above the page, right to left
            cell = QRect(midX + 16 * mx - (i + 1) * mx, top - my, mx, my);
            break;
        default: // 9: below the page, left to right
            cell = QRect(midX - 16 * mx + i * mx, bottom, mx, my);
            break;
        }
        dc->fillRect(cell, Qt::black);
    }
    dc->restore();
}

// The dialog keeps a reference to the settings, which must outlive it. The fields hold copies
// until accept stores them.
CSCRCutterSetupDlg::CSCRCutterSetupDlg(CSCRCutter::Settings &settings, QWidget *parent)
    : QDialog(parent), m_settings(settings)
{
    setWindowTitle(QStringLiteral("SCR Cutter Setup"));
    const auto numberEdit = [](unsigned value, int id) {
        auto *edit = new QLineEdit(QString::number(value));
        edit->setObjectName(QString::number(id));
        // The validator admits an empty field and numbers too large for an unsigned int; accept
        // turns those away.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), edit));
        return edit;
    };
    auto *grid = new QGridLayout;
    m_path = new QLineEdit(settings.path);
    m_path->setObjectName(QString::number(IDC_PATH));
    auto *browse = new QPushButton(QStringLiteral("&Browse"));
    browse->setObjectName(QString::number(IDC_BROWSE));
    auto *pathLabel = new QLabel(QStringLiteral("TXT file &path:"));
    pathLabel->setBuddy(m_path);
    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_path, 0, 1, 1, 4);
    grid->addWidget(browse, 0, 5);

    m_from = numberEdit(settings.batchFrom, IDC_BATCH_FROM);
    m_to = numberEdit(settings.batchTo, IDC_BATCH_TO);
    m_next = numberEdit(settings.batchNext, IDC_BATCH_NEXT);
    const std::pair<const char *, QLineEdit *> numbers[] = {
        {"Use batch numbers &from:", m_from}, {"&to:", m_to}, {"&next:", m_next}};
    int column = 0;
    for (const auto &[label, edit] : numbers) {
        auto *l = new QLabel(QString::fromLatin1(label));
        l->setBuddy(edit);
        grid->addWidget(l, 1, column++);
        grid->addWidget(edit, 1, column++);
    }
    m_otherSide = new QCheckBox(QStringLiteral("Print barcode on oppsosite side"));
    m_otherSide->setObjectName(QString::number(IDC_OTHER_SIDE));
    m_otherSide->setChecked(settings.otherSide);
    grid->addWidget(m_otherSide, 2, 0, 1, 6);

    auto *group = new QGroupBox(QStringLiteral("Envelope text"));
    auto *lines = new QGridLayout(group);
    for (int i = 0; i < 4; ++i) {
        m_lines[i] = new QLineEdit(settings.lines[i]);
        m_lines[i]->setObjectName(QString::number(IDC_LINE_1 + i));
        auto *l = new QLabel(QStringLiteral("Line &%1:").arg(i + 1));
        l->setBuddy(m_lines[i]);
        lines->addWidget(l, i, 0);
        lines->addWidget(m_lines[i], i, 1);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(group);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSCRCutterSetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSCRCutterSetupDlg::reject);
    connect(browse, &QPushButton::clicked, this,
            [this] { m_path->setText(BrowseForFolderOrKeep(this, m_path->text(), QStringLiteral("Output path"))); });
}

void CSCRCutterSetupDlg::accept()
{
    // toUInt gives 0 for an empty or overflowing field, and the checks below refuse a 0 in any of
    // the three.
    const unsigned from = m_from->text().toUInt();
    const unsigned to = m_to->text().toUInt();
    const unsigned next = m_next->text().toUInt();
    // Returning through this skips QDialog::accept, so the dialog stays open with the offending
    // field selected.
    const auto refuse = [this](const QString &text, QLineEdit *field) {
        ShowMessageBox(text, QString(), MB_OK, this);
        field->setFocus();
        field->selectAll();
    };
    if (from < CSCRCutter::kLowestBatch)
        return refuse(QStringLiteral("Batch number 'from' must be >= %1").arg(CSCRCutter::kLowestBatch), m_from);
    if (to > CSCRCutter::kHighestBatch)
        return refuse(QStringLiteral("Batch number 'to' must be <= %1").arg(CSCRCutter::kHighestBatch), m_to);
    if (from > to)
        return refuse(QStringLiteral("Batch number 'from' must be < 'to'"), m_from);
    if (next < from || next > to)
        return refuse(QStringLiteral("'next' batch number be between 'from' - 'to' range"), m_next);
    // Stored only after all the checks have passed, so a refusal leaves the settings untouched.
    // This changes memory only; the profile is written when the cutter is destroyed.
    m_settings.path = m_path->text();
    m_settings.batchFrom = from;
    m_settings.batchTo = to;
    m_settings.batchNext = next;
    m_settings.otherSide = m_otherSide->isChecked();
    for (int i = 0; i < 4; ++i)
        m_settings.lines[i] = m_lines[i]->text();
    QDialog::accept();
}

void RegisterSCRCutter()
{
    CPrint::SetCutterMaker([]() -> std::unique_ptr<CPrint::CCutter> {
        auto cutter = std::make_unique<CSCRCutter>();
        // The constructor does not read the profile. Without this call the destructor would write
        // the built-in defaults over the stored settings.
        cutter->LoadSettings();
        return cutter;
    });
}
