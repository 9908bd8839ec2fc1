#pragma once
// The job the seed tests fill and save (tests/support/FuzzSeeds.h): the application double
// keeps the job's files in a folder of its own, where the tests write their seed files too.
#include "document/Document.h"
#include "tests/document/FakeJobApplication.h"

#include <QTemporaryDir>

namespace fuzzseeds {

struct SeedJob {
    QTemporaryDir dir;
    FakeJobApplication app = FilesIn(dir);
    CTheDocument doc{&app};

private:
    static FakeJobApplication FilesIn(const QTemporaryDir &folder)
    {
        FakeJobApplication app;
        app.filesPath = folder.path();
        return app;
    }
};

} // namespace fuzzseeds
