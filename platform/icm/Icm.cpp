/*
 * Wraps Little CMS to convert QImage and raw pixel data between colour profiles, and locates
 * installed profiles and the display's own. Profile bytes must pass CheckProfileBytes before lcms2
 * opens them; valid profiles then go into a Create function with an intent, and the resulting
 * transform is run over pixels. Profiles and transforms each own one lcms2 handle, and a null
 * handle is how a failed creation shows up in later calls. The folder list and display provider
 * are process-wide settings behind one mutex, and tests can replace them.
 */
#include "platform/icm/Icm.h"

#include "platform/icm/ProfileCheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <lcms2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace icm {

namespace {

// Guards g_testFolders and g_displayProvider. Readers copy the value out under the lock and use
// the copy after releasing it.
std::mutex g_settingsMutex;
QStringList g_testFolders;
std::function<QByteArray()> g_displayProvider;
std::atomic<bool> g_icmSupported{true};

cmsUInt32Number LcmsFormat(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // 0xAARRGGBB words: B, G, R, A in memory on little-endian machines.
        return Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TYPE_BGRA_8 : TYPE_ARGB_8;
    case QImage::Format_RGB888:
        return TYPE_RGB_8;
    default:
        // Zero marks a format with no direct layout: the Create functions refuse it, and
        // WorkingFormat picks a substitute.
        return 0;
    }
}

// Transforms are shared by renderers on several threads: no one-pixel cache. Alpha is not
// copied: every conversion runs in place, where lcms2 leaves the alpha bytes as they are, and
// copying them onto themselves pixel by pixel cost a sixth of a conversion's time.
constexpr cmsUInt32Number kTransformFlags = cmsFLAGS_NOCACHE;

QString ProfileText(void *handle, cmsInfoType info)
{
    if (!handle)
        return {};
    auto *profile = static_cast<cmsHPROFILE>(handle);
    const cmsUInt32Number bytes = cmsGetProfileInfo(profile, info, "en", "US", nullptr, 0);
    if (bytes == 0)
        return {};
    // The first call gave the size in bytes, the second fills the buffer. With a 4-byte wchar_t,
    // 40 bytes make 40 / 4 + 1 = 11 elements, and the spare zero makes sure the text is
    // terminated.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, 0);
    cmsGetProfileInfo(profile, info, "en", "US", text.data(), cmsUInt32Number(text.size() * sizeof(wchar_t)));
    return QString::fromWCharArray(text.data());
}

QByteArray SignatureText(cmsUInt32Number signature)
{
    QByteArray text(4, '\0');
    // Takes the most significant byte first: 0x52474220 gives "RGB " with its trailing space, the
    // form CmykTransform::Create compares against.
    for (int i = 0; i < 4; ++i)
        text[i] = char((signature >> (24 - 8 * i)) & 0xFF);
    return text;
}

QString NormalisedFolder(QString folder)
{
    // Edits the copy in place, so "/usr//share/icc/" becomes "/usr/share/icc". Callers rely on the
    // missing end slash when they cut off the folder with size() + 1.
    CheckPathSyntax(folder, true, true);
    return folder;
}

} // namespace

// The Create functions check this before casting the intent to unsigned, where a negative value
// would become a huge one.
bool IsValidIntent(int intent)
{
    return intent >= kIntentPerceptual && intent <= kIntentAbsoluteColorimetric;
}

// Profile ------------------------------------------------------------------------------------

Profile::~Profile()
{
    if (m_handle)
        cmsCloseProfile(static_cast<cmsHPROFILE>(m_handle));
}

