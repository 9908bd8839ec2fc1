/*
 * Builds the operator text of a page or form in memory: drawing calls append PDF operators to
 * m_text, and bytes reach a sink only through Write. Drawing an image or setting a soft mask also
 * enters its object number in a name map, so resource dictionaries have to be made after the
 * drawing is finished. GetLength and Write share one compressed copy of the text, refreshed on
 * demand when m_encode is set.
 */
#include "print/pdf/Pdf.h"

#include "common/Compress.h"
#include "platform/com/ComError.h"

#include <cmath>
#include <numbers>

namespace {

// The space after each number lets the caller append the operator keyword directly.
void PdfAppendOperands(std::string &out, std::initializer_list<double> numbers)
{
    for (const double number : numbers) {
        pdf_format::AppendContentNumber(out, number);
        out.push_back(' ');
    }
}

} // namespace

CPdf::CONTENT::CONTENT(double width, double height) : m_width(width), m_height(height) {}

std::int64_t CPdf::CONTENT::GetLength()
{
    if (m_encode)
        return std::int64_t(GetCompressed().size());
    return std::int64_t(m_text.size());
}

// Compresses on first use and keeps the result. The drawing calls only append to m_text, so a
// different length is enough to show that the copy is stale. Code that edits the text in place
// must clear m_compressed as well.
const std::vector<std::uint8_t> &CPdf::CONTENT::GetCompressed()
{
    if (m_text.empty()) {
        m_compressed.clear();
        m_compressedFrom = 0;
    } else if (m_compressed.empty() || m_compressedFrom != m_text.size()) {
        m_compressed = CompressBuffer(m_text.data(), m_text.size(), -1);
        if (m_compressed.empty())
            ThrowComError(E_OUTOFMEMORY);
        m_compressedFrom = m_text.size();
    }
    return m_compressed;
}

void CPdf::CONTENT::Write(SINK &out)
{
    // With m_encode set, this call also refreshes m_compressed, which is read directly below;
    // without it the sink could get stale bytes or none.
    if (GetLength() == 0)
        return;
    if (m_encode)
        out.Put(m_compressed.data(), m_compressed.size());
    else
        out.Put(m_text);
}

void CPdf::CONTENT::SaveState() { m_text += "q\r\n"; }

void CPdf::CONTENT::RestoreState() { m_text += "Q\r\n"; }

// Moves by (a, b), scales by (c, d) and turns by a fraction of a revolution. Each cm acts on
// points before the earlier ones do, so a point is turned first, then scaled, then moved: with
// (10, 20, 2, 3, 0.25), (1, 0) turns to (0, 1), scales to (0, 3) and lands on (10, 23). Identity
// parts write nothing.
void CPdf::CONTENT::Transform(double a, double b, double c, double d, double turn)
{
    if (!(a == 0 && b == 0 && c == 1 && d == 1)) {
        PdfAppendOperands(m_text, {c, 0, 0, d, a, b});
        m_text += "cm\r\n";
    }
    if (turn != 0) {
        const double sine = TurnSine(turn);
        const double cosine = TurnCosine(turn);
        PdfAppendOperands(m_text, {cosine, sine, -sine, cosine, 0, 0});
        m_text += "cm\r\n";
    }
}

double CPdf::CONTENT::TurnSine(double turn)
{
    // The quarter turns are exact, so a right-angle rotation writes plain 0 and 1.
    if (turn == 0)
        return 0;
    if (turn == 0.25)
        return 1;
    if (turn == 0.5)
        return 0;
    if (turn == 0.75)
        return -1;
    return std::sin(2 * std::numbers::pi * turn);
}

double CPdf::CONTENT::TurnCosine(double turn)
{
    if (turn == 0)
        return 1;
    if (turn == 0.25)
        return 0;
    if (turn == 0.5)
        return -1;
    if (turn == 0.75)
        return 0;
    return std::cos(2 * std::numbers::pi * turn);
}

