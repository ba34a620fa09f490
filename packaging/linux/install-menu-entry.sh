#!/bin/sh
# Adds the editor in this folder to your own menu and file types, without
# root: a desktop entry in ~/.local/share/applications, the saves' file type
# in ~/.local/share/mime and the icon under ~/.local/share/icons (in
# $XDG_DATA_HOME instead, where that is set). A file manager then opens
# saves with the editor. Run it again after moving the folder.
#   ./install-menu-entry.sh            add the entry (or point it here)
#   ./install-menu-entry.sh --remove   take them out again
set -eu

usage() { echo "usage: $0 [--remove]" >&2; exit 2; }
remove=no
case $# in
0) ;;
1) [ "$1" = --remove ] || usage; remove=yes ;;
*) usage ;;
esac

unset CDPATH
folder=$(cd -P -- "$(dirname -- "$0")" && pwd -P)
[ -n "${HOME:-}" ] || { echo "$0: HOME is not set" >&2; exit 1; }
# A relative XDG_DATA_HOME is to be ignored.
case ${XDG_DATA_HOME:-} in
/*) data=$XDG_DATA_HOME ;;
*) data=$HOME/.local/share ;;
esac
entry=$data/applications/velmoria-editor.desktop
types=$data/mime/packages/velmoria-editor.xml
sizes="16 20 24 32 40 48 64 128 256"

# The databases that desktops read, where this system has the tools.
refresh() {
  if command -v update-mime-database >/dev/null 2>&1 && [ -d "$data/mime" ]; then
    update-mime-database "$data/mime"
  fi
  if command -v update-desktop-database >/dev/null 2>&1 && [ -d "$data/applications" ]; then
    update-desktop-database "$data/applications"
  fi
  # A changed folder time tells icon caches to look again.
  [ -d "$data/icons/hicolor" ] && touch "$data/icons/hicolor"
  return 0
}

if [ "$remove" = yes ]; then
  rm -f "$entry" "$types"
  for size in $sizes; do
    rm -f "$data/icons/hicolor/${size}x$size/apps/velmoria-editor.png"
  done
  refresh
  echo "removed the menu entry and the file type of saves"
  exit 0
fi

program=$folder/velmoria-editor
[ -x "$program" ] || { echo "$0: no $program" >&2; exit 1; }
# A desktop entry cannot name every folder alike for every desktop: a line
# break ends the line, and a % is a field code that GIO (GNOME, Xfce) does
# not turn back into a % before it looks for the program, so it would hide
# the entry.
case $folder in
*'
'* | *%*)
  echo "$0: the folder's path ($folder) holds a line break or a %, which a menu entry cannot name; move or rename the folder" >&2
  exit 1
  ;;
esac
# The program's path as one quoted argument of Exec: inside the quotes \ "
# ` and $ take a backslash, then every backslash is doubled again (an
# entry's values are escaped strings). Left as it is, a folder named with
# $( ) or a quote would run something else.
quoted=$(printf '%s\n' "$program" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')

mkdir -p "$data/applications" "$data/mime/packages"
sed -e "s|^Exec=.*|Exec=\"$(printf '%s\n' "$quoted" | sed -e 's/[\\&|]/\\&/g')\" %f|" \
  "$folder/share/applications/velmoria-editor.desktop" >"$entry.new"
mv "$entry.new" "$entry"
cp "$folder/share/mime/packages/velmoria-editor.xml" "$types.new"
mv "$types.new" "$types"
for size in $sizes; do
  mkdir -p "$data/icons/hicolor/${size}x$size/apps"
  cp "$folder/share/icons/hicolor/${size}x$size/apps/velmoria-editor.png" \
    "$data/icons/hicolor/${size}x$size/apps/velmoria-editor.png"
done
refresh
echo "added \"Velmoria Saved Game Editor\" to the menu, starting $program"
