#!/usr/bin/env bash
# Renders the console's artwork from the SVG drawings beside this script into
# data/console/, where it is committed: the six status pictures (GIF, some
# animated), the panel's background and button pictures (PNG) and the
# application icon in the sizes of the hicolor theme.
#
#   data/artwork/console/render.sh [build directory]   (default: build)
#
# It uses the project's own renderer, awartwork, from that build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${1:-$root/build}"
tool="$build/data/awartwork"
[ -x "$tool" ] || tool="$(find "$build" -name awartwork -type f -perm -u+x | head -n1)"
[ -x "$tool" ] || { echo "render.sh: build awartwork first (cmake --build $build --target awartwork)" >&2; exit 1; }
out="$root/data/console"
mkdir -p "$out" "$out/icons"

# Status pictures: frames 60 hundredths of a second apart; the connection's
# signal steps a little faster.
"$tool" gif "$out/ups_conn.gif" 40 "$here/conn1.svg" "$here/conn2.svg" "$here/conn3.svg"
"$tool" gif "$out/ups_disconn.gif" 60 "$here/disconn1.svg" "$here/disconn2.svg"
"$tool" gif "$out/ups_batnormal.gif" 100 "$here/batnormal.svg"
"$tool" gif "$out/ups_batlow.gif" 60 "$here/batlow1.svg" "$here/batlow2.svg"
"$tool" gif "$out/ups_acnormal.gif" 100 "$here/acnormal.svg"
"$tool" gif "$out/ups_acfail.gif" 60 "$here/acfail1.svg" "$here/acfail2.svg"

"$tool" png "$here/background.svg" "$out/console_background.png" 540x400
"$tool" png "$here/button_small.svg" "$out/button_small.png" 72x24
for b in setting receiver warnparam document help history; do
  "$tool" png "$here/button_$b.svg" "$out/button_$b.png" 56
done

cp "$here/ampwarden.svg" "$out/icons/ampwarden.svg"
for size in 16 32 48 64 128 256; do
  "$tool" png "$here/ampwarden.svg" "$out/icons/ampwarden-$size.png" "$size"
done
echo "render.sh: wrote $out"
