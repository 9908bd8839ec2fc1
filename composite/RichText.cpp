/*
 * Rewrites a rich text by emptying it and building it again from a snapshot taken beforehand. The
 * parsers read the snapshot and return positions in it, so they can look ahead while the object
 * grows. The expander walks the same positions, copies plain text with its formats, asks the
 * source for values, and calls itself for the parts of choices and the bodies of repeats. The
 * snapshot has to be taken before the object is emptied, and style tokens change its runs during
 * the walk, so what is copied later depends on what was expanded before.
 */
#include "composite/RichText.h"

#include "composite/TextStyle.h"

using namespace jvqImage;

namespace {

// The characters that end an unquoted name or format.
bool IsDelimiter(QChar c)
{
    // Neither '-' nor '_' is listed, so "@First-Name" is read as one name, while "@First.Name"
    // stops at "First" and leaves ".Name" as text.
    static const QString delimiters = QStringLiteral(" !~@#$%^&()[]{}\\|:;,.<>?/+\r\n");
    return delimiters.contains(c);
}

// Windows-1252: the code page archive texts are written in; a field value's characters are
// marked with it as the system's ANSI code page.
constexpr std::uint32_t kAnsiCodePage = 1252;

// The entry with the greatest key not above the position. With keys 0, 5 and 9, positions 5 to 8
// give the entry at 5; a position before the first key gives null, which callers must check. The
// pointer leads into the map, so it must not outlive the entry.
template <class T>
const T *InForceAt(const std::map<int, T> &map, int position)
{
    auto it = map.upper_bound(position);
    if (it == map.begin())
        return nullptr;
    return &std::prev(it)->second;
}

// Keeps references and a plain pointer, not copies: the snapshot, the object and the source must
// outlive it, and the source must not be null, as it is called without a check.
class Expander
{
public:
    Expander(RICHTEXT_SNAPSHOT &snapshot, RichTextObject &object, CInfoSource *source)
        : m_snap(snapshot), m_object(object), m_source(source)
    {
    }

    void ExpandRange(int start, int end, bool multiple);

private:
    QChar At(int i) const { return m_snap.chars[i]; }
    void SetParagraphAt(int position);
    void CopyRange(int start, int end);
    void InsertFieldValue(int position, const QString &text);
    void ApplyStyleValue(int position, const Variant &value);
    void MarkItemBoundary(int position);
    bool ResolveToken(const FIELD_TOKEN &token, Variant &value);