// The source is left with a null handle, so its destructor closes nothing and the profile is
// closed once.
Profile::Profile(Profile &&other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

Profile &Profile::operator=(Profile &&other) noexcept
{
    // Without this test, self-assignment would close the handle that is meant to be kept.
    if (this != &other) {
        if (m_handle)
            cmsCloseProfile(static_cast<cmsHPROFILE>(m_handle));
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

Profile Profile::FromBytes(const QByteArray &bytes, QString *error)
{
    // An empty text means the bytes passed. Any other text becomes the caller's error, and lcms2
    // is not given the bytes.
    const QString damage = CheckProfileBytes(bytes);
    if (!damage.isEmpty()) {
        if (error)
            *error = damage;
        return {};
    }
    // lcms2 copies the block when it opens a profile for reading, so the byte array may be
    // destroyed while the profile lives on. DisplayProfile depends on this, as it passes a
    // temporary.
    Profile profile(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
    if (!profile.IsValid() && error)
        *error = QStringLiteral("The colour profile could not be read.");
    return profile;
}

Profile Profile::FromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    return FromBytes(file.readAll(), error);
}

Profile Profile::Srgb()
{
    return Profile(cmsCreate_sRGBProfile());
}

// Builds an RGB display profile from twelve numbers: d[0] to d[2] are the red, green and blue
// gammas, followed by an XYZ triple for each colorant in the same order. Any tag that cannot be
// written makes the whole result empty.
Profile Profile::MatrixShaper(const CalibratedDescription &d)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    if (!h)
        return {};
    // Ownership passes to the object here, so the failure return further down also closes the
    // handle.
    Profile profile(h);
    cmsSetProfileVersion(h, 4.3);
    cmsSetDeviceClass(h, cmsSigDisplayClass);
    cmsSetColorSpace(h, cmsSigRgbData);
    cmsSetPCS(h, cmsSigXYZData);
    cmsSetHeaderRenderingIntent(h, INTENT_PERCEPTUAL);
    // The white point tag is fixed at D50, the reference white of the connection space. The
    // colorants are written as passed, without adaptation, so they must already be relative to
    // D50.
    const cmsCIEXYZ white = *cmsD50_XYZ();
    const cmsCIEXYZ red{d[3], d[4], d[5]};
    const cmsCIEXYZ green{d[6], d[7], d[8]};
    const cmsCIEXYZ blue{d[9], d[10], d[11]};
    bool ok = cmsWriteTag(h, cmsSigMediaWhitePointTag, &white) && cmsWriteTag(h, cmsSigRedColorantTag, &red) &&
              cmsWriteTag(h, cmsSigGreenColorantTag, &green) && cmsWriteTag(h, cmsSigBlueColorantTag, &blue);
    const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
    for (int i = 0; i < 3 && ok; ++i) {
        // cmsWriteTag stores its own copy of the curve, so the curve is freed whether or not the
        // write worked. The loop stops at the first failure.
        cmsToneCurve *curve = cmsBuildGamma(nullptr, d[i]);
        ok = curve && cmsWriteTag(h, curves[i], curve);
        if (curve)
            cmsFreeToneCurve(curve);
    }
    if (ok) {
        cmsMLU *text = cmsMLUalloc(nullptr, 1);
        ok = text && cmsMLUsetASCII(text, "en", "US", "Calibrated RGB") &&
             cmsWriteTag(h, cmsSigProfileDescriptionTag, text);
        if (text)
            cmsMLUfree(text);
    }
    if (!ok)
        return {};
    return profile;
}

QByteArray Profile::Bytes() const
{
    if (!m_handle)
        return {};
    cmsUInt32Number size = 0;
    // With a null buffer lcms2 just works out the size; the second call writes the data and sets
    // size again, which the final resize follows.
    if (!cmsSaveProfileToMem(static_cast<cmsHPROFILE>(m_handle), nullptr, &size) || size == 0)
        return {};
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(static_cast<cmsHPROFILE>(m_handle), bytes.data(), &size))
        return {};
    bytes.resize(qsizetype(size));
    return bytes;
}

QByteArray Profile::ColorSpace() const
{
    return m_handle ? SignatureText(cmsGetColorSpace(static_cast<cmsHPROFILE>(m_handle))) : QByteArray();
}

QByteArray Profile::DeviceClass() const
{
    return m_handle ? SignatureText(cmsGetDeviceClass(static_cast<cmsHPROFILE>(m_handle))) : QByteArray();
}

// Gives nine values, X, Y and Z for red, then green, then blue, or none at all. One missing tag,
// as in a CMYK profile, empties the result, so callers never see a partial list.
std::vector<double> Profile::Colorants() const
{
    if (!m_handle)
        return {};
    std::vector<double> xyz;
    for (cmsTagSignature tag : {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag}) {
        // The returned pointer still belongs to the profile, so the values are copied and nothing
        // is freed.
        const auto *c = static_cast<const cmsCIEXYZ *>(cmsReadTag(static_cast<cmsHPROFILE>(m_handle), tag));
        if (!c)
            return {};
        xyz.insert(xyz.end(), {c->X, c->Y, c->Z});
    }
    return xyz;
}

QString Profile::Description() const
{
    return ProfileText(m_handle, cmsInfoDescription);
}

QString Profile::Copyright() const
{
    return ProfileText(m_handle, cmsInfoCopyright);
}

// Transform ----------------------------------------------------------------------------------

Transform::~Transform()
{
    if (m_handle)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_handle));
}

