// The checks of what the launcher signs with, which need no network (unless instance principals
// must be obtained): the key file, the credentials, the key and its fingerprint.
#pragma once

#include "check/check_state.h"

namespace oci {

// The key file named by OCI_PRIVATE_KEY_FILENAME (readable; a regular file that group or others
// can read is a warning, a device or pipe only named), then buildConfigProvider
// (config_provider.h) exactly as an attempt calls it. Its fallback to the OCI configuration file
// is chosen on purpose when OCI_USER_ID and OCI_KEY_FINGERPRINT are both empty (an ok line
// naming the source); otherwise it is a warning with the reason the settings' credentials were
// refused, or, when the fallback has no key either, a failure naming what the key file really
// holds (key_mistakes.h). Then the credentials' own check, the private key, and whether the
// fingerprint is the key's, exactly as written. True when the cloud can be asked: credentials
// in hand, whatever the fingerprint (the authentication check then names it first).
bool checkKeyAndCredentials(CheckState& state);

}  // namespace oci
