#pragma once
// Room made ahead for a large build of many small records, such as the open of a big job: the
// heap grows once by the room asked for, in memory the kernel is asked to back with huge pages,
// instead of a page at a time as the records come. A process that builds hundreds of megabytes
// of records in fresh memory otherwise spends about half of that time taking page faults.
//
// Made on the stack around the build. It does nothing when the room asked for is small, when the
// heap's top already has it, when the kernel gives huge pages to no one, and in builds whose
// allocator is not the C library's (sanitizers). Memory of the room
// the build does not use is never touched and costs no resident memory; the allocator hands what
// is left back to the system at its next trim after the guard ends.
//
// The C library's allocator stops moving its mmap threshold by itself once the heap's growth
// step has been set: large blocks keep the threshold the process had reached by then.
#include <cstddef>

class HeapRoomForLargeBuild
{
public:
    explicit HeapRoomForLargeBuild(std::size_t bytes);
    ~HeapRoomForLargeBuild();
    HeapRoomForLargeBuild(const HeapRoomForLargeBuild &) = delete;
    HeapRoomForLargeBuild &operator=(const HeapRoomForLargeBuild &) = delete;

    // The heap grew by the room (false when the guard did nothing).
    bool Grown() const { return m_grown; }

private:
    bool m_padSet = false;
    bool m_grown = false;
};
