#pragma once
// The crop and scale, colour correction and chroma key every new image record starts from.
// One instance for the process, made on first use; it lives in memory only, so every run
// starts from the constructor's values (offsets 0, scale 1, no trim, 1:1, neutral colour, a
// default chroma key). The images screen's "Apply to new" commands change it.

#include "common/ColorCorrect.h"
#include "images/ImagesList.h"

class ImageDefaults
{
public:
    static ImageDefaults &Instance();

    CROPSCALE CropScale;
    COLORCORRECT ColorCorrect;
    CHROMAKEY ChromaKey;

    /// Back to the constructor's values (tests, and a new session of the screens).
    void Reset() { *this = ImageDefaults(); }
};