Transform::Transform(Transform &&other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_format(other.m_format)
{
}

Transform &Transform::operator=(Transform &&other) noexcept
{
    if (this != &other) {
        if (m_handle)
            cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_handle));
        m_handle = std::exchange(other.m_handle, nullptr);
        // The format must travel with the handle because Apply compares it with the image's. The
        // moved-from object keeps its format but has no handle, and Apply refuses on that.
        m_format = other.m_format;
    }
    return *this;
}

bool Transform::IsDirectFormat(QImage::Format format)
{
    return LcmsFormat(format) != 0;
}

QImage::Format Transform::WorkingFormat(QImage::Format format)
{
    if (IsDirectFormat(format))
        return format;
    // Grayscale8 has no alpha and maps to RGB32. ARGB32_Premultiplied maps to ARGB32, which also
    // undoes the scaling of colours by alpha before they are converted.
    return QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha ? QImage::Format_ARGB32
                                                                                   : QImage::Format_RGB32;
}

Transform Transform::Create(const Profile &source, const Profile &target, int intent, QImage::Format format)
{
    const cmsUInt32Number layout = LcmsFormat(format);
    if (!source.IsValid() || !target.IsValid() || !layout || !IsValidIntent(intent))
        return {};
    Transform transform;
    // Input and output share one layout, which is what lets Apply write its result over the source
    // pixels.
    transform.m_handle = cmsCreateTransform(static_cast<cmsHPROFILE>(source.Handle()), layout,
                                            static_cast<cmsHPROFILE>(target.Handle()), layout,
                                            cmsUInt32Number(intent), kTransformFlags);
    // lcms2 returns null if a profile does not fit the layout, such as a CMYK profile with RGB
    // pixels. The format is then marked invalid along with the handle.
    transform.m_format = transform.m_handle ? format : QImage::Format_Invalid;
    return transform;
}

Transform Transform::CreateProofing(const Profile &source, const Profile &target, const Profile &proof, int intent,
                                    QImage::Format format)
{
    const cmsUInt32Number layout = LcmsFormat(format);
    if (!source.IsValid() || !target.IsValid() || !proof.IsValid() || !layout || !IsValidIntent(intent))
        return {};
    Transform transform;
    // The soft-proofing flag is essential: without it lcms2 ignores the proof profile and builds a
    // plain source-to-target transform. The caller's intent governs the way into the proof space,
    // kProofingIntent the way from there to the target.
    transform.m_handle = cmsCreateProofingTransform(
        static_cast<cmsHPROFILE>(source.Handle()), layout, static_cast<cmsHPROFILE>(target.Handle()), layout,
        static_cast<cmsHPROFILE>(proof.Handle()), cmsUInt32Number(intent), cmsUInt32Number(kProofingIntent),
        kTransformFlags | cmsFLAGS_SOFTPROOFING);
    transform.m_format = transform.m_handle ? format : QImage::Format_Invalid;
    return transform;
}

bool Transform::Apply(QImage &image) const
{
    if (!m_handle || image.format() != m_format)
        return false;
    if (image.isNull())
        return true;
    uchar *bits = image.bits(); // detaches a shared image before it is changed
    // Rows can be padded: an RGB888 image 3 pixels wide has 9 bytes of colour in a 12-byte row.
    // Passing the stride makes lcms2 step over the padding. The two closing zeros are plane
    // strides, which interleaved pixels do not use.
    const auto stride = cmsUInt32Number(image.bytesPerLine());
    cmsDoTransformLineStride(static_cast<cmsHTRANSFORM>(m_handle), bits, bits, cmsUInt32Number(image.width()),
                             cmsUInt32Number(image.height()), stride, stride, 0, 0);
    return true;
}

// No format check is possible here: both buffers must hold pixelCount packed pixels in the layout
// the transform was created with, 4 bytes each for ARGB32 and 3 for RGB888. An empty transform or
// a count below 1 leaves the output untouched.
void Transform::ApplyPixels(const void *in, void *out, int pixelCount) const
{
    if (m_handle && pixelCount > 0)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_handle), in, out, cmsUInt32Number(pixelCount));
}

// CmykTransform ------------------------------------------------------------------------------