    // Not const, because a style token writes a new run into it.
    RICHTEXT_SNAPSHOT &m_snap;
    RichTextObject &m_object;
    CInfoSource *m_source;
};

void Expander::SetParagraphAt(int position)
{
    if (const PARA_FORMAT *para = InForceAt(m_snap.paragraphs, position))
        m_object.SetCurrentParaFormat(*para);
}

// Appends snapshot characters from start up to but not including end. A range 2 to 12 with a run
// starting at 5 and a paragraph at 9 goes out as 2-5, 5-9 and 9-12. As upper_bound finds only
// later keys, each piece holds at least one character and the loop ends.
void Expander::CopyRange(int start, int end)
{
    int position = start;
    while (position < end) {
        // One piece per format run and per paragraph, so that a copied text keeps both.
        int stop = end;
        if (auto next = m_snap.runs.upper_bound(position); next != m_snap.runs.end())
            stop = std::min(stop, next->first);
        if (auto next = m_snap.paragraphs.upper_bound(position); next != m_snap.paragraphs.end())
            stop = std::min(stop, next->first);
        SetParagraphAt(position);
        if (const TEXT_FORMAT *format = InForceAt(m_snap.runs, position))
            m_object.SetInsertionFormat(*format);
        m_object.Append(m_snap.chars.mid(position, stop - position));
        position = stop;
    }
}

// The whole value takes the format in force at the token's opening character, even when the token
// itself spans several runs.
void Expander::InsertFieldValue(int position, const QString &text)
{
    SetParagraphAt(position);
    TEXT_FORMAT format;
    if (const TEXT_FORMAT *inForce = InForceAt(m_snap.runs, position))
        format = *inForce;
    format.mask |= TFM_CODEPAGE;
    format.codePage = kAnsiCodePage;
    m_object.SetInsertionFormat(format);
    m_object.Append(text);
}

void Expander::ApplyStyleValue(int position, const Variant &value)
{
    Variant text = value;
    try {
        text.ChangeType(VT_BSTR);
    } catch (const ComError &) {
        return; // a value that is no text carries no style
    }
    // A text that holds no style leaves the runs as they are.
    TEXT_STYLE style;
    style.Parse(text.Text());
    if (!style.changed)
        return;
    SetParagraphAt(position);
    TEXT_FORMAT format;
    if (const TEXT_FORMAT *inForce = InForceAt(m_snap.runs, position))
        format = *inForce;
    if (style.hasColour) {
        format.mask |= TFM_COLOR;
        format.color = style.colour;
    }
    if (style.hasFace) {
        format.mask |= TFM_FACE;
        format.SetFace(style.face);
    }
    // Each state has three cases: 0 leaves the run's own effect alone, 1 sets its bit, and -1
    // clears the bit but still sets the mask, so the effect is explicitly switched off.
    const struct
    {
        int state;
        std::uint32_t mask;
        std::uint32_t effect;
    } effects[] = {{style.bold, TFM_BOLD, TFE_BOLD},
                   {style.italic, TFM_ITALIC, TFE_ITALIC},
                   {style.underline, TFM_UNDERLINE, TFE_UNDERLINE},
                   {style.strike, TFM_STRIKE, TFE_STRIKE}};
    for (const auto &e : effects) {
        if (e.state == 0)
            continue;
        format.mask |= e.mask;
        if (e.state > 0)
            format.effects |= e.effect;
        else
            format.effects &= ~e.effect;
    }
    // Storing the result as a run makes later CopyRange and InsertFieldValue calls pick it up. It
    // holds up to the next run start: with runs at 0 and 20, a style token at 4 governs positions
    // 4 to 19.
    m_snap.runs[position] = format;
}

void Expander::MarkItemBoundary(int position)
{
    TEXT_FORMAT format;
    format.mask = TFM_ITEMBOUNDARY;
    format.itemBoundary = 1;
    m_object.SetCharFormat(position, 1, format);
}

bool Expander::ResolveToken(const FIELD_TOKEN &token, Variant &value)
{
    // An empty name, or a ':' with no format after it, is not looked up. The caller still skips
    // the token, so nothing is written for it.
    if (token.name.isEmpty() || (token.hasFormat && token.format.isEmpty()))
        return false;
    if (token.hasFormat)
        return m_source->Resolve(token.name, token.format, token.quoted, value, CInfoSource::ModeText, 0);
    return m_source->Resolve(std::nullopt, token.name, token.quoted, value, CInfoSource::ModeText, 0);
}

void Expander::ExpandRange(int start, int end, bool multiple)
{
    // Start of the plain text not yet copied, or -1 for none. Each token flushes it first, so that
    // text reaches the object before the token's value and before a style token alters the runs.
    int pending = -1;
    auto flush = [&](int upTo) {
        if (pending >= 0 && upTo > pending)
            CopyRange(pending, upTo);
        pending = -1;
    };
    auto doubled = [&](int i, QChar c) { return i + 1 < end && At(i + 1) == c; };

    int i = start;
    while (i < end) {
        const QChar ch = At(i);
        if (ch == u'@' || ch == u'^') {
            flush(i);
            if (doubled(i, ch)) {
                // Plain text restarts at the second character of the pair: in "a@@b" the flush
                // writes "a", and "@b" follows with the next flush.
                pending = i + 1;
                i += 2;
                continue;
            }
            const FIELD_TOKEN token = ParseFieldToken(m_snap, i + 1, end, ch == u'^' ? u'^' : 0);
            Variant value;
            if (ResolveToken(token, value)) {
                if (ch == u'@' && value.Type() == VT_BSTR)
                    InsertFieldValue(i, value.Text());
                else if (ch == u'^' && !value.IsEmpty())
                    ApplyStyleValue(i, value);
            }
            // Moves past the token whether or not it was resolved, and by at least one character,
            // so the loop cannot stall.
            i = std::max(token.end, i + 1);
            continue;
        }
        if (ch == u'[' && multiple) {
            flush(i);
            if (doubled(i, ch)) {
                pending = i + 1;
                i += 2;
                continue;
            }
            const REPEAT_TOKEN token = ParseRepeatToken(m_snap, i, end);
            if (token.wellFormed) {
                m_source->Reset();
                bool first = true;
                while (m_source->Next()) {
                    // Copied as it stands, without expansion: tokens written in a separator are
                    // not resolved.
                    if (!first && token.separatorStart >= 0)
                        CopyRange(token.separatorStart, token.separatorEnd);
                    first = false;
                    // Taken before the item is expanded, and it includes the closing mark. With
                    // "AB" already written the count is 3, so length - 2 is 1, the 'B' just before
                    // this item. In an empty text it is -1 and nothing is marked.
                    const int length = m_object.GetCount();
                    ExpandRange(token.bodyStart, token.bodyEnd, multiple);
                    if (length - 2 >= 0)
                        MarkItemBoundary(length - 2);
                }
                m_source->Done();
                i = token.end;
                continue;
            }
            pending = i; // an unclosed '[' is text
            ++i;
            continue;
        }
        if (ch == u'{') {
            flush(i);
            if (doubled(i, ch)) {
                pending = i + 1;
                i += 2;
                continue;
            }
            const CHOICE_TOKEN token = ParseChoiceToken(m_snap, i, end, multiple);
            // A choice needs a first part of at least one character; otherwise its '{' is kept as
            // text and the scan goes on right behind it.
            if (token.end > i && token.firstEnd > token.firstStart) {
                const bool hasValue = !m_source->ExpandText(token.name).isEmpty();
                const int from = hasValue ? token.firstStart : token.secondStart;
                const int to = hasValue ? token.firstEnd : token.secondEnd;
                // With no second part its positions are -1, and a choice without a value then
                // writes nothing.
                if (from >= 0 && to > from)
                    ExpandRange(from, to, multiple);
                i = token.end;
                continue;
            }
            pending = i;
            ++i;
            continue;
        }
        if (pending < 0)
            pending = i;
        ++i;
    }
    flush(end);
}

} // namespace

