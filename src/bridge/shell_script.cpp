#include "bridge/shell_script.hpp"

namespace tulvo {

std::string shellScript(std::string_view startDrag) {
  std::string script = R"JS(
(function () {
  var noDrag = 'input,textarea,select,button,a,[contenteditable],[data-no-drag],[data-tulvo-no-drag]';
  var drag = '[data-drag-region],[data-tulvo-drag]';
  document.addEventListener('mousedown', function (ev) {
    if (ev.button !== 0 || ev.detail > 1) return;
    var t = ev.target;
    if (!(t instanceof Element) || t.closest(noDrag) || !t.closest(drag)) return;
    ev.preventDefault();
    )JS";
  script += startDrag;
  script += R"JS(
  }, true);
  window.__tulvoFocusSearch = function () {
    var el = document.querySelector('input[aria-label=Search]') ||
             document.querySelector('header input[type=text],input[type=search]');
    if (el && document.activeElement !== el) el.focus();
  };
})();
)JS";
  return script;
}

}  // namespace tulvo
