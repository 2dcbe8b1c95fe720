#!/usr/bin/env bash
# Installs the package made by scripts/package-deb.sh as a user would, checks the
# installed programs and files, and removes it again. CI runs it (.ci/run).
# Needs: bash scripts/install-deps.sh --ci (desktop-file-utils, appstream, man-db,
# lintian, libglib2.0-bin's gio).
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

# A GIS of the user's stands in for QGIS: it defines application/x-esri-shape for
# *.shp and *.shx as QGIS does, and opens it. Its entry's name sorts after
# korvel.desktop, as org.qgis.qgis.desktop does, so that Korvel handling the same
# type would win where no default is set.
gis_entry=/usr/share/applications/org.korvel_check.gis.desktop
gis_types=/usr/share/mime/packages/org.korvel_check.gis.xml
update_databases() {
  $SUDO update-mime-database /usr/share/mime
  $SUDO update-desktop-database /usr/share/applications
}
work=$(mktemp -d)
remove_gis() {
  $SUDO rm -f "$gis_entry" "$gis_types"
  update_databases
}
cleanup() {
  remove_gis
  rm -rf "$work"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y korvel
}
trap cleanup EXIT
printf '%s\n' '[Desktop Entry]' 'Type=Application' 'Name=Stand-in GIS' 'Exec=true %f' \
  'MimeType=application/x-esri-shape;' | $SUDO tee "$gis_entry" >/dev/null
$SUDO tee "$gis_types" >/dev/null <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-esri-shape">
    <comment>ESRI shape file</comment>
    <glob pattern="*.shp"/>
    <glob pattern="*.shx"/>
  </mime-type>
</mime-info>
XML
update_databases
# The file manager's view, without the settings of whoever runs this.
gio_clean() { LC_ALL=C.UTF-8 HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" gio "$@"; }
default_handler() { gio_clean mime application/x-esri-shape | sed -n 's/^Default application for .*: //p'; }
test "$(default_handler)" = "org.korvel_check.gis.desktop"

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "./${debs[0]}"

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
# The Japanese pages, found as a Japanese user's man finds them.
test "$(man -L ja -w korvel)" = /usr/share/man/ja/man1/korvel.1.gz
test "$(man -L ja -w korvel-convert)" = /usr/share/man/ja/man1/korvel-convert.1.gz
# (grep reads its whole input: with -q it would stop at the match, and the writer's
# SIGPIPE would fail the pipeline under pipefail.)
LC_ALL=C.UTF-8 MANWIDTH=80 man -L ja korvel 2>/dev/null | grep 'ESRI シェープファイルのタイプをウィンドウで変換する' >/dev/null
# "Open with": a .shp and a .shx are still the GIS's type, the GIS still opens them,
# and Korvel is offered for them (as a handler of the registered types that type is
# a kind of).
for extension in shp shx; do
  test "$(gio_clean info -a standard::content-type "samples/rivers.$extension" |
    sed -n 's/^ *standard::content-type: //p')" = "application/x-esri-shape"
done
test "$(default_handler)" = "org.korvel_check.gis.desktop"
gio_clean mime application/x-esri-shape | grep -x '[[:space:]]*korvel\.desktop' >/dev/null
grep -q '^application/vnd\.shp=.*korvel\.desktop' /usr/share/applications/mimeinfo.cache
# Without a GIS, Korvel's own definition of the type types the files, and Korvel
# opens them.
remove_gis
test "$(gio_clean info -a standard::content-type samples/rivers.shp |
  sed -n 's/^ *standard::content-type: //p')" = "application/x-esri-shape"
test "$(default_handler)" = "korvel.desktop"
test -s /usr/share/doc/korvel/copyright
test -s /usr/share/icons/hicolor/scalable/apps/korvel.svg
echo "check-package: ${debs[0]} installs, runs and validates"
