#pragma once
// Command ids the Images screen's view and its correction bar share.

enum ImagesCommand : int {
    ID_CROP_APPLY_REST = 35272,
    ID_COLOR_APPLY_REST = 35276,
};
