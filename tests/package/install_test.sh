#!/usr/bin/env bash
# Installs the package as an admin would and checks what that leaves: the
# group, the files and their modes, the programs' command lines, the service
# running against the UPS simulator and publishing the UPS's status on the
# channel (and in "AwService status"), an upgrade to a rebuilt package of a
# higher version that keeps the settings and a recorded event, removal that
# keeps the state, and purge that leaves nothing.
#
#   tests/package/install_test.sh DEB PROBE [UPGRADE_DEB]
#
# PROBE is the build's awchannelprobe. Without UPGRADE_DEB the upgrade is
# built here, by scripts/package from a copy of the tree whose project
# version is one patch level higher.
#
# Runs as root, and never on the machine itself: everything happens in a
# private mount and process namespace where /etc, /usr and /var are overlays
# whose changes go to a temporary directory, and /run is empty (so no
# systemd is seen and none is asked to start anything; the service is
# started directly). Every process started dies with the namespace, and the
# overlays go with it.
set -euo pipefail

if [ "${AW_INSTALL_TEST_INSIDE:-}" != 1 ]; then
  deb=$(realpath "${1:?usage: install_test.sh DEB PROBE [UPGRADE_DEB]}")
  probe=$(realpath "${2:?usage: install_test.sh DEB PROBE [UPGRADE_DEB]}")
  if [ "$(id -u)" -ne 0 ]; then
    echo "install test: skipped, it needs root"
    exit 0
  fi
  work=$(mktemp -d /tmp/ampwarden-install.XXXXXX)
  namespace="tinst$$_"
  cleanup() {
    rm -rf "$work"
    rm -f /dev/shm/*"$namespace"*
  }
  trap cleanup EXIT
  upgrade=${3:-}
  if [ -z "$upgrade" ]; then
    tree="$work/tree"
    root=$(cd "$(dirname "$0")/../.." && pwd)
    mkdir -p "$tree"
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar -c --null -T - | tar -x -C "$tree")
    version=$(sed -nE 's/^project\(Ampwarden VERSION ([0-9][0-9.]*).*/\1/p' "$tree/CMakeLists.txt")
    higher=$(awk -F. -v OFS=. '{ $3 = $3 + 1; print }' <<<"$version")
    sed -i -E "s/^project\(Ampwarden VERSION $version/project(Ampwarden VERSION $higher/" \
      "$tree/CMakeLists.txt"
    echo "install test: building the upgrade, version $higher"
    upgrade=$("$tree/scripts/package" --output "$work/upgrade" | tail -n 1)
  fi
  upgrade=$(realpath "$upgrade")
  AW_INSTALL_TEST_INSIDE=1 AW_WORK="$work" AMPWARDEN_NAMESPACE="$namespace" \
    unshare --mount --pid --fork --propagation private --mount-proc -- \
    "$0" "$deb" "$probe" "$upgrade"
  exit $?
fi

# ---- inside the namespace
deb=$1
probe=$2
upgrade=$3
work=$AW_WORK
for dir in etc usr var; do
  mkdir -p "$work/overlay/$dir/upper" "$work/overlay/$dir/work"
  mount -t overlay overlay \
    -o "lowerdir=/$dir,upperdir=$work/overlay/$dir/upper,workdir=$work/overlay/$dir/work" "/$dir"
done
mount -t tmpfs -o mode=0755 tmpfs /run
# Belt and braces: no init system may be asked to start a service.
printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
chmod 0755 /usr/sbin/policy-rc.d

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_stat PATH "MODE OWNER:GROUP" (as stat's %a %U:%G)
expect_stat() {
  local got
  got=$(stat -c '%a %U:%G' "$1" 2>/dev/null || echo missing)
  [ "$got" = "$2" ] || fail "$1 is '$got', not '$2'"
}
gone() {
  local path
  for path in "$@"; do
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path is left"; fi
  done
}
event_count() {
  sqlite3 /var/lib/ampwarden/gridwarden.mdb "select count(*) from T_Event where et_id = $1" \
    2>/dev/null || echo 0
}
wait_for() { # SECONDS COMMAND...
  local until=$((SECONDS + $1))
  shift
  while ! "$@"; do
    [ $SECONDS -lt $until ] || return 1
    sleep 0.2
  done
}

# The UPS simulator, driven through a FIFO.
sim_pid=
service_pid=
start_simulator() {
  rm -f "$work/sim.in" "$work/sim.out"
  mkfifo "$work/sim.in"
  /usr/bin/upssim <"$work/sim.in" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  exec 7>"$work/sim.in"
  wait_for 10 grep -q '^/dev/pts/' "$work/sim.out" || fail "upssim printed no terminal"
  pty=$(grep -m1 '^/dev/pts/' "$work/sim.out")
}
start_service() {
  AMPWARDEN_POWER_BACKEND="record:$work/power.txt" /usr/bin/AwService >>"$work/service.out" 2>&1 &
  service_pid=$!
  if ! "$probe" 568 0 30 >/dev/null; then
    fail "the service published no connected UPS on the channel"
    cat "$work/service.out" >&2
  fi
}
stop_service() {
  kill -TERM "$service_pid"
  wait_for 60 bash -c "! kill -0 $service_pid 2>/dev/null" || fail "the service did not end on SIGTERM"
  wait "$service_pid" 2>/dev/null || true
}

echo "== install $(basename "$deb")"
getent group ampwarden >/dev/null && echo "install test: the group ampwarden exists already"
dpkg -i "$deb" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; fail "dpkg -i failed"; exit 1; }
getent group ampwarden >/dev/null || fail "no group ampwarden"
grep -q "ampwarden.ini: no problems found" "$work/dpkg.out" ||
  fail "the install did not say what the configuration check found: $(cat "$work/dpkg.out")"
# The account of the user program: a system account outside the group.
[ "$(id -u ampwarden-run 2>/dev/null || echo 0)" -gt 0 ] || fail "no account ampwarden-run"
! id -nG ampwarden-run 2>/dev/null | grep -qw ampwarden || fail "ampwarden-run is in the group"
for dir in /etc/ampwarden /var/lib/ampwarden /var/log/ampwarden; do
  expect_stat "$dir" "2770 root:ampwarden"
done
expect_stat /etc/ampwarden/ampwarden.ini "640 root:ampwarden"
expect_stat /var/lib/ampwarden/gridwarden.mdb "660 root:ampwarden"
expect_stat /var/log/ampwarden/Ampwarden.log "660 root:ampwarden"
expect_stat /run/ampwarden "755 root:root"
[ "$(sqlite3 /var/lib/ampwarden/gridwarden.mdb 'select count(*) from T_Event_Type')" -gt 0 ] ||
  fail "the database has no catalogue"
[ -L /etc/systemd/system/multi-user.target.wants/AwService.service ] || fail "the unit is not enabled"
[ "$(readlink -f /usr/bin/AwService)" = /usr/lib/ampwarden/AwService ] || fail "/usr/bin/AwService"

# A local user outside the group can neither read the settings (they hold
# passwords) and the warning log nor change the database or plant a file
# beside them; a member of the group can; anyone may look at the markers.
as_stranger() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@" 2>/dev/null; }
as_member() {
  setpriv --reuid=65534 --regid=65534 --groups="$(getent group ampwarden | cut -d: -f3)" -- "$@" \
    2>/dev/null
}
as_stranger cat /etc/ampwarden/ampwarden.ini >/dev/null && fail "a stranger reads the settings"
as_stranger cat /var/log/ampwarden/Ampwarden.log >/dev/null && fail "a stranger reads the warning log"
as_stranger sqlite3 /usr/lib/ampwarden/gridwarden.mdb 'delete from T_Event_Type' &&
  fail "a stranger changes the database"
as_stranger touch /etc/ampwarden/planted.ini && fail "a stranger plants a file in /etc/ampwarden"
as_stranger touch /usr/lib/ampwarden/planted && fail "a stranger writes in the program directory"
as_stranger ls /run/ampwarden >/dev/null || fail "a stranger cannot look at the markers"
as_member cat /usr/lib/ampwarden/ampwarden.ini >/dev/null || fail "a member cannot read the settings"
as_member sqlite3 /usr/lib/ampwarden/gridwarden.mdb 'select count(*) from T_Event' >/dev/null ||
  fail "a member cannot read the database"

echo "== the programs' command lines"
# Each installed program answers --help and --version and refuses a word it
# does not know (status 2, the usage on standard error) without acting, and
# without a display. run_words STATUS PROGRAM WORD...: its output in
# $work/words.out and $work/words.err.
run_words() {
  local want=$1 status=0
  shift
  timeout 5 env -u DISPLAY -u WAYLAND_DISPLAY AMPWARDEN_POWER_BACKEND="record:$work/words-power.txt" \
    "$@" >"$work/words.out" 2>"$work/words.err" || status=$?
  [ "$status" = "$want" ] || fail "$*: exit status $status, not $want"
}
version4=$(dpkg-query -W -f '${Version}' ampwarden | awk -F. '{ for (i = NF; i < 4; i++) $0 = $0 ".0"; print }')
for p in AwService AwSevUI Ampwarden Powerdown closent appinfo SendMsg upssim awdbinit ampwardenctl \
  awhidpower; do
  run_words 0 "/usr/lib/ampwarden/$p" --help
  grep -qi "^usage: $p" "$work/words.out" || fail "$p --help printed no usage"
  run_words 0 "/usr/lib/ampwarden/$p" --version
  [ "$(head -n 1 "$work/words.out")" = "$p (Ampwarden) $version4" ] ||
    fail "$p --version: $(head -n 1 "$work/words.out"), not $version4"
  run_words 2 "/usr/lib/ampwarden/$p" --no-such-word
  grep -qi "^usage: $p" "$work/words.err" || fail "$p refused a word without its usage"
done
run_words 2 /usr/bin/AwService uninstall
run_words 2 /usr/lib/ampwarden/Powerdown --help=2
run_words 2 /usr/lib/ampwarden/Powerdown x
[ -e "$work/words-power.txt" ] && fail "a refused word asked for a power-off"
run_words 3 /usr/bin/AwService status
grep -qx "AwService is not running" "$work/words.out" || fail "status: $(cat "$work/words.out")"
[ -e "/run/ampwarden/${AMPWARDEN_NAMESPACE:-}AwService.pid" ] && fail "status started a service"
run_words 3 /usr/bin/AwService stop
run_words 0 /usr/bin/AwService check
grep -q "ampwarden.ini: no problems found$" "$work/words.out" || fail "check: $(cat "$work/words.out")"

echo "== the service against upssim"
start_simulator
cat >>/etc/ampwarden/ampwarden.ini <<SETTINGS
[PORTS]
COM9=$pty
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
start_service
[ -s "/run/ampwarden/${AMPWARDEN_NAMESPACE:-}AwService.pid" ] || fail "no running marker in /run/ampwarden"
run_words 0 /usr/bin/AwService status
grep -q "^  link: *Local:COM9$" "$work/words.out" || fail "status shows no link: $(cat "$work/words.out")"
grep -q "^  UPS: *on line \[OL\]$" "$work/words.out" || fail "status shows no UPS state"
# A user outside the group learns that it runs, and nothing of the UPS.
status_stranger=$(as_stranger /usr/bin/AwService status) || fail "a stranger's status is not 0"
grep -q "cannot read the service's channel" <<<"$status_stranger" ||
  fail "a stranger's status: $status_stranger"
echo "mains fail" >&7
"$probe" 560 1 20 >/dev/null || fail "the mains failure was not published"
wait_for 20 test "$(event_count 1058)" -ge 1 || fail "the mains failure was not recorded"
echo "mains restore" >&7
"$probe" 560 0 20 >/dev/null || fail "the mains return was not published"
stop_service
run_words 3 /usr/bin/AwService status
# The service completed the settings through the program directory's link:
# the link stays, the file in /etc has the keys, its access is kept.
[ -L /usr/lib/ampwarden/ampwarden.ini ] || fail "the settings link was replaced"
grep -q '^isnetcontrol=' /etc/ampwarden/ampwarden.ini || fail "the service added no defaults"
expect_stat /etc/ampwarden/ampwarden.ini "640 root:ampwarden"
stray=$(comm -23 <(find /usr/lib/ampwarden | sort) <(dpkg -L ampwarden | sort))
[ -z "$stray" ] || fail "written in the program directory: $stray"
# A typo the upgrade's check must find, with its line; the file stays so.
sed -i 's/^isacfaildelaytime=.*/isacfaildelaytime=banana/' /etc/ampwarden/ampwarden.ini
typo_line=$(grep -n '^isacfaildelaytime=banana' /etc/ampwarden/ampwarden.ini | cut -d: -f1)
cp -p /etc/ampwarden/ampwarden.ini "$work/settings.before"
events=$(event_count 1058)

echo "== upgrade to $(basename "$upgrade")"
dpkg -i "$upgrade" >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; fail "the upgrade failed"; }
[ "$(dpkg-query -W -f '${Version}' ampwarden)" = "$(dpkg-deb -f "$upgrade" Version)" ] ||
  fail "the upgrade is not installed"
