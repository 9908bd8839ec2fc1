#pragma once
// The program options the Images screen reads (cell look, correction keys, the chroma-key
// tool) and the image filter it keeps in them. The options belong to the application, which
// hands the screen a store over them (ImagesScreenServices); tests and tools hand it one
// that keeps the values in memory.
//
// UI thread only.

#include "common/AspectRatios.h"

#include <QString>

#include <array>

/// Which images the image filter shows (stored in the options as its number).
enum ImageFilterMode : int {
    ImageFilterAll = 0,
    ImageFilterMatched = 1,
    ImageFilterUsing = 2,
    ImageFilterPose = 3,
    ImageFilterTagged = 4,
    ImageFilterOrderedFrom = 5,
    ImageFilterDuplicates = 6,
    ImageFilterSubjectsOrdered = 7,
    ImageFilterRetouch = 8,
};

/// The image filter: a mode, its flags and the folder restriction.
struct IMAGE_FILTER
{
    int mode = ImageFilterAll; // an ImageFilterMode
    bool usingPrimary = false;
    bool usingPoses = false;
    QString pose;
    bool invert = false;
    /// A folder id; empty for all folders. Never stored: it lasts until the program ends.
    QString folder;

    bool IsActive() const { return mode != ImageFilterAll || !folder.isEmpty(); }
    bool operator==(const IMAGE_FILTER &) const = default;
};

struct IMAGES_OPTIONS
{
    bool showFileNames = false;     // "ViewImageTags"
    bool showTagged = true;         // "ViewImageTagged"
    bool showFileExtension = true;  // "ViewImageTagExt"
    bool solidAspectLines = false;  // "SolidARLines"
    bool arrowKeysSelect = false;   // "ImagesCorrectDirectionKeys"
    bool keypadCorrects = false;    // "ImagesCorrectUseKbd"
    /// Keypad digits 0 to 9, then "/", "*", "-", "+", ".": 0 none, 1 to 12 a slider step.
    std::array<int, 10> keypadDigits{8, 2, 4, 6, 1, 3, 5, 0, 10, 12};
    std::array<int, 5> keypadKeys{9, 11, 0, 0, 7};
    bool useKeypadDevice = false;   // "ImagesCorrectUseDevice"
    bool useChromaKey = false;      // "ImagesCorrectUseChromaKey"
    bool correctionSpins = false;   // "ImagesCorrectSpins"
    /// The stored part of the filter (its folder is not used here).
    IMAGE_FILTER filter;
};

/// Where the options live, and the filter's folder, which is never stored: the store keeps it
/// while it lives (the program's store lives for the whole run).
class CImagesOptionsStore
{
public:
    virtual ~CImagesOptionsStore() = default;
    virtual IMAGES_OPTIONS Read() const = 0;
    /// Keeps the filter's stored values (mode, flags, pose, not).
    virtual void WriteFilter(const IMAGE_FILTER &filter) = 0;
    /// Keeps the display switches the Images screen changes ("ViewImageTags",
    /// "ViewImageTagged", "SolidARLines") in the options held in memory.
    virtual void WriteDisplay(const IMAGES_OPTIONS &options) = 0;

    /// The image filter in force: the stored values and the folder.
    IMAGE_FILTER GetImageFilter() const;
    /// Stores the filter's values and keeps its folder.
    void SetImageFilter(const IMAGE_FILTER &filter);

private:
    QString m_folder;
};

/// A store that keeps the values in memory (tests, tools).
class CImagesOptionsInMemory : public CImagesOptionsStore
{
public:
    IMAGES_OPTIONS Read() const override { return values; }
    void WriteFilter(const IMAGE_FILTER &filter) override { values.filter = filter; }
    void WriteDisplay(const IMAGES_OPTIONS &options) override
    {
        values.showFileNames = options.showFileNames;
        values.showTagged = options.showTagged;
        values.solidAspectLines = options.solidAspectLines;
    }

    IMAGES_OPTIONS values;
};

/// How head guides are drawn, for the whole process (the aspect-ratio dialog edits it).
HEADGUIDE_DISPLAY &HeadGuideDisplay();
