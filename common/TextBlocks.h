#pragma once
// The texts a job's open makes (ids, labels, value texts, file names: about five for each subject
// and image), side by side in blocks of their own instead of one block of the heap each.
// docs/large-jobs.md ("The texts of the first open") has the figures.
//
// While a TextBlockScope is open on a thread, MakeText there puts each text's data (Qt's header,
// then the units and their terminating zero) at the end of the scope's block: no allocator's
// header or rounding, and fresh memory taken a huge page at a time once the blocks are large.
// The texts are Qt's own QString in every other way. Each block holds one reference to each of
// its texts, so that a text's count never falls to zero (Qt would hand the data to the heap) and
// a text about to change is copied first, as a text shared by two holders is. A block goes once
// its scope has closed and none of its texts is held by anyone else: FreeUnheldTexts looks (a
// job's close, and the start of each read, call it). Without a scope, texts come from Qt.
#include <QString>

#include <cstddef>

namespace bulk {

class TextBlockScope
{
public:
    TextBlockScope();
    ~TextBlockScope();
    TextBlockScope(const TextBlockScope &) = delete;
    TextBlockScope &operator=(const TextBlockScope &) = delete;

private:
    struct Texts *m_texts = nullptr;
    struct Texts *m_outer = nullptr;
};

// The text of the length Latin-1 bytes (ASCII ones included), or of the length UTF-16 units.
QString MakeText(const char *latin1, qsizetype length);
QString MakeText(const char16_t *units, qsizetype length);

// Frees each block whose scope has closed and none of whose texts is held outside it.
void FreeUnheldTexts();
// Blocks alive, in open scopes or not yet freed; for tests.
std::size_t TextBlockCount();

} // namespace bulk
