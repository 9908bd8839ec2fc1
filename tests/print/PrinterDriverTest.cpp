// The printer driver behind the printer records: unknown printers, the driver's dialog on a
// printer (cancel, OK with a changed orientation), the "(Z)" family, the private escape's
// requests byte for byte and the recognition of the maker's own driver.

#include "PrintTestSupport.h"
#include "PrinterTestSupport.h"

#include "print/PrintEscape.h"
#include "print/PrinterDevice.h"

#include <gtest/gtest.h>

#include <QPrinter>

using namespace printtest;

namespace {

// Spaces only group the digits for the reader and are dropped before decoding, so "01000000
// 02000000" gives eight bytes.
QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

// Sixteen ASCII bytes without a terminator. In each expected request below they follow the
// four-byte command word, so a request without arguments is 4 + 16 = 20 bytes.
QByteArray Tag()
{
    return QByteArrayLiteral("HARROWIND-DRIVER");
}

// The starting block for several tests: orientation 1, paper 1, both flagged as set in dmFields,
// plus private bytes that an edit must carry through. Copies and print quality are not set here,
// so finding them in a result means the edit supplied them.
DEVMODE PortraitLetter()
{
    DEVMODE dm;
    dm.dmFields = DEVMODE::DM_ORIENTATION | DEVMODE::DM_PAPERSIZE;
    dm.dmOrientation = 1;
    dm.dmPaperSize = 1;
    dm.driverExtra = QByteArrayLiteral("driver's own");
    // Taken from the bytes themselves, 12 here, so the declared length and the data agree when
    // ToBlock writes the block.
    dm.dmDriverExtra = std::uint16_t(dm.driverExtra.size());
    return dm;
}

} // namespace

TEST(PrinterDriver, UnknownPrinterLeavesTheRecordAlone)
{
    ScopedAppSettings settings;
    printing::QtPrinterDriver qt([](QPrinter &, QWidget *) { return true; });
    ScopedDriver installed(&qt);
    PRINTERDEVICE printer(QStringLiteral("No Such Printer 7f3a"));
    printer.SetDevModeBlock(PortraitLetter().ToBlock());
    // Read back through the getter rather than kept from ToBlock, so the later comparison measures
    // only what the failed calls did.
    const QByteArray before = printer.GetDevModeBlock();
    EXPECT_FALSE(printer.EditProperties(nullptr));
    EXPECT_FALSE(printer.ValidateDevMode(nullptr));
    EXPECT_FALSE(printer.IsDriverZ());
    EXPECT_EQ(printer.GetDevModeBlock(), before);
    EXPECT_TRUE(printer.GetDeviceIcmProfile().isEmpty());
    EXPECT_EQ(qt.CreateDevice(printer.GetName(), nullptr), nullptr);
}

TEST(PrinterDriver, DialogOnAPrinterKeepsWhatTheOperatorChose)
{
    // Paper numbers with their sizes in tenths of a millimetre: A4, 210 x 297 mm, is 2100 x 2970.
    // The numbers are what dmPaperSize holds, so choosing A4 in the dialog must come back as 9.
    const std::vector<printing::DevicePaper> papers = {{1, InchesToTenths(8.5, 11)}, {9, QSize(2100, 2970)}};
    const QByteArray current = PortraitLetter().ToBlock();

    // Cancel: nothing comes back, so the record keeps its block.
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        int shown = 0;
        // The fourth argument decides whether the dialog is run at all. With true the callback is
        // called once, and its false return becomes an empty result.
        const auto result = printing::EditPrinterProperties(
            printer, papers, current, true, [&](QPrinter &p, QWidget *) {
                ++shown;
                // The dialog opens on the block's settings.
                EXPECT_EQ(p.pageLayout().orientation(), QPageLayout::Portrait);
                EXPECT_EQ(p.pageLayout().pageSize().windowsId(), 1);
                return false;
            },
            nullptr);
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(result);
    }
    // OK with landscape, A4, two copies: kept in the block with the driver's bytes.
    {
        // A fresh printer, so nothing set during the cancelled round can reach this one.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const auto result = printing::EditPrinterProperties(
            printer, papers, current, true, [](QPrinter &p, QWidget *) {
                p.setPageOrientation(QPageLayout::Landscape);
                p.setPageSize(QPageSize(QPageSize::A4));
                p.setCopyCount(2);
                return true;
            },
            nullptr);
        // ASSERT rather than EXPECT because the result is dereferenced on the next line.
        ASSERT_TRUE(result);
        const auto dm = DEVMODE::FromBlock(*result);
        ASSERT_TRUE(dm);
        EXPECT_EQ(dm->dmOrientation, 2);
        // The flag is checked along with the value, since a DEVMODE member counts only when its
        // bit in dmFields is set.
        EXPECT_TRUE(dm->dmFields & DEVMODE::DM_ORIENTATION);
        EXPECT_EQ(dm->dmPaperSize, 9);
        EXPECT_TRUE(dm->dmFields & DEVMODE::DM_PAPERSIZE);
        EXPECT_EQ(dm->dmCopies, 2);
        // The input block named no quality, so this value was filled in from the printer. Only its
        // sign is checked because the number depends on the printer's resolution.
        EXPECT_GT(dm->dmPrintQuality, 0);
        EXPECT_EQ(dm->driverExtra, QByteArrayLiteral("driver's own"));
    }
    // Validation without a block: the printer's defaults, no dialog.
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::Letter));
        // The callback assigns this flag and returns it, so a dialog run by mistake would show up
        // here even though the result would look like an OK.
        bool shown = false;
        const auto result = printing::EditPrinterProperties(
            printer, papers, QByteArray(), false, [&](QPrinter &, QWidget *) { return shown = true; }, nullptr);
        ASSERT_TRUE(result);
        EXPECT_FALSE(shown);
        const auto dm = DEVMODE::FromBlock(*result);
        ASSERT_TRUE(dm);
        EXPECT_EQ(dm->dmPaperSize, 1);
        EXPECT_EQ(dm->dmOrientation, 1);
    }
}

