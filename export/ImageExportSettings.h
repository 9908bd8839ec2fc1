#pragma once
// The images export's settings, kept in the settings section "Image Export". One instance,
// made on first use; loaded and saved with every feature's settings. UI thread only.

#include "engine/components/Lut.h"
#include "common/Sharpen.h"

#include <QString>

#include <array>
#include <cstdint>

struct ImageExportFileType
{
    const char *text;
    int code;
};

/// The save formats offered, in the order the setup dialog lists them.
const std::array<ImageExportFileType, 7> &ImageExportFileTypes();

class CImageExportSettings
{
public:
    static CImageExportSettings &Get();

    void Load();
    void Save() const;

    QString Path;
    bool OriginalFilename = false;
    int Folder = 0;
    QString Field;
    QString FilenamePre;
    QString FilenamePost;
    QString FilenameExt = QStringLiteral("jpg");
    int Type = 10;
    int Bits = 24;
    bool SameSize = true;
    int SizeX = 100;
    int SizeY = 100;
    int DPI = 75;
    QString LUT;
    LUTList LUTs;
    SharpenValues Sharpen;
    bool DoSelected = false;
    bool DoFiltered = false;
    bool DoOff = false;
    bool TransparencyUse = false;
    std::uint32_t TransparencyColor = 0; // 0x00BBGGRR
};
