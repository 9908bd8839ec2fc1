#pragma once
// A text style decoded from a value text, as subject fields give styles to template texts
// and colours to filled objects: items such as "/B", "/I-", "/F:Arial" and "/C:255 0 0",
// or three numbers alone for a colour.
#include <QString>

#include <cstdint>

struct TEXT_STYLE
{
    bool changed = false;
    bool hasColour = false;
    std::uint32_t colour = 0; // 0x00BBGGRR
    bool hasFace = false;
    QString face;
    // 0 not given, 1 on, -1 off.
    int bold = 0;
    int italic = 0;
    int strike = 0;
    int underline = 0;

    /// Decodes the text into this style, every member starting unset.
    void Parse(const QString &text);
};
