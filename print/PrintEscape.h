#pragma once
// The private printer escape of the maker's own printer driver: the requests the program
// sends and the readers of the driver's replies. Every request is a little-endian command
// code, the 16-byte driver tag, then the command's own words.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace printing {
class PrinterDevice;
}

namespace print_escape {

/// The escape number the maker's driver answers.
constexpr int kEscape = 0x7F00;

constexpr std::uint32_t kCmdIdentify = 0;
constexpr std::uint32_t kCmdCutLimits = 64;
constexpr std::uint32_t kCmdSoftCuts = 65;
constexpr std::uint32_t kCmdNameQuery = 48;
constexpr std::uint32_t kCmdPageName = 49;

/// The 16-byte tag every request carries, and the driver's 16-byte answer to command 0.
QByteArray DriverTag();
QByteArray DriverAnswer();

/// Command 0 (20 bytes): is this the maker's driver?
QByteArray EncodeIdentify();
/// Command 64 (24 bytes): how many soft cuts of each kind the driver takes on one sheet.
QByteArray EncodeCutLimitsQuery();
/// Command 65 (36 + 4 per cut): the soft cuts of the next sheet, positions in micrometres,
/// all of one kind (1 or 2; 0 sends none).
QByteArray EncodeSoftCuts(int kind, const std::vector<std::uint32_t> &positions);
/// Command 48 (20 bytes): asked before the page name is sent.
QByteArray EncodeNameQuery();
/// Command 49 (21 + length): the page name, zero-terminated, in the system's 8-bit code page.
QByteArray EncodePageName(const QString &name);

/// True when a reply to command 0 is the driver's answer.
bool IsDriverAnswer(const QByteArray &reply);

/// The reply to command 64: the largest numbers of soft cuts of kind 1 and of kind 2.
struct CutLimits
{
    std::uint32_t kind1 = 0;
    std::uint32_t kind2 = 0;
    /// The limit of a cut kind (1 or 2); 0 for any other kind.
    std::uint32_t ForKind(int kind) const { return kind == 1 ? kind1 : kind == 2 ? kind2 : 0; }
};
/// Nothing for a reply shorter than 16 bytes.
std::optional<CutLimits> ReadCutLimits(const QByteArray &reply);

/// Sends a request on the device; the reply when the driver answered (result above 0).
std::optional<QByteArray> Send(printing::PrinterDevice &device, const QByteArray &request);
/// Asks the maker's driver for its cut limits; nothing when not answered.
std::optional<CutLimits> QueryCutLimits(printing::PrinterDevice &device);
/// The maker's own driver: command 0 answered with the driver's answer.
bool IsOwnDriver(printing::PrinterDevice &device);
/// Whether the device takes cuts of the kind: any other driver, or one that does not
/// answer, does.
bool AcceptsCuts(printing::PrinterDevice &device, int kind);

} // namespace print_escape
