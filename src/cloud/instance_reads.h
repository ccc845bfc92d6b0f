// The Compute reads that follow an accepted launch: the instance itself, how its VNICs are
// attached, and a VNIC's addresses. Each is a signed GET on the Compute client under the default
// schedule (up to 8 attempts) unless the client's schedule (OCI_SDK_DEFAULT_RETRY_ENABLED) says
// otherwise; none changes anything in the tenancy.
//
// Errors are as setup_reads.h's: the service's error, whole, for 400 to 599, otherwise the
// call's or the decoder's. Members the answer leaves out (or sends as null) read as empty.
#pragma once

#include <string>
#include <vector>

#include "cloud/call_result.h"
#include "cloud/compute_results.h"
#include "cloud/service_client.h"

namespace oci {

// GET /20160918/instances/{instanceId}. "shapeConfig" is read as ListInstances reads it.
CallResult<InstanceDetails> GetInstance(ServiceClient& compute, const std::string& instanceId);
// GET /20160918/vnicAttachments?compartmentId=…&instanceId=…, every page (walkPages).
CallResult<std::vector<VnicAttachment>> ListVnicAttachments(ServiceClient& compute,
                                                            const std::string& compartmentId,
                                                            const std::string& instanceId);
// GET /20160918/vnics/{vnicId}
CallResult<Vnic> GetVnic(ServiceClient& compute, const std::string& vnicId);

}  // namespace oci
