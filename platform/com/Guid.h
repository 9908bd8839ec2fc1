#pragma once
// 128-bit identifiers of classes, interfaces and objects. The layout is the one stored in
// files (Data1..Data3 little-endian, Data4 as bytes), so records can write it field by field.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

struct GUID {
    std::uint32_t Data1 = 0;
    std::uint16_t Data2 = 0;
    std::uint16_t Data3 = 0;
    std::uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID &a, const GUID &b)
    {
        if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
            return false;
        for (int i = 0; i < 8; ++i)
            if (a.Data4[i] != b.Data4[i])
                return false;
        return true;
    }
    // An arbitrary but fixed order, so GUIDs can key ordered maps.
    friend constexpr std::strong_ordering operator<=>(const GUID &a, const GUID &b)
    {
        if (auto c = a.Data1 <=> b.Data1; c != 0)
            return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0)
            return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0)
            return c;
        for (int i = 0; i < 8; ++i)
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0)
                return c;
        return std::strong_ordering::equal;
    }
};

using CLSID = GUID;
using IID = GUID;

inline constexpr GUID GUID_NULL{};

// A fresh random identifier (version 4).
GUID NewGuid();

// "{12345678-9ABC-DEF0-0123-456789ABCDEF}": upper-case hex, with braces.
QString GuidToString(const GUID &guid);
// Accepts the form above with or without braces, either case; nothing for anything else.
std::optional<GUID> GuidFromString(QStringView text);

// The 16 bytes as stored in files: Data1, Data2, Data3 little-endian, then Data4.
QByteArray GuidToBytes(const GUID &guid);
// Nothing unless exactly 16 bytes are given.
std::optional<GUID> GuidFromBytes(const QByteArray &bytes);
