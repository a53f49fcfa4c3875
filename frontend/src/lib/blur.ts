// Hide on blur: the window hides when focus stays away for 300 ms; a flicker does nothing.
export function blurHider(hasFocus: () => boolean, hide: () => void, ms = 300) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    blur() {
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (!hasFocus()) hide();
      }, ms);
    },
    focus() {
      clearTimeout(timer);
    },
  };
}
