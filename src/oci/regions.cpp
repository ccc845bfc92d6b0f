/*
 * Turns a region value into a service's host name. host() lets identify() reduce the value to an
 * identifier, first from the built-in table and what was learnt before, then by reading the
 * metadata file and, if that brings no match, the variable. realmDomain() finds the domain that
 * goes with the identifier. The learnt maps and the two read flags are shared by these steps, so
 * one lookup can widen what later ones know.
 */
#include "oci/regions.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/ascii.h"
#include "base/file.h"

namespace oci {
namespace {

struct KnownRealm {
  std::string_view key, domain;
};
struct KnownRegion {
  std::string_view identifier, shortKey, realm;
};
#include "oci/region_table.inc"

constexpr std::string_view kDefaultRealmVariable = "OCI_DEFAULT_REALM";
constexpr std::string_view kMetadataVariable = "OCI_REGION_METADATA";

// Compares without folding case, so the caller lower-cases first. Short key and identifier lead to
// the same row: "fra" and "eu-frankfurt-1" both give Frankfurt's.
const KnownRegion* builtIn(std::string_view lowerCase) {
  for (const KnownRegion& r : kRegions) {
    if (r.identifier == lowerCase || r.shortKey == lowerCase) return &r;
  }
  return nullptr;
}

// The four members, lower-cased, when all are non-empty texts.
struct MetadataObject {
  std::string realmKey, realmDomain, regionKey, identifier;
};

std::optional<MetadataObject> readObject(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  MetadataObject m;
  const std::pair<const char*, std::string*> members[] = {{"realmKey", &m.realmKey},
                                                          {"realmDomainComponent", &m.realmDomain},
                                                          {"regionKey", &m.regionKey},
                                                          {"regionIdentifier", &m.identifier}};
  // One missing, non-text or empty member rejects the whole object, so no half-filled entry
  // reaches the maps.
  for (const auto& [name, target] : members) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
      return std::nullopt;
    }
    *target = asciiLower(it->get_ref<const std::string&>());
  }
  return m;
}

}  // namespace

Result<std::string> readRegionsConfigFile(std::string_view homeFolder) {
  return readWholeFile(std::string(homeFolder) + "/.oci/regions-config.json", kRegionMetadataLimit);
}

std::string RegionDirectory::host(Service service, std::string_view region) {
  const std::string identifier = identify(region);
  const std::string label = service == Service::kIdentity  ? "identity"
                            : service == Service::kCompute ? "iaas"
                            : service == Service::kLimits  ? "limits"
                                                           : "auth";
  // Tested after identify(), so a learnt identifier with a dot is treated the same way. No realm
  // is looked up, and the identity host gets no "oci" label.
  if (identifier.find('.') != std::string::npos) return label + "." + identifier;
  const std::string domain = realmDomain(identifier);
  if (service == Service::kIdentity) return "identity." + identifier + ".oci." + domain;
  return label + "." + identifier + "." + domain;
}

// identify() hands an unknown value back unchanged, so a second lookup tells the cases apart:
// "FRA" becomes "eu-frankfurt-1" and is found, while an unknown "Mars-North-1" yields nullopt.
std::optional<std::string> RegionDirectory::knownIdentifier(std::string_view region) {
  return known(asciiLower(identify(region)));
}

std::vector<std::string_view> RegionDirectory::builtInIdentifiers() {
  std::vector<std::string_view> identifiers;
  for (const KnownRegion& r : kRegions) identifiers.push_back(r.identifier);
  return identifiers;
}

std::optional<std::string> RegionDirectory::known(std::string_view lowerCase) const {
  // The built-in table comes first, so metadata cannot redefine a region or short key it holds.
  if (const KnownRegion* r = builtIn(lowerCase)) return std::string(r->identifier);
  if (const auto key = learntKeys_.find(lowerCase); key != learntKeys_.end()) return key->second;
  if (learntRegions_.contains(lowerCase)) return std::string(lowerCase);
  return std::nullopt;
}

std::string RegionDirectory::identify(std::string_view region) {
  const std::string lowerCase = asciiLower(region);
  if (auto identifier = known(lowerCase)) return *identifier;
  if (!fileRead_) {
    // Set before the read, so a file that fails or teaches nothing is not tried again.
    fileRead_ = true;
    if (auto text = readMetadataFile_()) learnFrom(*text, true);
    if (auto identifier = known(lowerCase)) return *identifier;
  }
  if (!variableRead_) {
    variableRead_ = true;
    if (auto text = environment_.get(kMetadataVariable)) learnFrom(*text, false);
    if (auto identifier = known(lowerCase)) return *identifier;
  }
  // The original spelling is returned, not the lower-cased copy used for matching.
  return std::string(region);
}

void RegionDirectory::learnFrom(std::string_view json, bool array) {
  const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  // With exceptions turned off, bad JSON arrives as a discarded value. A lone number or text
  // passes this test when one object is expected, and readObject() then rejects it.
  if (parsed.is_discarded() || parsed.is_array() != array) return;
  const auto learn = [this](const nlohmann::json& object) {
    const auto m = readObject(object);
    if (!m) return;
    // try_emplace keeps the first entry for a key, so the file, read earlier, wins over the
    // variable.
    learntRealms_.try_emplace(m->realmKey, m->realmDomain);
    learntRegions_.try_emplace(m->identifier, Learnt{m->identifier, m->realmKey});
    learntKeys_.try_emplace(m->regionKey, m->identifier);
  };
  if (array) {
    for (const auto& object : parsed) learn(object);
  } else {
    learn(parsed);
  }
}

std::string RegionDirectory::realmDomain(std::string_view identifier) const {
  std::optional<std::string_view> realm;
  // builtIn() also matches short keys; comparing the identifier again accepts a full identifier
  // alone.
  if (const KnownRegion* r = builtIn(identifier); r != nullptr && r->identifier == identifier) {
    realm = r->realm;
  } else if (const auto it = learntRegions_.find(identifier); it != learntRegions_.end()) {
    realm = it->second.realm;
  }
  if (realm) {
    for (const KnownRealm& r : kRealms) {
      if (r.key == *realm) return std::string(r.domain);
    }
    if (const auto it = learntRealms_.find(*realm); it != learntRealms_.end()) return it->second;
  }
  // Looked up at each call that gets here, unlike the metadata, so a changed variable takes effect
  // at once.
  return environment_.get(kDefaultRealmVariable).value_or(std::string(kDefaultRealmDomain));
}

}  // namespace oci
