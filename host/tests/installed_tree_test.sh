#!/usr/bin/env bash
# Installs the build into a fresh folder and checks what a desktop needs to start the program from its menu:
#   installed_tree_test.sh <build folder> <bin folder> <data folder>   (the last two relative to the prefix)
set -euo pipefail
shopt -s nullglob

build=$1
# A space in the prefix, as in a home folder's name, which the entry must quote.
prefix=$(mktemp -d "/tmp/qmd installed.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
bin=$prefix/$2
data=$prefix/$3

fail() {
  echo "installed tree: $*" >&2
  exit 1
}

# A DESTDIR from the caller's environment would put the tree elsewhere.
env -u DESTDIR cmake --install "$build" --prefix "$prefix" >/dev/null

# The program, and nothing else: the test build and the benchmarks are not installed.
programs=("$bin"/*)
[[ ${#programs[@]} -eq 1 ]] || fail "expected one program in $2/, found: ${programs[*]##*/}"
program=${programs[0]}
[[ -f $program && -x $program ]] || fail "${program##*/} is not an executable file"
if missing=$(ldd "$program" | grep 'not found'); then fail "${program##*/} lacks libraries: $missing"; fi

entries=("$data"/applications/*.desktop)
[[ ${#entries[@]} -eq 1 ]] || fail "expected one desktop entry in $3/applications/, found: ${entries[*]##*/}"
entry=${entries[0]}
value_of() { sed -n "s/^$1=//p" "$entry"; }

# The entry as the desktop's own validator reads it.
validated=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate refuses the entry: $validated"

# Exec= names the installed program by its full path (a desktop finds a bare name only on its PATH), in double quotes
# when the path holds a reserved character.
exec_line=$(value_of Exec)
if [[ $exec_line == \"* ]]; then
  exec_program=${exec_line#\"}
  exec_program=${exec_program%%\"*}
else
  exec_program=${exec_line%% *}
fi
[[ $exec_program == "$program" ]] || fail "the entry runs '$exec_line', the installed program is $program"

# Docks and task bars tie the window to the entry by its class, which is the entry's name.
name=${entry##*/}
[[ $(value_of StartupWMClass) == "${name%.desktop}" ]] || fail "the entry's StartupWMClass is not ${name%.desktop}"

# The program ends the launcher's start-up notification: a first start when its window is shown, a later one when
# the running window has come to the front.
[[ $(value_of StartupNotify) == true ]] || fail "the entry does not say StartupNotify=true"

icon=$(value_of Icon)
[[ -n $icon ]] || fail "the entry names no icon"
[[ -f $data/icons/hicolor/48x48/apps/$icon.png ]] || fail "no 48x48 icon $icon.png in the hicolor theme"
for size_dir in "$data"/icons/hicolor/*/; do
  [[ -f $size_dir/apps/$icon.png ]] || fail "no $icon.png at $(basename "$size_dir")"
done
