// Where a service of a region lives. The region value (from the credentials) may be a short key
// ("fra") or a region identifier ("eu-frankfurt-1") in any letter case; Oracle's published list
// is built in. Regions it lacks can be taught by ~/.oci/regions-config.json (an array of
// objects) and by OCI_REGION_METADATA (one object), each object with the non-empty texts
// "realmKey", "realmDomainComponent", "regionKey" and "regionIdentifier". Each source is read
// at most once in the life of the process, and only when a region is not known otherwise;
// what it taught stays known, matched in any letter case like the built-in regions. Malformed
// sources teach nothing and are otherwise ignored.
//
// A region that is still unknown is used as given, in the realm domain OCI_DEFAULT_REALM (when
// set) or oraclecloud.com. A region with a dot is a fully qualified region domain: the host is
// the service's first label, a dot and the region. Every region value yields a host; whether it
// is a usable one is checked when a request is formed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.h"
#include "base/error.h"

namespace oci {

// kAuth is the federation service of instance-principal credentials; kLimits the service limits
// the setup check reads.
enum class Service { kIdentity, kCompute, kAuth, kLimits };

inline constexpr std::string_view kDefaultRealmDomain = "oraclecloud.com";

// The text of <homeFolder>/.oci/regions-config.json, at most kRegionMetadataLimit bytes
// (base/file.h); a longer file is an error like one that cannot be read.
Result<std::string> readRegionsConfigFile(std::string_view homeFolder);

class RegionDirectory {
 public:
  // `readMetadataFile` gives the text of ~/.oci/regions-config.json; called at most once.
  RegionDirectory(const Environment& environment,
                  std::function<Result<std::string>()> readMetadataFile)
      : environment_(environment), readMetadataFile_(std::move(readMetadataFile)) {}

  // The service's host name, without scheme: "iaas.eu-frankfurt-1.oraclecloud.com".
  std::string host(Service service, std::string_view region);

  // The region identifier `region` stands for when this directory knows it (built in, or learnt
  // from the sources host() reads); nullopt for a value host() would use as given.
  std::optional<std::string> knownIdentifier(std::string_view region);

  // Every built-in region identifier, in the table's order.
  static std::vector<std::string_view> builtInIdentifiers();

 private:
  struct Learnt {
    std::string identifier, realm;
  };

  // The region identifier for `region`: a known one, or the value as given.
  std::string identify(std::string_view region);
  std::optional<std::string> known(std::string_view lowerCase) const;
  // Learns every counting object of `json` (an array of objects, or one object).
  void learnFrom(std::string_view json, bool array);
  std::string realmDomain(std::string_view identifier) const;

  const Environment& environment_;
  std::function<Result<std::string>()> readMetadataFile_;
  bool fileRead_ = false;
  bool variableRead_ = false;
  std::map<std::string, Learnt, std::less<>> learntRegions_;      // identifier → realm
  std::map<std::string, std::string, std::less<>> learntKeys_;    // short key → identifier
  std::map<std::string, std::string, std::less<>> learntRealms_;  // realm → domain
};

}  // namespace oci
