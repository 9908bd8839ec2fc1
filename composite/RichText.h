#pragma once
// Tokens in the rich texts of templates, replaced by what a token source answers while the
// formats of the characters around them are kept: field values ("@Name", "@Name:Format",
// "@\"Quoted name\"", "@<Name>", "@Name(2)"), style changes taken from a field ("^Name^"),
// choices ("{Name|shown when it has a value|shown otherwise}") and, for a source that
// stands for several subjects, a repeated part ("[body|separator]"). Doubling a token's
// opening character writes it once.
//
// UI thread only; the text object belongs to the caller.

#include "document/InfoSource.h"
#include "engine/imaging/TextFormat.h"
#include "engine/imaging/TextObject.h"

#include <QString>

#include <map>
#include <memory>

/// The text as it was before it is rewritten: its characters, the character format in
/// force from each run's start, and the paragraph format at 0 and after each carriage
/// return.
struct RICHTEXT_SNAPSHOT
{
    int length = 0;
    QString chars;
    std::map<int, jvqImage::TEXT_FORMAT> runs;
    std::map<int, jvqImage::PARA_FORMAT> paragraphs;
};

/// Token records; positions index the snapshot's characters, -1 when absent.
struct FIELD_TOKEN
{
    int start = -1;
    int end = -1; // exclusive
    QString name;
    QString format;
    bool hasFormat = false; // a ':' was written
    bool quoted = false;
};

struct CHOICE_TOKEN
{
    int start = -1;
    int end = -1;
    QString name;
    int firstStart = -1, firstEnd = -1;
    int secondStart = -1, secondEnd = -1;
};

struct REPEAT_TOKEN
{
    int start = -1;
    int end = -1;
    int bodyStart = -1, bodyEnd = -1;
    int separatorStart = -1, separatorEnd = -1;
    bool wellFormed = false;
};

/// Rewrites the text object with its tokens resolved by the source. The text's closing
/// mark stays in place.
void FillTextObject(jvqImage::RichTextObject &object, CInfoSource *source);

// The steps, for the tests of the token grammar.
RICHTEXT_SNAPSHOT TakeSnapshot(const jvqImage::RichTextObject &object);
/// `terminator` 0 for none.
FIELD_TOKEN ParseFieldToken(const RICHTEXT_SNAPSHOT &snapshot, int at, int end, char16_t terminator);
CHOICE_TOKEN ParseChoiceToken(const RICHTEXT_SNAPSHOT &snapshot, int at, int end, bool multiple);
REPEAT_TOKEN ParseRepeatToken(const RICHTEXT_SNAPSHOT &snapshot, int at, int end);
