#!/usr/bin/env bash
# The real binary's command line: messages and usage byte for byte, exit statuses, and the two
# modes starting as they should. Usage: command_line_test.sh path/to/oci-launcher
set -u
bin=$1
# A cross build's binary runs under its emulator (OCIL_EMULATOR, set by CTest).
run=(${OCIL_EMULATOR:+"$OCIL_EMULATOR"} "$bin")
checks=0
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

usage="Usage of $bin:
  -t int
    	Number of minutes between retries"

# expect STATUS EXPECTED_STDERR ARGS...
expect() {
  local status=$1 expected=$2
  shift 2
  local got_status
  checks=$((checks + 1))
  "${run[@]}" "$@" >stdout 2>stderr </dev/null
  got_status=$?
  if [[ $got_status != "$status" ]] || [[ "$(cat stderr)" != "$expected" ]] || [[ -s stdout ]]; then
    echo "FAIL: oci-launcher $* → status $got_status (want $status)"
    diff <(printf '%s\n' "$expected") stderr | head -20
    failures=$((failures + 1))
  fi
}

expect 2 "invalid value \"abc\" for flag -t: parse error
$usage" -t abc
expect 2 "flag needs an argument: -t
$usage" -t
expect 2 "flag provided but not defined: -x
$usage" -x
expect 0 "$usage" -h
expect 0 "$usage" --help -t 5
expect 2 "bad flag syntax: ---t
$usage" ---t
expect 2 "invalid value \"9223372036854775808\" for flag -t: value out of range
$usage" -t 9223372036854775808
expect 2 "invalid value \"-1\" for flag -t: value out of range
$usage" -t -1
expect 2 "invalid value \"99999999999999999999x\" for flag -t: parse error
$usage" -t 99999999999999999999x

stamp='[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}'

# -t 010 is the periodic mode with 8 minutes: the start line, then nothing while it waits.
checks=$((checks + 1))
timeout 3 "${run[@]}" -t 010 >stdout 2>stderr </dev/null
status=$?
if [[ $status != 124 ]] || ! grep -Eqx "$stamp Starting script with 8 minutes delay\." stderr ||
  [[ $(wc -l <stderr) != 1 ]]; then
  echo "FAIL: -t 010 → status $status (want 124, still waiting), stderr:"
  cat stderr
  failures=$((failures + 1))
fi

# No arguments: one attempt, which fails here with one log line, and status 0 all the same.
checks=$((checks + 1))
"${run[@]}" >stdout 2>stderr </dev/null
status=$?
if [[ $status != 0 ]] || ! grep -Eqx "$stamp Error loading config: .+" stderr ||
  [[ $(wc -l <stderr) != 1 ]]; then
  echo "FAIL: no arguments → status $status (want 0 after one failed attempt), stderr:"
  cat stderr
  failures=$((failures + 1))
fi

echo "command line: $((checks - failures)) passed, $failures failed"
[[ $failures == 0 ]]
