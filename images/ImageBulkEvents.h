#pragma once
// Brackets around a bulk change of the job's images (a merge, a purge, matching after an
// import): views that follow the images hold their refresh between the two and rebuild once
// at the end. Neither carries a payload.

#include "common/Events.h"

class ImageMultipleBeginEvent : public Event
{
};

class ImageMultipleEndEvent : public Event
{
};
