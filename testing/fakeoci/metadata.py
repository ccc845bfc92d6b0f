"""OCI's instance metadata service, plain HTTP at 169.254.169.254: which requests it serves and
its own text answers.

Version 2 (/opc/v2/...) wants "Authorization: Bearer Oracle" and answers 401 without it; older
instances serve only version 1 (/opc/v1/...), which needs no header. Both serve the same paths.
"""

HOST = "169.254.169.254"
BASES = {"/opc/v1/": 1, "/opc/v2/": 2}
PATHS = ("instance/region", "identity/cert.pem", "identity/key.pem", "identity/intermediate.pem")
V2_AUTHORIZATION = "Bearer Oracle"


def split(path):
    """(version, path below the version's base), or None for a path outside both bases."""
    for base, version in BASES.items():
        if path.startswith(base):
            return version, path[len(base):]
    return None


def is_served(method, path):
    parts = split(path)
    return method == "GET" and parts is not None and parts[1] in PATHS


def refusal(request, principal):
    """(status, text) when this instance does not serve the request at all, else None.

    principal is the scenario's instance_principal, None when the fake is no instance.
    """
    parts = split(request.path)
    if principal is None or parts is None:
        return 404, b"Not Found"
    if parts[0] == 2:
        if principal.v1_only:
            return 404, b"Not Found"
        if request.header("authorization") != V2_AUTHORIZATION:
            return 401, b"Unauthorized: the Authorization header must be 'Bearer Oracle'"
    return None


def own(path, principal, identity):
    """The text the service answers at `path` (one of PATHS)."""
    below = split(path)[1]
    if below == "instance/region":
        return principal.region.encode()
    return {"identity/cert.pem": identity.cert_pem, "identity/key.pem": identity.key_pem,
            "identity/intermediate.pem": identity.intermediate_pem}[below]
