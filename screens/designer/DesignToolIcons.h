#pragma once
// The pictures of the designer's tool bar buttons (and of the same commands on the Tweak
// page's bars), drawn at the bars' 16 x 15 so that they need no image files.
//
// UI thread only.

#include <QIcon>

/// The picture of a designer command's button; a null icon for a command without one.
QIcon DesignToolIcon(int id);
