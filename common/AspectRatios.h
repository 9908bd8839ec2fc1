#pragma once
// Aspect-ratio guides, the trim ratio and the head guide shown while cropping portraits.
// The job keeps one copy in its attributes, the program a default copy in the settings
// ("General" / "AspectRatios"), which new jobs take over, and workspaces keep copies too.
// Copies share the guide list until one of them changes it.
#include "common/Archive.h"
#include "common/SharedContainers.h"

#include <QString>

#include <cstdint>

class CAspectRatios
{
public:
    struct GUIDE
    {
        std::uint8_t tag = 0; // copied with the guide, never stored
        QString id;           // object id text; empty for the built-in defaults
        QString description;
        std::int32_t width = 1;
        std::int32_t height = 1;
        std::uint32_t colour = 0; // COLORREF: 0x00BBGGRR
        std::uint8_t on = 1;

        explicit GUIDE(std::uint8_t t = 0) : tag(t) {}
        GUIDE(const QString &desc, std::int32_t w, std::int32_t h, std::uint32_t c, std::uint8_t t = 0)
            : tag(t), description(desc), width(w), height(h), colour(c)
        {
        }
        bool operator==(const GUIDE &) const = default;
    };

    struct TRIM
    {
        std::uint8_t on = 0;
        std::int32_t width = 1;
        std::int32_t height = 1;
        bool operator==(const TRIM &) const = default;
    };

    struct HEADGUIDE
    {
        std::uint8_t on = 0;
        float centre = 0.5f;
        float top = 0.08f;
        float bottom = 0.82f;
        std::int32_t ovalWidth = 2;
        std::int32_t ovalHeight = 3;
        bool operator==(const HEADGUIDE &) const = default;
    };

    /// A width and a height.
    struct Ratio
    {
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool operator==(const Ratio &) const = default;
    };

    std::uint8_t first = 0; // copied with the record, never stored
    TSharedVector<GUIDE> guides;
    TRIM trim;
    HEADGUIDE headGuide;

    /// Appends "4:5" (red), "5:7" (yellow) and "2:3" (green).
    void AddDefaultGuides();

    /// Reads the program's default copy. A missing or empty value gives the default guides
    /// and true; false when the stored record cannot be read.
    bool LoadFromProfile();
    /// Stores the record; false when writing failed (what was written is stored anyway).
    bool SaveToProfile() const;

    /// The most elongated portrait ratio among the guides (only those that are on when
    /// `onOnly`), or the fallback when no guide counts.
    Ratio GetPortraitLimit(Ratio fallback, bool onOnly) const;
    /// The most elongated landscape ratio; 1:1 when no guide counts or all are square.
    Ratio GetLandscapeLimit(Ratio fallback, bool onOnly) const;
    /// The landscape limit for a landscape size, else the portrait limit with the size as fallback.
    Ratio GetLimitFor(Ratio size, bool onOnly) const;

    bool operator==(const CAspectRatios &other) const
    {
        return first == other.first && guides == other.guides && trim == other.trim && headGuide == other.headGuide;
    }
};

/// How head guides are drawn, shared by every job (edited in the aspect-ratio dialog).
struct HEADGUIDE_DISPLAY
{
    std::int32_t outlineStyle = 1;         // 0 none, 1 dotted, 2 solid
    std::uint32_t outlineColour = 0xFFFFFF; // COLORREF, white
    bool fadeOutside = true;               // fade the picture outside the oval
    std::int32_t fadePercent = 60;
};

/// Version 0x0300 when the head guide differs from its defaults, else 0x0200 when the trim
/// does, else 0x0100; the trim part is written from 0x0200 on, the head guide from 0x0300.
void WriteAspectRatios(jvq::Archive &ar, const CAspectRatios &ratios);
/// Resets the target to the defaults, then reads; on a failure what was read stays.
void ReadAspectRatios(jvq::Archive &ar, CAspectRatios &ratios);
