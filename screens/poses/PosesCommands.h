#pragma once
// Command ids the Poses screen's views and its tools dialog share.

enum PosesCommand : int {
    ID_GET_NEXT = 35250,
};
