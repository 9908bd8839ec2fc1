#pragma once
// The one door to Little CMS: owned profile and transform handles, transforms on QImages,
// the colour folders and the two forms of a profile path, profile enumeration and the
// display's profile. Nothing outside this folder includes lcms2.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace icm {

// Rendering intents 0-3 are the ICC intent numbers (perceptual, relative colorimetric,
// saturation, absolute colorimetric). Black-point compensation stays off everywhere but in
// CmykTransform.
constexpr int kIntentPerceptual = 0;
constexpr int kIntentRelativeColorimetric = 1;
constexpr int kIntentSaturation = 2;
constexpr int kIntentAbsoluteColorimetric = 3;
// The intent of the proof leg of a soft-proofing transform.
constexpr int kProofingIntent = kIntentRelativeColorimetric;
bool IsValidIntent(int intent);

// Gammas of red, green and blue, then the XYZ of the red, green and blue colorants (D50).
using CalibratedDescription = std::array<float, 12>;

// An owned lcms2 profile.
class Profile
{
public:
    Profile() = default;
    ~Profile();
    Profile(Profile &&other) noexcept;
    Profile &operator=(Profile &&other) noexcept;
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    // Each answers an invalid profile when lcms2 refuses the input, or when the bytes are
    // damaged (CheckProfileBytes, ProfileCheck.h: counts that describe more than the bytes
    // hold), in which case lcms2 never sees them; error, when given, then says why.
    static Profile FromBytes(const QByteArray &bytes, QString *error = nullptr);
    static Profile FromFile(const QString &path, QString *error = nullptr);
    static Profile Srgb();
    // A matrix-shaper RGB profile with a D50 white.
    static Profile MatrixShaper(const CalibratedDescription &description);

    bool IsValid() const { return m_handle != nullptr; }
    void *Handle() const { return m_handle; }
    // The profile serialised as ICC bytes (empty when invalid).
    QByteArray Bytes() const;
    // The 4-character codes of the header, e.g. "RGB ", "mntr".
    QByteArray ColorSpace() const;
    QByteArray DeviceClass() const;
    // The XYZ of the red, green and blue colorant tags, row after row (empty when absent).
    std::vector<double> Colorants() const;
    // lcms2's reading of the description and copyright texts (English, any country).
    QString Description() const;
    QString Copyright() const;

private:
    explicit Profile(void *handle) : m_handle(handle) {}
    void *m_handle = nullptr;
};

// An owned lcms2 transform between two RGB profiles for one pixel layout.
class Transform
{
public:
    Transform() = default;
    ~Transform();
    Transform(Transform &&other) noexcept;
    Transform &operator=(Transform &&other) noexcept;
    Transform(const Transform &) = delete;
    Transform &operator=(const Transform &) = delete;

    // Layouts served directly; any other format is converted to RGB32 first (ARGB32 when it has alpha).
    static bool IsDirectFormat(QImage::Format format);
    static QImage::Format WorkingFormat(QImage::Format format);

    // Invalid when lcms2 refuses (the caller reports E_FAIL).
    static Transform Create(const Profile &source, const Profile &target, int intent, QImage::Format format);
    // Source to target, showing on the target how the proof device would render.
    static Transform CreateProofing(const Profile &source, const Profile &target, const Profile &proof,
                                    int intent, QImage::Format format);

    bool IsValid() const { return m_handle != nullptr; }
    QImage::Format Format() const { return m_format; }
    // Converts the image in place; alpha is kept. The image must be in the transform's format.
    bool Apply(QImage &image) const;
    // Converts raw pixels of the transform's layout; the alpha bytes of out are left as they
    // are (in place they stay those of in).
    void ApplyPixels(const void *in, void *out, int pixelCount) const;

private:
    void *m_handle = nullptr;
    QImage::Format m_format = QImage::Format_Invalid;
};

// An owned lcms2 transform from 8-bit CMYK samples, four a pixel, to RGB888 pixels: for
// picture files separated for print. Adobe's files hold each ink inverted (255 is no ink).
// Black-point compensation is on here, as image editors convert such files, so that the
// press's deepest black is the screen's.
class CmykTransform
{
public:
    CmykTransform() = default;
    ~CmykTransform();
    CmykTransform(CmykTransform &&other) noexcept;
    CmykTransform &operator=(CmykTransform &&other) noexcept;
    CmykTransform(const CmykTransform &) = delete;
    CmykTransform &operator=(const CmykTransform &) = delete;

    // Invalid when cmyk is not a CMYK profile or lcms2 refuses.
    static CmykTransform Create(const Profile &cmyk, const Profile &target, int intent, bool inverted);

    bool IsValid() const { return m_handle != nullptr; }
    // pixelCount pixels of cmyk (4 bytes each) to rgb (3 bytes each).
    void Convert(const uchar *cmyk, uchar *rgb, int pixelCount) const;

private:
    void *m_handle = nullptr;
};

// Converts any image: a direct layout in place, another converted to its working format first.
bool ApplyTransform(const Transform &transform, QImage &image);

// The colour folders, searched in order: ~/.local/share/icc, ~/.color/icc, /usr/share/color/icc.
QStringList ColorFolders();
// Tests point the program at their own folders; an empty list restores the defaults. Answers
// the folders replaced (process-wide: platform/com/ProcessWide.h).
QStringList SetColorFoldersForTesting(QStringList folders);

// Path syntax: a leading '/' makes a path absolute (-1), anything else relative (1).
// Normalising collapses doubled separators; stripping drops trailing ones.
int CheckPathSyntax(QString &path, bool normalise, bool strip);
// An absolute path inside one of the colour folders becomes relative to that folder.
bool MakeColorPathRelative(QString &path);
// A relative path is placed in the first colour folder holding the file, else in the first folder.
bool MakeColorPathAbsolute(QString &path);

struct InstalledProfile {
    QString name; // relative to its colour folder
    QString path; // absolute
};
// Every "*.icc" and "*.icm" (any case) in the colour folders and their subfolders, linked
// folders not followed; when two folders hold the same name, the first folder wins.
std::vector<InstalledProfile> EnumColorProfiles();

// The display's profile bytes: the X11 root window's "_ICC_PROFILE" when present, else
// sRGB. Never fails.
QByteArray DisplayProfileBytes();
Profile DisplayProfile();
// Replaces where the display profile comes from; an empty function restores the default.
// Answers the one replaced.
std::function<QByteArray()> SetDisplayProfileProviderForTesting(std::function<QByteArray()> provider);

// Colour management is always available here; tests may turn it off. Answers the setting
// replaced.
bool IsIcmSupported();
bool SetIcmSupportedForTesting(bool supported);

} // namespace icm
