#pragma once
// Helpers of the colour-management tests: job files read and changed from outside the
// program, profile bytes, and a scope that puts the colour settings and the cache back.

#include "color/ColorManagementSettings.h"
#include "color/IcmCache.h"
#include "color/IcmPrintSettings.h"
#include "color/JobColour.h"
#include "document/Document.h"
#include "platform/com/ProcessWide.h"
#include "platform/icm/Icm.h"
#include "platform/storage/Storage.h"
#include "tests/support/StoredBytes.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QImage>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace colortest {

inline const QString kSystemFolder = QStringLiteral("/usr/share/color/icc");

using storedbytes::FileBytes;

inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray Id(qint32 id)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((quint32(id) >> (8 * i)) & 0xFF);
    return out;
}

using storedbytes::StreamBytes;

/// Writes (or with a null array removes) the element "a/b" of a job file, creating the
/// storage when needed.
inline void PutStream(const QString &file, const QString &path, const QByteArray &bytes)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), S_OK);
    const QStringList parts = path.split(QLatin1Char('/'));
    std::shared_ptr<IStorage> storage = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        std::shared_ptr<IStorage> sub;
        if (FAILED(storage->OpenStorage(parts[i], STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub))) {
            ASSERT_EQ(storage->CreateStorage(parts[i], STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub), S_OK);
        }
        storage = sub;
    }
    if (bytes.isNull()) {
        storage->DestroyElement(parts.back());
    } else {
        std::shared_ptr<IStream> s;
        ASSERT_EQ(storage->CreateStream(parts.back(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, s), S_OK);
        std::uint32_t written = 0;
        ASSERT_EQ(s->Write(bytes.constData(), std::uint32_t(bytes.size()), &written), S_OK);
    }
    storage.reset();
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
}

/// Restores the colour settings, the print settings, the colour folders, the display profile
/// and the cache when a test ends.
class ColourScope
{
public:
    ColourScope() : m_saved(ColorManagementSettings::Instance())
    {
        SetIcmPrintSettings(&print);
        IcmCache::Instance().ReleaseAll();
    }
    ~ColourScope()
    {
        IcmManager::Instance().AttachToDocument(nullptr);
        ColorManagementSettings::Instance() = m_saved;
        SetIcmPrintSettings(nullptr);
        IcmCache::Instance().ReleaseAll();
    }
    IcmPrintSettingsRecord print;

private:
    ColorManagementSettings m_saved;
    // The colour folders and the display's profile a test sets go back with the scope.
    ScopedProcessWide<QStringList> m_folders{icm::SetColorFoldersForTesting, QStringList()};
    ScopedProcessWide<std::function<QByteArray()>> m_display{icm::SetDisplayProfileProviderForTesting,
                                                             std::function<QByteArray()>()};
};

} // namespace colortest

namespace cmyk {

// A CMYK printer profile the tests write themselves (no distribution file needed): a printer
// with dull inks: its device colours are the sRGB ones squeezed into 0.2 to
// 0.8, so saturated and very dark colours come back changed. Written as an ICC output
// profile by lcms2 itself, from a conversion through Lab both ways.
constexpr double kLow = 0.2, kHigh = 0.8;

struct Legs
{
    cmsHTRANSFORM toLab = nullptr;
    cmsHTRANSFORM fromLab = nullptr;
};

inline cmsInt32Number DeviceToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = kLow + (kHigh - kLow) * (1 - in[i] / 65535.0) * (1 - k);
    cmsCIELab lab;
    cmsDoTransform(static_cast<Legs *>(cargo)->toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    return 1;
}

inline cmsInt32Number LabToDevice(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    cmsCIELab lab;
    cmsLabEncoded2Float(&lab, in);
    double rgb[3];
    cmsDoTransform(static_cast<Legs *>(cargo)->fromLab, &lab, rgb, 1);
    for (double &v : rgb)
        v = std::clamp((v - kLow) / (kHigh - kLow), 0.0, 1.0);
    const double k = 1 - std::max({rgb[0], rgb[1], rgb[2]});
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(std::lround(k < 1 ? (1 - rgb[i] - k) / (1 - k) * 65535 : 0));
    out[3] = cmsUInt16Number(std::lround(k * 65535));
    return 1;
}

inline QByteArray PrinterProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    Legs legs{cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0),
              cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)};
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Dull CMYK test printer");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);

    cmsPipeline *toPcs = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage *toPcsTable = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(toPcsTable, DeviceToLab, &legs, 0);
    // The table between identity curves: the layout an AToB table is written in.
    cmsPipelineInsertStage(toPcs, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(toPcs, cmsAT_END, toPcsTable);
    cmsPipelineInsertStage(toPcs, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, toPcs);
    cmsPipeline *toDevice = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage *toDeviceTable = cmsStageAllocCLut16bit(nullptr, 17, 3, 4, nullptr);
    cmsStageSampleCLut16bit(toDeviceTable, LabToDevice, &legs, 0);
    cmsPipelineInsertStage(toDevice, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(toDevice, cmsAT_END, toDeviceTable);
    cmsPipelineInsertStage(toDevice, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsWriteTag(profile, cmsSigBToA0Tag, toDevice);

    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(qsizetype(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsPipelineFree(toPcs);
    cmsPipelineFree(toDevice);
    cmsMLUfree(description);
    cmsCloseProfile(profile);
    cmsDeleteTransform(legs.toLab);
    cmsDeleteTransform(legs.fromLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

// What the printer makes of the pixels (sRGB), seen in sRGB: lcms2's own two legs, into
// the printer at the intent and back out relatively.
inline QImage Printed(const QByteArray &printer, int intent, QImage pixels)
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE device = cmsOpenProfileFromMem(printer.constData(), cmsUInt32Number(printer.size()));
    cmsHTRANSFORM in = cmsCreateTransform(srgb, TYPE_RGB_8, device, TYPE_CMYK_16, cmsUInt32Number(intent), 0);
    cmsHTRANSFORM out = cmsCreateTransform(device, TYPE_CMYK_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    pixels = pixels.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < pixels.height(); ++y) {
        std::vector<std::uint16_t> ink(std::size_t(pixels.width()) * 4);
        cmsDoTransform(in, pixels.scanLine(y), ink.data(), cmsUInt32Number(pixels.width()));
        cmsDoTransform(out, ink.data(), pixels.scanLine(y), cmsUInt32Number(pixels.width()));
    }
    cmsDeleteTransform(in);
    cmsDeleteTransform(out);
    cmsCloseProfile(device);
    cmsCloseProfile(srgb);
    return pixels.convertToFormat(QImage::Format_RGB32);
}

} // namespace cmyk

