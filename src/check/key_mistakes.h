// The API key file in the user's words: what a key file that does not give an RSA private key
// really holds (a public key, an EC key, an SSH key, an encrypted form), and the step that fixes
// it. The key rules (keys/private_key.h) give the launcher's own reason; this names the file's
// kind from its first PEM label, so a user who picked the wrong file learns which one it is.
#pragma once

#include <string>
#include <string_view>

namespace oci {

struct KeyMistake {
  std::string found;   // "<path> is a public key (-----BEGIN PUBLIC KEY-----), not …"
  std::string advice;  // one step that is safe to follow as written
};

// `path` as the user named it, `pem` the file's text, `reason` the key rules' error for it (no
// pass phrase given).
KeyMistake describeKeyMistake(std::string_view path, std::string_view pem, std::string_view reason);

}  // namespace oci
