#!/usr/bin/env bash
# Follows the README's quick start word for word, as a new admin would on a
# server without a display: every command of its `sh` blocks runs, in their
# order, in this machine's own system booted as a throw-away container
# (systemd-nspawn, its root read-only under an overlay that goes with it,
# systemd as its init). It ends with the UPS monitored and the test e-mail
# received.
#
#   tests/package/quickstart_test.sh DEB
#
# What the container stands in for: the package built here takes the place
# of the quick start's `scripts/package` (so DEB is given, and lies where
# that command leaves it); the UPS simulator answers on /dev/ttyUSB0; and
# mail.example.org is this container's own loopback address, where Debian's
# Python runs the tests' SMTP server on port 25. Nothing leaves the
# container, nothing of it stays, and no power action is asked of anything:
# the container's manager exits when the run ends.
set -euo pipefail

if [ "${AW_BOOTED_CONTAINER:-}" = awquick ]; then
  # ---- inside the booted container (bootcontainer.sh), run by awquick.service
  exec >/awquick/run.log 2>&1
  systemd-detect-virt --container --quiet || {
    echo "not in a container: nothing is run"
    exit 1
  }
  failures=0
  fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
  }
  rm -f /usr/sbin/policy-rc.d
  # The mail server the quick start names.
  echo "127.0.0.1 mail.example.org" >>/etc/hosts
  mkdir -p /tmp/mail
  mkfifo /tmp/smtp.in
  /usr/bin/python3 /awquick/smtp_server.py /tmp/mail --port 25 </tmp/smtp.in >/tmp/smtp.out 2>&1 &
  exec 8>/tmp/smtp.in
  # The UPS on the serial cable.
  mkfifo /tmp/sim.in
  upssim_program=$(find /awquick/tree -name upssim -type f -perm -u+x | head -n 1)
  "$upssim_program" </tmp/sim.in >/tmp/sim.out 2>&1 &
  exec 7>/tmp/sim.in
  for _ in $(seq 50); do grep -q '^/dev/pts/' /tmp/sim.out && break; sleep 0.2; done
  ln -sf "$(grep -m1 '^/dev/pts/' /tmp/sim.out)" /dev/ttyUSB0
  for _ in $(seq 50); do grep -q '^25$' /tmp/smtp.out && break; sleep 0.2; done

  # The quick start, as the README has it; root needs no sudo.
  cd /awquick
  sudo() { "$@"; }
  export -f sudo
  export DEBIAN_FRONTEND=noninteractive
  set +e
  bash -x /awquick/quickstart.sh
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "a command of the quick start failed (status $status)"

  # The UPS is monitored, and the test mail arrived.
  monitored=
  for _ in $(seq 100); do
    ampwardenctl status >/tmp/status.txt 2>&1 && grep -q '\[OL\]' /tmp/status.txt && monitored=1 && break
    sleep 0.2
  done
  [ -n "$monitored" ] || fail "ampwardenctl status shows no UPS on line: $(cat /tmp/status.txt)"
  cp /tmp/status.txt /awquick/status.txt
  [ -f /tmp/mail/1.txt ] || fail "no test e-mail reached the SMTP server"
  grep -q "^rcpt_tos	$(printf 'alice@example.org' | od -An -tx1 | tr -d ' \n')\$" /tmp/mail/1.txt ||
    fail "the test e-mail was not for alice@example.org"
  journalctl -u AwService --no-pager | grep -q 'UPS found on COM1 (/dev/ttyUSB0)' ||
    fail "the journal does not say that the UPS was found"
  echo "failures: $failures"
  exit 0
fi

deb=$(realpath "${1:?usage: quickstart_test.sh DEB}")
if [ "$(id -u)" -ne 0 ] || ! command -v systemd-nspawn >/dev/null; then
  echo "quick start test: skipped, it needs root and systemd-nspawn"
  exit 0
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/ampwarden-quickstart.XXXXXX)
trap 'rm -rf "$work"' EXIT
share="$work/share"
mkdir -p "$share/build-package" "$share/tree"
# Where the quick start's scripts/package leaves the package.
cp "$deb" "$share/build-package/"
cp "$0" "$share/run.sh"
cp "$root/tests/ovwarn/smtp_server.py" "$share/"
# The simulator of the package just built stands for the UPS.
dpkg-deb -x "$deb" "$share/tree"

# The commands of the quick start's sh blocks, each as the README has it;
# the package comes from the line above instead of scripts/package.
awk '
  /^## Quick start/ { on = 1; next }
  /^## / { on = 0 }
  on && /^```sh$/ { block = 1; next }
  on && /^```/ { block = 0; next }
  on && block { print }
' "$root/README.md" | grep -vx 'scripts/package' >"$share/quickstart.sh"
grep -q 'ampwardenctl test email' "$share/quickstart.sh" || {
  echo "quick start test: the README's quick start has no test e-mail" >&2
  exit 1
}

"$root/tests/package/bootcontainer.sh" awquick "$work" --private-network || {
  echo "quick start test: failed" >&2
  exit 1
}
cat "$share/status.txt"
echo "quick start test: the README's quick start monitors the UPS and mails the test warning"