RICHTEXT_SNAPSHOT TakeSnapshot(const RichTextObject &object)
{
    RICHTEXT_SNAPSHOT snap;
    const RichTextContent &content = object.Content();
    snap.length = content.GetCount();
    snap.chars = content.Chars();
    for (const TextRange &run : content.EnumRuns(0, -1)) {
        TEXT_FORMAT format = content.FormatAt(run.start);
        // The full mask makes a copied run set its whole format rather than inherit parts of the
        // insertion format before it.
        format.mask = TFM_ALL;
        snap.runs[run.start] = format;
    }
    auto paragraphAt = [&](int position) {
        PARA_FORMAT para;
        para.mask = PFM_ALIGNMENT;
        content.GetParaFormat(position, 0, &para);
        para.mask = PFM_ALIGNMENT;
        snap.paragraphs[position] = para;
    };
    paragraphAt(0);
    // The last character is left out, since a carriage return there has no character after it to
    // start a paragraph.
    for (int i = 0; i + 1 < snap.length; ++i)
        if (snap.chars[i] == u'\r')
            paragraphAt(i + 1);
    return snap;
}

FIELD_TOKEN ParseFieldToken(const RICHTEXT_SNAPSHOT &snapshot, int at, int end, char16_t terminator)
{
    const QString &chars = snapshot.chars;
    end = std::min(end, int(chars.size()));
    FIELD_TOKEN token;
    token.start = at;
    int p = at;
    bool terminated = false;
    auto isTerminator = [&](int i) { return terminator != 0 && chars[i] == QChar(terminator); };
    // One name or format: quoted by double quotes or angle brackets, or bare up to a
    // delimiter. The closing quote or the terminator is taken with it.
    auto readPart = [&](QString &out, bool *quoted) {
        QChar close;
        if (p < end && chars[p] == u'"')
            close = u'"';
        else if (p < end && chars[p] == u'<')
            close = u'>';
        if (!close.isNull()) {
            if (quoted)
                *quoted = true;
            ++p;
            while (p < end && chars[p] != close && !isTerminator(p))
                out += chars[p++];
            if (p < end) {
                // A terminator inside an unclosed quote ends the whole token, so no format or
                // number is looked for after it.
                terminated = isTerminator(p) && chars[p] != close;
                ++p;
            }
            return;
        }
        while (p < end && !IsDelimiter(chars[p]) && !isTerminator(p))
            out += chars[p++];
        if (p < end && isTerminator(p)) {
            terminated = true;
            ++p;
        }
    };
    readPart(token.name, &token.quoted);
    if (!terminated && p < end && chars[p] == u':') {
        ++p;
        token.hasFormat = true;
        readPart(token.format, nullptr);
    } else if (!terminated && p + 1 < end && chars[p] == u'(' && chars[p + 1] != u'(') {
        // The parentheses stay part of the name: "@Name(2)" gives the name "Name(2)". Without a
        // ')' before the end, the '(' is left as text.
        const int close = int(chars.indexOf(u')', p));
        if (close >= 0 && close < end) {
            token.name += chars.mid(p, close + 1 - p);
            p = close + 1;
        }
    }
    // The style token's closing '^' after a format or a number.
    if (!terminated && p < end && isTerminator(p))
        ++p;
    token.end = p;
    return token;
}

