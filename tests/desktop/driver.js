// Test driver injected into the page by the desktop end-to-end test (TULVO_TEST_SCRIPT).
// It reports what the page does to the log through the "tulvoTrace" handler and runs a few
// bridge calls on Ctrl+Alt+Shift+<key>, so the test drives Tulvo only with X input.
(function () {
  var trace = function (s) {
    try { window.webkit.messageHandlers.tulvoTrace.postMessage(String(s)); } catch (e) {}
  };
  var host = window.__tulvoHost || window.webkit.messageHandlers.tulvo;
  var mine = new Map(), pageCalls = new Map(), nextId = 1000000000;
  var summary = function (v) {
    if (Array.isArray(v)) {
      var names = v.slice(0, 3).map(function (i) { return i && i.name; }).join(' | ');
      return v.length + ' items' + (v.length ? ': ' + names : '');
    }
    var s = JSON.stringify(v);
    return s === undefined ? 'undefined' : s.slice(0, 300);
  };

  var origPost = host.postMessage.bind(host);
  host.postMessage = function (m) {
    if (m && typeof m === 'object' && m.id < 1000000000) {
      // Searches carry their query, so a reply can be told from the one to an earlier query.
      var q = m.method === 'Search' && m.args ? '(' + JSON.stringify(m.args[0]) + ')' : '';
      pageCalls.set(m.id, m.method + q);
    }
    return origPost(m);
  };

  // The page installs its own reply function; every reply passes through this wrapper first.
  var pageReply = null;
  Object.defineProperty(window, '__tulvoReply', {
    configurable: true,
    get: function () {
      return function (id, ok, payload) {
        if (mine.has(id)) {
          trace('reply ' + mine.get(id) + ' ' + (ok ? 'ok ' : 'error ') + JSON.stringify(payload).slice(0, 4000));
          mine.delete(id);
          return;
        }
        if (pageCalls.has(id)) {
          trace('page-reply ' + pageCalls.get(id) + ' ' + (ok ? 'ok ' : 'error ') + summary(payload));
          pageCalls.delete(id);
        }
        if (pageReply) pageReply(id, ok, payload);
      };
    },
    set: function (fn) { pageReply = fn; }
  });

  var call = function (method, args) {
    var id = nextId++;
    mine.set(id, method);
    origPost({ id: id, method: method, args: args });
  };
  var actions = {
    KeyP: function () { call('PasteClipboardEntry', [window.__tulvoTestPaste || 'pasted by tulvo']); },
    KeyF: function () { call('PasteClipboardEntry', [window.__tulvoTestPastePath || '/']); },
    KeyH: function () { call('ChangeHotkey', ['Ctrl+Shift+K']); },
    KeyT: function () { call('StartTimer', [300, 'Tea']); },
    KeyR: function () { call('AddReminder', [1, 'Stretch']); },
    KeyC: function () { call('GetClipboardHistory', []); },
    // The footer's eyedropper, as a click would press it.
    KeyK: function () {
      var b = document.querySelector('[data-testid=color-picker]');
      if (b) b.click(); else trace('no color-picker button');
    }
  };
  document.addEventListener('keydown', function (e) {
    if (!(e.ctrlKey && e.altKey && e.shiftKey) || !actions[e.code]) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    actions[e.code]();
  }, true);

  var describe = function (el) {
    if (!el || !el.tagName) return String(el);
    return el.tagName + (el.getAttribute('aria-label') ? '[' + el.getAttribute('aria-label') + ']' : '');
  };
  document.addEventListener('mousedown', function (e) { trace('press ' + describe(e.target)); }, true);
  document.addEventListener('focusin', function (e) { trace('focus ' + describe(e.target)); }, true);
  // A window shown again keeps the element it had focused: no focusin, so say what it holds.
  window.addEventListener('focus', function () { trace('window focus ' + describe(document.activeElement)); });
  // What the result list shows, traced whenever it changes: the query in the box and the names
  // of the first three rows.
  var lastShown = '';
  var traceShown = function () {
    var box = document.querySelector('input[aria-label=Search]');
    var rows = document.querySelectorAll('[data-testid=results] [data-index]');
    var names = Array.prototype.slice.call(rows, 0, 3).map(function (r) {
      var name = r.querySelector('.name, .answer') || r;
      return name.textContent.trim();
    }).join(' | ');
    var line = JSON.stringify(box ? box.value : null) + ': ' + names;
    if (line !== lastShown) trace('shown ' + line);
    lastShown = line;
  };
  new MutationObserver(traceShown).observe(document, { childList: true, subtree: true, characterData: true });
  document.addEventListener('input', traceShown, true);
  window.addEventListener('load', function () {
    setTimeout(function () {
      var box = document.querySelector('input[aria-label=Search]');
      trace('ready searchbox=' + (box ? 'yes' : 'no') + ' active=' + describe(document.activeElement));
    }, 300);
  });
})();
