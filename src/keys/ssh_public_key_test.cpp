#include "keys/ssh_public_key.h"

#include <gtest/gtest.h>

namespace oci {
namespace {

using Kind = SshKeyJudgement::Kind;

// Public keys made with ssh-keygen for this test; public halves are no secret.
constexpr std::string_view kEd25519 =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIM1AW5v1l+AGNP3fxqSKdqjWZiqUwtMINVJ1YqHw/g+v me@laptop";
constexpr std::string_view kRsa =
    "ssh-rsa "
    "AAAAB3NzaC1yc2EAAAADAQABAAAAgQCyezxJvzK1tKpZHnGAYnYEp946GFqfnm9VhweZZa2A2w1L0xgocCaw47DTSjvVQr"
    "uNCBEZzeVpXsgDmIHn5W/x4WWd8wR7yBMqT1FNIxDOm5LYSfPO0cdBGNUwS5TXRQ268uJtFHuy4M6xEtdJSoHvHxIuvrTC"
    "EGcQYSe3KhfAyQ==";
constexpr std::string_view kEcdsa384 =
    "ecdsa-sha2-nistp384 "
    "AAAAE2VjZHNhLXNoYTItbmlzdHAzODQAAAAIbmlzdHAzODQAAABhBPuhPvvMdpYMu+Em+FUO13f0MP/KsoN5dzZdhSIee5"
    "pha4+6x9SVWvGupzUzKgPX7biHNuA9fQqt6oPWye5oN2mEpNpUNP8mVEEy1d4nvDH+tDqp2KOakA/XC3vtQsZv3Q== x";

TEST(SshPublicKey, EachKindOfValueIsNamed) {
  const std::string ed25519(kEd25519), rsa(kRsa), ecdsa(kEcdsa384);
  // The ed25519 blob under the RSA name: the type inside must match the type named.
  const std::string renamed = "ssh-rsa " + ed25519.substr(ed25519.find(' ') + 1);
  struct Case {
    std::string name;
    std::string value;
    Kind kind;
    std::vector<std::string> types = {};
    std::string word = {};
  };
  const Case cases[] = {
      {"an ed25519 key with a comment", ed25519, Kind::kKeys, {"ssh-ed25519"}},
      {"an RSA key without a comment, blanks around it",
       "  " + rsa + " \r",
       Kind::kKeys,
       {"ssh-rsa"}},
      {"two keys on two lines, a blank line between",
       ecdsa + "\n\n" + ed25519 + "\n",
       Kind::kKeys,
       {"ecdsa-sha2-nistp384", "ssh-ed25519"}},
      {"unset", "", Kind::kEmpty},
      {"blanks only", " \t\n", Kind::kEmpty},
      {"a path in the home folder",
       "~/.ssh/id_ed25519.pub",
       Kind::kFilePath,
       {},
       "~/.ssh/id_ed25519.pub"},
      {"an absolute path to the private half",
       "/home/me/.ssh/id_rsa",
       Kind::kFilePath,
       {},
       "/home/me/.ssh/id_rsa"},
      {"a file name beside .env", "id_ed25519.pub", Kind::kFilePath, {}, "id_ed25519.pub"},
      {"an OpenSSH private key",
       "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n"
       "-----END OPENSSH PRIVATE KEY-----",
       Kind::kPrivateKey},
      {"the body of one without its armour", "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ",
       Kind::kPrivateKey},
      {"a PEM RSA private key", "-----BEGIN RSA PRIVATE KEY-----\nMIIEow\n", Kind::kPrivateKey},
      {"a PuTTY key", "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none", Kind::kPrivateKey},
      {"a PEM public key", "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA\n", Kind::kOtherFormat},
      {"an RFC 4716 public key", "---- BEGIN SSH2 PUBLIC KEY ----\nAAAAC3Nz\n", Kind::kOtherFormat},
      {"a DSA key", "ssh-dss AAAAB3NzaC1kc3MAAACBAP x", Kind::kUnknownType, {}, "ssh-dss"},
      {"a blob of another type", renamed, Kind::kBadBlob, {}, "ssh-rsa"},
      {"a key cut short", "ssh-ed25519 AAAAC3NzaC1lZDI1", Kind::kBadBlob, {}, "ssh-ed25519"},
      {"a type and no key", "ssh-ed25519", Kind::kBadBlob, {}, "ssh-ed25519"},
      {"random text", "my laptop key", Kind::kNotAKey},
      {"a good key, then text", ed25519 + "\nhello", Kind::kNotAKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SshKeyJudgement judged = judgeSshPublicKeys(c.value);
    EXPECT_EQ(judged.kind, c.kind);
    EXPECT_EQ(judged.types, c.types);
    EXPECT_EQ(judged.word, c.word);
  }
}

}  // namespace
}  // namespace oci
