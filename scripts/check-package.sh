#!/usr/bin/env bash
# Installs the package made by scripts/package-deb.sh as a user would, checks the
# installed programs and files, and removes it again. CI runs it (.ci/run).
# Needs: bash scripts/install-deps.sh --ci (desktop-file-utils, appstream, man-db,
# lintian).
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

debs=(build*/korvel_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "check-package: expected one build*/korvel_*.deb, found: ${debs[*]}" >&2
  exit 1
fi
# Debian's own checks of the package file: no error and no warning.
lintian --fail-on error,warning "${debs[0]}"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "./${debs[0]}"
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y korvel
}
trap cleanup EXIT

version=$(dpkg-query -W -f='${Version}' korvel)
test "$(/usr/bin/korvel-convert --version | head -n 1)" = "korvel-convert $version"
test "$(/usr/bin/korvel --version | head -n 1)" = "korvel $version"

# A conversion by the installed program, of a set from samples/.
/usr/bin/korvel-convert --type SHPT_ARC samples/rivers.shp "$work/rivers2d" | tee "$work/log"
test "$(tail -n 1 "$work/log")" = "正常終了"
test "$(/usr/bin/korvel-convert --list "$work/rivers2d.shp" | head -n 1)" = "SHPT_ARC"
for extension in shp shx dbf prj cpg; do test -s "$work/rivers2d.$extension"; done

desktop-file-validate /usr/share/applications/korvel.desktop
metainfo=$(dpkg -L korvel | grep '/metainfo/.*\.metainfo\.xml$')
appstreamcli validate --no-net "$metainfo"
# The AppStream id: the project's own reverse-DNS name (not a placeholder under
# example.*), which also names the metainfo file.
id=$(sed -n 's:^ *<id>\(.*\)</id> *$:\1:p' "$metainfo")
case "$id" in
  "" | *example*) echo "check-package: AppStream id '$id' is a placeholder" >&2; exit 1 ;;
esac
test "$(basename "$metainfo")" = "$id.metainfo.xml"
man -w korvel korvel-convert
# "Open with": the file manager's type of a .shp, and the entry that opens it.
grep -q '^application/vnd\.shp=.*korvel\.desktop' /usr/share/applications/mimeinfo.cache
grep -q ':application/vnd\.shp:\*\.shp$' /usr/share/mime/globs2
test -s /usr/share/doc/korvel/copyright
test -s /usr/share/icons/hicolor/scalable/apps/korvel.svg
echo "check-package: ${debs[0]} installs, runs and validates"
