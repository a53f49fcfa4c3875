#!/usr/bin/env bash
# Desktop end-to-end test: the real binary on a private X server (Xvfb) and a private session
# bus with a temp HOME, driven with X input only (xdotool, xclip).
#   tests/desktop/run.sh build/tulvo
set -uo pipefail
# Tulvo allows one instance per machine (an abstract socket): run in a network namespace of our
# own so a Tulvo already running here, or a parallel test, does not meet this one.
if [ -z "${TULVO_DESKTOP_ISOLATED:-}" ] && command -v unshare >/dev/null; then
  flags=-n
  [ "$(id -u)" = 0 ] || flags=-Urn
  if unshare $flags true 2>/dev/null; then
    TULVO_DESKTOP_ISOLATED=1 exec unshare $flags bash "$0" "$@"
  fi
fi
[ -n "${TULVO_DESKTOP_ISOLATED:-}" ] && { ip link set lo up 2>/dev/null || true; }
bin=$(realpath "${1:-build/tulvo}")
here=$(cd "$(dirname "$0")" && pwd)
shots="$(dirname "$bin")/screenshots"
mkdir -p "$shots"

for tool in Xvfb xdotool xclip import; do
  if ! command -v "$tool" >/dev/null; then
    echo "desktop: FAIL ($tool is not installed; run scripts/setup.sh)"
    exit 1
  fi
done

failures=0
pass() { echo "  ok    $*"; }
bad() { echo "  FAIL  $*"; failures=$((failures + 1)); }
. "$(dirname "$0")/session.sh"

# A home whose file index covers only itself: the test must not walk the machine's disks.
# Its one launcher of its own is the answer the typing step looks for.
make_home() {
  mkdir -p "$1/tulvo" "$1/.local/share/applications"
  printf '{"indexDrives": ["%s"], "onboardingDone": true}\n' "$1" >"$1/tulvo/settings.json"
  printf '[Desktop Entry]\nType=Application\nName=Zephyr Sketchpad\nExec=/bin/true\n' \
    >"$1/.local/share/applications/zephyr-sketchpad.desktop"
}

pids=()
cleanup() {
  # Newest first: clients before the X server they talk to.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  # Tulvo saves its files on SIGTERM before it ends: let it finish before its folder goes.
  wait "${pids[@]}" 2>/dev/null
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  [ -n "${TULVO_KEEP_LOG:-}" ] && [ -f "$work/home/tulvo/tulvo.log" ] && cp "$work/home/tulvo/tulvo.log" "$TULVO_KEEP_LOG"
  [ -n "${work:-}" ] && rm -rf "$work"
}
trap cleanup EXIT

work=$(mktemp -d)
home="$work/home"
make_home "$home"
log="$home/tulvo/tulvo.log"

# The test owns every service it needs: a notification server that records what it is sent,
# later a tray host.
private_session desktop 91 160 1920x1080
helpers="$(dirname "$bin")/tests"
"$helpers/tulvo_notify_server" >"$work/notify.out" 2>&1 &
pids+=($!)
if ! until_true 5 grep -q "notifications ready" "$work/notify.out"; then
  echo "desktop: FAIL (the notification stand-in $helpers/tulvo_notify_server did not start)"
  cat "$work/notify.out"
  exit 1
fi

