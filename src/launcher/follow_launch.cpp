/*
 * Turns an accepted launch into a final state and a notice by reading the instance over and over.
 * followLaunch owns the loop and keeps the last good read together with the last fact it logged. A
 * RUNNING instance goes to running(), which reads the addresses through primaryAddresses and the
 * login user through loginAdvice, and builds the log line and the message from the same values.
 * Failed reads never end the loop; they are shortened to a comparable fact, and only the time
 * limit gives up on them.
 */
#include "launcher/follow_launch.h"

#include <utility>

#include "base/format.h"
#include "cloud/compute.h"
#include "notify/outcome.h"

namespace oci {
namespace {

constexpr std::string_view kAttachedState = "ATTACHED";
// Compared as a whole, while the two Oracle parts below are matched as a prefix and a substring.
constexpr std::string_view kUbuntu = "Canonical Ubuntu";
constexpr std::string_view kOracle = "Oracle";
constexpr std::string_view kLinux = "Linux";
// Name, domain, shape, OCPUs, memory, public IP, private IP; then the login line or advice.
constexpr std::string_view kRunningBodyFormat =
    "**Instance**: %s\n**Domain**: %s\n**Shape**: %s\n\n**Specifications:**\n"
    "- OCPUs: %s\n- Memory: %s GB\n\n**Public IP**: %s\n**Private IP**: %s\n\n%s";
// Name, id, minutes, the last state or read error.
constexpr std::string_view kStateUnknownBodyFormat =
    "**Instance**: %s\n**Id**: %s\n\nThe instance exists, but after %d minutes its state is "
    "unknown (last: %s). It counts as created.";

// The instance's addresses as its primary VNIC gives them; unknown when a read failed.
struct Addresses {
  // Three cases share this string: "unknown" when no VNIC could be read, empty when the VNIC was
  // read and has no public address, otherwise the address. loginAdvice depends on the difference.
  std::string publicIp = std::string(kUnknownAddress);
  std::string privateIp = std::string(kUnknownAddress);
};

// Keeps the first attached VNIC that can be read as a fallback and lets only a primary one replace
// it. With a secondary listed before the primary, both are read and the primary wins; if the
// primary's read fails, the secondary's addresses are used.
Addresses primaryAddresses(const Config& settings, const std::string& instanceId,
                           CloudOperations& cloud) {
  Addresses addresses;
  const auto attachments = cloud.ListVnicAttachments(settings.TenancyID, instanceId);
  if (!attachments) return addresses;
  std::optional<Vnic> chosen;
  for (const VnicAttachment& attachment : *attachments) {
    if (attachment.vnicId.empty() || attachment.lifecycleState != kAttachedState) continue;
    auto vnic = cloud.GetVnic(attachment.vnicId);
    if (!vnic) continue;
    if (!chosen || (vnic->isPrimary && !chosen->isPrimary)) chosen = std::move(*vnic);
    if (chosen->isPrimary) break;
  }
  if (!chosen) return addresses;
  // Copied even when empty, because empty is what leads to the advice on adding a public IP. An
  // empty private address instead leaves "unknown" in place.
  addresses.publicIp = chosen->publicIp;
  if (!chosen->privateIp.empty()) addresses.privateIp = chosen->privateIp;
  return addresses;
}

// The login line, the missing login user, or how to add a public IP.
std::string loginAdvice(const Config& settings, const Addresses& addresses,
                        CloudOperations& cloud) {
  // Tested before the image is read: without a public address there is no login line, so GetImage
  // is not called.
  if (addresses.publicIp.empty()) return std::string(kAddPublicIpAdvice);
  const auto image = cloud.GetImage(settings.ImageID);
  // A failed image read and an unnamed system both give an empty string, which loginUser answers
  // with no user and the text below calls "the image".
  const std::string os = image ? image->operatingSystem : std::string();
  const std::string user = loginUser(os);
  const std::string host =
      addresses.publicIp == kUnknownAddress ? std::string("<public IP>") : addresses.publicIp;
  if (user.empty()) {
    return format(kUnknownUserFormat, {os.empty() ? std::string("the image") : os}) + "\n" +
           format(kLoginFormat, {"<user>", host});
  }
  return format(kLoginFormat, {user, host});
}

// Prefers what the instance reports and falls back to the settings for a missing shape or size, so
// a sparse answer still gives a complete line.
FollowedLaunch running(const Config& settings, const InstanceDetails& instance,
                       const std::string& name, CloudOperations& cloud, Logger& logger) {
  const Addresses addresses = primaryAddresses(settings, instance.id, cloud);
  const std::string domain = instance.availabilityDomain;
  const std::string shape = instance.shape.empty() ? settings.Shape : instance.shape;
  const std::string ocpus =
      formatOneDecimal(instance.size ? static_cast<float>(instance.size->ocpus) : settings.OCPUS);
  const std::string memory = formatOneDecimal(
      instance.size ? static_cast<float>(instance.size->memoryInGBs) : settings.MemoryInGbs);
  // Only the displayed text becomes "none"; addresses.publicIp stays empty for loginAdvice.
  const std::string publicIp =
      addresses.publicIp.empty() ? std::string(kNoPublicIp) : addresses.publicIp;
  logger.printf(kInstanceRunningLine,
                {name, domain, shape, ocpus, memory, publicIp, addresses.privateIp});
  std::string body =
      format(kRunningBodyFormat, {name, domain, shape, ocpus, memory, publicIp, addresses.privateIp,
                                  loginAdvice(settings, addresses, cloud)});
  return {FollowedLaunch::State::kRunning, Message{std::string(kRunningTitle), std::move(body),
                                                   kSuccessTags, settings.NTFYPriority}};
}

// What stays the same from one failed read to the next when the cause does: the status and
// OCI's error code, not the text, which carries each request's id and time; the first line of
// a transport error. A change of it is logged; the last one ends the unknown-state line.
std::string readFailureFact(const CallError& error) {
  // No HTTP status means that no answer arrived. "timed out\nafter 60 s" becomes "timed out"; a
  // text without a line break is kept whole.
  if (!error.httpStatus) {
    const std::string& text = error.message();
    return text.substr(0, text.find('\n'));
  }
  if (!error.apiError || error.apiError->code.empty()) return *error.httpStatus;
  return *error.httpStatus + " (" + error.apiError->code + ")";
}

}  // namespace

std::string loginUser(std::string_view operatingSystem) {
  if (operatingSystem == kUbuntu) return "ubuntu";
  // Both parts are needed: "Oracle Autonomous Linux" has other words between them and still
  // matches, while a name with only one of them gives no user.
  if (operatingSystem.starts_with(kOracle) && operatingSystem.find(kLinux) != std::string::npos) {
    return "opc";
  }
  return {};
}

FollowedLaunch followLaunch(const Config& settings, const Launched& launched,
                            CloudOperations& cloud, const Clock& clock, Sleeper& sleeper,
                            Logger& logger) {
  // The default result is kUnnamed without a notice, and it is returned before any read is made.
  if (launched.id.empty()) {
    logger.println({kCannotFollowLine});
    return {};
  }
  std::string name = launched.displayName.empty() ? launched.id : launched.displayName;
  // Seeded from the launch answer so that the domain is known even if later reads leave it out.
  InstanceDetails last{.id = launched.id, .availabilityDomain = launched.availabilityDomain};
  std::string lastSeen;  // the last state or read error logged
  const auto start = clock.steadyNow();
  for (;;) {
    auto read = cloud.GetInstance(launched.id);
    if (!read) {
      const std::string fact = readFailureFact(read.error());
      // The short fact decides whether to log, but the line carries the full error. A new request
      // id alone therefore adds no line.
      if (fact != lastSeen) logger.printf(kInstanceReadFailedLine, {name, read.error()});
      // States and read errors share lastSeen, so PROVISIONING, an error and PROVISIONING again
      // make three lines.
      lastSeen = fact;
    } else {
      if (!read->displayName.empty()) name = read->displayName;
      // Gaps are filled before the move below, while last still holds the domain from the previous
      // read or the launch.
      if (read->id.empty()) read->id = launched.id;
      if (read->availabilityDomain.empty()) read->availabilityDomain = last.availabilityDomain;
      last = std::move(*read);
      const std::string& state = last.lifecycleState;
      if (state != lastSeen && !state.empty()) logger.printf(kInstanceStateLine, {name, state});
      // An answer without a state clears the fact, and the final line then says "no state".
      lastSeen = state;
      if (state == kRunningState) return running(settings, last, name, cloud, logger);
      if (state == kTerminatingState || state == kTerminatedState) {
        logger.printf(kTerminatedLine, {name, launched.id, state});
        return {
            FollowedLaunch::State::kTerminated,
            outcomeMessage(settings, false, format(kTerminatedPostscript, {launched.id, state}))};
      }
    }
    // Checked after the read and before the sleep, so a state settled by the last read still
    // counts. With instant reads, 900 s at 10 s steps gives 91 reads.
    if (clock.steadyNow() - start >= kFollowLimit) break;
    sleeper.sleepFor(kFollowPollInterval);
  }
  // The count is in minutes because kFollowLimit is declared in minutes; another unit there would
  // change the number in the texts.
  const int64_t minutes = kFollowLimit.count();
  const std::string lastFact = lastSeen.empty() ? std::string("no state") : lastSeen;
  logger.printf(kStateUnknownLine, {name, launched.id, minutes, lastFact});
  // Carries the success tags, since the instance counts as created.
  return {FollowedLaunch::State::kUnknown,
          Message{std::string(kStateUnknownTitle),
                  format(kStateUnknownBodyFormat, {name, launched.id, minutes, lastFact}),
                  kSuccessTags, settings.NTFYPriority}};
}

}  // namespace oci
