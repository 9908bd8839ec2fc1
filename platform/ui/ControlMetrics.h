#pragma once
// Check boxes and radio buttons measured as dialog templates expect them. A template gives a
// check box just the room for a 13-pixel box, a small gap and its text; the stock style draws
// a larger box further from its text, so the last letters of a label fell outside the
// control and were cut off. This style keeps the application's style and changes only those
// metrics.
//
// UI thread only.

class QStyle;

namespace ui {

/// The indicator size and the gap between indicator and text that dialog templates allow.
inline constexpr int kTemplateIndicatorSize = 13;
inline constexpr int kTemplateIndicatorGap = 3;

/// A style over `base` (taken over) with the template metrics for check boxes and radio
/// buttons.
QStyle *MakeTemplateControlStyle(QStyle *base);

/// Makes the application's style the template style over the current one. Call once, after
/// the application object exists.
void InstallTemplateControlMetrics();

} // namespace ui
