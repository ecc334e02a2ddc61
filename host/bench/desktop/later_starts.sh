#!/usr/bin/env bash
# Later starts on the data folder of a running program, tried TRIES times in each case (nothing changed, the files at
# the folder's top deleted, the folder removed, the folder moved away and linked back directly or through a chain of
# links): how the later start ends, how many windows are then on the screen, and whether the running window came
# past a window over it to hold the keyboard. Figures only.
#   scripts/desktop-session bash host/bench/desktop/later_starts.sh PROGRAM [TRIES]
set -euo pipefail
program=$1
tries=${2:-3}
title='^Zarvelle 商家本地商品库$'

visible() { xdotool search --all --onlyvisible "$@" 2>/dev/null | head -1 || true; }
await() { local found; until found=$("$@") && [ -n "$found" ]; do sleep 0.1; done; echo "$found"; }

for change in nothing files-deleted folder-removed folder-linked link-chain; do
  for try in $(seq "$tries"); do
    home=$(mktemp -d "$QMD_SESSION_DIR/later-starts-XXXXXX")
    folder=$home/app.quorvix.merchant
    XDG_DATA_HOME=$home "$program" >/dev/null 2>&1 &
    first=$!
    window=$(await visible --pid "$first" --name "$title")
    xmessage -name qmd-cover -geometry 1600x1000+0+0 cover >/dev/null 2>&1 &
    cover=$!
    xdotool windowfocus --sync "$(await visible --classname '^qmd-cover$')"
    case $change in
      files-deleted) find "$folder" -maxdepth 1 -type f -delete ;;
      folder-removed) rm -rf "$folder" ;;
      folder-linked) mv "$folder" "$home/elsewhere" && ln -s "$home/elsewhere" "$folder" ;;
      link-chain) mv "$folder" "$home/elsewhere" && ln -s "$home/elsewhere" "$home/link" && ln -s "$home/link" "$folder" ;;
    esac

    XDG_DATA_HOME=$home DESKTOP_STARTUP_ID=later-start-$try "$program" >/dev/null 2>"$home/later.err" &
    later=$!
    ended="still running after 5 s"
    for _ in $(seq 50); do
      if ! kill -0 "$later" 2>/dev/null; then
        status=0
        wait "$later" || status=$?
        ended="status $status"
        break
      fi
      sleep 0.1
    done
    sleep 0.5
    windows=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | wc -l || true)
    [ "$(xdotool getwindowfocus)" = "$window" ] && front=yes || front=no
    printf '%-15s try %s: later start %s, %s line(s) on stderr; %s window(s); running window in front: %s\n' \
      "$change" "$try" "$ended" "$(wc -l <"$home/later.err")" "$windows" "$front"
    kill "$later" "$first" "$cover" 2>/dev/null || true
    wait "$later" "$first" "$cover" 2>/dev/null || true
  done
done