echo "== no display: falls back to serve mode"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/nodisplay" timeout 5 "$bin" 2>/dev/null | head -1)
if [[ "$out" == http://127.0.0.1:* ]]; then pass "serve mode start address printed"; else bad "no serve fallback ($out)"; fi

paste_text="pasted by tulvo $RANDOM$RANDOM"
copied_text="copied by xclip $RANDOM$RANDOM"
paste_path="$work/files/report.pdf"
mkdir -p "$work/files"
echo pdf >"$paste_path"
{
  printf 'window.__tulvoTestPaste = "%s";\n' "$paste_text"
  printf 'window.__tulvoTestPastePath = "%s";\n' "$paste_path"
  cat "$here/driver.js"
} >"$work/driver.js"

echo "== start"
HOME="$home" TULVO_TEST_SCRIPT="$work/driver.js" "$bin" >"$work/out.log" 2>&1 &
tulvo=$!
pids+=($tulvo)
visible() { xdotool search --onlyvisible --name '^Tulvo$' 2>/dev/null | head -1; }
is_visible() { [ -n "$(visible)" ]; }
is_hidden() { [ -z "$(visible)" ]; }
# The id is taken in the same poll that sees the window, so a remap in between cannot lose it.
take_wid() { wid=$(visible); [ -n "$wid" ]; }
if until_true 20 take_wid; then pass "window mapped"; else bad "no window (is another Tulvo running on this machine?)"; cat "$work/out.log"; exit 1; fi
geo=$(xdotool getwindowgeometry "$wid" | awk '/Geometry/ {print $2}')
[ "$geo" = "750x520" ] && pass "window is 750x520" || bad "window geometry $geo"
until_true 15 grep -q "page: ready" "$log"
have_page=no
grep -q "page: ready searchbox=yes" "$log" && have_page=yes
[ "$have_page" = yes ] || bad "the embedded page has no search box: typing, results and Escape are not checked"
grep -q "hotkey: registered Alt+Space" "$log" && pass "hot key Alt+Space grabbed" || bad "hot key not registered"
grep -q "tray: " "$log" && pass "tray without a host logged: $(grep -o 'tray: .*' "$log" | head -1)" || bad "tray condition not logged"

focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$wid" ]; }
shown_and_focused() { is_visible && focused; }
focus_lines() { grep -c "page: \(window \)\?focus INPUT\[Search\]" "$log"; }

echo "== hot key toggles"
xdotool key alt+space
if until_true 3 is_hidden; then pass "hot key hides"; else bad "hot key did not hide"; fi
before=$(focus_lines)
t0=$(now_ms)
xdotool key alt+space
if until_true 3 shown_and_focused; then
  t1=$(now_ms)
  pass "hot key shows the window with keyboard focus ($((t1 - t0)) ms from the key to mapped and focused)"
else
  bad "hot key did not show and focus the window"
fi
if [ "$have_page" = yes ]; then
  after_has_focus() { [ "$(focus_lines)" -gt "$before" ] || grep -q "page: ready searchbox=yes active=INPUT" "$log"; }
  if until_true 3 after_has_focus; then pass "search box focused"; else bad "search box not focused"; fi
fi
# The window is transparent where the page draws nothing: shoot it over a grey desktop.
shoot() { import -window "$wid" png:- 2>/dev/null | convert - -background '#6b7b8c' -flatten "$shots/$1"; }
shoot window.png && pass "screenshot $shots/window.png"

if [ "$have_page" = yes ]; then
  echo "== drag by the search bar"
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  x0=$X y0=$Y
  # The bar's left padding: part of the drag region, not of its buttons or input.
  # Like a hand: the pointer moves only once the page has seen the press.
  presses=$(grep -c "page: press" "$log")
  xdotool mousemove $((x0 + 4)) $((y0 + 30)) mousedown 1
  pressed() { [ "$(grep -c "page: press" "$log")" -gt "$presses" ]; }
  until_true 3 pressed
  xdotool sleep 0.1 mousemove $((x0 + 50)) $((y0 + 60)) sleep 0.1 mousemove $((x0 + 104)) $((y0 + 130)) sleep 0.1 mouseup 1
  moved() { eval "$(xdotool getwindowgeometry --shell "$wid")"; [ "$X" = $((x0 + 100)) ] && [ "$Y" = $((y0 + 100)) ]; }
  if until_true 3 moved; then pass "the search bar moves the window"; else bad "drag did not move the window ($X,$Y)"; fi
  xdotool mousemove 0 0
  until_true 3 focused

  echo "== type a query"
  # The press on the bar may have taken the focus from the box: Ctrl+F gives it back first.
  before=$(focus_lines)
  xdotool key ctrl+f
  refocused() { [ "$(focus_lines)" -gt "$before" ]; }
  until_true 2 refocused || true
  # A launcher of this home's own: its name is the answer, whatever the machine has installed.
  xdotool type --delay 40 "zephyr"
  answered() { grep -q 'page: page-reply Search("zephyr") ok [0-9]* items: Zephyr Sketchpad' "$log"; }
  shown() { grep -q 'page: shown "zephyr": Zephyr Sketchpad' "$log"; }
  if until_true 5 answered && until_true 3 shown; then
    pass "Search answered and the page shows it: $(grep -o 'page-reply Search("zephyr") ok .*' "$log" | tail -1)"
  else
    bad "no Zephyr Sketchpad answer after typing: $(grep -o 'page: \(page-reply Search\|shown\).*' "$log" | tail -2)"
  fi
  shoot results.png && pass "screenshot $shots/results.png"
  echo "== Escape"
  xdotool key Escape  # clears the query
  xdotool key Escape  # empty query: hides
  if until_true 3 is_hidden; then pass "Escape with an empty query hides"; else bad "Escape did not hide"; fi
fi

echo "== clipboard"
printf '%s' "$copied_text" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
pids+=($!)
t0=$(now_ms)
in_history() { grep -qF "$1" "$home/tulvo/clipboard.json"; }
# The monitor itself needs up to 2.3 s (800 ms poll, 300 ms settle, 1.2 s waiting for an image).
if until_true 6 in_history "$copied_text"; then
  pass "text copied by another client is in the history ($(( $(now_ms) - t0 )) ms)"
elif ! grep -q "Clipboard seq changed" "$log"; then
  bad "copied text not captured: the clipboard monitor saw no change"
else
  bad "copied text not captured"
fi

if grep -q "Clipboard seq changed" "$log"; then
  song="$work/files/song.flac"
  echo flac >"$song"
  printf 'copy\nfile://%s' "$song" | xclip -selection clipboard -t x-special/gnome-copied-files -i -quiet >/dev/null 2>&1 &
  pids+=($!)
  music() { grep -qF "\"content\": \"$song\"" "$home/tulvo/clipboard.json" && grep -q '"category": "music"' "$home/tulvo/clipboard.json"; }
  if until_true 4 music; then pass "a copied file list (gnome-copied-files) becomes a music entry"; else bad "copied file not captured"; fi
  convert -size 8x8 xc:'#ff8800' "$work/files/dot.png"
  xclip -selection clipboard -t image/png -i -quiet "$work/files/dot.png" >/dev/null 2>&1 &
  pids+=($!)
  image() { ls "$home/tulvo/clip_images/"clip_*.png >/dev/null 2>&1 && grep -q '"preview": "Screenshot"' "$home/tulvo/clipboard.json"; }
  if until_true 4 image; then pass "a copied PNG becomes an image entry"; else bad "copied image not captured"; fi
fi

# The remaining steps use the driver's keys, which need the window shown and focused.
ensure_shown() { is_visible || xdotool key "${1:-alt+space}"; until_true 3 shown_and_focused; }
driver_reply() { until_true "${2:-5}" grep -q "page: reply $1 " "$log" && grep -o "page: reply $1 .*" "$log" | tail -1; }

echo "== paste"
ensure_shown
xdotool key ctrl+alt+shift+p
reply=$(driver_reply PasteClipboardEntry)
if [[ "$reply" == *" ok "* ]]; then
  got=$(xclip -selection clipboard -o 2>/dev/null)
  [ "$got" = "$paste_text" ] && pass "PasteClipboardEntry put the text on the clipboard" || bad "clipboard holds '$got'"
  # A later copy by another client reaching the history shows the monitor has passed the paste
  # (copies made while it is paused are absorbed, so a fresh one is offered until one lands).
  # A text copy is recorded once it has settled and no image followed it, or when the next copy
  # comes: any of the probes may be the one that lands.
  probe_landed=""
  probes=()
  any_probe_in_history() {
    local p
    for p in "${probes[@]}"; do in_history "$p" && probe_landed=$p && return 0; done
    return 1
  }
  end=$(($(now_ms) + 15000))
  while [ -z "$probe_landed" ] && [ "$(now_ms)" -lt "$end" ]; do
    probe="later copy $RANDOM$RANDOM"
    probes+=("$probe")
    printf '%s' "$probe" | xclip -selection clipboard -i -quiet >/dev/null 2>&1 &
    pids+=($!)
    until_true 2 any_probe_in_history || true
  done
  if [ -z "$probe_landed" ]; then
    bad "no copy was captured after Tulvo's paste"
  elif in_history "$paste_text"; then
    bad "Tulvo's own paste was captured"
  else
    pass "Tulvo's own paste is not captured (a later copy is)"
  fi
  xdotool key ctrl+alt+shift+f
  until_true 5 [ "$(grep -c 'page: reply PasteClipboardEntry ok' "$log")" -ge 2 ]
  uris=$(xclip -selection clipboard -o -t text/uri-list 2>/dev/null | tr -d '\r')
  [ "$uris" = "file://$paste_path" ] && pass "an existing path is offered as a file (text/uri-list)" || bad "uri-list '$uris'"
else
  bad "PasteClipboardEntry failed: ${reply:-no reply}"
fi

echo "== ChangeHotkey"
ensure_shown
xdotool key ctrl+alt+shift+h
reply=$(driver_reply ChangeHotkey)
if [[ "$reply" == *" ok true"* ]] && until_true 3 grep -q "hotkey: registered Ctrl+Shift+K" "$log"; then
  pass "ChangeHotkey answered true"
  # The old key, then the new one: the window ends hidden only if the new key toggled and the old
  # one did not (both toggling would leave it shown); no fixed wait for the old key's press.
  xdotool key alt+space key ctrl+shift+k
  if until_true 3 is_hidden; then
    pass "Alt+Space no longer toggles; Ctrl+Shift+K toggles without a restart"
  else
    bad "Alt+Space still toggles, or Ctrl+Shift+K did not toggle"
  fi
  until_true 3 grep -q '"hotkey": "Ctrl+Shift+K"' "$home/tulvo/settings.json" && pass "saved to settings.json" || bad "not saved"
else
  bad "ChangeHotkey failed: ${reply:-no reply}"
fi

echo "== close request"
ensure_shown ctrl+shift+k
python3 "$here/close_window.py" "$wid"
if until_true 3 is_hidden && kill -0 "$tulvo" 2>/dev/null; then pass "a close request only hides the window"; else bad "close request not refused"; fi
ensure_shown ctrl+shift+k && pass "the window comes back after a close request" || bad "window gone after a close request"

echo "== --toggle"
was=$(is_visible && echo shown || echo hidden)
HOME="$home" "$bin" --toggle
rc=$?
if [ "$was" = shown ]; then until_true 3 is_hidden; else until_true 3 is_visible; fi
ok_toggle=$?
[ $rc -eq 0 ] && [ $ok_toggle -eq 0 ] && pass "tulvo --toggle toggles the running instance and exits 0" || bad "--toggle (rc $rc)"

echo "== overlay"
ensure_shown ctrl+shift+k
xdotool key ctrl+alt+shift+t
reply=$(driver_reply StartTimer)
overlay_at() {
  for w in $(xdotool search --onlyvisible --class tulvo 2>/dev/null); do
    g=$(xdotool getwindowgeometry "$w" | tr '\n' ' ')
    [[ "$g" == *"Position: 1560,20"* && "$g" == *"Geometry: 340x56"* ]] && return 0
  done
  return 1
}
if [[ "$reply" == *'"id"'* ]]; then
  if until_true 3 overlay_at; then
    pass "overlay at x = 1920 - 360, y = 20, 340 x 56"
    px() { convert "$shots/overlay.png" -format "%[pixel:p{$1,$2}]" info:; }
    # A mapped window may not be painted yet: shot again until its background is a theme's.
    painted() {
      import -window root -crop 340x56+1560+20 +repage "$shots/overlay.png" &&
        [[ "$(px 100 20)" == "srgb(30,30,32)" || "$(px 100 20)" == "srgb(245,245,247)" ]]
    }
    until_true 3 painted || true
    # Blue pixels of the time text "5:00" in its box (260..326).
    blue=$(convert "$shots/overlay.png" -crop 66x53+260+0 +repage -fuzz 12% -fill white -opaque 'rgb(3,169,252)' \
           -fill black +opaque white -format '%[fx:mean]' info:)
    bg=$(px 100 20)
    bar=$(px 20 54)
    # The page picks the theme (SetOverlayDark) from the desktop's colour scheme.
    case "$bg/$bar" in
      "srgb(30,30,32)/srgb(42,42,46)" | "srgb(245,245,247)/srgb(224,224,228)") pass "fresh 5-minute timer: empty bar ($bg)" ;;
      *) bad "background $bg, bar track $bar" ;;
    esac
    awk -v m="$blue" 'BEGIN { exit !(m > 0.01) }' && pass "time text in blue" || bad "no blue time text ($blue)"
    pass "screenshot $shots/overlay.png"
  else
    bad "no overlay window after StartTimer"
  fi
  echo "== reminder"
  ensure_shown ctrl+shift+k
  xdotool key ctrl+alt+shift+r
  reply=$(driver_reply AddReminder)
  green_done() {
    import -window root -crop 340x56+1560+20 +repage "$shots/overlay-reminder.png" 2>/dev/null
    [ "$(convert "$shots/overlay-reminder.png" -format '%[pixel:p{20,54}]' info:)" = "srgb(48,209,88)" ] &&
      [ "$(convert "$shots/overlay-reminder.png" -format '%[pixel:p{320,54}]' info:)" = "srgb(48,209,88)" ]
  }
  if [[ "$reply" == *'"fireAt"'* ]]; then
    if until_true 5 green_done; then pass "a due reminder shows Done in green with a full bar"; else bad "no green Done overlay"; fi
    pass "screenshot $shots/overlay-reminder.png"
    xdotool mousemove 1730 48 click 1
    gone() { ! overlay_at; }
    if until_true 2 gone; then
      sleep 1.5  # a timer tick passes: its update must not reopen the strip
      gone && pass "a click dismisses the overlay and updates do not reopen it" || bad "overlay came back"
    else
      bad "click did not dismiss the overlay"
    fi
    if until_true 5 grep -q "^notify " "$work/notify.out"; then
      got=$(grep "^notify " "$work/notify.out" | head -1)
      [ "$got" = "$(printf 'notify Tulvo Reminder\tStretch')" ] && pass "the reminder's notification: title and body sent" ||
        bad "notification sent: $got"
    else
      bad "no notification sent for the due reminder"
    fi
  else
    bad "AddReminder failed: ${reply:-no reply}"
  fi
