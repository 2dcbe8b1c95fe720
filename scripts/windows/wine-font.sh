#!/usr/bin/env bash
# Gives the Wine prefix $WINEPREFIX a Japanese proportional Gothic, as a Japanese
# Windows has one: Debian's IPAPGothic (fonts-ipafont-gothic) copied into its
# Fonts folder and registered there, so the window's tests and pictures under Wine
# draw Japanese in the font that stands in for MS PGothic. Makes the prefix first
# where there is none yet.
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX}"
font=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf
if [ ! -f "$font" ]; then
  echo "windows/wine-font.sh: $font missing (apt-get install fonts-ipafont-gothic)" >&2
  exit 1
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
fonts="$WINEPREFIX/drive_c/windows/Fonts"
if ! cmp -s "$font" "$fonts/ipagp.ttf"; then
  cp "$font" "$fonts/ipagp.ttf"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' \
    /v 'IPAPGothic (TrueType)' /t REG_SZ /d ipagp.ttf /f >/dev/null 2>&1
fi
