/*
 * Turns a DEVMODE into a flat little-endian block and back, whatever the machine's own byte order.
 * ToBlock and FromBlock each spell out the same offsets, so a change to one needs the same change
 * in the other.
 */
#include "platform/printing/DevMode.h"

#include <QtEndian>

namespace {

// No bounds check: the caller must see that offset plus the size of T fits in the block.
template <class T>
void DevModePut(QByteArray &block, int offset, T value)
{
    qToLittleEndian(value, block.data() + offset);
}

template <class T>
T DevModeGet(const QByteArray &block, int offset)
{
    return qFromLittleEndian<T>(block.constData() + offset);
}

} // namespace

QByteArray DEVMODE::ToBlock() const
{
    // Bytes 6 and 7 are not written below; the zero fill gives them a fixed value.
    QByteArray block(kFixedSize, '\0');
    DevModePut<std::uint16_t>(block, 0, kVersion);
    DevModePut<std::uint16_t>(block, 2, kFixedSize);
    // The declared length always matches the bytes that follow, whatever dmDriverExtra says.
    DevModePut<std::uint16_t>(block, 4, static_cast<std::uint16_t>(driverExtra.size()));
    DevModePut<std::uint32_t>(block, 8, dmFields);
    // The order here is the block's layout and must match the list in FromBlock: twelve 2-byte
    // values from offset 12 end at 36, where dmMediaType starts.
    const std::int16_t fields[] = {dmOrientation, dmPaperSize, dmPaperLength, dmPaperWidth,
                                   dmScale,       dmCopies,    dmDefaultSource, dmPrintQuality,
                                   dmColor,       dmDuplex,    dmYResolution, dmCollate};
    int offset = 12;
    for (std::int16_t f : fields) {
        DevModePut<std::int16_t>(block, offset, f);
        offset += 2;
    }
    DevModePut<std::uint32_t>(block, 36, dmMediaType);
    return block + driverExtra;
}

std::optional<DEVMODE> DEVMODE::FromBlock(const QByteArray &block)
{
    // Has to come before the first DevModeGet, which reads unchecked.
    if (block.size() < kFixedSize)
        return std::nullopt;
    if (DevModeGet<std::uint16_t>(block, 0) != kVersion || DevModeGet<std::uint16_t>(block, 2) != kFixedSize)
        return std::nullopt;
    const std::uint16_t extra = DevModeGet<std::uint16_t>(block, 4);
    // With extra = 10 the block needs 50 bytes; a longer one is accepted and its surplus dropped
    // by mid() below.
    if (block.size() < kFixedSize + int(extra))
        return std::nullopt;
    DEVMODE dm;
    dm.dmDriverExtra = extra;
    dm.dmFields = DevModeGet<std::uint32_t>(block, 8);
    std::int16_t *fields[] = {&dm.dmOrientation, &dm.dmPaperSize, &dm.dmPaperLength, &dm.dmPaperWidth,
                              &dm.dmScale,       &dm.dmCopies,    &dm.dmDefaultSource, &dm.dmPrintQuality,
                              &dm.dmColor,       &dm.dmDuplex,    &dm.dmYResolution, &dm.dmCollate};
    int offset = 12;
    for (std::int16_t *f : fields) {
        *f = DevModeGet<std::int16_t>(block, offset);
        offset += 2;
    }
    dm.dmMediaType = DevModeGet<std::uint32_t>(block, 36);
    dm.driverExtra = block.mid(kFixedSize, extra);
    return dm;
}
