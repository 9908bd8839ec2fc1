/*
 * Keeps the one shared defaults object in a function-local static.
 */
#include "images/ImageDefaults.h"

ImageDefaults &ImageDefaults::Instance()
{
    static ImageDefaults defaults;
    return defaults;
}
