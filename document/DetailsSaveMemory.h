#pragma once
// Memory a save writes the details part's link tables with on the worker pool, kept from one
// save to the next so that each save sorts them in what the last one left: each link table's
// keys and entries in id order. Freed when the job is cleared.

#include "document/ObjectLinks.h"

#include <array>
#include <cstddef>

struct DetailsSaveMemory {
    /// The link tables' streams of "@Details/@Folders", one each (DocumentDetails.cpp lists them).
    static constexpr std::size_t kLinkStreams = 8;

    /// What each table's record is written with.
    std::array<LinkWriteScratch, kLinkStreams> links;

    void Release()
    {
        for (LinkWriteScratch &link : links)
            link = LinkWriteScratch();
    }
};
