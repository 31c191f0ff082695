#!/usr/bin/env bash
# Checks that Windows programs stand alone: every DLL their import tables name must be one of
# Windows' own, so nothing has to be shipped beside the .exe. Prints the imports of each.
set -euo pipefail
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
system=" advapi32 bcrypt comctl32 comdlg32 crypt32 dbghelp dinput8 dwmapi gdi32 gdiplus hid imm32
  iphlpapi kernel32 msimg32 msvcrt ncrypt normaliz ntdll ole32 oleaut32 psapi rpcrt4 secur32
  setupapi shell32 shlwapi user32 userenv uxtheme version winhttp winmm ws2_32 wldap32 "
system=" $(echo $system) "
[ $# -gt 0 ] || { echo "usage: imports.sh PROGRAM.exe..." >&2; exit 2; }
bad=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -nE 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | sort -fu)
  [ -n "$dlls" ] || { echo "$exe: no import table found" >&2; bad=1; continue; }
  echo "$exe imports:" $dlls
  for dll in $dlls; do
    name=$(echo "${dll%.*}" | tr '[:upper:]' '[:lower:]')
    case "$system" in *" $name "*) continue ;; esac
    case $name in api-ms-win-*) continue ;; esac
    echo "$exe: needs $dll, which is not part of Windows" >&2
    bad=1
  done
done
exit $bad
