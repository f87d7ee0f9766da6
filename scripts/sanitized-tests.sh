#!/usr/bin/env bash
# Runs the tests of a sanitizer build tree: scripts/sanitized-tests.sh DIR
# [ctest arguments]. Every process the tests start (test programs,
# vexoecatd, peer programs) writes its address, leak and thread findings to
# DIR/sanitizer-reports; undefined-behaviour findings go to the process's
# error output, which the tests' log keeps. The run fails when a test fails
# or when any process left a finding, so that a finding in a child process
# is not lost when its test does not look at how the child ended.
set -euo pipefail

dir=$1
shift
reports="$(cd "$dir" && pwd)/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

# A finding ends the process that meets it (the build makes undefined
# behaviour do so as well).
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0:halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Some tests fork a process whose threads are idle and let the child start
# threads of its own, which the thread sanitizer refuses unless told not to.
# Its suppressions name findings in third-party code only.
suppressions="$(cd "$(dirname "$0")" && pwd)/tsan-suppressions.txt"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$suppressions:log_path=$reports/tsan"

status=0
ctest --test-dir "$dir" --output-on-failure "$@" || status=$?

shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  for report in "${found[@]}"; do
    echo "==== $report"
    cat "$report"
  done
  echo "Sanitizer findings: ${#found[@]} report(s) in $reports" >&2
  status=1
fi
log="$dir/Testing/Temporary/LastTest.log"
if [ -f "$log" ] && grep -q "runtime error:" "$log"; then
  grep -B2 -A12 "runtime error:" "$log"
  echo "Undefined-behaviour findings in $log" >&2
  status=1
fi
exit $status
