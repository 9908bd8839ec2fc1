/*
 * Opens the printer's device and readies it for each page by editing a private copy of its
 * settings and resetting the device with them. Open comes first; PreparePage returns null while
 * there is no device. Each PreparePage writes the copies, settles paper and orientation, resets,
 * then compares the shape the device reports with the one wanted and may reset once more. The
 * settings copy lives on between pages, so a page starts from what the previous one left. The
 * paper arithmetic itself is done by the free functions of PaperChoice.
 */
#include "print/PageContext.h"

#include "platform/ui/MessageBox.h"
#include "print/PrintEscape.h"
#include "print/PrintSettings.h"

namespace {

// Win32's "the printer name is invalid" and "the data is invalid".
constexpr std::int32_t kErrorInvalidPrinterName = 1801;
constexpr std::int32_t kErrorInvalidData = 13;

} // namespace

CPgContext::CPgContext() = default;
CPgContext::~CPgContext() = default;

bool CPgContext::Open()
{
    m_printer = PrintSettings::Instance()->Printer;
    if (!m_printer.GetDevMode())
        m_printer.ValidateDevMode(nullptr);
    // A copy, so the changes made for each page do not reach the print settings. Default settings
    // stand in when the printer has none even after validation.
    m_devMode = m_printer.GetDevMode() ? *m_printer.GetDevMode() : DEVMODE();
    m_nDriverOrientation = 0;
    m_fOutputRotation = 0;
    // Stays 0 for other drivers or when the settings carry no orientation; OutputRotation then
    // yields no rotation.
    if (m_printer.IsDriverZ() && (m_devMode.dmFields & DEVMODE::DM_ORIENTATION))
        m_nDriverOrientation = m_devMode.dmOrientation;
    printing::PrinterDriver *driver = printing::CurrentPrinterDriver();
    // A missing driver and a device that cannot be made end in the same error below.
    m_dc = driver ? driver->CreateDevice(m_printer.GetName(), m_printer.GetDevMode()) : nullptr;
    if (!m_dc) {
        m_nLastError = kErrorInvalidPrinterName;
        ShowMessageBox(QStringLiteral("Cannot open printer"), QString(), MB_OK);
        return false;
    }
    return true;
}

bool CPgContext::SetCutSheet(float, float, int)
{
    return true;
}

void CPgContext::CommonStart(int copies)
{
    SetPageCopies(m_devMode, copies, PrintSettings::Instance()->PrintDPI);
}

// Needs an open device. On failure the edited settings stay in m_devMode and only the error code
// tells what happened.
bool CPgContext::Reset()
{
    if (m_dc->Reset(m_devMode))
        return true;
    m_nLastError = kErrorInvalidData;
    return false;
}

// Belongs after the last Reset, because the rotation is worked out from the final orientation.
printing::PrinterDevice *CPgContext::CommonEnd()
{
    // The device draws from the paper's corner: the full-page device has no offset to undo.
    m_fOutputRotation = OutputRotation(m_devMode, m_nDriverOrientation);
    return m_dc.get();
}

bool CPgContext::AcceptsCuts(const DEVMODE &devMode, int kind)
{
    if (kind == 0)
        return true;
    printing::PrinterDriver *driver = printing::CurrentPrinterDriver();
    // An information context with these settings answers for the sheet.
    auto info = driver ? driver->CreateDevice(m_printer.GetName(), &devMode) : nullptr;
    // Without a device to ask, the cuts count as accepted, so a failed query does not rule out a
    // paper.
    return !info || print_escape::AcceptsCuts(*info, kind);
}

// Read from the device, so the answer can change after each Reset. A square sheet counts as
// portrait.
bool CPgContext::DeviceLandscape() const
{
    const QSize physical = m_dc->Caps().physical;
    return physical.width() > physical.height();
}

printing::PrinterDevice *CDefaultPgContext::PreparePage(float width, float height, int copies, int)
{
    if (!m_dc)
        return nullptr;
    CommonStart(copies);
    const bool pageLandscape = width > height;
    const bool canTurn = (m_dc->Fields() & DEVMODE::DM_ORIENTATION) != 0;
    bool turned = false;
    // An 11 x 8.5 in page on a device reporting a tall sheet differs in shape, so orientation 1
    // becomes 2. A square page counts as portrait.
    if (pageLandscape != DeviceLandscape() && canTurn) {
        m_devMode.dmOrientation = TurnOrientation(m_devMode, DeviceLandscape());
        m_devMode.dmFields |= DEVMODE::DM_ORIENTATION;
        turned = true;
    }
    if (!Reset())
        return nullptr;
    if (turned && pageLandscape != DeviceLandscape()) {
        // The driver kept its shape: give it back the orientation it had.
        m_devMode.dmOrientation = TurnOrientation(m_devMode, DeviceLandscape());
        m_devMode.dmFields |= DEVMODE::DM_ORIENTATION;
        if (!Reset())
            return nullptr;
    }
    return CommonEnd();
}

