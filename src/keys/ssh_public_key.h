// What a value meant as an OpenSSH public key line really is. The launcher sends
// OCI_SSH_PUBLIC_KEY to OCI as the instance's authorized_keys as given, so a file name, a
// private key or stray text there yields an instance nobody can log in to; the setup check
// judges the value with this before the user waits weeks for it.
//
// A public key line is "TYPE BASE64 [COMMENT]" (blanks between the parts; the comment may hold
// blanks). The Base64 part is the key blob: a big-endian uint32 length and the type again,
// then the key itself. Several lines (an authorized_keys file's worth) are judged line by line;
// blank lines are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace oci {

// The key types OpenSSH and OCI's images accept.
inline constexpr std::string_view kSshKeyTypes[] = {"ssh-ed25519",
                                                    "ssh-rsa",
                                                    "ecdsa-sha2-nistp256",
                                                    "ecdsa-sha2-nistp384",
                                                    "ecdsa-sha2-nistp521",
                                                    "sk-ssh-ed25519@openssh.com",
                                                    "sk-ecdsa-sha2-nistp256@openssh.com"};

struct SshKeyJudgement {
  enum class Kind {
    kKeys,         // every line is a public key: `types` lists them in order
    kEmpty,        // nothing but blanks
    kFilePath,     // one word that names a file (starts with "/", "~" or ".", or ends in ".pub")
    kPrivateKey,   // a private key (PEM, OpenSSH or PuTTY form) or a line of one
    kOtherFormat,  // a public key in a form OpenSSH's authorized_keys does not read (PEM, RFC 4716)
    kUnknownType,  // "TYPE BASE64" with a TYPE not in kSshKeyTypes
    kBadBlob,      // a known TYPE whose Base64 does not decode to a key blob of that type
    kNotAKey,      // anything else
  };
  Kind kind = Kind::kNotAKey;
  std::vector<std::string> types{};  // kKeys: the type of each key
  std::string word{};  // kFilePath: the path; kUnknownType, kBadBlob: the type as written
};

SshKeyJudgement judgeSshPublicKeys(std::string_view value);

}  // namespace oci
