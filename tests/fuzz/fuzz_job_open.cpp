// Opens arbitrary bytes as a whole job file the way File Open does (a quiet read first, then
// the open that takes what it parsed), with every part of the job registered, and asks the
// job that opened for what its views show. A damaged job may only be refused with the
// program's own errors; nothing may crash, hang or report undefined behaviour.
#include "tests/fuzz/fuzz_job.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzjob::SetUpProgram(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString path = fuzzjob::WriteJob("open.vqk", data, size);
    if (path.isEmpty())
        return 0;
    fuzzjob::Session session;
    fuzzjob::Quietly([&] {
        session.doc.QuietRead(path, true);
        if (session.doc.OpenFile(path, true))
            fuzzjob::Walk(session.doc);
    });
    return 0;
}
