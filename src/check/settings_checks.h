// The checks that need nothing but the settings: that they load as the launcher loads them,
// and the settings the cloud takes as given, without a word, whatever they hold: the SSH key
// the instance will let in, and empty items in the list of availability domains.
#pragma once

#include <string_view>

#include "check/check_state.h"

namespace oci {

// Where the package puts the commented example of every setting.
inline constexpr std::string_view kInstalledEnvExample = "/usr/share/doc/oci-launcher/env.example";

// loadConfig (load_config.h). A failure is reported with the launcher's own line
// ("Error loading config: …"), the advice naming each setting involved by its variable, and
// ends every other check. So does an OCI_OCPUS or OCI_MEMORY_IN_GBS that loads as an infinity or
// NaN (inf, nan), which no launch can send: a line for each, with its text as set and
// the error every launch would end with. True when the settings loaded and the size is finite.
bool checkSettings(CheckState& state);

// OCI_SSH_PUBLIC_KEY judged as an OpenSSH public key line (keys/ssh_public_key.h): not set, a
// file name, a private key or anything else that is no key is a failure. The launcher sends the
// value as it is either way.
void checkSshKey(CheckState& state);

// An empty item in OCI_AVAILABILITY_DOMAIN (a trailing or doubled comma) is a domain the
// launcher asks for by an empty name, which OCI refuses: a failure naming the list without it.
void checkDomainList(CheckState& state);

}  // namespace oci
