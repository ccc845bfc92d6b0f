// Ownership of OpenSSL objects and of OpenSSL's per-thread error queue.
//
//   using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, OpenSslFree<EVP_CIPHER_CTX_free>>;
//
// OpenSslErrorScope: OpenSSL queues an error for every failed call, and a later, unrelated
// caller that looks at the queue would take those stale entries for its own. A function that
// handles OpenSSL's failures itself (turning them into an Error) holds a scope for its whole
// body; the errors queued during the scope are dropped when it ends, and the ones that were
// already there are left alone.
#pragma once

#include <openssl/err.h>

namespace oci {

template <auto Free>
struct OpenSslFree {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

class OpenSslErrorScope {
 public:
  OpenSslErrorScope() { ERR_set_mark(); }
  ~OpenSslErrorScope() { ERR_pop_to_mark(); }
  OpenSslErrorScope(const OpenSslErrorScope&) = delete;
  OpenSslErrorScope& operator=(const OpenSslErrorScope&) = delete;
};

}  // namespace oci
