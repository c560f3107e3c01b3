#!/usr/bin/env bash
# Runs the package under systemd itself: boots this machine's own system as
# a container (systemd-nspawn, its root read-only under a throw-away
# overlay, systemd as its init), installs the package there and checks what
# systemd makes of it: the unit enabled and started by the package, the
# service in its sandbox (no new privileges, a system call filter) reading
# the UPS simulator on a pseudo-terminal, publishing its status, recording an
# event and writing its settings, never restarted, nothing refused in its
# journal, stopped cleanly, and gone with the purge.
#
#   tests/package/systemd_test.sh DEB PROBE
#
# Nothing of it stays: the container's changes live in memory, and the
# bind mount and nspawn's own runtime files are made in a private mount
# namespace.
set -euo pipefail

if [ "${AW_BOOTED_CONTAINER:-}" = awtest ]; then
  # ---- inside the booted container (bootcontainer.sh), run by awtest.service
  exec >/awtest/run.log 2>&1
  # Only ever in the throw-away container, never on a machine of its own.
  systemd-detect-virt --container --quiet || {
    echo "not in a container: nothing is run"
    exit 1
  }
  probe=$(cat /awtest/probe)
  failures=0
  fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
  }
  # The package may start its service here: this is systemd's own machine.
  rm -f /usr/sbin/policy-rc.d
  DEBIAN_FRONTEND=noninteractive dpkg -i /awtest/ampwarden.deb || fail "dpkg -i"
  [ "$(systemctl is-enabled AwService)" = enabled ] || fail "the unit is not enabled"
  [ "$(systemctl is-active AwService)" = active ] || fail "the package did not start the service"
  mkfifo /tmp/sim.in
  upssim </tmp/sim.in >/tmp/sim.out 2>&1 &
  exec 7>/tmp/sim.in
  for _ in $(seq 50); do grep -q '^/dev/pts/' /tmp/sim.out && break; sleep 0.2; done
  # The running service has completed the settings with their defaults:
  # set the UPS's keys with the service stopped, as an admin would.
  systemctl stop AwService
  cat >/etc/ampwarden/ampwarden.ini <<SETTINGS
[PORTS]
COM9=$(grep -m1 '^/dev/pts/' /tmp/sim.out)
[CONFIG]
link=3
comm=9
[CRISIS]
isacfaildelay=0
[WARNING]
iswindow=0
issound=0
scantime=1
[RECORD]
isaffair=1
SETTINGS
  systemctl start AwService
  "$probe" 568 0 40 || fail "no connected UPS on the channel"
  echo "mains fail" >&7
  "$probe" 560 1 20 || fail "the mains failure was not published"
  for _ in $(seq 100); do
    [ "$(sqlite3 /var/lib/ampwarden/gridwarden.mdb 'select count(*) from T_Event')" -gt 0 ] && break
    sleep 0.2
  done
  [ "$(sqlite3 /var/lib/ampwarden/gridwarden.mdb 'select count(*) from T_Event where et_id = 1058')" -ge 1 ] ||
    fail "the mains failure was not recorded"
  grep -q '^isnetcontrol=' /etc/ampwarden/ampwarden.ini || fail "the service wrote no settings"
  # The journal an admin reads: the mains failure at warning priority, with
  # its fields, through the journal's own protocol.
  found=
  for _ in $(seq 50); do
    journalctl -u AwService -p warning --no-pager -o verbose 2>/dev/null | grep -q 'AW_EVENT=1058' &&
      found=1 && break
    sleep 0.2
  done
  [ -n "$found" ] || fail "journalctl -u AwService -p warning shows no mains failure"
  journalctl -u AwService -p warning --no-pager | grep -q 'event began: AC Fail' ||
    fail "the mains failure's line is not in the journal"
  # A reload is checked first and taken up without a restart.
  pid=$(systemctl show -p MainPID --value AwService)
  systemctl reload AwService || fail "systemctl reload AwService failed"
  [ "$(systemctl show -p MainPID --value AwService)" = "$pid" ] || fail "the reload restarted the service"
  for _ in $(seq 50); do
    journalctl -u AwService --no-pager | grep -q 'reload: settings read again' && break
    sleep 0.2
  done
  journalctl -u AwService --no-pager | grep -q 'reload: settings read again' ||
    fail "the service did not read its settings again"
  grep -q '^NoNewPrivs:[[:space:]]*1' "/proc/$pid/status" || fail "the service may gain privileges"
  grep -q '^Seccomp:[[:space:]]*2' "/proc/$pid/status" || fail "the service has no system call filter"
  [ "$(systemctl show -p NRestarts --value AwService)" = 0 ] || fail "systemd restarted the service"
  systemctl status AwService --no-pager || true
  journalctl -u AwService --no-pager >/tmp/journal
  if grep -Ei 'not permitted|read-only file system|permission denied' /tmp/journal; then
    fail "the sandbox refused the service something"
  fi
  systemctl stop AwService
  [ "$(systemctl show -p Result --value AwService)" = success ] || fail "the service did not stop cleanly"
  DEBIAN_FRONTEND=noninteractive dpkg -P ampwarden || fail "dpkg -P"
  systemctl daemon-reload
  [ "$(systemctl show -p LoadState --value AwService)" = not-found ] || fail "the unit is left"
  [ ! -e /etc/ampwarden ] || fail "/etc/ampwarden is left"
  echo "failures: $failures"
  exit 0
fi

deb=$(realpath "${1:?usage: systemd_test.sh DEB PROBE}")
probe=$(realpath "${2:?usage: systemd_test.sh DEB PROBE}")
if [ "$(id -u)" -ne 0 ] || ! command -v systemd-nspawn >/dev/null; then
  echo "systemd test: skipped, it needs root and systemd-nspawn"
  exit 0
fi
work=$(mktemp -d /tmp/ampwarden-systemd.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share"
cp "$deb" "$work/share/ampwarden.deb"
cp "$0" "$work/share/run.sh"
echo "$probe" >"$work/share/probe"
# The probe finds its libraries in its build tree, at the same path.
dirname "$(dirname "$probe")" >"$work/share/probe.tree"
"$(dirname "$0")/bootcontainer.sh" awtest "$work" --bind-ro="$(cat "$work/share/probe.tree")" || {
  echo "systemd test: failed" >&2
  exit 1
}
echo "systemd test: the package's unit ran the service under systemd as expected"
