#pragma once
// The pictures of the chroma-key bar's buttons, drawn so that they need no image files.
//
// UI thread only.

#include <QIcon>

/// The picture of the chroma-key bar's button `id` (its tool buttons, Reset and Apply); a
/// null icon for an id without one. `set` gives Spill Replace its look while spill
/// replacement is the operation.
QIcon ChromaKeyToolIcon(int id, bool set = false);