CmykTransform::~CmykTransform()
{
    if (m_handle)
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_handle));
}

CmykTransform::CmykTransform(CmykTransform &&other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

CmykTransform &CmykTransform::operator=(CmykTransform &&other) noexcept
{
    if (this != &other) {
        if (m_handle)
            cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_handle));
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

CmykTransform CmykTransform::Create(const Profile &cmyk, const Profile &target, int intent, bool inverted)
{
    // Colour spaces are compared with the four-character signature, so the space in "RGB "
    // matters.
    if (!cmyk.IsValid() || !target.IsValid() || !IsValidIntent(intent) || cmyk.ColorSpace() != "CMYK"
        || target.ColorSpace() != "RGB ")
        return {};
    CmykTransform transform;
    // The reversed layout reads 255 as no ink, the normal one as full ink. Black point
    // compensation fits the darkest CMYK black to the target's black, which keeps shadow detail.
    transform.m_handle = cmsCreateTransform(static_cast<cmsHPROFILE>(cmyk.Handle()),
                                            inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8,
                                            static_cast<cmsHPROFILE>(target.Handle()), TYPE_RGB_8,
                                            cmsUInt32Number(intent), kTransformFlags | cmsFLAGS_BLACKPOINTCOMPENSATION);
    return transform;
}

// Reads 4 bytes and writes 3 per pixel, so 10 pixels need 40 bytes of input and 30 of output.
void CmykTransform::Convert(const uchar *cmyk, uchar *rgb, int pixelCount) const
{
    if (m_handle && pixelCount > 0)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_handle), cmyk, rgb, cmsUInt32Number(pixelCount));
}

bool ApplyTransform(const Transform &transform, QImage &image)
{
    if (!transform.IsValid())
        return false;
    if (image.format() != transform.Format()) {
        // Conversion happens only towards the image's own working format. An ARGB32_Premultiplied
        // image accepts an ARGB32 transform, but an RGB32 image is refused by an RGB888 one,
        // because RGB32 is already direct.
        if (Transform::WorkingFormat(image.format()) != transform.Format())
            return false;
        // The caller's image keeps this new format afterwards.
        image = image.convertToFormat(transform.Format());
    }
    return transform.Apply(image);
}

// Folders and paths --------------------------------------------------------------------------

QStringList ColorFolders()
{
    {
        std::lock_guard lock(g_settingsMutex);
        if (!g_testFolders.isEmpty())
            return g_testFolders;
    }
    const QString home = QDir::homePath();
    // The order is a priority: MakeColorPathAbsolute takes the first folder that has the file, and
    // EnumColorProfiles lets an earlier folder keep a name.
    return {home + "/.local/share/icc", home + "/.color/icc", "/usr/share/color/icc"};
}

// Returns the previous list so that a test can put it back. An empty list restores the standard
// folders.
QStringList SetColorFoldersForTesting(QStringList folders)
{
    std::lock_guard lock(g_settingsMutex);
    return std::exchange(g_testFolders, std::move(folders));
}

// Returns 0 for a path containing a NUL character, -1 for an absolute path and 1 for a relative
// one. The path is edited in place, and only as the two flags ask.
int CheckPathSyntax(QString &path, bool normalise, bool strip)
{
    if (path.contains(QChar(0)))
        return 0;
    const int kind = path.startsWith('/') ? -1 : 1;
    if (normalise) {
        // One pass may leave pairs behind: "a////b" becomes "a//b", then "a/b".
        while (path.contains("//"))
            path.replace("//", "/");
    }
    if (strip) {
        // The size test keeps the root folder "/" from becoming an empty path.
        while (path.size() > 1 && path.endsWith('/'))
            path.chop(1);
    }
    return kind;
}

bool MakeColorPathRelative(QString &path)
{
    QString normalised = path;
    const int kind = CheckPathSyntax(normalised, true, true);
    if (kind == 0)
        return false;
    // A relative path is handed back exactly as given, doubled slashes included.
    if (kind == 1)
        return true;
    for (const QString &folder : ColorFolders()) {
        const QString dir = NormalisedFolder(folder);
        // Requires a slash right after the folder and at least one character beyond it. With
        // folder "/p/icc", "/p/icc/x/a.icc" becomes "x/a.icc", while "/p/icc2/a.icc" does not
        // match.
        if (normalised.size() > dir.size() + 1 && normalised.startsWith(dir) && normalised[dir.size()] == '/') {
            normalised.remove(0, dir.size() + 1);
            break;
        }
    }
    // An absolute path outside the folders also succeeds, and stays absolute in its normalised
    // form.
    path = normalised;
    return true;
}

