#!/usr/bin/env bash
# Prints two processors of this process's allowed list, apart and without the
# first where there are enough ("1,3" on an unrestricted machine), for running
# the threading tests under a narrow, non-contiguous mask. Prints nothing when
# fewer than two processors are allowed.
set -euo pipefail
list=$(awk '/^Cpus_allowed_list:/ {print $2}' /proc/self/status)
cpus=()
IFS=, read -ra ranges <<<"$list"
for range in "${ranges[@]}"; do
  first=${range%-*}
  last=${range#*-}
  for ((cpu = first; cpu <= last; ++cpu)); do cpus+=("$cpu"); done
done
if [ ${#cpus[@]} -ge 4 ]; then
  echo "${cpus[1]},${cpus[3]}"
elif [ ${#cpus[@]} -ge 2 ]; then
  echo "${cpus[0]},${cpus[-1]}"
fi
