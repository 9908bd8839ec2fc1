#pragma once
// The interfaces of bitmap-dump components: components that take every printed page as a
// bitmap file and decide where it goes and on what medium. The print target asks the main
// interface for the output format and a path per file and tells it when each file, page and
// job is complete; the media interfaces (optional) describe the roll the output lands on;
// the settings interface holds the component's own setup, colour profile, format settings
// and sharpening. A component has an interface exactly when it derives from it.
//
// UI thread only.

#include "common/ComponentSettings.h"
#include "platform/com/HResult.h"
#include "platform/com/Variant.h"

#include <QString>

#include <cstdint>

class QWidget;

/// The component category of the bitmap-dump print targets.
inline constexpr GUID CATID_BitmapDumpTargets{0x914F440B, 0xAE0A, 0x4D4A,
                                              {0xA3, 0x11, 0x13, 0x91, 0x14, 0x7D, 0x09, 0xFA}};
inline constexpr IID IID_IBitmapDumpMedia{0x2A701EE4, 0xCF95, 0x412B, {0x9B, 0x4D, 0xE0, 0xE6, 0x96, 0x4E, 0x5D, 0x9A}};
inline constexpr IID IID_IBitmapDumpPageMedia{0x2A701EE6, 0xCF95, 0x412B,
                                              {0x9B, 0x4D, 0xE0, 0xE6, 0x96, 0x4E, 0x5D, 0x9A}};
inline constexpr IID IID_IBitmapDumpPageMedia2{0x2A701EE8, 0xCF95, 0x412B,
                                               {0x9B, 0x4D, 0xE0, 0xE6, 0x96, 0x4E, 0x5D, 0x9A}};

/// The file a component wants: the engine's file format code, dots per inch both ways and
/// the save quality. The fourth value is not used.
struct BITMAPDUMP_OUTPUT_FORMAT
{
    std::uint16_t format = 0;
    std::uint16_t dpi = 0;
    std::uint16_t quality = 0;
    std::uint16_t reserved = 0;
};

/// What a roll limits: nothing, the bitmap's width, or its height (the axes exchanged).
enum RollMode : std::int32_t { RollNone = 0, RollLimitsWidth = 1, RollLimitsHeight = 2 };

/// The medium the output lands on.
struct BITMAPDUMP_MEDIA
{
    float rollWidth = 0;       // inches; 0: no roll
    std::int32_t mode = RollNone; // a RollMode
    std::int16_t halfTurn = 0; // turn the output a further half turn
    std::int16_t otherWay = 0; // the direction of a quarter turn
    std::int32_t flags = 0;    // bit 0: the bitmap takes the roll width; bit 1: it takes fixedLength
    float fixedLength = 0;     // inches
};
static_assert(sizeof(BITMAPDUMP_MEDIA) == 20, "the medium record is 20 bytes");

/// The main interface. Every call answers S_OK on success; a failing call may leave a
/// description for IBitmapDumpErrorInfo.
class IBitmapDump : public IBitmapDumpTarget
{
public:
    virtual HRESULT GetOutputFormat(BITMAPDUMP_OUTPUT_FORMAT *format) = 0;
    virtual HRESULT StartJob(const QString &applicationTitle, const QString &jobTitle) = 0;
    virtual HRESULT StartPage(const QString &pageName, int pieces) = 0;
    /// Where to write the next file: width and height in inches as the file will lie.
    virtual HRESULT OutputFile(const QString &pageName, const QString &fileTitle, const QString &pageName2,
                               float width, float height, int copies, QString *path) = 0;
    /// The file at path is written (ok 1) or was not (ok 0).
    virtual HRESULT FileDone(const QString &path, int ok) = 0;
    virtual HRESULT EndPage(int ok) = 0;
    /// commit 1 delivers the job's files, 0 drops them.
    virtual HRESULT EndJob(int commit) = 0;
};

/// Optional: the description of the component's last failing call (empty when none).
class IBitmapDumpErrorInfo : public virtual IUnknown
{
public:
    virtual QString GetErrorDescription() = 0;
};

/// Optional: the medium of the whole job.
class IBitmapDumpMedia : public virtual IUnknown
{
public:
    virtual HRESULT GetMedia(BITMAPDUMP_MEDIA *media) = 0;
};

/// Optional: the medium for one page or piece of width x by height y inches; may change it.
class IBitmapDumpPageMedia : public virtual IUnknown
{
public:
    virtual HRESULT PageMedia(float x, float y, BITMAPDUMP_MEDIA *media) = 0;
};

/// Optional, asked before IBitmapDumpPageMedia when a component has both.
class IBitmapDumpPageMedia2 : public virtual IUnknown
{
public:
    virtual HRESULT PageMedia2(float x, float y, BITMAPDUMP_MEDIA *media) = 0;
};

/// The component's own settings dialog; S_OK when the user confirmed it.
class IBitmapDumpSetup : public virtual IUnknown
{
public:
    virtual HRESULT Setup(QWidget *parent) = 0;
};

/// The settings interface: setup, colour profile, the format settings to save with and the
/// sharpening (on, kernel, strength; on 0 leaves the target's own).
class IBitmapDumpSettings : public IBitmapDumpSetup, public IBitmapDumpColorProfile
{
public:
    virtual HRESULT GetFormatSettings(Variant *settings) = 0;
    virtual HRESULT GetSharpening(std::int16_t *on, std::int16_t *kernel, std::int16_t *strength) = 0;
};