void CPdf::CONTENT::ClipPolygon(std::span<const POINT> points, bool nonZeroWinding)
{
    if (points.empty())
        return;
    bool first = true;
    for (const POINT &point : points) {
        PdfAppendOperands(m_text, {point.x, point.y});
        m_text += first ? "m\r\n" : "l\r\n";
        first = false;
    }
    m_text += "h\r\n";
    // W narrows the current clip to the path and n ends the path without painting it. The clip
    // lasts until the enclosing RestoreState.
    m_text += nonZeroWinding ? "W n\r\n" : "W* n\r\n";
}

void CPdf::CONTENT::DrawImage(const IMAGE_INFO &image, double a, double b, double c, double d, double turn,
                              bool mirrored)
{
    // An image that could not be written has no object to name.
    if (image.objectNumber == 0)
        return;
    const std::string name = GetImageName(image);
    // Q must undo any cm written here, mirroring included; an image drawn in place needs neither q
    // nor Q.
    const bool moved = mirrored || !(a == 0 && b == 0 && c == 1 && d == 1 && turn == 0);
    if (moved) {
        SaveState();
        Transform(a, b, c, d, turn);
    }
    // Maps x to 1 - x, so 0.25 goes to 0.75. Written last, it flips the image before it is placed.
    if (mirrored) {
        // The unit square onto itself, right side left.
        PdfAppendOperands(m_text, {-1, 0, 0, 1, 1, 0});
        m_text += "cm\r\n";
    }
    m_text += '/';
    m_text += name;
    m_text += " Do\r\n";
    if (moved)
        RestoreState();
}

void CPdf::CONTENT::SetSoftMask(const IMAGE_INFO &maskImage, double a, double b, double c, double d, double turn)
{
    // A zero scale has no inverse, and 1 / c or 1 / d below would divide by zero.
    if (c == 0 || d == 0 || maskImage.objectNumber == 0)
        return;
    const std::string name = GetGraphicsStateName(maskImage);
    // Undone by the inverse transforms rather than q and Q, which would drop the mask too.
    Transform(a, b, 1, 1, 0);
    Transform(0, 0, c, d, 0);
    Transform(0, 0, 1, 1, turn);
    m_text += '/';
    m_text += name;
    m_text += " gs\r\n";
    // The mask is fixed in the coordinates current at gs, so they can now be put back. The
    // inverses run in reverse order: with a = 10 and c = 2, x becomes 10 + 2 * (0.5 * (x - 10)),
    // which is x again.
    Transform(0, 0, 1, 1, -turn);
    Transform(0, 0, 1 / c, 1 / d, 0);
    Transform(-a, -b, 1, 1, 0);
}

void CPdf::CONTENT::WriteRaw(const void *bytes, std::size_t count)
{
    if (count != 0)
        m_text.append(static_cast<const char *>(bytes), count);
}

namespace {

// One name per object number, reused on later calls. Entries are not removed here, so size + 1
// stays unique: objects 12 and then 7 become Img1 and Img2.
std::string PdfResourceName(std::map<std::uint32_t, std::string> &names, std::uint32_t objectNumber,
                            const char *prefix)
{
    const auto it = names.find(objectNumber);
    if (it != names.end())
        return it->second;
    std::string name = prefix;
    pdf_format::AppendInteger(name, std::int64_t(names.size()) + 1);
    names.emplace(objectNumber, name);
    return name;
}

} // namespace

std::string CPdf::CONTENT::GetImageName(const IMAGE_INFO &image)
{
    return PdfResourceName(m_imageNames, image.objectNumber, "Img");
}

std::string CPdf::CONTENT::GetGraphicsStateName(const IMAGE_INFO &maskImage)
{
    return PdfResourceName(m_graphicsStateNames, maskImage.objectNumber, "GS");
}

CPdf::FORM_CONTENT::FORM_CONTENT(double width, double height, double left, double right, double bottom, double top)
    : CONTENT(width, height), boundingBox{left, right, bottom, top}
{
}

CPdf::DICTIONARY CPdf::FORM_CONTENT::GetGroup() const { return DICTIONARY(); }

CPdf::DICTIONARY CPdf::TRANSPARENCY_FORM_CONTENT::GetGroup() const { return MakeTransparencyGroup(); }
