/*
 * Gives the placeholder texts one shared spelling, grouped by prefix: image: for what belongs to
 * the image, order: for the order, and none for the rest. The braces are part of each constant, so
 * a bare name such as label does not compare equal to Label. Being inline constexpr, the constants
 * can be included in several source files without clashing definitions.
 */
#pragma once
// Token names of a subject and its image, shared by the subject token source, the subject
// sort keys and the subject-data export.

namespace TokenNames {
inline constexpr const char Name[] = "{name}";
inline constexpr const char Initials[] = "{initials}";
inline constexpr const char Folder[] = "{folder}";
inline constexpr const char Label[] = "{label}";
inline constexpr const char ImageNo[] = "{image:no}";
inline constexpr const char ImageTag[] = "{image:tag}";
inline constexpr const char ImageFileName[] = "{image:filename}";
inline constexpr const char ImagePathFileName[] = "{image:pathfilename}";
inline constexpr const char ImageCorrections[] = "{image:corrections}";
inline constexpr const char ImageCropping[] = "{image:cropping}";
inline constexpr const char ImagePose[] = "{image:pose}";
inline constexpr const char ImageMaskOn[] = "{image:mask_on}";
// The closing brace keeps this text from being found inside {image:mask_on} in a plain search.
inline constexpr const char ImageMask[] = "{image:mask}";
inline constexpr const char ImageBackgroundOn[] = "{image:background_on}";
inline constexpr const char ImageBackground[] = "{image:background}";
inline constexpr const char ImageChromaKey[] = "{image:chromakey}";
inline constexpr const char ImageChromaProtect[] = "{image:chromaprotect}";
inline constexpr const char OrderCode[] = "{order:code}";
inline constexpr const char OrderDecoded[] = "{order:decoded}";
inline constexpr const char OrderCost[] = "{order:cost}";
inline constexpr const char OrderPaid[] = "{order:paid}";
inline constexpr const char OrderComment[] = "{order:comment}";
inline constexpr const char Retouch[] = "{retouch}";
} // namespace TokenNames
