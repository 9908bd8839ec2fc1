/*
 * Builds the byte requests for the maker's printer driver, sends them and reads the replies. The
 * encoders only produce bytes and the readers only parse them; Send is where the device is called,
 * and the query functions join these steps. Nothing is kept between calls, so a repeated question
 * goes to the device again.
 */
#include "print/PrintEscape.h"

#include "platform/printing/PrinterDriver.h"

#include <QtEndian>

namespace print_escape {

namespace {

void AppendU32(QByteArray &bytes, std::uint32_t value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

QByteArray Request(std::uint32_t command)
{
    QByteArray bytes;
    AppendU32(bytes, command);
    bytes += DriverTag();
    return bytes;
}

} // namespace

QByteArray DriverTag()
{
    return QByteArrayLiteral("HARROWIND-DRIVER");
}

QByteArray DriverAnswer()
{
    return QByteArrayLiteral("HARROWIND-ANSWER");
}

QByteArray EncodeIdentify()
{
    return Request(kCmdIdentify);
}

QByteArray EncodeCutLimitsQuery()
{
    QByteArray bytes = Request(kCmdCutLimits);
    AppendU32(bytes, 1);
    return bytes;
}

// The counts of both kinds come before one shared position list, so at least one count is zero.
// Kind 2 with positions 1000 and 2500 gives the words 1, 0, 2, 1000, 2500, 0: 24 bytes after the
// 20-byte head. A kind other than 1 or 2 sends no positions, whatever the list holds.
QByteArray EncodeSoftCuts(int kind, const std::vector<std::uint32_t> &positions)
{
    QByteArray bytes = Request(kCmdSoftCuts);
    const std::uint32_t count = (kind == 1 || kind == 2) ? std::uint32_t(positions.size()) : 0;
    AppendU32(bytes, 1);
    AppendU32(bytes, kind == 1 ? count : 0);
    AppendU32(bytes, kind == 2 ? count : 0);
    for (std::uint32_t i = 0; i < count; ++i)
        AppendU32(bytes, positions[i]);
    AppendU32(bytes, 0);
    return bytes;
}

QByteArray EncodeNameQuery()
{
    return Request(kCmdNameQuery);
}

QByteArray EncodePageName(const QString &name)
{
    QByteArray bytes = Request(kCmdPageName);
    QByteArray text = name.toLocal8Bit();
    // The name ends at its first zero, as the driver reads it.
    const qsizetype zero = text.indexOf('\0');
    if (zero >= 0)
        text.truncate(zero);
    bytes += text;
    bytes.append('\0');
    return bytes;
}

bool IsDriverAnswer(const QByteArray &reply)
{
    return reply.size() >= 16 && reply.left(16) == DriverAnswer();
}

std::optional<CutLimits> ReadCutLimits(const QByteArray &reply)
{
    // The second limit ends at byte 16, so a shorter reply would be read past its end.
    if (reply.size() < 16)
        return std::nullopt;
    CutLimits limits;
    limits.kind1 = qFromLittleEndian<std::uint32_t>(reply.constData() + 8);
    limits.kind2 = qFromLittleEndian<std::uint32_t>(reply.constData() + 12);
    return limits;
}

std::optional<QByteArray> Send(printing::PrinterDevice &device, const QByteArray &request)
{
    QByteArray reply;
    // A positive result with an empty reply still counts as answered, so the readers check the
    // length.
    if (device.Escape(kEscape, request, &reply) > 0)
        return reply;
    return std::nullopt;
}

std::optional<CutLimits> QueryCutLimits(printing::PrinterDevice &device)
{
    const auto reply = Send(device, EncodeCutLimitsQuery());
    return reply ? ReadCutLimits(*reply) : std::nullopt;
}

bool IsOwnDriver(printing::PrinterDevice &device)
{
    const auto reply = Send(device, EncodeIdentify());
    return reply && IsDriverAnswer(*reply);
}

bool AcceptsCuts(printing::PrinterDevice &device, int kind)
{
    if (kind == 0 || !IsOwnDriver(device))
        return true;
    // Asked only of a driver that identified itself. A limit of 0 refuses the kind; an unanswered
    // query accepts it.
    const auto limits = QueryCutLimits(device);
    return !limits || limits->ForKind(kind) != 0;
}

} // namespace print_escape
