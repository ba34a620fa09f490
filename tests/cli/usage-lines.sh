#!/usr/bin/env bash
# The usage lines a program's --help prints must stand, word for word, in
# README.md and on the program's manual page, so that neither tells an older
# command line.
#   usage-lines.sh PROGRAM README.md PAGE.1
# PROGRAM's usage lines are those of its --help that start with its name in
# the paragraph that starts "Usage:" and in the one headed "Commands:" (not
# the examples), less the general form "NAME COMMAND [ARGS...]". README.md
# must hold each as a line of its own (blanks around it aside); the page, as
# groff lays it out, must hold each, or what follows the program's name (the
# page's list of commands, each tag of a .TP laid out on a line of its own).
set -euo pipefail
program=$1
readme=$2
page=$3
name=$(basename "$program")
fail=0

squeeze() { sed -E 's/[[:space:]]+/ /g; s/^ //; s/ $//'; }
usage=$("$program" --help </dev/null |
  awk '/^Usage:/ || /^Commands:$/ { on = 1 } /^$/ { on = 0 } on' |
  sed -n -E "s/^(Usage: )?[[:space:]]*($name( .*)?)\$/\2/p" | squeeze |
  grep -vxF "$name COMMAND [ARGS...]" || true)
[ -n "$usage" ] || { echo "$name --help printed no usage line" >&2; exit 1; }
readme_lines=$(squeeze <"$readme")
# Wide lines and no hyphenation, so that no usage line is broken.
page_lines=$(sed -e '/^\.TP/{s/.*/.PP/' -e 'n' -e 'a\
.br' -e '}' "$page" | groff -man -Tascii -P-cbou -rLL=400n -rHY=0 2>/dev/null | squeeze)
[ -n "$page_lines" ] || { echo "groff laid out nothing from $page" >&2; exit 1; }

while IFS= read -r line; do
  if ! grep -qxF -- "$line" <<<"$readme_lines"; then
    echo "README.md lacks the usage line: $line" >&2
    fail=1
  fi
  if ! grep -qxF -- "$line" <<<"$page_lines" && ! grep -qxF -- "${line#"$name "}" <<<"$page_lines"; then
    echo "$(basename "$page") lacks the usage line: $line" >&2
    fail=1
  fi
done <<<"$usage"
[ "$fail" -eq 0 ] || exit 1
echo "$(wc -l <<<"$usage") usage lines of $name in README.md and $(basename "$page")"
