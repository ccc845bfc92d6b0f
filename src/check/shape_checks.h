// The image and the shape the launcher asks for: the image exists and is AVAILABLE, the shape
// can be launched on it, and a flexible shape's OCPUs and memory lie within the image's bounds.
// Skipped when the launcher starts from a boot volume instead of an image.
#pragma once

#include "check/check_state.h"

namespace oci {

// Needs the Compute client; writes the "image" and "shape" lines.
void checkImageAndShape(CheckState& state);

}  // namespace oci
