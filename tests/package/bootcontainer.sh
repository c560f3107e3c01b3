#!/usr/bin/env bash
# Boots this machine's own system as a throw-away container and runs one
# test script in it, as a oneshot unit under systemd: systemd-nspawn with
# the root read-only under an overlay that goes with it, /run and the bind
# mount in a private mount namespace. The container's manager exits when the
# run ends, however it ends, and nspawn with it: no power action is asked of
# anything.
#
#   tests/package/bootcontainer.sh NAME WORK [NSPAWN-OPTION...]
#
# NAME names the machine and its unit. WORK/share is bound at /NAME and
# holds run.sh, which the unit runs with AW_BOOTED_CONTAINER=NAME and which
# writes its report to /NAME/run.log, ending in "failures: N". Exit status 0
# when the report ends in "failures: 0"; otherwise the report and the end of
# the boot log go to standard error, and 1.
set -euo pipefail

name=${1:?usage: bootcontainer.sh NAME WORK [NSPAWN-OPTION...]}
work=${2:?usage: bootcontainer.sh NAME WORK [NSPAWN-OPTION...]}
shift 2

if [ "${AW_BOOT_CONTAINER_STEP:-}" = namespace ]; then
  # ---- in the private mount namespace: boot the container
  mount -t tmpfs -o mode=0755 tmpfs /run
  mkdir -p "$work/root"
  mount --bind / "$work/root"
  timeout 300 systemd-nspawn --quiet --register=no --link-journal=no --keep-unit \
    --directory="$work/root" --volatile=overlay --machine="$name" \
    --bind="$work/share:/$name" \
    --bind-ro="$work/share/$name.service:/etc/systemd/system/$name.service" \
    "$@" \
    --boot systemd.unit="$name.service" systemd.show_status=no >"$work/boot.log" 2>&1 || true
  exit 0
fi

cat >"$work/share/$name.service" <<UNIT
[Unit]
Description=Ampwarden test in a throw-away container
After=basic.target
[Service]
Type=oneshot
Environment=AW_BOOTED_CONTAINER=$name
ExecStart=/bin/bash /$name/run.sh
ExecStopPost=/bin/systemctl exit --no-block
UNIT
AW_BOOT_CONTAINER_STEP=namespace unshare --mount --propagation private -- "$0" "$name" "$work" "$@"
if ! grep -q '^failures: 0$' "$work/share/run.log" 2>/dev/null; then
  cat "$work/share/run.log" >&2 2>/dev/null || true
  tail -n 40 "$work/boot.log" >&2 2>/dev/null || true
  exit 1
fi
