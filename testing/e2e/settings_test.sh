#!/usr/bin/env bash
# The real binary's first attempt steps: settings from .env and the environment, and the key
# file. Each case runs one attempt in a fresh folder with a clean environment and compares the
# log (without its date and time) line for line. Usage: settings_test.sh path/to/oci-launcher
set -u
bin=$(realpath "$1")
# A cross build's binary runs under its emulator (OCIL_EMULATOR, set by CTest).
run=(${OCIL_EMULATOR:+"$OCIL_EMULATOR"} "$bin")
failures=0
cases=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run_case NAME EXPECTED_LOG [VAR=value ...] — runs in $work/NAME, which the caller filled.
run_case() {
  local name=$1 expected=$2
  shift 2
  cases=$((cases + 1))
  local got status
  # A closed loopback port as the proxy: whatever credentials the machine holds, no request of
  # this test leaves the machine.
  got=$(cd "$work/$name" && env -i HOME="$work/$name/home" PATH=/usr/bin:/bin \
    https_proxy=http://127.0.0.1:9 HTTPS_PROXY=http://127.0.0.1:9 "$@" "${run[@]}" 2>&1 </dev/null)
  status=$?
  got=$(printf '%s\n' "$got" | sed -E 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ##')
  if [[ $status != 0 || "$got" != "$expected" ]]; then
    echo "FAIL: $name (status $status)"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got")
    failures=$((failures + 1))
  fi
}

new_case() { mkdir -p "$work/$1/home" && cd "$work/$1"; }

new_case no-env-file
run_case no-env-file "Error loading config: open .env: no such file or directory" \
  OCI_TENANCY_ID=t OCI_USER_ID=u

new_case boot-volume-with-size
printf 'OCI_BOOT_VOLUME_ID=ocid1.bootvolume.oc1..x\nOCI_BOOT_VOLUME_SIZE_IN_GBS=50\n' >.env
run_case boot-volume-with-size \
  "Error loading config: OCI_BOOT_VOLUME_ID and OCI_BOOT_VOLUME_SIZE_IN_GBS cannot be used together"

new_case bad-numbers
printf 'OCI_OCPUS=four\nOCI_MAX_INSTANCES=3000000000\n' >.env
run_case bad-numbers 'Error loading config: env: parse error on field "OCPUS" of type "float32": ParseFloat: parsing "four": invalid syntax; parse error on field "MaxInstances" of type "int": ParseInt: parsing "3000000000": value out of range'

new_case syntax-error-hides-secret
printf 'NTFY_TOKEN tk_AbC123\n' >.env
run_case syntax-error-hides-secret \
  'Error loading config: unexpected character in variable name on line 1, which has no "="'

# A token pasted on the line after its key: the line is named, its text never shown.
new_case pasted-token-hidden
printf 'OCI_REGION=eu-frankfurt-1\nNTFY_TOKEN=\ntk_AbC123\n' >.env
run_case pasted-token-hidden \
  'Error loading config: unexpected character in variable name on line 3, which has no "="'

# A NUL would otherwise cut the value short in the environment, or drop the setting.
new_case nul-in-value
printf 'OCI_REGION=eu-frankfurt-1\nOCI_OCPUS=4\0junk\n' >.env
run_case nul-in-value \
  'Error loading config: unexpected character "\x00" in value of "OCI_OCPUS" on line 2'

# .env is read no further than its limit: a link to an endless device fails at once.
new_case env-file-endless
ln -s /dev/zero .env
run_case env-file-endless "Error loading config: read .env: file is larger than 1 MiB"

new_case environment-wins
printf 'OCI_BOOT_VOLUME_ID=ocid1.bootvolume.oc1..x\nOCI_BOOT_VOLUME_SIZE_IN_GBS=50\n' >.env
run_case environment-wins "Error building config provider: open : no such file or directory" \
  OCI_BOOT_VOLUME_SIZE_IN_GBS=0 OCI_AVAILABILITY_DOMAIN=AD-1

# "~" is the home folder from the user database, whatever HOME says.
new_case missing-key-file
printf 'OCI_PRIVATE_KEY_FILENAME=~/.oci/missing.pem\n' >.env
user_home=$(getent passwd "$(id -u)" | cut -d: -f6)
run_case missing-key-file \
  "Error building config provider: open ${user_home%/}/.oci/missing.pem: no such file or directory"

new_case encrypted-key
openssl genrsa -aes128 -passout pass:secret -traditional -out key.pem 2048 2>/dev/null
cat >.env <<'ENV'
OCI_PRIVATE_KEY_FILENAME=key.pem
OCI_TENANCY_ID=ocid1.tenancy.oc1..t
OCI_USER_ID=ocid1.user.oc1..u
OCI_KEY_FINGERPRINT=aa:bb
OCI_REGION=eu-frankfurt-1
ENV
if [[ -e ${user_home%/}/.oci/config || -e ${user_home%/}/.oraclebmc/config ]]; then
  echo "skipped encrypted-key: this user has an OCI configuration file the fallback would read"
else
  run_case encrypted-key "The config specified in .env is not valid, trying the default oci config
Error creating compute client: can not create client, bad configuration: did not find a proper configuration for tenancy"
  # With the debug switch, the key file's own reason follows the fallback line.
  new_case encrypted-key-debug
  cp ../encrypted-key/key.pem ../encrypted-key/.env .
  run_case encrypted-key-debug "The config specified in .env is not valid, trying the default oci config
settings credentials: key file key.pem: private key password is required for encrypted private keys
credential chain: did not find a proper configuration for auth type; tried: open ${user_home%/}/.oci/config: no such file or directory
credential chain: did not find a proper configuration for tenancy; tried: open ${user_home%/}/.oci/config: no such file or directory; open ${user_home%/}/.oraclebmc/config: no such file or directory; TF_VAR_tenancy_ocid is not set
Error creating compute client: can not create client, bad configuration: did not find a proper configuration for tenancy" \
    OCI_LAUNCHER_DEBUG=1
fi

echo "attempt settings: $((cases - failures)) passed, $failures failed"
[[ $failures == 0 ]]
