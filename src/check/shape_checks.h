// The image and the shape the launcher asks for, in order: the image exists and is AVAILABLE;
// OCI_SHAPE is one of the shapes the tenancy's ListShapes lists, compared exactly as OCI compares
// it (a name that differs only in letter case is named); the image can be launched on it; the
// size the launcher sends suits it (shape_size.h); and each domain the launcher tries offers it,
// by ListShapes for that domain. A domain that does not ends every attempt that reaches it with
// an error, so the domains after it are never tried: a warning names the OCI_AVAILABILITY_DOMAIN
// that keeps only the domains that offer it, in the launcher's order, and a failure says when
// none does. When the launcher starts from a boot volume, the image is not read and the shape is
// judged by its own ranges.
#pragma once

#include "check/check_state.h"

namespace oci {

// Needs the Compute client and the listed domains; writes the "image" and "shape" lines. A
// healthy shape is one ok line, which tells its size and that every domain tried offers it.
void checkImageAndShape(CheckState& state);

}  // namespace oci
