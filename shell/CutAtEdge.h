#pragma once
// Room for content that may be larger than the window gives it (a bar on the least screen
// the program runs on): the content keeps at least its minimum size and whatever lies past
// the room's edges is cut there, each control whole, never squeezed onto its neighbours. A
// control out there that takes the keyboard focus is brought into view; the room shows no
// scroll bars and takes no focus itself.
//
// UI thread only.

class QScrollArea;
class QWidget;

/// Puts `content` in such a room, a child of `parent`; the room's minimum size is small, so
/// a layout around it never grows the window for the content's sake.
QScrollArea *MakeCutAtEdge(QWidget *content, QWidget *parent = nullptr);
