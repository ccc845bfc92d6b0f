#include "cloud/setup_reads.h"

#include <utility>

#include "base/format.h"
#include "base/json_body.h"
#include "cloud/compute.h"
#include "http/query.h"

namespace oci {
namespace {

using nlohmann::json;

constexpr std::string_view kServiceError = "%d %s: %s";
constexpr std::string_view kNotAnObject = "the answer is not a JSON object";
constexpr std::string_view kNotAList = "page %d of the answer is not a JSON array";
constexpr std::string_view kElementNotAnObject = "element %d of page %d is not a JSON object";
constexpr std::string_view kWrongType = "member %q is not %s";
constexpr std::string_view kNextPageHeader = "opc-next-page";
constexpr std::string_view kTooManyShapePages =
    "the service was still paging after %d pages of shapes";
constexpr std::string_view kReference = "https://docs.oracle.com/iaas/api/#/en/iaas/20160918/";

// An OCID as one path segment: its dots go as they are, as OCI's SDKs send them, every other
// byte outside A-Z a-z 0-9 "-" "_" "~" encoded; a value of dots alone is encoded whole, so that
// it cannot become a dot-segment.
std::string ocidSegment(std::string_view id) {
  if (id.find_first_not_of('.') == std::string_view::npos) return pathSegmentEncode(id);
  std::string segment;
  for (size_t i = 0; i < id.size(); ++i) {
    segment += id[i] == '.' ? std::string(".") : pathSegmentEncode(id.substr(i, 1));
  }
  return segment;
}

ReadFailure failure(Error error) {
  return ReadFailure{std::move(error), std::nullopt};
}

// The body of a call that answered, or why there is none to read.
std::expected<std::string, ReadFailure> bodyOf(const CallOutcome& outcome) {
  if (const ApiError* api = outcome.apiError()) {
    return std::unexpected(ReadFailure{
        Error(format(kServiceError, {int64_t{api->statusCode}, api->code, api->message})), *api});
  }
  if (auto status = outcome.status(); !status) return std::unexpected(failure(status.error()));
  return outcome.response()->body;
}

CallDetails getRequest(std::string path, std::vector<QueryParameter> query, std::string operation,
                       std::string_view referencePage) {
  return CallDetails{"GET",
                     std::move(path),
                     std::move(query),
                     std::nullopt,
                     {},
                     std::move(operation),
                     std::string(kReference) + std::string(referencePage),
                     false};
}

// Reads members of one JSON object by name; the first member of the wrong type is kept as the
// error, later reads then do nothing.
class Members {
 public:
  explicit Members(const json& object) : object_(object) {}

  void text(std::string_view name, std::string& into) {
    if (const json* member = find(name, &json::is_string, "a string")) {
      into = member->get<std::string>();
    }
  }
  void flag(std::string_view name, bool& into) {
    if (const json* member = find(name, &json::is_boolean, "true or false")) {
      into = member->get<bool>();
    }
  }
  void integer(std::string_view name, int64_t& into) {
    if (const json* member = find(name, &json::is_number_integer, "an integer")) {
      into = member->get<int64_t>();
    }
  }
  void number(std::string_view name, std::optional<double>& into) {
    if (const json* member = find(name, &json::is_number, "a number")) {
      into = member->get<double>();
    }
  }
  // An array of strings; an element of another type makes the whole member of the wrong type.
  void texts(std::string_view name, std::vector<std::string>& into) {
    const json* member = find(name, &json::is_array, "a list of strings");
    if (member == nullptr) return;
    for (const json& element : *member) {
      if (!element.is_string()) {
        error_ = Error(format(kWrongType, {name, std::string_view("a list of strings")}));
        return;
      }
      into.push_back(element.get<std::string>());
    }
  }
  // An object with two numbers, {min, max} under the given names.
  void range(std::string_view name, std::string_view low, std::string_view high,
             std::optional<ValueRange>& into) {
    const json* member = find(name, &json::is_object, "an object");
    if (member == nullptr) return;
    Members inner(*member);
    ValueRange range;
    bool seen = false;
    for (auto [key, field] : {std::pair{low, &range.min}, std::pair{high, &range.max}}) {
      if (const json* bound = inner.find(key, &json::is_number, "a number")) {
        *field = bound->get<double>();
        seen = true;
      }
    }
    if (inner.error_) error_ = inner.error_;
    if (seen) into = range;
  }

  Status status() const {
    if (error_) return fail(*error_);
    return {};
  }

 private:
  const json* find(std::string_view name, bool (json::*is)() const noexcept,
                   std::string_view kind) {
    if (error_) return nullptr;
    const auto member = object_.find(name);
    if (member == object_.end() || member->is_null()) return nullptr;
    if (!((*member).*is)()) {
      error_ = Error(format(kWrongType, {name, kind}));
      return nullptr;
    }
    return &*member;
  }

