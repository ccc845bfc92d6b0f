#!/usr/bin/env bash
# scripts/demo with already built binaries (OCI_LAUNCHER_BINARY and OCI_LAUNCHER_CHECK_BINARY, so
# nothing is installed or built): both of its scenarios pass the setup check first, reach
# "Instance created", follow the instance until it runs and print the notifications as ntfy,
# Telegram and Discord received them, the last with the ssh login line; a program that creates
# nothing, or does not follow the instance it created, makes the demo fail; and every run leaves
# neither its temporary folder nor its fake cloud behind. The binary runs under libfaketime at
# 20 times speed, so the pauses, the poll of the new instance and the one-minute period of the
# periodic scenario pass quickly.
# Usage: demo_test.sh path/to/oci-launcher path/to/oci-launcher-check
set -u
bin=$(realpath "$1")
check_bin=$(realpath "$2")
demo=$(cd "$(dirname "$0")/../.." && pwd)/scripts/demo
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The demo runs the program with a clean environment, so the wrapper carries what the program
# needs under libfaketime (and a sanitizer build's options) itself.
# A cross build's binary runs under its emulator (OCIL_EMULATOR, set by CTest), with the
# target's own libfaketime preloaded by the target's loader.
if [[ -n ${OCIL_EMULATOR-} ]]; then
  # Under the emulator, libfaketime fakes the monotonic clock only when told to.
  fast="export LD_PRELOAD='$OCIL_FAKETIME_LIBRARY' FAKETIME='+0 x20' DONT_FAKE_MONOTONIC=0
exec '$OCIL_EMULATOR' '$bin' \"\$@\""
else
  fast="exec /usr/bin/faketime -f '+0 x20' '$bin' \"\$@\""
fi
if [[ -n ${OCIL_EMULATOR-} ]]; then
  printf '#!/bin/sh\nexec %q %q "$@"\n' "$OCIL_EMULATOR" "$check_bin" >"$work/check"
  chmod +x "$work/check"
  check_bin=$work/check
fi
cat >"$work/fast-launcher" <<EOF
#!/bin/sh
export ASAN_OPTIONS='${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0'
export UBSAN_OPTIONS='${UBSAN_OPTIONS-}'
$fast
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/does-nothing"
# The environment wins over the demo's .env: the instance is created, in the domain with room
# so that no pause comes first, but never followed.
printf '#!/bin/sh\nexport OCI_WAIT_FOR_RUNNING=false OCI_AVAILABILITY_DOMAIN=%q\nexec %q "$@"\n' \
  "Demo:EU-FRANKFURT-1-AD-2" "$work/fast-launcher" >"$work/unfollowing-launcher"
chmod +x "$work/fast-launcher" "$work/does-nothing" "$work/unfollowing-launcher"

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

# run_demo NAME BINARY [ARGUMENT]: runs the demo with its temporary folders under $work/NAME;
# sets $out (standard output and error) and $status.
run_demo() {
  local name=$1 binary=$2
  shift 2
  mkdir -p "$work/$name"
  out=$(TMPDIR="$work/$name" OCI_LAUNCHER_BINARY="$binary" OCI_LAUNCHER_CHECK_BINARY="$check_bin" \
    "$demo" "$@" 2>&1 </dev/null)
  status=$?
  if [[ -n $(ls -A "$work/$name") ]]; then fail "$name: the temporary folder was left behind"; fi
  # Matching is all this does; the demo's fake cloud had --ca-dir under $work/$name.
  if pgrep -f -- "--ca-dir $work/$name/" >/dev/null; then fail "$name: the fake cloud still runs"; fi
}