TEST(PrinterDriver, RecordTakesTheDriversAnswerOnlyOnOk)
{
    ScopedAppSettings settings;
    FakeDriver driver;
    // The key is the printer's name and the value its driver's name. EnumPrinters at the end must
    // give the key, "Sheet", and not "Acme Sheet".
    driver.driverNames[QStringLiteral("Sheet")] = QStringLiteral("Acme Sheet");
    ScopedDriver installed(&driver);
    PRINTERDEVICE printer(QStringLiteral("Sheet"));
    printer.SetDevModeBlock(PortraitLetter().ToBlock());
    const QByteArray before = printer.GetDevModeBlock();

    // Refusal comes first, on the same record, so the block compared here is still the one set
    // above. The accepted round then has to change it from orientation 1 to 2.
    driver.dialogAccepts = false;
    EXPECT_FALSE(printer.EditProperties(nullptr));
    EXPECT_EQ(printer.GetDevModeBlock(), before);

    driver.dialogAccepts = true;
    driver.dialogLandscape = true;
    EXPECT_TRUE(printer.EditProperties(nullptr));
    ASSERT_NE(printer.GetDevMode(), nullptr);
    EXPECT_EQ(printer.GetDevMode()->dmOrientation, 2);
    EXPECT_TRUE(printer.GetDevMode()->dmFields & DEVMODE::DM_ORIENTATION);
    EXPECT_EQ(PRINTERDEVICE::EnumPrinters(), std::vector<QString>{QStringLiteral("Sheet")});
}

// The family is read from the driver's name, not the printer's. "Acme (Z) 1" matches inside a
// longer name, "acme (z)" fails on case alone, and "other" has no driver registered.
TEST(PrinterDriver, DriverZFamilyIsCaseExact)
{
    ScopedAppSettings settings;
    FakeDriver driver;
    driver.driverNames[QStringLiteral("Z")] = QStringLiteral("Acme (Z) 1");
    driver.driverNames[QStringLiteral("z")] = QStringLiteral("acme (z)");
    ScopedDriver installed(&driver);
    EXPECT_TRUE(PRINTERDEVICE(QStringLiteral("Z")).IsDriverZ());
    EXPECT_FALSE(PRINTERDEVICE(QStringLiteral("z")).IsDriverZ());
    EXPECT_FALSE(PRINTERDEVICE(QStringLiteral("other")).IsDriverZ());
}

