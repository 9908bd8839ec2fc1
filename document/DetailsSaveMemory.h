#pragma once
// Memory a save builds the details part's largest streams in on the worker pool, kept from one
// save to the next so that each save builds them in what the last one left: the subjects' list,
// and each link table's stream with what its record is written with. Freed when the job is
// cleared.

#include "common/Archive.h"
#include "document/ObjectLinks.h"

#include <array>
#include <cstddef>

struct DetailsSaveMemory {
    /// The link tables' streams of "@Details/@Folders", one each (DocumentDetails.cpp lists them).
    static constexpr std::size_t kLinkStreams = 8;

    struct Link {
        jvq::TArchiveMemoryKeep stream;
        LinkWriteScratch scratch; ///< what the table's record is written with
    };

    jvq::TArchiveMemoryKeep subjects; ///< the subjects' list
    std::array<Link, kLinkStreams> links;

    void Release()
    {
        subjects.Release();
        for (Link &link : links) {
            link.stream.Release();
            link.scratch = LinkWriteScratch();
        }
    }
};
