#pragma once
// The stored part of the shared import state (images/ImportState.h): section "Images
// Import" with "Reverse", "FollowImages", "CreateSubject" and "UseExif". Loaded with every
// feature's settings at start-up, after the main window's placement, and saved at exit.
// UI thread only.

/// firstRun: no main-window placement is stored yet. A missing "CreateSubject" then reads
/// as 1, so a new installation makes subjects for imported images; later runs read it as 0.
void LoadImagesImportSettings(bool firstRun);
void SaveImagesImportSettings();
