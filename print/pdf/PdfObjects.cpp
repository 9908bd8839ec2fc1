// The objects a printed page is made of: ICC colour spaces, JPEG image XObjects, form
// XObjects, luminosity soft masks, resource dictionaries and pages.

#include "print/pdf/Pdf.h"

#include <algorithm>

// Returns the number of the colour space array, or 0 when the document is not writable. Both
// numbers are taken first because the array refers to the stream before that is written.
std::uint32_t CPdf::WriteIccColorSpace(STREAM_DATA &profile)
{
    if (!Writable())
        return 0;
    const std::uint32_t space = NewObjectNumber();
    const std::uint32_t stream = NewObjectNumber();
    WriteObject(ARRAY{NAME{"ICCBased"}, REFERENCE{stream}}, space);
    DICTIONARY dictionary;
    // N is fixed at 3, so the profile has to describe a three-component space.
    dictionary.Set("N", 3).Set("Alternate", NAME{"DeviceRGB"});
    WriteStreamObject(dictionary, profile, stream);
    return space;
}

std::uint32_t CPdf::AddIccColorSpace(const void *profile, std::size_t count)
{
    MEMORY_DATA bytes(profile, count);
    return WriteIccColorSpace(bytes);
}

CPdf::IMAGE_INFO CPdf::WriteImageXObject(const std::string &jpegPath, bool byReference, const IMAGE_LINKS &links,
                                         IMAGE_KIND kind)
{
    if (!Writable())
        return {};
    // The file is opened before a number is taken, so a JPEG that is refused leaves no numbered
    // object without a body. The caller then gets an empty IMAGE_INFO.
    IMAGE_FILE file;
    if (!file.Open(jpegPath))
        return {};
    const std::uint32_t image = NewObjectNumber();
    // Open accepts only one or three components of 8 bits, so less than 24 bits means grey.
    const bool grey = file.BitsPerPixel() < 24;

    DICTIONARY dictionary("XObject");
    dictionary.Set("Subtype", NAME{"Image"})
        .Set("Width", file.Width())
        .Set("Height", file.Height())
        .Set("BitsPerComponent", 8)
        .Set("Interpolate", true);
    // A linked profile is a three-component space: a grey image under it is refused by
    // readers, so grey images stay DeviceGray.
    if (links.colorSpace != 0 && !grey)
        dictionary.Set("ColorSpace", REFERENCE{links.colorSpace});
    else
        dictionary.Set("ColorSpace", NAME{grey ? "DeviceGray" : "DeviceRGB"});
    // A grey mask is black where the picture shows; inverted, its luminosity lets the
    // picture through. A grey photograph is shown as it is.
    if (grey && kind == IMAGE_KIND::MASK) {
        dictionary.Set("S", NAME{"Alpha"});
        // Reverses the samples: 0 decodes to 1 and 255 to 0.
        dictionary.Set("Decode", ARRAY{1, 0});
    }
    if (links.softMask != 0)
        dictionary.Set("SMask", REFERENCE{links.softMask});

    if (!byReference) {
        dictionary.Set("Filter", NAME{"DCTDecode"});
        // Borrows the descriptor held by file, which must stay open until the stream is written.
        FILE_DATA bytes(file);
        WriteStreamObject(dictionary, bytes, image);
    } else {
        DICTIONARY spec("Filespec");
        spec.Set("F", ToPdfFilePath(jpegPath));
        // The JPEG data stays outside the document, so its filter goes under FFilter, the key for
        // external files, and the stream body is empty.
        dictionary.Set("FFilter", NAME{"DCTDecode"}).Set("F", spec);
        EMPTY_DATA nothing;
        WriteStreamObject(dictionary, nothing, image);
    }
    return {image, file.Width(), file.Height()};
}

CPdf::IMAGE_INFO CPdf::AddImage(const std::string &jpegPath, bool byReference)
{
    return WriteImageXObject(jpegPath, byReference, IMAGE_LINKS{});
}

// Call this once the drawing is complete, because the resources and the length are taken from the
// content as it stands now.
std::uint32_t CPdf::WriteFormXObject(FORM_CONTENT &content)
{
    if (!Writable())
        return 0;
    DICTIONARY dictionary("XObject");
    const double *box = content.boundingBox;
    // boundingBox is stored as left, right, bottom, top, while BBox wants left, bottom, right,
    // top; hence the order 0, 2, 1, 3.
    dictionary.Set("Subtype", NAME{"Form"})
        .Set("FormType", 1)
        .Set("BBox", ARRAY{box[0], box[2], box[1], box[3]});
    // Identity is the default Matrix in PDF, so the entry is left out for it.
    static constexpr double kPdfIdentity[6] = {1, 0, 0, 1, 0, 0};
    if (!std::equal(content.matrix, content.matrix + 6, kPdfIdentity)) {
        ARRAY matrix;
        for (const double entry : content.matrix)
            matrix.push_back(entry);
        dictionary.Set("Matrix", matrix);
    }
    if (content.HasGroup())
        dictionary.Set("Group", content.GetGroup());
    // This may write whole soft mask objects of its own, so it has to finish before the form's
    // object is begun.
    dictionary.Set("Resources", WriteResources(content));
    dictionary.Set("Length", int(content.GetLength()));
    return WriteNewStreamObject(dictionary, content);
}