CHOICE_TOKEN ParseChoiceToken(const RICHTEXT_SNAPSHOT &snapshot, int at, int end, bool multiple)
{
    const QString &chars = snapshot.chars;
    end = std::min(end, int(chars.size()));
    CHOICE_TOKEN token;
    if (at >= end || chars[at] != u'{')
        return token;
    int p = at + 1;
    while (p < end && chars[p] != u'|' && chars[p] != u'}')
        token.name += chars[p++];
    // A part runs to the next '|' (when `bar` allows one) or '}'; with a multiple source a
    // repeated section inside it is passed over whole.
    auto scanPart = [&](bool bar) {
        // Without a multiple source '[' is plain text, so "{Name|[a|b]|c}" splits into "[a" and
        // "b]|c"; with one, the first part is "[a|b]" and the second "c".
        while (p < end && chars[p] != u'}' && !(bar && chars[p] == u'|')) {
            if (multiple && chars[p] == u'[') {
                if (p + 1 < end && chars[p + 1] == u'[') {
                    p += 2;
                    continue;
                }
                const REPEAT_TOKEN repeat = ParseRepeatToken(snapshot, p, end);
                if (repeat.wellFormed) {
                    p = repeat.end;
                    continue;
                }
            }
            ++p;
        }
    };
    if (p < end && chars[p] == u'|') {
        ++p;
        token.firstStart = p;
        scanPart(true);
        token.firstEnd = p;
        if (p < end && chars[p] == u'|') {
            ++p;
            token.secondStart = p;
            scanPart(false);
            token.secondEnd = p;
        }
    }
    if (p >= end || chars[p] != u'}')
        return CHOICE_TOKEN{}; // never closed: no token
    token.start = at;
    token.end = p + 1;
    return token;
}

REPEAT_TOKEN ParseRepeatToken(const RICHTEXT_SNAPSHOT &snapshot, int at, int end)
{
    const QString &chars = snapshot.chars;
    end = std::min(end, int(chars.size()));
    REPEAT_TOKEN token;
    if (at >= end || chars[at] != u'[')
        return token;
    int p = at + 1;
    token.bodyStart = p;
    while (p < end && chars[p] != u']' && chars[p] != u'|') {
        if (chars[p] == u'{') {
            if (p + 1 < end && chars[p + 1] == u'{') {
                p += 2;
                continue;
            }
            // Passing over a choice keeps its '|' from starting the separator. The false argument
            // stops ParseChoiceToken from calling back here, which bounds the recursion between
            // the two parsers.
            const CHOICE_TOKEN choice = ParseChoiceToken(snapshot, p, end, false);
            if (choice.end > p) {
                p = choice.end;
                continue;
            }
        }
        ++p;
    }
    token.bodyEnd = p;
    if (p < end && chars[p] == u'|') {
        ++p;
        token.separatorStart = p;
        while (p < end && chars[p] != u']')
            ++p;
        token.separatorEnd = p;
    }
    if (p >= end || chars[p] != u']')
        return REPEAT_TOKEN{};
    token.start = at;
    token.end = p + 1;
    token.wellFormed = true;
    return token;
}

void FillTextObject(RichTextObject &object, CInfoSource *source)
{
    if (!source)
        return;
    RICHTEXT_SNAPSHOT snapshot = TakeSnapshot(object);
    // Both this and the expansion stop one short of the length, which keeps the closing mark out
    // of the rewrite.
    object.Delete(0, snapshot.length - 1);
    object.SetInsertionPoint(0);
    const bool multiple = source->IsMultiple();
    Expander(snapshot, object, source).ExpandRange(0, snapshot.length - 1, multiple);
    if (multiple)
        if (auto *text = dynamic_cast<TextObject *>(&object))
            text->SetItemLayout(1);
}
