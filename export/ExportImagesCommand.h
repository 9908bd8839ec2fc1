#pragma once
// The images export command of the Images screen: the "Export images" dialog over the job.
//
// UI thread only.

class CTheDocument;
class ILUTListEditor;

/// Command "E&xport ..." of the Images screen's menu.
constexpr int ID_EXPORT_IMAGES = 33002;

/// The "Export images" dialog, modal over the main window, on the job and the images view's
/// selection and shown images; its setup offers lutEditor (not owned; null: no LUT editing).
/// A failure is shown in the error box.
void OnExportImages(CTheDocument &doc, ILUTListEditor *lutEditor);