TEST(PrintEscape, RequestsByteForByte)
{
    struct Case
    {
        const char *what;
        QByteArray bytes;
        QByteArray expected;
    };
    // All words are little-endian. A cuts request holds the command, the tag, a word of 1, the
    // count of kind-1 cuts, the count of kind-2 cuts, the positions and a closing zero word. For
    // kind 2 with two cuts the counts are 0 and 2, and 25400 = 0x6338 is written as 38 63 00 00. A
    // page name is sent as its characters with a terminating zero, so "AB" becomes 41 42 00.
    const Case cases[] = {
        {"identify", print_escape::EncodeIdentify(), Hex("00000000") + Tag()},
        {"cut limits", print_escape::EncodeCutLimitsQuery(), Hex("40000000") + Tag() + Hex("01000000")},
        {"kind-2 cuts", print_escape::EncodeSoftCuts(2, {25400, 63500}),
         Hex("41000000") + Tag() + Hex("01000000 00000000 02000000 38630000 0CF80000 00000000")},
        {"kind-1 cut", print_escape::EncodeSoftCuts(1, {1}),
         Hex("41000000") + Tag() + Hex("01000000 01000000 00000000 01000000 00000000")},
        {"no cuts", print_escape::EncodeSoftCuts(0, {}),
         Hex("41000000") + Tag() + Hex("01000000 00000000 00000000 00000000")},
        {"name query", print_escape::EncodeNameQuery(), Hex("30000000") + Tag()},
        {"page name", print_escape::EncodePageName(QStringLiteral("AB")), Hex("31000000") + Tag() + Hex("414200")},
    };
    // Compared as spaced hex text so that a failure prints readable bytes beside the case's name.
    for (const Case &c : cases)
        EXPECT_EQ(c.bytes.toHex(' '), c.expected.toHex(' ')) << c.what;
    // The lengths are stated as plain numbers, apart from the table's helpers. Two cuts give 4 +
    // 16 + 4 + 4 + 4 + 8 + 4 = 44, and no cuts drops the 8 bytes of positions for 36.
    EXPECT_EQ(print_escape::EncodeIdentify().size(), 20);
    EXPECT_EQ(print_escape::EncodeCutLimitsQuery().size(), 24);
    EXPECT_EQ(print_escape::EncodeSoftCuts(2, {25400, 63500}).size(), 44);
    EXPECT_EQ(print_escape::EncodeSoftCuts(0, {}).size(), 36);
    EXPECT_EQ(print_escape::EncodePageName(QStringLiteral("AB")).size(), 23);
}

TEST(PrintEscape, RepliesAndTheOwnDriver)
{
    auto log = std::make_shared<DeviceLog>();
    RecordingDevice other(log, {});
    EXPECT_FALSE(PRINTERDEVICE::IsOwnDriver(other));
    // A device that is not the maker's sets no limit, so the cuts count as accepted here.
    EXPECT_TRUE(print_escape::AcceptsCuts(other, 1));

    RecordingDevice own(log, {});
    own.ownDriver = true;
    // A limit of zero refuses the kind outright, while kind 2 passes with its limit of 3. Kind 0
    // means no cuts and needs no limit, so it is accepted whatever the device reports.
    own.cutLimitKind1 = 0;
    own.cutLimitKind2 = 3;
    EXPECT_TRUE(PRINTERDEVICE::IsOwnDriver(own));
    // Both devices write to one log, so the last entry belongs to the call just made on this
    // device.
    EXPECT_EQ(log->escapes.back(), print_escape::EncodeIdentify());
    EXPECT_FALSE(print_escape::AcceptsCuts(own, 1));
    EXPECT_TRUE(print_escape::AcceptsCuts(own, 2));
    EXPECT_TRUE(print_escape::AcceptsCuts(own, 0));

    EXPECT_TRUE(print_escape::IsDriverAnswer(QByteArrayLiteral("HARROWIND-ANSWER")));
    EXPECT_FALSE(print_escape::IsDriverAnswer(QByteArrayLiteral("HARROWIND-DRIVER")));
    // Fifteen of the sixteen bytes: a truncated answer is refused, as is the request's own tag
    // echoed back.
    EXPECT_FALSE(print_escape::IsDriverAnswer(QByteArrayLiteral("HARROWIND-ANSWE")));
    EXPECT_FALSE(print_escape::IsDriverAnswer(QByteArray()));
    // The limits are the third and fourth words of the reply, here 2 and 5. A reply too short to
    // hold them, such as the two bytes below, gives no value instead of zero limits.
    const auto limits = print_escape::ReadCutLimits(Hex("00000000 00000000 02000000 05000000"));
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->kind1, 2u);
    EXPECT_EQ(limits->kind2, 5u);
    EXPECT_FALSE(print_escape::ReadCutLimits(Hex("0000")));

    // A device that answers command 0 with something else is not the maker's driver.
    class Wrong : public RecordingDevice
    {
    public:
        using RecordingDevice::RecordingDevice;
        // The call reports success and the reply has the expected sixteen bytes, so only comparing
        // the content can reject it.
        int Escape(int, const QByteArray &, QByteArray *reply) override
        {
            *reply = QByteArrayLiteral("SOMEONE-ELSE-ANS");
            return 1;
        }
    };
    Wrong wrong(log, {});
    EXPECT_FALSE(PRINTERDEVICE::IsOwnDriver(wrong));
}
