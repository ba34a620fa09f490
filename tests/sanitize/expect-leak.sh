#!/usr/bin/env bash
# Runs a program that leaks on purpose under the sanitizer options of the
# test run, and passes only when LeakSanitizer catches the leak there: the
# options name the repository's suppressions file (the sanitize test preset
# passes it), the program fails, and the report names the leak and the
# function that made it.
#   expect-leak.sh SUPPRESSIONS PROGRAM
set -uo pipefail
suppressions=$1
program=$2
fail() { echo "expect-leak: $*" >&2; exit 1; }

[[ ":${LSAN_OPTIONS:-}:" == *":suppressions=$suppressions:"* ]] ||
  fail "LSAN_OPTIONS (${LSAN_OPTIONS:-unset}) does not name $suppressions: run the tests through ctest --preset sanitize"
report=$("$program" 2>&1)
status=$?
printf '%s\n' "$report"
[ "$status" -ne 0 ] || fail "$program ended with 0: its leak went unreported"
grep -q 'Direct leak of 4242 byte(s) in 1 object(s)' <<<"$report" ||
  fail "no report of the 4242 bytes $program leaks (exit $status)"
grep -q 'in LeakOnPurpose' <<<"$report" ||
  fail "the leak report does not name LeakOnPurpose"
echo "expect-leak: the leak was caught (exit $status)"