bool MakeColorPathAbsolute(QString &path)
{
    QString checked = path;
    const int kind = CheckPathSyntax(checked, false, false);
    if (kind == 0)
        return false;
    if (kind == -1)
        return true;
    const QStringList folders = ColorFolders();
    if (folders.isEmpty())
        return false;
    const auto join = [&path](const QString &folder) {
        return folder.endsWith('/') ? folder + path : folder + '/' + path;
    };
    for (const QString &folder : folders) {
        if (!path.isEmpty() && QFileInfo(join(folder)).isFile()) {
            path = join(folder);
            return true;
        }
    }
    // If no folder holds the file, the path is placed in the first one, so true does not mean that
    // the file exists.
    path = join(folders.first());
    return true;
}

std::vector<InstalledProfile> EnumColorProfiles()
{
    // The map sorts by name, which also sets the order of the returned list.
    std::map<QString, QString> byName;
    for (const QString &folder : ColorFolders()) {
        const QString dir = NormalisedFolder(folder);
        std::map<QString, QString> found;
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (suffix != "icc" && suffix != "icm")
                continue;
            // The name is relative to the folder: "/p/x/a.icc" under "/p" gives "x/a.icc", so
            // equal file names in different subfolders stay apart.
            const QString name = path.mid(dir.size() + 1);
            found.emplace(name, path);
        }
        for (auto &[name, path] : found)
            byName.emplace(name, path); // an earlier folder keeps the name
    }
    std::vector<InstalledProfile> profiles;
    profiles.reserve(byName.size());
    for (auto &[name, path] : byName)
        profiles.push_back({name, path});
    return profiles;
}

// Display profile ----------------------------------------------------------------------------

namespace {

QByteArray X11RootProfile()
{
#if QT_CONFIG(xcb)
    // Other platforms, such as Wayland, give an empty result here, and DisplayProfileBytes then
    // falls back to sRGB.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return {};
    const char atomName[] = "_ICC_PROFILE";
    // The 1 asks for the atom only if it already exists, so a lookup never creates it and
    // XCB_ATOM_NONE means that it is absent. The length leaves out the terminator.
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof atomName - 1, atomName), nullptr);
    if (!atom)
        return {};
    const xcb_atom_t property = atom->atom;
    free(atom);
    if (property == XCB_ATOM_NONE)
        return {};
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return {};
    // The length is in 32-bit units; ask for up to 64 MiB of profile.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, property, XCB_ATOM_ANY, 0, 16 * 1024 * 1024),
        nullptr);
    if (!reply)
        return {};
    // The value lies inside the reply, so it must be copied before the reply is freed. An unset
    // property has length 0 and gives an empty array.
    QByteArray bytes(static_cast<const char *>(xcb_get_property_value(reply)),
                     xcb_get_property_value_length(reply));
    free(reply);
    return bytes;
#else
    return {};
#endif
}

} // namespace

QByteArray DisplayProfileBytes()
{
    std::function<QByteArray()> provider;
    {
        // The provider is copied and then called without the lock, so it can itself use functions
        // that take this mutex, such as ColorFolders, without a deadlock.
        std::lock_guard lock(g_settingsMutex);
        provider = g_displayProvider;
    }
    QByteArray bytes = provider ? provider() : X11RootProfile();
    // The bytes are opened once as a trial, so unusable data from the display leads to sRGB
    // instead of reaching the caller.
    if (!bytes.isEmpty() && Profile::FromBytes(bytes).IsValid())
        return bytes;
    return Profile::Srgb().Bytes();
}

Profile DisplayProfile()
{
    return Profile::FromBytes(DisplayProfileBytes());
}

// Hands back the previous provider for restoring later. Passing an empty function returns to the
// X11 lookup.
std::function<QByteArray()> SetDisplayProfileProviderForTesting(std::function<QByteArray()> provider)
{
    std::lock_guard lock(g_settingsMutex);
    return std::exchange(g_displayProvider, std::move(provider));
}

bool IsIcmSupported()
{
    return g_icmSupported.load();
}

// Swaps the flag in one atomic step and returns the old value, so a test can restore it.
bool SetIcmSupportedForTesting(bool supported)
{
    return g_icmSupported.exchange(supported);
}

} // namespace icm
