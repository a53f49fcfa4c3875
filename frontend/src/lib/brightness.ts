// The brightness panel's arithmetic: where a slider starts, how much of it is filled, and the
// value a preset button sets.

/** The slider's lower end: never below 25, so a monitor cannot be dimmed to black by accident. */
export function sliderLow(min: number, max: number): number {
  return Math.max(min, 25);
}

/** The filled share of the slider in percent; 0 when the range is empty. */
export function fillPercent(value: number, low: number, max: number): number {
  if (!(max > low)) return 0;
  return ((value - low) / (max - low)) * 100;
}

/** The whole number nearest to max × p / 100, halves upward. */
export function presetValue(max: number, p: number): number {
  return Math.floor((max * p) / 100 + 0.5);
}

export const PRESETS = [25, 50, 75, 100];
