#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// How the images export names its files and folders (the name part of the
// "Image Export" settings).
struct ImageExportNaming
{
    QString filenamePre;
    QString filenamePost;
    QString filenameExt;
    // 0 no subfolders, 1 one subfolder per home folder (nested, top-most first),
    // 2 home folder name before the subject name, 3 after it.
    int folder = 0;
    bool originalFilename = false;
};

// One image of a subject as the plan needs it.
struct ImageExportSource
{
    QString imageId;
    int imageNumber = 0;
    bool linked = false;
    QString fileName; // the linked file's path; its title names the file with OriginalFilename
};

// One subject with its chosen, matched images in match order.
struct ImageExportSubject
{
    QString id;                 // names the file when the name is empty
    QString name;               // the name field's value, or "surname, first name"
    // Of a name made of two fields, the part after the surname (", first name"): a name cut
    // to fit loses the end of the surname first, so the first name stays.
    QString nameEnd;
    QString homeFolderKey;      // empty without a home folder
    QStringList homeFolderPath; // level names, top-most first; empty without a home folder
    std::vector<ImageExportSource> images;
};

// One file to write. relativeDir holds cleaned levels joined by the native
// separator (empty for the chosen folder itself).
struct ImageExportEntry
{
    QString relativeDir;
    QString fileName;
    QString fullPath;
    QString imageId;
};

struct ImageExportPlan
{
    QStringList directories;               // full paths to create, writing order
    std::vector<ImageExportEntry> entries; // writing order
};

// Builds the names of an export run. Names keep every character of their
// script. Every folder level is cleaned and cut to the 255 bytes a disk takes
// for one name, every file name to the bytes an exported file name may take
// (kExportFileNameBytes, the cut that names exported before were given), at a
// character boundary, before grouping and numbering, leaving room
// for the number and the extension (of a folder's name and the subject's own
// name, each part is cut, so the subject's name stays); a name that would begin with "." (hidden) begins with "_",
// and a subject whose name is empty is named by its id. Names are grouped and
// numbered per target directory without regard to case (Unicode case
// folding), so that no two entries share a file, even on a case-insensitive
// disk and even when two folders clean to the same path.
ImageExportPlan BuildImageExportPlan(const QString &root, const ImageExportNaming &naming,
                                     const std::vector<ImageExportSubject> &subjects);