else
  bad "StartTimer failed: ${reply:-no reply}"
fi

echo "== screen colour picker"
ensure_shown ctrl+shift+k
if [ "$have_page" = yes ]; then
  python3 "$here/screen_probe.py" paint 2e8b57
  picks() { grep -c "page: page-reply PickScreenColor" "$log"; }
  grabbed() { python3 "$here/screen_probe.py" grabbed; }
  n0=$(picks)
  xdotool key ctrl+alt+shift+k
  if until_true 3 is_hidden && until_true 3 grabbed; then
    pass "the picker hides the window and takes the pointer"
    xdotool mousemove 40 1040 click 1
    more_picks() { [ "$(picks)" -gt "$n0" ]; }
    until_true 5 more_picks
    reply=$(grep -o 'page-reply PickScreenColor .*' "$log" | tail -1)
    [ "$reply" = 'page-reply PickScreenColor ok "#2E8B57"' ] && pass "a click answers the colour under it: $reply" || bad "pick: ${reply:-no reply}"
    until_true 3 is_visible && pass "the window is shown again" || bad "window not shown after the pick"
    grabbed && bad "the pointer is still grabbed" || pass "the pointer is released"
    copied() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = "#2E8B57" ]; }
    until_true 3 copied && pass "the page copies the picked colour" || bad "clipboard holds '$(xclip -selection clipboard -o 2>/dev/null)'"
    grep -q "screenpicker: picked #2E8B57 at (40, 1040)" "$log" && pass "pick logged" || bad "pick not logged"

    ensure_shown ctrl+shift+k
    n0=$(picks)
    xdotool key ctrl+alt+shift+k
    if until_true 3 grabbed; then
      xdotool key Escape
      until_true 5 more_picks
      reply=$(grep -o 'page-reply PickScreenColor .*' "$log" | tail -1)
      [ "$reply" = 'page-reply PickScreenColor error "cancelled"' ] && pass "Escape cancels: $reply" || bad "cancel: ${reply:-no reply}"
      until_true 3 is_visible && pass "the window is shown again after Escape" || bad "window not shown after Escape"
      grep -q "screenpicker: cancelled" "$log" && pass "cancel logged" || bad "cancel not logged"
    else
      bad "the second pick did not take the pointer"
    fi
  else
    bad "the picker did not hide the window and grab the pointer ($(grep -o 'screenpicker: .*' "$log" | tail -1))"
  fi
