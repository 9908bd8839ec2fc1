/*
 * Builds a small CMYK output profile in memory with Little CMS, for tests that need one.
 * CmykOutputProfile creates transforms between Lab and sRGB, and WriteTable has the two sampler
 * callbacks fill the lookup tables for both directions from them. The Transforms object reaches
 * the samplers as their cargo pointer, so its handles must stay open until both tables are
 * written. A failure gives an empty byte array, which WriteCmykOutputProfile turns into false.
 */
#include "support/CmykProfile.h"

#include <QFile>

#include <lcms2.h>

#include <algorithm>
#include <memory>

namespace testsupport {

namespace {

// The tables run through sRGB: Lab to sRGB to CMY with all grey taken into black, and back
// by the same model, so a colour survives the round trip within the tables' precision.
struct Transforms {
    cmsHTRANSFORM labToRgb = nullptr;
    cmsHTRANSFORM rgbToLab = nullptr;
    // Only SampleAToB reads this, so the swap affects the way from ink to Lab and leaves the way
    // from Lab to ink unchanged.
    bool swapCyanMagenta = false;
};

// Version 2 lookup tables hold Lab in the version 2 encoding; Little CMS converts on reading.
cmsInt32Number SampleBToA(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const auto *t = static_cast<const Transforms *>(cargo);
    cmsCIELab lab;
    cmsLabEncoded2FloatV2(&lab, in);
    double rgb[3];
    cmsDoTransform(t->labToRgb, &lab, rgb, 1);
    double cmy[3];
    for (int i = 0; i < 3; ++i)
        cmy[i] = 1.0 - std::clamp(rgb[i], 0.0, 1.0);
    // For RGB 0.2, 0.5, 0.8 the CMY is 0.8, 0.5, 0.2, so k is 0.2 and the inks become 0.75, 0.375
    // and 0. SampleAToB returns (1 - 0.75) * (1 - 0.2) = 0.2 for red again.
    const double k = std::min({cmy[0], cmy[1], cmy[2]});
    // Full black would divide by zero, so it gets no coloured ink. Adding 0.5 rounds to the
    // nearest step.
    for (int i = 0; i < 3; ++i)
        out[i] = cmsUInt16Number(k >= 1.0 ? 0 : (cmy[i] - k) / (1.0 - k) * 65535.0 + 0.5);
    out[3] = cmsUInt16Number(k * 65535.0 + 0.5);
    return TRUE;
}

cmsInt32Number SampleAToB(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const auto *t = static_cast<const Transforms *>(cargo);
    const double k = in[3] / 65535.0;
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        // With the swap, red is taken from ink 1 and green from ink 0; blue keeps ink 2.
        const int ink = t->swapCyanMagenta && i < 2 ? 1 - i : i;
        rgb[i] = (1.0 - in[ink] / 65535.0) * (1.0 - k);
    }
    cmsCIELab lab;
    cmsDoTransform(t->rgbToLab, rgb, &lab, 1);
    cmsFloat2LabEncodedV2(out, &lab);
    return TRUE;
}

using ProfileHandle = std::unique_ptr<void, decltype(&cmsCloseProfile)>;

// The grid has points to the power of inputs nodes: 9 points for 4 inks make 6561, 17 points for 3
// Lab values make 4913.
bool WriteTable(cmsHPROFILE profile, cmsTagSignature tag, int inputs, int outputs, int points,
                cmsSAMPLER16 sampler, Transforms *cargo)
{
    cmsPipeline *pipeline = cmsPipelineAlloc(nullptr, cmsUInt32Number(inputs), cmsUInt32Number(outputs));
    if (!pipeline)
        return false;
    cmsStage *table = cmsStageAllocCLut16bit(nullptr, cmsUInt32Number(points), cmsUInt32Number(inputs),
                                             cmsUInt32Number(outputs), nullptr);
    if (!table || !cmsStageSampleCLut16bit(table, sampler, cargo, 0)
        || !cmsPipelineInsertStage(pipeline, cmsAT_END, table)) {
        // A stage that is not yet in the pipeline has to be freed separately; once inserted, it
        // belongs to the pipeline.
        if (table)
            cmsStageFree(table);
        cmsPipelineFree(pipeline);
        return false;
    }
    const bool ok = cmsWriteTag(profile, tag, pipeline);
    // cmsWriteTag keeps its own copy, so the pipeline is freed whether or not the write succeeded.
    cmsPipelineFree(pipeline);
    return ok;
}

bool WriteText(cmsHPROFILE profile, cmsTagSignature tag, const char *text)
{
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    const bool ok = mlu && cmsMLUsetASCII(mlu, "en", "US", text) && cmsWriteTag(profile, tag, mlu);
    if (mlu)
        cmsMLUfree(mlu);
    return ok;
}

} // namespace

QByteArray CmykOutputProfile(CmykModel model)
{
    ProfileHandle srgb(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    ProfileHandle lab(cmsCreateLab4Profile(nullptr), &cmsCloseProfile);
    if (!srgb || !lab)
        return {};
    Transforms t;
    t.swapCyanMagenta = model == CmykModel::CyanMagentaSwapped;
    t.labToRgb = cmsCreateTransform(lab.get(), TYPE_Lab_DBL, srgb.get(), TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    t.rgbToLab = cmsCreateTransform(srgb.get(), TYPE_RGB_DBL, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                    cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);

    QByteArray bytes;
    ProfileHandle profile(cmsCreateProfilePlaceholder(nullptr), &cmsCloseProfile);
    if (t.labToRgb && t.rgbToLab && profile) {
        cmsHPROFILE h = profile.get();
        // The version must be set before the tags, since Little CMS chooses their stored type by
        // it, and must stay below 4 to match the Lab encoding of the samplers.
        cmsSetProfileVersion(h, 2.1);
        cmsSetDeviceClass(h, cmsSigOutputClass);
        cmsSetColorSpace(h, cmsSigCmykData);
        cmsSetPCS(h, cmsSigLabData);
        cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
        // Every intent falls back to the perceptual tables when its own are missing.
        const bool ok = WriteText(h, cmsSigProfileDescriptionTag, CmykProfileDescription)
            && WriteText(h, cmsSigCopyrightTag, "No copyright, use freely")
            && cmsWriteTag(h, cmsSigMediaWhitePointTag, const_cast<cmsCIEXYZ *>(cmsD50_XYZ()))
            && WriteTable(h, cmsSigAToB0Tag, 4, 3, 9, SampleAToB, &t)
            && WriteTable(h, cmsSigBToA0Tag, 3, 4, 17, SampleBToA, &t);
        cmsUInt32Number size = 0;
        // The first call, without a buffer, only reports the size; the second fills the buffer.
        if (ok && cmsSaveProfileToMem(h, nullptr, &size) && size > 0) {
            bytes.resize(qsizetype(size));
            if (!cmsSaveProfileToMem(h, bytes.data(), &size))
                bytes.clear();
        }
    }
    // The transforms are plain handles without an owner, so the code after their creation must
    // reach this point without returning early.
    if (t.labToRgb)
        cmsDeleteTransform(t.labToRgb);
    if (t.rgbToLab)
        cmsDeleteTransform(t.rgbToLab);
    return bytes;
}

bool WriteCmykOutputProfile(const QString &path)
{
    const QByteArray bytes = CmykOutputProfile();
    QFile f(path);
    // The order matters: with no profile bytes the file is never opened, so an existing one is not
    // truncated.
    return !bytes.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace testsupport
