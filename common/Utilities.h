#pragma once
// Small helpers: fitting rectangles to an aspect ratio, the thumbnail-grid layout of a
// view with its settings, the folder picker and code-page conversion.

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

/// The largest rectangle of aspect cx:cy centred in rect (rect itself when cx or cy is 0).
QRect FitAspectInside(const QRect &rect, int cx, int cy);
/// The smallest rectangle of aspect cx:cy centred on and covering rect.
QRect FitAspectOutside(const QRect &rect, int cx, int cy);
/// A rectangle of cx x scale by cy x scale centred on rect; an odd leftover pixel goes to
/// the left and top margins.
QRect ScaleAspectCentred(const QRect &rect, double scale, int cx, int cy);

/// The layout of a view's thumbnail grid, kept in the settings under a key prefix.
struct VIEW_ARRANGE
{
    int arrange = 1;      // the view arranges a grid; 0 shows one item
    int across = 2;       // columns
    int down = 2;         // rows
    int locked = 0;       // the cell size is fixed and the counts follow the window
    int lockedWidth = 0;  // fixed cell width in pixels
    int lockedHeight = 0; // fixed cell height in pixels

    /// Reads "<prefix>Arrange", "NoAcross", "NoDown", "IsLocked", "LockedX", "LockedY",
    /// each defaulting to the current member. A locked size not above 0 unlocks the grid.
    void Load(const QString &section, const QString &prefix);
    void Save(const QString &section, const QString &prefix) const;
    /// Columns and rows to show in the client rectangle, at most maxAcross by maxDown;
    /// a locked grid takes as many cells as fit. The record keeps the counts. 1 x 1 when
    /// the view does not arrange.
    QSize GetAcrossDown(const QRect &client, int maxAcross, int maxDown);
};

/// The folder picker; true and the chosen path on OK, false on cancel.
bool BrowseForFolder(QWidget *owner, QString &path, const QString &initialFolder, const QString &title);
/// The chosen folder, or the initial one when the picker was cancelled.
QString BrowseForFolderOrKeep(QWidget *owner, const QString &initialFolder, const QString &title);

/// Code pages ConvertCodePage knows: 0 and 1252 (Windows-1252, the program's ANSI code
/// page), 65001 (UTF-8), 28591 (Latin-1), 20127 (US-ASCII).
inline constexpr int CP_ACP = 0;
inline constexpr int CP_UTF8 = 65001;
/// The bytes converted through UTF-16; characters the target lacks become '?'. The result
/// ends at its first NUL; an unknown code page gives an empty result.
QByteArray ConvertCodePage(const QByteArray &text, int sourceCodePage, int targetCodePage);
/// UTF-8 bytes as the program's text (nothing is lost: texts are Unicode inside); true
/// when the input was empty or the result is not.
bool Utf8ToAnsi(const QByteArray &utf8, QString &text);
