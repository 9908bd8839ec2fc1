#pragma once
// The stream "-" + id of a job graphic in "@Graphics" (little-endian):
//   u16 version (0x0100, or 0x0200 when a mask follows), u32 kind (1 bitmap, 2 vector),
//   u32 transparent colour (0xFFFFFFFF none), [0x0200: the mask in the bitmap stream form],
//   then the kind's payload:
//   bitmap: u16 0x0100, u32 L1, the draft (within the job's draft budget), u32 L2, the
//           full bitmap (L2 = 0 when the graphic references a file);
//   vector: u16 0x0100, u32 L, the picture's own persistent form.
// Readers accept payload versions of major 1 and 2.

#include "document/JobServices.h"

#include <cstdint>
#include <memory>

class IStream;
namespace jvqImage {
class IBitmap;
}

/// Writes the graphic at the stream's position and leaves the position after it. An empty
/// kind 1 or 2 writes zero lengths. Failures throw (engine COM errors, stream errors).
void WriteGraphicStreamTo(const std::shared_ptr<IStream> &stream, bool referenced, const GRAPHIC_IMAGES &images,
                          std::uint64_t draftBudget);

/// The pictures from the stream's position: the draft, or with forPrint the full bitmap, its
/// transparency applied; a vector picture either way. Another version, another kind, or a
/// block without a picture gives kind 0; a damaged or short stream throws.
GRAPHIC_IMAGES ReadGraphicStreamFrom(const std::shared_ptr<IStream> &stream, bool forPrint);

/// The kind field; 0 for another version. A short stream throws.
std::uint32_t ReadGraphicStreamKindFrom(const std::shared_ptr<IStream> &stream);

/// The colour field and, for version 0x0200, the mask; -1 and no mask for another version.
void ReadGraphicStreamTransparencyFrom(const std::shared_ptr<IStream> &stream, std::int32_t &colour,
                                       std::shared_ptr<jvqImage::IBitmap> &mask);