else
  bad "no page: the footer's colour picker is not checked"
fi

echo "== still alive"
kill -0 "$tulvo" 2>/dev/null && pass "Tulvo kept running" || bad "Tulvo ended"
if grep -q "ERROR:" "$log"; then bad "errors in the log: $(grep 'ERROR:' "$log" | head -3)"; else pass "no ERROR lines in the log"; fi
grep "PERF: show-to-focus" "$log" | tail -3 | sed 's/^/  perf  /'
first_log=$log

echo "== hot key held by another program"
kill "$tulvo" 2>/dev/null
wait "$tulvo" 2>/dev/null
until_true 5 is_hidden
python3 "$here/hold_key.py" >"$work/hold.out" 2>&1 &
holder=$!
pids+=($holder)
until_true 5 grep -q held "$work/hold.out" || bad "the helper could not grab Alt+Space"
home="$work/home2"
make_home "$home"
log="$home/tulvo/tulvo.log"
HOME="$home" "$bin" >"$work/out2.log" 2>&1 &
tulvo=$!
pids+=($tulvo)
if until_true 20 grep -q "hotkey: Alt+Space not registered" "$log"; then
  pass "logged: $(grep -o 'hotkey: Alt+Space not registered.*' "$log")"
else
  bad "a held combination was not reported"
  sed 's/^/  | /' "$log" "$work/out2.log" "$work/hold.out" 2>&1 | tail -15