// Turns a mask image into a graphics state that applies it, and returns that state's number. The
// result is cached by image number, so pages and forms using the same mask share one state.
std::uint32_t CPdf::WriteSoftMask(std::uint32_t maskObjectNumber)
{
    if (maskObjectNumber == 0 || !Writable())
        return 0;
    if (const auto cached = m_softMasks.find(maskObjectNumber); cached != m_softMasks.end())
        return cached->second;

    // The mask image painted on the unit square, which the form's box covers exactly.
    TRANSPARENCY_FORM_CONTENT form(0, 0, 0, 1, 0, 1);
    // Only the object number matters for drawing, so the size is left at 0. At identity the
    // content is just the image's name and Do. The form has no graphics states itself, so the
    // nested WriteResources does not come back here.
    form.DrawImage(IMAGE_INFO{maskObjectNumber, 0, 0}, 0, 0, 1, 1, 0);
    const std::uint32_t group = WriteFormXObject(form);

    DICTIONARY mask("Mask");
    // BC is the backdrop behind the group. Black has luminosity 0, so whatever the mask image
    // leaves unpainted hides the content.
    mask.Set("S", NAME{"Luminosity"}).Set("G", REFERENCE{group}).Set("BC", ARRAY{0.0, 0.0, 0.0});
    DICTIONARY state("ExtGState");
    state.Set("SMask", mask);
    const std::uint32_t stateNumber = WriteNewObject(state);
    m_softMasks[maskObjectNumber] = stateNumber;
    return stateNumber;
}

// Besides collecting names, this writes the soft masks the content uses, so it must not be called
// while another object is being written. Empty categories are left out.
CPdf::DICTIONARY CPdf::WriteResources(const CONTENT &content)
{
    DICTIONARY resources;
    resources.Set("ProcSet", ARRAY{NAME{"PDF"}, NAME{"Text"}, NAME{"ImageB"}, NAME{"ImageC"}, NAME{"ImageI"}});
    // Maps are ordered by object number, so the entries follow the numbers, not the names.
    const auto named = [](const std::map<std::uint32_t, std::string> &names) {
        DICTIONARY entries;
        for (const auto &[objectNumber, name] : names)
            entries.Set(name, REFERENCE{objectNumber});
        return entries;
    };
    if (!content.ImageNames().empty())
        resources.Set("XObject", named(content.ImageNames()));
    if (!content.FontNames().empty())
        resources.Set("Font", named(content.FontNames()));
    if (!content.GraphicsStateNames().empty()) {
        DICTIONARY states;
        // The keys here are mask image numbers, not state numbers. If GS1 stands for image 12 and
        // WriteSoftMask returns 14, the entry must refer to 14.
        for (const auto &[maskNumber, name] : content.GraphicsStateNames())
            states.Set(name, REFERENCE{WriteSoftMask(maskNumber)});
        resources.Set("ExtGState", states);
    }
    return resources;
}

void CPdf::WritePage(PAGE_CONTENT &content)
{
    if (!Writable())
        return;
    // Pages name their parent before the tree itself is written, so its number is reserved with
    // the first page and shared by later ones.
    if (m_pageTree == 0)
        m_pageTree = NewObjectNumber();
    const std::uint32_t page = NewObjectNumber();
    const std::uint32_t contents = NewObjectNumber();
    // Built before the page object starts, since it may write soft mask objects.
    const DICTIONARY resources = WriteResources(content);
    DICTIONARY dictionary("Page");
    dictionary.Set("Parent", REFERENCE{m_pageTree})
        .Set("MediaBox", ARRAY{0.0, 0.0, content.Width(), content.Height()})
        .Set("Resources", resources)
        .Set("Contents", REFERENCE{contents});
    WriteObject(dictionary, page);
    WriteStreamObject(DICTIONARY(), content, contents);
    // Numbers are kept in the order the pages were written.
    m_pages.push_back(page);
}

CPdf::DICTIONARY CPdf::MakeTransparencyGroup()
{
    DICTIONARY group("Group");
    // A luminosity mask is computed from the group's colours, so the group has to name its colour
    // space.
    group.Set("S", NAME{"Transparency"}).Set("CS", NAME{"DeviceRGB"});
    return group;
}

std::string CPdf::ToPdfFilePath(std::string path)
{
    const auto replaceAll = [&path](std::string_view from) {
        std::string result;
        result.reserve(path.size());
        std::size_t start = 0;
        for (std::size_t at; (at = path.find(from, start)) != std::string::npos; start = at + from.size()) {
            result.append(path, start, at - start);
            result.push_back('/');
        }
        result.append(path, start);
        path = std::move(result);
    };
    // Doubled backslashes go first, so each pair becomes one slash; in the other order a pair
    // would become two. Single ones follow: C:\tmp\a.jpg becomes C:/tmp/a.jpg.
    replaceAll("\\\\");
    replaceAll("\\");
    return path;
}
