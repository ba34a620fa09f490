# Sourced by the scripts that run Windows programs under Wine. Each build
# has one arch, and its prefixes that arch: a 32-bit program runs in a
# 32-bit prefix (WINEARCH=win32), made by Debian's 32-bit loader, which
# comes with wine32:i386 (scripts/install-deps windows-x86). Debian puts
# neither loader on PATH.
#   wine_arch_of PROGRAM [DIR]  win32 for an i386 program, win64 for another;
#                               for no program file, DIR's prefix's arch
#   wine_binaries               sets $wine and $server for $WINEARCH
#   wine32_runs                 true where the 32-bit loader can start: a
#                               kernel built without IA32 emulation runs no
#                               i386 program, Wine's included
wine_arch_of() {
  local file=$1 pe machine
  if [ ! -f "$file" ]; then
    cat "${2:-/nonexistent}/arch" 2>/dev/null || echo win64
    return
  fi
  # The PE header's offset is at 0x3C; its machine field follows "PE\0\0".
  pe=$(od -An -tu4 -j60 -N4 "$file" 2>/dev/null | tr -d ' ')
  machine=$(od -An -tx2 -j$((${pe:-0} + 4)) -N2 "$file" 2>/dev/null | tr -d ' ')
  if [ "$machine" = 014c ]; then echo win32; else echo win64; fi
}

wine_binaries() {
  if [ "${WINEARCH:-win64}" = win32 ]; then
    wine=/usr/lib/wine/wine
    if [ ! -x "$wine" ]; then
      echo "no 32-bit Wine: scripts/install-deps windows-x86 installs wine32:i386" >&2
      exit 1
    fi
    if ! wine32_runs; then
      echo "32-bit Wine cannot start here: this machine's kernel runs no 32-bit (i386) program" >&2
      exit 1
    fi
  else
    wine=/usr/lib/wine/wine64
    [ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
  fi
  server=/usr/lib/wine/wineserver64
  [ -x "$server" ] || server=/usr/lib/wine/wineserver32
  [ -x "$server" ] || server=$(command -v wineserver)
}

wine32_runs() {
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}
