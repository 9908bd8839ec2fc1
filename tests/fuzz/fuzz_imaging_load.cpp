// libFuzzer target: every picture loader of the imaging engine on arbitrary bytes.

#include "tests/fuzz/fuzz_imaging_load.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's image plugins are found through the application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzImagingLoadOne(data, size);
    return 0;
}