bool CPaperPickerPgContext::Open()
{
    if (!CPgContext::Open())
        return false;
    // Read once here and reused for every page, so PreparePage does not ask the device for its
    // list again.
    m_papers = PapersInInches(m_dc->Papers());
    return true;
}

printing::PrinterDevice *CPaperPickerPgContext::PreparePage(float width, float height, int copies, int cutKind)
{
    if (!m_dc)
        return nullptr;
    CommonStart(copies);
    // Writes the chosen paper and orientation into m_devMode; the returned size is kept for the
    // shape check after the reset. It is empty when no paper could be chosen.
    const auto paper = ChoosePaper(m_devMode, m_papers, width, height, cutKind,
                                   PrintSettings::Instance()->UseCustomSizesOnly,
                                   [this](const DEVMODE &dm, int kind) { return AcceptsCuts(dm, kind); });
    if (!Reset())
        return nullptr;
    const QSize physical = m_dc->Caps().physical;
    // Squares are left out, as they have no long side to compare.
    if ((m_devMode.dmFields & DEVMODE::DM_ORIENTATION) && physical.width() != physical.height() && paper &&
        paper->width != paper->height) {
        const bool paperWide = paper->width > paper->height;
        const bool deviceWide = physical.width() > physical.height();
        bool changed = false;
        // With orientation 1 the device should report the paper's own shape, with 2 the opposite.
        // An 8.5 x 11 in paper at orientation 1 on a device reporting a wide sheet is therefore
        // switched to 2.
        if (m_devMode.dmOrientation == 1 && paperWide != deviceWide) {
            m_devMode.dmOrientation = 2;
            changed = true;
        } else if (m_devMode.dmOrientation == 2 && paperWide == deviceWide) {
            m_devMode.dmOrientation = 1;
            changed = true;
        }
        if (changed) {
            m_devMode.dmFields |= DEVMODE::DM_ORIENTATION;
            if (!Reset())
                return nullptr;
        }
    }
    return CommonEnd();
}

// Has to run before the sheet's pages are prepared: PreparePage reads m_sheet, which holds until
// the next call.
bool CCustomSizerPgContext::SetCutSheet(float width, float height, int kind)
{
    m_sheet = FixCutSheet(width, height, kind, m_dc ? m_dc->MaxExtent() : QSize(), m_nDriverOrientation);
    return true;
}

printing::PrinterDevice *CCustomSizerPgContext::PreparePage(float width, float height, int copies, int cutKind)
{
    if (!m_dc)
        return nullptr;
    CommonStart(copies);
    const QSize max = ClampExtent(m_dc->MaxExtent());
    SizeCustomPaper(m_devMode, m_sheet, width, height, cutKind, max,
                    [this](const DEVMODE &dm, int kind) { return AcceptsCuts(dm, kind); });
    if (!Reset())
        return nullptr;
    const std::uint32_t custom = DEVMODE::DM_PAPERLENGTH | DEVMODE::DM_PAPERWIDTH;
    const QSize physical = m_dc->Caps().physical;
    if ((m_devMode.dmFields & custom) == custom && physical.width() != physical.height()) {
        const bool paperWide = m_devMode.dmPaperLength < m_devMode.dmPaperWidth;
        // Landscape swaps the expected shape. Width 2159 and length 2794 is tall, so at
        // orientation 2 a wide sheet is expected; if the device reports a tall one, the
        // orientation flips to 1.
        const bool expectWide = paperWide != (m_devMode.dmOrientation == 2);
        if (expectWide != (physical.width() > physical.height())) {
            m_devMode.dmOrientation = m_devMode.dmOrientation == 1 ? 2 : 1;
            if (!Reset())
                return nullptr;
        }
    }
    // CommonEnd overwrites the rotation, so the earlier value is set aside for
    // CustomOutputRotation, which returns it when no driver orientation is known.
    const float rotation = m_fOutputRotation;
    CommonEnd();
    m_fOutputRotation = CustomOutputRotation(m_devMode, m_nDriverOrientation, rotation);
    return m_dc.get();
}

std::unique_ptr<CPgContext> MakePageContext(int pickBestSize)
{
    switch (pickBestSize) {
    case 1:
        return std::make_unique<CPaperPickerPgContext>();
    case 2:
        return std::make_unique<CCustomSizerPgContext>();
    default:
        return std::make_unique<CDefaultPgContext>();
    }
}
