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
#   kernel_runs_i386            true where the kernel starts an i386 program
#                               (before wine32 is installed, to know whether
#                               it would be of any use)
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

# The least i386 Linux program: one ELF header, one segment, and the code
# of exit(0) (mov eax,1; xor ebx,ebx; int 0x80).
kernel_runs_i386() {
  local probe status=0
  probe=$(mktemp)
  printf '\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80' >"$probe"
  chmod +x "$probe"
  "$probe" 2>/dev/null || status=1
  rm -f "$probe"
  return $status
}
