#pragma once
// The hot sources' settings (clipboard and capture programs), kept in the settings section
// "Images From Hot". One instance, made on first use; loaded and saved with every feature's
// settings. UI thread only: a hot-source worker gets the adjustments as a snapshot taken when
// it starts (MakeAdjust), never this object.

#include "engine/components/ImportAdjust.h"
#include "engine/components/Lut.h"
#include "common/Sharpen.h"

#include <QString>

class CImagesFromHotSettings
{
public:
    static CImagesFromHotSettings &Get();

    /// Reads the section; "Rotate" outside 0 to 3 reads as 0, a sharpen kernel other than
    /// 3, 5 or 7 as 3.
    void Load();
    void Save() const;

    /// The adjustments an imported bitmap gets: the turns and flips, the list entry named
    /// exactly by LUT (the identity when none is), and the sharpen values.
    IMPORT_ADJUST MakeAdjust() const;

    bool OnClipboard = false;
    bool OnVortane = false;
    int Rotate = 0; // quarter turns, 0 to 3
    bool FlipVertical = false;
    bool FlipHorizontal = false;
    QString LUT;
    LUTList LUTs;
    SharpenValues Sharpen; // off, 3, 100 until loaded
};

// The name the shell's settings rows use for it.
using CImageFromHotSettings = CImagesFromHotSettings;