  const json& object_;
  std::optional<Error> error_;
};

template <class T, class Fill>
ReadResult<T> readObject(ServiceClient& compute, CallDetails details, Fill fill) {
  const CallOutcome outcome = compute.call(std::move(details), kDefaultRetrySchedule);
  auto body = bodyOf(outcome);
  if (!body) return std::unexpected(std::move(body.error()));
  auto parsed = parseJsonBody(*body);
  if (!parsed) return std::unexpected(failure(parsed.error()));
  if (!parsed->is_object()) return std::unexpected(failure(Error(std::string(kNotAnObject))));
  T record;
  Members members(*parsed);
  fill(members, record);
  if (auto status = members.status(); !status) return std::unexpected(failure(status.error()));
  return record;
}

// Appends the records of one page of a listing to `records`, each filled by `fill`.
template <class T, class Fill>
Status decodePage(const std::string& body, int64_t page, std::vector<T>& records, Fill fill) {
  auto parsed = parseJsonBody(body);
  if (!parsed) return fail(parsed.error());
  if (parsed->is_null()) return {};
  if (!parsed->is_array()) return fail(format(kNotAList, {page}));
  int64_t element = 0;
  for (const json& object : *parsed) {
    if (!object.is_object()) return fail(format(kElementNotAnObject, {element, page}));
    T record;
    Members members(object);
    fill(members, record);
    if (auto status = members.status(); !status) return status;
    records.push_back(std::move(record));
    ++element;
  }
  return {};
}

// Every page of a listing of shapes: `path` with `query`, then again with "page" while the
// answer names a next one, at most kMaxInstancePages times.
template <class T, class Fill>
ReadResult<std::vector<T>> listShapePages(ServiceClient& compute, const std::string& path,
                                          const std::vector<QueryParameter>& query,
                                          std::string_view operation,
                                          std::string_view referencePage, Fill fill) {
  std::vector<T> records;
  std::string page;
  for (int64_t n = 1;; ++n) {
    std::vector<QueryParameter> pageQuery = query;
    if (!page.empty()) pageQuery.push_back({"page", page});
    const CallOutcome outcome =
        compute.call(getRequest(path, std::move(pageQuery), std::string(operation), referencePage),
                     kDefaultRetrySchedule);
    auto body = bodyOf(outcome);
    if (!body) return std::unexpected(std::move(body.error()));
    if (auto decoded = decodePage(*body, n, records, fill); !decoded) {
      return std::unexpected(failure(decoded.error()));
    }
    page = std::string(findHeader(outcome.response()->headers, kNextPageHeader).value_or(""));
    if (page.empty()) return records;
    if (n == kMaxInstancePages) {
      return std::unexpected(
          failure(Error(format(kTooManyShapePages, {int64_t{kMaxInstancePages}}))));
    }
  }
}

}  // namespace

ReadResult<Subnet> GetSubnet(ServiceClient& compute, const std::string& subnetId) {
  return readObject<Subnet>(
      compute, getRequest("/subnets/" + ocidSegment(subnetId), {}, "GetSubnet", "Subnet/GetSubnet"),
      [](Members& m, Subnet& s) {
        m.text("id", s.id);
        m.text("compartmentId", s.compartmentId);
        m.text("vcnId", s.vcnId);
        m.text("cidrBlock", s.cidrBlock);
        m.text("lifecycleState", s.lifecycleState);
        m.text("availabilityDomain", s.availabilityDomain);
        m.flag("prohibitPublicIpOnVnic", s.prohibitPublicIpOnVnic);
      });
}

ReadResult<Image> GetImage(ServiceClient& compute, const std::string& imageId) {
  return readObject<Image>(
      compute, getRequest("/images/" + ocidSegment(imageId), {}, "GetImage", "Image/GetImage"),
      [](Members& m, Image& i) {
        m.text("id", i.id);
        m.text("displayName", i.displayName);
        m.text("operatingSystem", i.operatingSystem);
        m.text("operatingSystemVersion", i.operatingSystemVersion);
        m.text("lifecycleState", i.lifecycleState);
      });
}

ReadResult<std::vector<ShapeCompatibility>> ListImageShapeCompatibilityEntries(
    ServiceClient& compute, const std::string& imageId) {
  return listShapePages<ShapeCompatibility>(
      compute, "/images/" + ocidSegment(imageId) + "/shapes", {},
      "ListImageShapeCompatibilityEntries",
      "ImageShapeCompatibilityEntry/ListImageShapeCompatibilityEntries",
      [](Members& m, ShapeCompatibility& e) {
        m.text("shape", e.shape);
        m.range("ocpuConstraints", "min", "max", e.ocpus);
        m.range("memoryConstraints", "minInGBs", "maxInGBs", e.memoryInGBs);
      });
}

ReadResult<std::vector<Shape>> ListShapes(ServiceClient& compute, const std::string& compartmentId,
                                          std::optional<std::string> availabilityDomain) {
  std::vector<QueryParameter> query{{"compartmentId", compartmentId}};
  if (availabilityDomain) query.push_back({"availabilityDomain", std::move(*availabilityDomain)});
  return listShapePages<Shape>(
      compute, "/shapes", query, "ListShapes", "Shape/ListShapes", [](Members& m, Shape& s) {
        m.text("shape", s.shape);
        m.flag("isFlexible", s.isFlexible);
        m.number("ocpus", s.ocpus);
        m.number("memoryInGBs", s.memoryInGBs);
        m.range("ocpuOptions", "min", "max", s.ocpuOptions);
        m.range("memoryOptions", "minInGBs", "maxInGBs", s.memoryOptions);
        m.range("memoryOptions", "minPerOcpuInGBs", "maxPerOcpuInGBs", s.memoryPerOcpu);
        m.texts("quotaNames", s.quotaNames);
      });
}

ReadResult<BootVolume> GetBootVolume(ServiceClient& compute, const std::string& bootVolumeId) {
  return readObject<BootVolume>(compute,
                                getRequest("/bootVolumes/" + ocidSegment(bootVolumeId), {},
                                           "GetBootVolume", "BootVolume/GetBootVolume"),
                                [](Members& m, BootVolume& v) {
                                  m.text("id", v.id);
                                  m.text("availabilityDomain", v.availabilityDomain);
                                  m.text("compartmentId", v.compartmentId);
                                  m.text("lifecycleState", v.lifecycleState);
                                  m.integer("sizeInGBs", v.sizeInGBs);
                                });
}

}  // namespace oci
