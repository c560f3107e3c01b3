#!/usr/bin/env bash
# Checks a built ampwarden .deb against the installed layout: programs and
# libraries in /usr/lib/ampwarden/, the commands in /usr/bin/ with their man
# pages, the state reached through links to /etc, /var/lib and /var/log and
# never shipped (no conffile, no file), modes, the unit and its sandbox's
# exposure, the computed dependencies, and lintian without errors or
# warnings.
#
#   tests/package/check_package.sh PATH/ampwarden_<version>_<arch>.deb
set -uo pipefail
deb=${1:?usage: check_package.sh DEB}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

work=$(mktemp -d /tmp/ampwarden-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
# "mode owner path" and "path -> target", one a line.
dpkg-deb -c "$deb" | awk '{ path = $6; sub(/^\./, "", path); print $1, $2, path, $7, $8 }' >"$work/list"

entry() { awk -v p="$1" '$3 == p' "$work/list"; }
expect_file() { # path mode
  local line
  line=$(entry "$1")
  if [ -z "$line" ]; then
    fail "$1 is missing"
  elif [ "$(cut -d' ' -f1,2 <<<"$line")" != "$2 root/root" ]; then
    fail "$1 is '$line', not $2 root/root"
  fi
}
expect_link() { # path target
  local line
  line=$(entry "$1")
  if [ "$(awk '{ print $1 }' <<<"$line" | cut -c1)" != "l" ] || [ "$(awk '{ print $5 }' <<<"$line")" != "$2" ]; then
    fail "$1 should be a link to $2, is '$line'"
  fi
}

dir=/usr/lib/ampwarden
for program in AwService Powerdown SendMsg awdbinit upssim awhidpower; do
  expect_file "$dir/$program" -rwxr-xr-x
done
expect_file "$dir/libOvAPI.so" -rw-r--r--
expect_file "$dir/libOvDBMySql.so" -rw-r--r--
expect_file "$dir/schema.sql" -rw-r--r--
expect_file "$dir/catalogue.sql" -rw-r--r--
expect_file "$dir/help/index.html" -rw-r--r--
expect_file /lib/systemd/system/AwService.service -rw-r--r--
expect_file /usr/lib/tmpfiles.d/ampwarden.conf -rw-r--r--
expect_file /lib/udev/rules.d/60-ampwarden.rules -rw-r--r--
expect_file /usr/share/icons/hicolor/scalable/apps/ampwarden.svg -rw-r--r--
expect_file /usr/share/icons/hicolor/64x64/apps/ampwarden.png -rw-r--r--

# Each command of the suite that the package holds: in /usr/bin, with its
# man page; the console also in the menu, the agent at logon.
for command in Ampwarden:1 AwSevUI:1 AwService:8 ampwardenctl:8 upssim:1; do
  name=${command%:*}
  section=${command#*:}
  if [ -n "$(entry "$dir/$name")" ]; then
    expect_link "/usr/bin/$name" "../lib/ampwarden/$name"
    expect_file "/usr/share/man/man$section/$name.$section.gz" -rw-r--r--
  fi
done
expect_file /usr/share/man/man5/ampwarden.ini.5.gz -rw-r--r--
# The programs that others run: their man pages, no link in /usr/bin.
for manual in Powerdown:8 SendMsg:8 appinfo:1 closent:8 awdbinit:8 awhidpower:8; do
  name=${manual%:*}
  section=${manual#*:}
  if [ -n "$(entry "$dir/$name")" ]; then
    expect_file "/usr/share/man/man$section/$name.$section.gz" -rw-r--r--
  fi
done
for name in AwService ampwardenctl upssim; do
  [ -n "$(entry "/usr/bin/$name")" ] || fail "/usr/bin/$name is missing"
done
if [ -n "$(entry "$dir/Ampwarden")" ]; then
  expect_file /usr/share/applications/Ampwarden.desktop -rw-r--r--
fi
if [ -n "$(entry "$dir/AwSevUI")" ]; then
  expect_file /etc/xdg/autostart/AwSevUI.desktop -rw-r--r--
fi

# The state: links from the program directory, nothing shipped.
expect_link "$dir/ampwarden.ini" /etc/ampwarden/ampwarden.ini
expect_link "$dir/local.ini" /etc/ampwarden/local.ini
expect_link "$dir/gridwarden.mdb" /var/lib/ampwarden/gridwarden.mdb
expect_link "$dir/CLOSEAPP.ini" /var/lib/ampwarden/CLOSEAPP.ini
expect_link "$dir/state" /var/lib/ampwarden/state
expect_link "$dir/Ampwarden.log" /var/log/ampwarden/Ampwarden.log
while read -r mode _ path _; do
  case "$mode" in -rwx*)
    name=${path##*/}
    [ "${path%/*}" = "$dir" ] && expect_link "$dir/${name}_OvDebug.ini" "/etc/ampwarden/${name}_OvDebug.ini"
    ;;
  esac
done <"$work/list"
awk '$3 ~ /^(\/etc\/ampwarden|\/var)(\/|$)/' "$work/list" | grep . &&
  fail "the package ships state under /etc/ampwarden or /var"
if [ -f "$work/control/conffiles" ] && grep -E 'ampwarden\.ini|gridwarden\.mdb|Ampwarden\.log' "$work/control/conffiles"; then
  fail "settings, database or log are conffiles"
fi

# Nothing writable but by root, nothing set-id.
awk '$1 !~ /^l/ && (substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w" || $1 ~ /[sS]/) { print }' \
  "$work/list" | grep . && fail "files writable by others or set-id"

# Dependencies: computed from the libraries and the MariaDB plugin, and
# those loaded at run time (libcurl, ALSA, libsndfile, OpenSSL, libcrypt,
# hidapi, libmosquitto, libmicrohttpd, libsystemd).
depends=$(dpkg-deb -f "$deb" Depends)
# One package name a line, without versions (names hold regex characters).
depends_names=$(sed -E 's/ \([^)]*\)//g; s/ *[,|] */\n/g' <<<"$depends")
for needed in libcurl4 libasound2 libsndfile1 libssl3 libcrypt1 libhidapi-hidraw0 libmosquitto1 \
  libmicrohttpd12 libmariadb3 libmysql++3v5 libsqlite3-0 libsystemd0 libqt6core6 adduser; do
  grep -qxF "$needed" <<<"$depends_names" || fail "Depends lacks $needed: $depends"
done

# The MariaDB client is a plugin that OvDB finds beside itself: a program of
# the package, run where it was unpacked, reaches it (nothing listens on
# port 1 of loopback: the client's refusal, not a missing plugin), and with
# a test server it makes a database there.
lib="$work/root$dir"
reply=$("$lib/awdbinit" --schema "$lib/schema.sql" --catalogue "$lib/catalogue.sql" \
  --mysql 127.0.0.1 1 nobody none awcheck 2>&1)
if grep -q "cannot be loaded" <<<"$reply" || ! grep -q "127.0.0.1" <<<"$reply"; then
  fail "the MariaDB plugin is not found from $dir: $reply"
fi
if [ -n "${AW_TEST_MYSQL_HOST:-}" ]; then
  sql=(mariadb --no-defaults -h "$AW_TEST_MYSQL_HOST" -P "${AW_TEST_MYSQL_PORT:-3306}"
    -u "$AW_TEST_MYSQL_USER" "-p$AW_TEST_MYSQL_PASSWORD" -N -B)
  db="awpkg_$$"
  if "${sql[@]}" -e "CREATE DATABASE $db"; then
    "$lib/awdbinit" --schema "$lib/schema.sql" --catalogue "$lib/catalogue.sql" --mysql \
      "$AW_TEST_MYSQL_HOST" "${AW_TEST_MYSQL_PORT:-3306}" "$AW_TEST_MYSQL_USER" \
      "$AW_TEST_MYSQL_PASSWORD" "$db" >"$work/awdbinit.log" 2>&1 ||
      fail "awdbinit of the package on the test server: $(cat "$work/awdbinit.log")"
    types=$("${sql[@]}" -e "SELECT COUNT(*) FROM $db.T_Event_Type" 2>&1)
    [ "${types:-0}" -gt 0 ] 2>/dev/null || fail "no event types on the test server: $types"
    "${sql[@]}" -e "DROP DATABASE $db"
  else
    fail "cannot make a database on the test server"
  fi
fi

# The unit runs the installed service; the udev rules open the common USB
# UPS bridges (their hidraw and USB nodes) to the access group.
unit="$work/root/lib/systemd/system/AwService.service"
grep -qx 'ExecStart="/usr/lib/ampwarden/AwService"  -service' "$unit" || fail "the unit's ExecStart"
rules="$work/root/lib/udev/rules.d/60-ampwarden.rules"
for subsystem in hidraw usb; do
  grep -E "^SUBSYSTEM==\"$subsystem\",.*\{idVendor\}==\"0665\", ATTRS?\{idProduct\}==\"5161\",.*GROUP=\"ampwarden\"" \
    "$rules" >/dev/null || fail "no $subsystem rule for the 0665:5161 bridge"
done
# Power-device UPSes by their descriptor, through the installed helper; no
# rule gives the group every hidraw node.
grep -qx 'SUBSYSTEM=="hidraw", ACTION=="add|change", PROGRAM="/usr/lib/ampwarden/awhidpower %k", MODE="0660", GROUP="ampwarden"' \
  "$rules" || fail "no rule for the power-device UPSes through awhidpower"
grep -E '^SUBSYSTEM=="hidraw",' "$rules" | grep -v -e 'idVendor' -e 'PROGRAM="/usr/lib/ampwarden/awhidpower %k"' &&
  fail "a hidraw rule that names neither a bridge nor the helper"

# The sandbox of the unit: systemd's own measure.
security=$(systemd-analyze security --offline=true "$work/root/lib/systemd/system/AwService.service" 2>&1)
exposure=$(sed -nE 's/.*Overall exposure level for AwService.service: ([0-9.]+).*/\1/p' <<<"$security")
echo "package: AwService.service exposure $exposure (systemd-analyze security --offline=true)"
if [ -z "$exposure" ] || ! awk -v e="$exposure" 'BEGIN { exit !(e <= 5.0) }'; then
  fail "exposure ${exposure:-unknown} is above 5.0"
fi

# lintian: errors and warnings fail, whatever else it says.
changes=$(dirname "$deb")/$(basename "$deb" .deb).changes
target=$deb
[ -f "$changes" ] && target=$changes
lintian --fail-on none "$target" >"$work/lintian" 2>&1
if grep -E '^(E|W):' "$work/lintian"; then
  fail "lintian reports errors or warnings"
fi

if [ "$failures" -gt 0 ]; then
  echo "package check: $failures failures" >&2
  exit 1
fi
echo "package check: $(wc -l <"$work/list") entries as laid out, lintian clean"
