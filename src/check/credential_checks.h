// The first checks, which need no network: the settings as the launcher loads them, the key
// file, the credentials the launcher will sign with, the key and its fingerprint.
#pragma once

#include "check/check_state.h"

namespace oci {

// loadConfig (load_config.h). A failure is reported with the launcher's own line
// ("Error loading config: …") and ends every other check. True when the settings loaded.
bool checkSettings(CheckState& state);

// The key file named by OCI_PRIVATE_KEY_FILENAME (readable; group or others able to read it is
// a warning), then buildConfigProvider (config_provider.h) exactly as an attempt calls it: its
// fallback to the OCI configuration file is a warning with the reason the settings' credentials
// were refused; then the credentials' own check, the private key (a pass phrase needed or
// wrong) and whether the fingerprint is the key's (both shown when they differ). True when the
// cloud can be asked: credentials in hand, whatever the fingerprint (the authentication check
// then names it first).
bool checkKeyAndCredentials(CheckState& state);

}  // namespace oci