cmp -s "$work/settings.before" /etc/ampwarden/ampwarden.ini || fail "the upgrade changed the settings"
grep -q "ampwarden.ini:$typo_line: \[CRISIS\] isacfaildelaytime: \"banana\" is not a number" \
  "$work/dpkg.out" || fail "the upgrade's check did not find the typo: $(cat "$work/dpkg.out")"
expect_stat /etc/ampwarden/ampwarden.ini "640 root:ampwarden"
expect_stat /var/lib/ampwarden/gridwarden.mdb "660 root:ampwarden"
[ "$(event_count 1058)" = "$events" ] || fail "the upgrade lost the recorded event"
start_service
stop_service
[ "$(event_count 1058)" = "$events" ] || fail "the upgraded service lost the recorded event"

echo "== remove"
dpkg -r ampwarden >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; fail "dpkg -r failed"; }
gone /usr/lib/ampwarden /usr/bin/AwService /usr/bin/upssim /lib/systemd/system/AwService.service
for kept in /etc/ampwarden/ampwarden.ini /var/lib/ampwarden/gridwarden.mdb /var/log/ampwarden; do
  [ -e "$kept" ] || fail "remove took $kept"
done

echo "== purge"
dpkg -P ampwarden >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; fail "dpkg -P failed"; }
gone /etc/ampwarden /var/lib/ampwarden /var/log/ampwarden /run/ampwarden \
  /etc/systemd/system/multi-user.target.wants/AwService.service \
  /usr/lib/tmpfiles.d/ampwarden.conf /lib/udev/rules.d/60-ampwarden.rules /usr/share/doc/ampwarden
dpkg-query -W -f '${db:Status-Status}' ampwarden 2>/dev/null | grep -qv '^not-installed$' &&
  fail "dpkg still knows the package"

exec 7>&-
kill "$sim_pid" 2>/dev/null || true
if [ "$failures" -gt 0 ]; then
  echo "install test: $failures failures" >&2
  exit 1
fi
echo "install test: install, service, upgrade, remove and purge as expected"
