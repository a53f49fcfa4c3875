#!/usr/bin/env bash
# A page plugin's view whose script loops, in the real window: WebKitGTK runs a sandboxed frame in
# the page's own web process, so nothing inside the page can step in. The shell's hang watch must
# end that process, load the page again, and the page must say which view was closed. A view that
# behaves runs its script first (it shows a toast through the host).
#   tests/desktop/plugin_hang.sh build/tulvo
set -uo pipefail
bin=$(realpath "${1:-build/tulvo}")
work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  wait "${pids[@]}" 2>/dev/null
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/session.sh"

home="$work/home"
plugins="$home/tulvo/plugins"
mkdir -p "$plugins/fine" "$plugins/viewloop"
printf '{"indexDrives": ["%s"], "onboardingDone": true}\n' "$home" >"$home/tulvo/settings.json"
echo '{"name": "Fine", "icon": "🧪", "keywords": ["fine"], "hasView": true}' >"$plugins/fine/plugin.json"
echo "Tulvo.register({ id: 'fine', async search() { return []; } });" >"$plugins/fine/index.js"
echo '<p>fine</p><script>Tulvo.showToast("the fine view ran");</script>' >"$plugins/fine/view.html"
echo '{"name": "Viewloop", "icon": "🌀", "keywords": ["viewloop"], "hasView": true}' \
  >"$plugins/viewloop/plugin.json"
echo "Tulvo.register({ id: 'viewloop', async search() { return []; } });" \
  >"$plugins/viewloop/index.js"
echo '<p>about to loop</p><script>setTimeout(() => { for (;;) {} }, 300);</script>' \
  >"$plugins/viewloop/view.html"

# The page is driven from inside (the shell's test hook): open one tab, then the other; what it
# sees goes to the log through the trace handler.
cat >"$work/drive.js" <<'JS'
(function () {
  var trace = function (s) { window.webkit.messageHandlers.tulvoTrace.postMessage(String(s)); };
  var toast = function () { return (document.querySelector('.toast') || {}).textContent || ''; };
  function when(test, then, n) {
    if (test()) return then();
    if ((n || 0) < 300) setTimeout(function () { when(test, then, (n || 0) + 1); }, 100);
    else trace('gave up waiting');
  }
  function click(sel) { var e = document.querySelector(sel); if (e) e.click(); return !!e; }
  if (location.hash === '#recovered') {
    trace('loaded again');
    when(function () { return toast() !== ''; }, function () { trace('toast: ' + toast()); });
    return;
  }
  when(function () { return click('[data-plugin-tab=fine]'); }, function () {
    when(function () { return /fine view ran/.test(toast()); }, function () {
      trace('toast: ' + toast());
      when(function () { return click('[data-plugin-tab=viewloop]'); }, function () { trace('loop opened'); });
    });
  });
})();
JS

private_session "plugin hang" 161 220 1280x800

log="$home/tulvo/tulvo.log"
TULVO_INSTANCE="plugin-hang-$$" HOME="$home" TULVO_TEST_SCRIPT="$work/drive.js" "$bin" \
  >"$work/out.log" 2>&1 &
pids+=($!)
failures=0
expect() {  # expect SECONDS WHAT PATTERN
  if until_true "$1" grep -qF -- "$3" "$log"; then echo "  ok    $2"; else
    echo "  FAIL  $2 (no \"$3\" in the log)"
    failures=$((failures + 1))
  fi
}
expect 30 "a view's script runs in its frame" "page: toast: the fine view ran"
expect 30 "the looping view is opened" "page: loop opened"
expect 30 "the shell ends the page that stopped answering" "shell: the page has not answered"
expect 30 "the page is loaded again" "page: loaded again"
expect 15 "and says which view was closed" \
  "page: toast: Plugin viewloop: the view stopped answering and was closed"
if [ "$failures" -ne 0 ]; then
  grep -E "page:|shell:|ERROR" "$log" | tail -20
  echo "plugin hang: FAILED"
  exit 1
fi
echo "plugin hang: passed"
