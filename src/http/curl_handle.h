// Ownership of libcurl objects, and of libcurl's process-wide initialisation.
//
//   CurlEasy handle(curl_easy_init());
#pragma once

#include <curl/curl.h>

#include <memory>

namespace oci {

template <auto Free>
struct CurlFree {
  template <class T>
  void operator()(T* object) const {
    Free(object);
  }
};

using CurlEasy = std::unique_ptr<CURL, CurlFree<curl_easy_cleanup>>;
using CurlHeaderList = std::unique_ptr<curl_slist, CurlFree<curl_slist_free_all>>;

// curl_global_init for as long as the object lives. libcurl counts these, so several owners
// may overlap; every easy handle must be gone before the last one ends.
class CurlGlobal {
 public:
  CurlGlobal() : ok_(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK) {}
  ~CurlGlobal() {
    if (ok_) curl_global_cleanup();
  }
  CurlGlobal(const CurlGlobal&) = delete;
  CurlGlobal& operator=(const CurlGlobal&) = delete;

  bool ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace oci
