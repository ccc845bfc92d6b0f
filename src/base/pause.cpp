/*
 * Draws a length below kPauseChoices, sleeps it, then returns it.
 */
#include "base/pause.h"

namespace oci {

std::chrono::seconds pause(Random& random, Sleeper& sleeper) {
  const std::chrono::seconds length(random.below(kPauseChoices));
  sleeper.sleepFor(length);
  return length;
}

}  // namespace oci