fi
until_true 10 is_visible && wid=$(visible)
HOME="$home" "$bin" --toggle
if until_true 3 is_hidden && kill -0 "$tulvo" 2>/dev/null; then pass "Tulvo works on without its hot key (--toggle)"; else bad "Tulvo did not work on"; fi

echo "== tray host present"
watcher="$helpers/tulvo_sni_watcher"
if [ -x "$watcher" ] && [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v gdbus >/dev/null; then
  kill "$tulvo" "$holder" 2>/dev/null
  wait "$tulvo" "$holder" 2>/dev/null
  "$watcher" >"$work/sni.out" 2>&1 &
  pids+=($!)
  until_true 5 grep -q "watcher ready" "$work/sni.out"
  home="$work/home3"
  make_home "$home"
  log="$home/tulvo/tulvo.log"
  HOME="$home" "$bin" >"$work/out3.log" 2>&1 &
  tulvo=$!
  pids+=($tulvo)
  if until_true 10 grep -q "^item " "$work/sni.out"; then
    read -r _ bus path < <(grep '^item ' "$work/sni.out" | head -1)
    prop() { gdbus call --session --dest "$bus" --object-path "$path" --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"; }
    [ "$(prop Title)" = "(<'Tulvo — Quick Launcher (Alt+Space)'>,)" ] && pass "tray item registered with its tooltip" || bad "tray title $(prop Title)"
    icondir=$(prop IconThemePath | grep -o "'/[^']*'" | tr -d "'")
    head -c 8 "$icondir/tulvo.png" | od -An -c | grep -q "P   N   G" && pass "tray icon written from the binary" || bad "no tray icon in $icondir"
    mp=$(prop Menu | grep -o "'/[^']*'" | tr -d "'")
    lay=$(gdbus call --session --dest "$bus" --object-path "$mp" --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
    sid=$(python3 -c "import re,sys; m=re.search(r\"\((\d+), \{[^}]*'label': <'Show Tulvo'>\", sys.argv[1]); print(m.group(1) if m else '')" "$lay")
    qid=$(python3 -c "import re,sys; m=re.search(r\"\((\d+), \{[^}]*'label': <'Quit Tulvo'>\", sys.argv[1]); print(m.group(1) if m else '')" "$lay")
    [[ -n "$sid" && -n "$qid" && "$lay" == *"'separator'"* ]] && pass "menu: Show Tulvo, separator, Quit Tulvo" || bad "menu layout $lay"
    click() { gdbus call --session --dest "$bus" --object-path "$mp" --method com.canonical.dbusmenu.Event -- "$1" clicked '<0>' 0 >/dev/null; }
    until_true 10 is_visible
    until_true 5 grep -q "hotkey: registered" "$log"
    xdotool key alt+space
    until_true 3 is_hidden || bad "the hot key did not hide the window"
    click "$sid"
    if until_true 3 is_visible; then pass "Show Tulvo shows the window"; else bad "Show Tulvo did nothing"; fi
    click "$qid"
    ended() { ! kill -0 "$tulvo" 2>/dev/null; }
    if until_true 5 ended; then
      wait "$tulvo"
      rc=$?
      [ $rc -eq 0 ] && grep -q '"version"' "$home/tulvo/settings.json" && pass "Quit Tulvo saves the settings and ends with code 0" || bad "quit: rc $rc"
    else
      bad "Quit Tulvo did not end the process"
    fi
  else
    bad "no tray item registered with the tray host"
  fi
else
  bad "no tray host stand-in built ($watcher) or no gdbus"
fi
log=$first_log

if [ $failures -gt 0 ]; then
  echo "desktop: $failures failure(s); log:"
  sed 's/^/  | /' "$log" | tail -40
  exit 1
fi
echo "desktop: passed"
