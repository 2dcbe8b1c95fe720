#!/usr/bin/env bash
# Tries the Windows packages made by scripts/build-windows.sh as a user would, under
# Wine in a fresh prefix of its own (build-windows/wine-package): CI runs it after
# the Windows build.
#
# The installer, silently for the current user: the files land in
# %LOCALAPPDATA%\Programs\Korvel, with the Start-menu link, "Open with" for .shp
# and the uninstall entry under HKCU; the installed korvel-convert.exe and
# korvel.exe answer --version, and korvel-convert.exe converts every sample to
# every type it offers, byte for byte as the Linux build does
# (tests/app/sample-conversions.sha256). Installing again over it keeps the user's
# settings; the silent uninstall leaves no file, link or registry key of its own.
# Then the same for all users (Program Files, HKLM, the 64-bit registry view), and
# the zip, unpacked, with its korvel-convert.exe.
#
# Needs: bash scripts/install-deps.sh --windows.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build-windows

one() { # the one file a pattern names
  local found=("$@")
  if [ "${#found[@]}" -ne 1 ] || [ ! -f "${found[0]}" ]; then
    echo "windows/check-package.sh: expected one of $*; run scripts/build-windows.sh first" >&2
    exit 1
  fi
  echo "${found[0]}"
}
installer=$(one "$build"/korvel-[0-9]*-windows-x86_64.exe)
zip=$(one "$build"/korvel-[0-9]*-windows-x86_64.zip)
version=$(sed -n 's/^project(Korvel VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)

export WINEPREFIX="$root/$build/wine-package" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work" "$WINEPREFIX"
}
trap cleanup EXIT
rm -rf "$WINEPREFIX"
wineboot -i >/dev/null 2>&1
wineserver -w
# A first program in the new prefix: until one has run, a program started from a
# Unix path may fail to load (c0000135).
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
wineserver -w

fail() {
  echo "windows/check-package.sh: $*" >&2
  exit 1
}
# A Windows program run to its end, and everything it started (an uninstaller
# copies itself away and returns at once).
run() {
  wine "$@" </dev/null
  wineserver -w
}
unix() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_env() { wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
key_exists() { wine reg query "$@" >/dev/null 2>&1 </dev/null; }
key_value() { wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }

# Converts every sample to every type it offers with the given korvel-convert.exe
# and compares the files with the Linux build's digests.
check_conversions() {
  local exe=$1 out=$work/conversions shp name source_type type log
  rm -rf "$out"
  mkdir "$out"
  test "$(wine "$exe" --version </dev/null | head -n 1 | tr -d '\r')" = "korvel-convert $version" ||
    fail "$exe --version does not say korvel-convert $version"
  for shp in samples/*.shp; do
    name=$(basename "$shp" .shp)
    source_type=$(wine "$exe" --list "Z:$root/$shp" </dev/null | head -n 1)
    for type in $(wine "$exe" --list "Z:$root/$shp" </dev/null | tail -n +2); do
      [ "$type" = "$source_type" ] && continue
      log=$(wine "$exe" --type "$type" "Z:$root/$shp" "Z:$out/$name-$type" </dev/null)
      test "$(tail -n 1 <<<"$log")" = "正常終了" || fail "$exe: $name to $type: $log"
    done
  done
  (cd "$out" && sha256sum -- * | LC_ALL=C sort -k 2) >"$work/digests"
  diff -u tests/app/sample-conversions.sha256 "$work/digests" ||
    fail "$exe writes other bytes than the Linux build"
}

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvel'
open_with_key='Software\Classes\Applications\korvel.exe'
settings_key='HKCU\Software\Korvel\korvel\Dialogs'

# The checks of one installed mode: $1 CurrentUser or AllUsers.
check_install() {
  local mode=$1 hive dir links programs
  if [ "$mode" = CurrentUser ]; then
    hive=HKCU
    dir=$(unix "$(windows_env LOCALAPPDATA)\\Programs\\Korvel")
    links=$(unix "$(windows_env APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
  else
    hive=HKLM
    programs=$(windows_env ProgramW6432)
    dir=$(unix "$programs\\Korvel")
    links=$(unix "$(windows_env ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs")
  fi
  for file in bin/korvel.exe bin/korvel-convert.exe README-ja.txt LICENSE.txt Uninstall.exe; do
    test -f "$dir/$file" || fail "$mode: $dir/$file missing"
  done
  test ! -e "$dir/README.txt" || fail "$mode: the Linux README is in the package"
  test -f "$links/コルヴェルタイプ変換.lnk" || fail "$mode: no Start-menu link in $links"
  wine reg query "$hive\\$open_with_key\\shell\\open\\command" </dev/null 2>/dev/null | grep -q 'korvel\.exe" "%1"' ||
    fail "$mode: no \"Open with\" command for korvel.exe"
  key_exists "$hive\\Software\\Classes\\.shp\\OpenWithList\\korvel.exe" || fail "$mode: .shp does not list korvel.exe"
  # The uninstall entry in the 64-bit view (reg.exe of a 64-bit prefix sees that one).
  test "$(key_value "$hive\\$uninstall_key" DisplayVersion)" = "$version" || fail "$mode: no uninstall entry"
  ! key_exists "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvel" ||
    fail "$mode: the uninstall entry is in the 32-bit view"
  key_value "$hive\\$uninstall_key" QuietUninstallString | grep -q "/S /$mode" ||
    fail "$mode: the uninstall entry does not name the mode"

  check_conversions "$dir/bin/korvel-convert.exe"
  test "$(wine "$dir/bin/korvel.exe" --version </dev/null | head -n 1 | tr -d '\r')" = "korvel $version" ||
    fail "$mode: korvel.exe --version"

  # Installing over it (an upgrade) keeps the user's settings.
  wine reg add "$settings_key" /v LastFolder /t REG_SZ /d 'C:\data' /f >/dev/null </dev/null
  run "$root/$installer" /S "/$mode"
  test -f "$dir/bin/korvel.exe" || fail "$mode: installing over an earlier install lost korvel.exe"
  test "$(key_value "$settings_key" LastFolder)" = 'C:\data' || fail "$mode: installing over it lost the settings"

  run "$dir/Uninstall.exe" /S "/$mode"
  test ! -e "$dir" || fail "$mode: left behind: $(find "$dir")"
  test ! -e "$links/コルヴェルタイプ変換.lnk" || fail "$mode: the Start-menu link is left"
  for key in "$open_with_key" 'Software\Classes\.shp\OpenWithList\korvel.exe' "$uninstall_key"; do
    ! key_exists "$hive\\$key" || fail "$mode: registry key $hive\\$key is left"
  done
  # The user's settings are the user's: an uninstall leaves them, as the read-me says.
  test "$(key_value "$settings_key" LastFolder)" = 'C:\data' || fail "$mode: the uninstall removed the settings"
  wine reg delete 'HKCU\Software\Korvel' /f >/dev/null </dev/null
  echo "windows/check-package.sh: $installer /S /$mode installs, runs and uninstalls"
}

run "$root/$installer" /S /CurrentUser
check_install CurrentUser
run "$root/$installer" /S /AllUsers
check_install AllUsers

mkdir "$work/zip"
(cd "$work/zip" && unzip -q "$root/$zip")
unpacked=$(one "$work"/zip/*/bin/korvel-convert.exe)
test -f "$(dirname "$unpacked")/../README-ja.txt" || fail "the zip has no README-ja.txt"
check_conversions "$unpacked"
echo "windows/check-package.sh: $zip unpacks and converts"
