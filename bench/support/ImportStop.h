#pragma once
// Notes the end of an import from disk: the benchmarks that run the dialog's workers wait on it.

#include "common/Events.h"
#include "images/ImageEvents.h"

#include <cstdint>

namespace benchimport {

class StopWatcher : public EventSink
{
public:
    std::int32_t OnEvent(EventSource *, Event *e) override
    {
        if (IsEventOf<ImageImportStopEvent>(e))
            ended = true;
        return 0;
    }
    bool ended = false;
};

} // namespace benchimport
