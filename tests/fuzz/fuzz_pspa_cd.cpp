// Makes a new job from arbitrary bytes unpacked as a PSPA CD folder (tests/fuzz/fuzz_folder.h):
// README.TXT, INDEX.TXT, the grade folders and their pictures, read as New from PSPA CD reads
// them, with every part of the job registered; then asks the new job for what its views
// show. A damaged CD may only be refused with the program's own errors or questions; nothing
// may crash, hang or report undefined behaviour.
#include "exchange/NewFromPspaCd.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_job.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzjob::SetUpProgram(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QDir cd(fuzzjob::Folder().filePath(QStringLiteral("cd")));
    cd.removeRecursively();
    if (!QDir().mkpath(cd.path())
        || !fuzzfolder::Unpack(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)),
                               cd.path()))
        return 0;
    fuzzjob::Session session;
    fuzzjob::Quietly([&] {
        if (NewFromPspaCd(session.doc, cd.path()))
            fuzzjob::Walk(session.doc);
    });
    return 0;
}
