// Reads arbitrary bytes as an ICC profile, as a job's embedded profile and a chosen profile
// file are read: the program's own reader walks the header and tags and reads the texts
// (with and without the device filters of the profile lists), then the profile is opened
// for colour work, its texts and colorants asked, and a transform from it to sRGB (and a
// proof through it) is made and applied to a few pixels. Nothing may crash or raise, and no
// profile may cost more work or memory than its bytes describe: one whose counts claim more
// is refused before Little CMS reads it.
#include "color/ProfileTexts.h"
#include "common/IccReader.h"
#include "platform/icm/Icm.h"

#include <QCoreApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>

namespace {

void ReadTexts(const QByteArray &bytes)
{
    IccMemoryReader reader(bytes);
    IccDescriptionReader handler;
    ReadIccProfile(reader, handler);
    ProfileTexts texts;
    ReadProfileTexts(reader, {}, {}, texts);
    ReadProfileTexts(reader, {MakeIccSignature("mntr"), MakeIccSignature("prtr")}, {MakeIccSignature("RGB ")}, texts);
}

void UseForColour(const QByteArray &bytes)
{
    const icm::Profile profile = icm::Profile::FromBytes(bytes);
    if (!profile.IsValid())
        return;
    (void)profile.ColorSpace();
    (void)profile.DeviceClass();
    (void)profile.Colorants();
    (void)profile.Description();
    (void)profile.Copyright();
    (void)profile.Bytes();
    const icm::Profile srgb = icm::Profile::Srgb();
    QImage pixels(4, 2, QImage::Format_RGB32);
    for (int i = 0; i < 8; ++i)
        pixels.setPixel(i % 4, i / 4, qRgb(i * 36, 255 - i * 30, (i * 97) % 256));
    const icm::Transform transform =
        icm::Transform::Create(profile, srgb, icm::kIntentPerceptual, QImage::Format_RGB32);
    if (transform.IsValid())
        transform.Apply(pixels);
    const icm::Transform proof =
        icm::Transform::CreateProofing(srgb, srgb, profile, icm::kIntentRelativeColorimetric, QImage::Format_ARGB32);
    if (proof.IsValid()) {
        QImage alpha = pixels.convertToFormat(QImage::Format_ARGB32);
        proof.Apply(alpha);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadTexts(bytes);
    UseForColour(bytes);
    return 0;
}
