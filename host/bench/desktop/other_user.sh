#!/usr/bin/env bash
# What another local user can do to a running user's program: for each thing it can do to the claim's names (listen
# on them, only bind them, listen and fill the queue of callers), how the user's first start ends, after how long,
# and how a later start then ends; then the mode of the data folder and what the other user can list and read below
# it. Run as root: the other user is qmd-other, made when missing. Figures only.
#   scripts/desktop-session bash host/bench/desktop/other_user.sh PROGRAM
set -euo pipefail
program=$1
title='^Zarvelle 商家本地商品库$'
squatter=$(cat "$(dirname "$0")/../../tests/e2e/claim_squatter.py")
id -u qmd-other >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin qmd-other
other=(setpriv --reuid qmd-other --regid qmd-other --clear-groups)
as_other() { PATH=/usr/local/bin:/usr/bin:/bin "${other[@]}" "$@"; }
exec_as_other() { PATH=/usr/local/bin:/usr/bin:/bin exec "${other[@]}" "$@"; }
# The session's folders are open to the other user as home folders are on many machines; the runtime folder is not.
chmod 755 "$QMD_SESSION_DIR"
since() {
  local ms=$((($(date +%s%N) - $1) / 1000000))
  printf '%d.%d s' $((ms / 1000)) $((ms % 1000 / 100))
}

for mode in listens binds fills; do
  home=$(mktemp -d "$QMD_SESSION_DIR/other-user-XXXXXX")
  chmod 755 "$home"
  # In a subshell that becomes the squatter, so that $! is the process to end.
  (exec_as_other python3 -c "$squatter" "$mode" "$home/app.quorvix.merchant" "$XDG_RUNTIME_DIR/qmd-data-folders") \
    >"$home/said" &
  squat=$!
  until [ -s "$home/said" ]; do sleep 0.1; done
  what=$(cat "$home/said")
  started=$(date +%s%N)
  XDG_DATA_HOME=$home "$program" >/dev/null 2>"$home/first.err" &
  first=$!
  ended="still running after 15 s, no window"
  for _ in $(seq 150); do
    if ! kill -0 "$first" 2>/dev/null; then
      status=0
      wait "$first" || status=$?
      ended="ended $status after $(since "$started"): $(grep -m 1 'Failed to setup app' "$home/first.err" | grep -o '[^/]*$')"
      break
    fi
    if [ -n "$(xdotool search --all --onlyvisible --pid "$first" --name "$title" 2>/dev/null | head -1)" ]; then
      ended="window after $(since "$started")"
      break
    fi
    sleep 0.1
  done
  later="none"
  if [[ $ended == window* ]]; then
    status=0
    timeout 15 env XDG_DATA_HOME="$home" "$program" >/dev/null 2>&1 || status=$?
    later="ended $status"
  fi
  printf 'other user %-7s (%s): first start %s; later start %s\n' "$mode" "$what" "$ended" "$later"
  kill "$first" "$squat" 2>/dev/null || true
  wait "$first" "$squat" 2>/dev/null || true
done

home=$(mktemp -d "$QMD_SESSION_DIR/other-user-XXXXXX")
chmod 755 "$home"
folder=$home/app.quorvix.merchant
# As an earlier build left it.
mkdir -m 755 -p "$folder/localstorage"
echo '早先的商品' >"$folder/localstorage/left-by-an-earlier-build"
XDG_DATA_HOME=$home "$program" >/dev/null 2>&1 &
first=$!
until [ -n "$(xdotool search --all --onlyvisible --pid "$first" --name "$title" 2>/dev/null | head -1)" ]; do
  sleep 0.1
done
sleep 2
files=$(find "$folder" -type f | wc -l)
readable=0
while read -r file; do as_other cat "$file" >/dev/null 2>&1 && readable=$((readable + 1)); done < <(find "$folder" -type f)
as_other ls "$folder" >/dev/null 2>&1 && listed=yes || listed=no
as_other ls "$folder/localstorage" >/dev/null 2>&1 && listed_storage=yes || listed_storage=no
printf 'data folder mode %s, localstorage/ %s; the other user lists the folder: %s, localstorage/: %s; reads %s of %s files below it\n' \
  "$(stat -c %a "$folder")" "$(stat -c %a "$folder/localstorage")" "$listed" "$listed_storage" "$readable" "$files"
kill "$first"
wait "$first" 2>/dev/null || true