# expect NAME LINE...: every LINE appears in $out as a whole line, in this order.
expect() {
  local name=$1 line rest=$out
  shift
  for line in "$@"; do
    if [[ $rest != *"$line"* ]]; then
      fail "$name: missing, or out of order: $line"
      printf '%s\n' "$out"
      return
    fi
    rest=${rest#*"$line"}
  done
}

ad=Demo:EU-FRANKFURT-1-AD-
# The first instance launched under a scenario gets the fake's first addresses.
running="VM.Standard.A1.Flex with 4.0 OCPUs and 24.0 GB, public IP 203.0.113.10, private IP 10.0.0.2"
login="demo:   | ssh ubuntu@203.0.113.10"
run_demo default "$work/fast-launcher"
[[ $status == 0 ]] || fail "default: status $status"
expect default \
  "ok   authentication: the signed ListAvailabilityDomains was accepted (3 domains)" \
  "ok   image: Canonical-Ubuntu-24.04-aarch64-2024.10.09-0 (Canonical Ubuntu 24.04)" \
  "ok   shape: VM.Standard.A1.Flex suits the image; 4 OCPUs and 24 GB are within its bounds" \
  "ok   census: 0 instance(s) of VM.Standard.A1.Flex count against OCI_MAX_INSTANCES=1; the launcher would launch" \
  "ok   ntfy: https://ntfy.example.test is healthy" \
  "demo: every check passed" \
  " Trying domain:  ${ad}1" " Domain out of capacity:  ${ad}1" " Trying domain:  ${ad}2" \
  " Instance created" " NTFY notification sent successfully" \
  " Telegram notification sent successfully" " Discord notification sent successfully" \
  " is PROVISIONING" " is RUNNING" " is running in ${ad}2: $running" \
  "demo:   LaunchInstance in ${ad}1 -> 500" "demo:   LaunchInstance in ${ad}2 -> 200" \
  "demo:   POST https://ntfy.example.test/oci-launcher-demo (topic oci-launcher-demo)" "demo:   Tags: cloud,oci,success" \
  "demo:   Priority: 4" "demo:   | ## ✅ OCI Instance Created Successfully!" \
  "demo:   | - Memory: 24.0 GB" "demo:   | ## ✅ OCI Instance Running" "$login" \
  "demo: the Telegram chat received 2 message(s):" \
  "demo:   sendMessage by bot 123456789 to chat 987654321 -> 200" \
  "demo:   | ✅ OCI Instance Created Successfully!" "demo:   | • Memory: 24.0 GB" \
  "demo:   | ✅ OCI Instance Running" "$login" \
  "demo: the Discord channel received 2 message(s):" \
  "demo:   POST https://discord.com/api/webhooks/111111111111111111/… -> 204" \
  "demo:   | ## ✅ OCI Instance Created Successfully!" "demo:   | - Memory: 24.0 GB" \
  "demo:   | ## ✅ OCI Instance Running" "$login" "demo: done:"

run_demo full "$work/fast-launcher" full
[[ $status == 0 ]] || fail "full: status $status"
expect full \
  "ok   domains: Demo:EU-FRANKFURT-1-AD-1, Demo:EU-FRANKFURT-1-AD-2 exist" "demo: every check passed" \
  " Starting script with 1 minutes delay." " Domain out of capacity:  ${ad}2" \
  " Failed to create instance" "demo: capacity freed in ${ad}1" " Trying domain:  ${ad}1" \
  " Instance created" " is RUNNING" " is running in ${ad}1: $running" \
  " Instance created successfully, exiting periodic task..." \
  "demo:   | ## ❌ OCI Instance Creation Failed" "demo:   | ## ✅ OCI Instance Created Successfully!" \
  "demo:   | ## ✅ OCI Instance Running" "$login" \
  "demo: the Telegram chat received 3 message(s):" "demo:   | ❌ OCI Instance Creation Failed" \
  "demo:   | ✅ OCI Instance Created Successfully!" "demo:   | ✅ OCI Instance Running" "$login" \
  "demo: the Discord channel received 3 message(s):" \
  "demo:   | ## ❌ OCI Instance Creation Failed" "demo:   | ## ✅ OCI Instance Created Successfully!" \
  "demo:   | ## ✅ OCI Instance Running" "$login" "demo: done:"

run_demo creates-nothing "$work/does-nothing"
[[ $status == 1 ]] || fail "creates-nothing: status $status, not 1"
expect creates-nothing "demo: the ntfy server received 0 notification(s):" \
  "demo: the Telegram chat received 0 message(s):" "demo: the Discord channel received 0 message(s):" \
  "demo: the demo did not go as planned"

# Without a check (none beside that program) the case costs little more than the run.
check_bin=$work/no-check run_demo does-not-follow "$work/unfollowing-launcher"
[[ $status == 1 ]] || fail "does-not-follow: status $status, not 1"
expect does-not-follow " Instance created" "demo: the program exited with status 0" \
  "demo: the demo did not go as planned"

run_demo wrong-argument "$work/fast-launcher" fulll
[[ $status == 2 ]] || fail "wrong-argument: status $status, not 2"
expect wrong-argument 'demo: unknown argument "fulll"' "scripts/demo full"

[[ $failures == 0 ]] && echo "demo: all cases passed"
exit $((failures > 0))
