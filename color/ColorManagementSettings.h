#pragma once
// The colour-management settings: one record in memory, kept in the settings section
// "Color Management". Off by default; renderers, the colour-space cache and the job's
// profile read the fields directly, the settings sheet edits them.

#include <QString>

// Profile ids of a job's colour space: 1-9 built-in, -1 None, -2 an ICC file.
constexpr int kProfileIdNone = -1;
constexpr int kProfileIdIccFile = -2;

struct ColorManagementSettings {
    bool enabled = false;
    bool softProofing = false;
    // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric.
    int intent = 0;
    int bitmapSpace = 1;
    // Absolute, or relative to a colour folder.
    QString bitmapSpaceFile;

    // Both do nothing when colour management is not supported.
    void Load();
    void Save() const;

    // The stored intent numbering follows the intent list of the settings sheet.
    static int IntentFromStored(int stored);
    static int IntentToStored(int intent);

    // The program's record.
    static ColorManagementSettings &Instance();
};
