#pragma once
// CInfoSource: what answers the tokens of templates, labels and file names. A token is an
// at sign and a name ("@Surname"), optionally with a qualifier naming the source it wants
// ("@folder:Teacher"); a name in double quotes or angle brackets ("@\"First Name\"",
// "@<Home Room>") is a field name only, never one of the fields' aliases.
//
// Sources are built on the stack for one text or page element; the base routines hold no
// state. Values are returned as they are stored: callers that build file or folder names
// from them clean each piece (separators, "." and "..", control characters).
//
// UI thread only, like the document.
#include "platform/com/Variant.h"

#include <QString>

#include <cstdint>
#include <optional>

class CInfoSource
{
public:
    /// Text values (ExpandText) or pictures (EvaluateField).
    enum Mode : std::int32_t { ModeText = 0, ModePicture = 1 };

    virtual ~CInfoSource() = default;

    /// The resolver with the caller's context (a page element, for the page sources);
    /// plain sources ignore it.
    virtual bool GetValueEx(void *context, const std::optional<QString> &qualifier, const QString &name, bool quoted,
                            Variant &value, std::int32_t mode, std::int32_t option);
    /// True when the name was answered; value then holds the answer. qualifier is none when
    /// the token named no source, and may be empty.
    virtual bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted, Variant &value,
                         std::int32_t mode, std::int32_t option) = 0;

    // A source that stands for several subjects is walked: Reset, Next until false, Done.
    virtual bool IsMultiple() { return false; }
    virtual void Reset() {}
    virtual bool Next() { return false; }
    virtual void Done() {}

    /// The text with every token replaced by its text value; "@@" is one at sign, tokens
    /// that nothing answers with a text are dropped.
    QString ExpandText(const QString &text);
    /// One field reference ("@Photo", "@folder:Logo") in picture mode; VT_EMPTY when
    /// nothing answers. No reference asks for the empty name.
    Variant EvaluateField(const std::optional<QString> &reference, std::int32_t option, void *context = nullptr);
};

/// One part of a token read at a position: the characters of the part, whether it was
/// quoted, and the position after it (after the closing quote or bracket, when present).
struct TOKEN_PART
{
    QString text;
    bool quoted = false;
    qsizetype end = 0;
};
TOKEN_PART ReadTokenPart(const QString &text, qsizetype position);
