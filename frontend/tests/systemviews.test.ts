import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/svelte';

const backend = {
  monitors: [] as any[],
  speed: [] as Array<() => Promise<any>>,
};
vi.mock('../src/lib/bridge', () => ({
  GetMonitors: vi.fn(async () => backend.monitors.map((m) => ({ ...m }))),
  SetBrightness: vi.fn(async () => true),
  RunSpeedTest: vi.fn(() => (backend.speed.shift() ?? (async () => ({ status: 'done' })))()),
}));

import * as api from '../src/lib/bridge';
import BrightnessView from '../src/views/BrightnessView.svelte';
import SpeedTestView from '../src/views/SpeedTestView.svelte';
import { fillPercent, presetValue, sliderLow } from '../src/lib/brightness';

beforeEach(() => {
  backend.monitors = [];
  backend.speed = [];
  vi.clearAllMocks();
});
afterEach(cleanup);

describe('brightness arithmetic', () => {
  it('starts sliders at 25, fills by share and rounds presets half up', () => {
    expect(sliderLow(0, 100)).toBe(25);
    expect(sliderLow(30, 100)).toBe(30);
    expect(fillPercent(50, 25, 100)).toBeCloseTo(33.333, 2);
    expect(fillPercent(20, 25, 25)).toBe(0);
    expect([25, 50, 75, 100].map((p) => presetValue(80, p))).toEqual([20, 40, 60, 80]);
    expect(presetValue(10, 25)).toBe(3); // 2.5 rounds up
  });
});

describe('brightness view', () => {
  it('says so when no monitor can be controlled', async () => {
    const { container } = render(BrightnessView);
    await vi.waitFor(() => expect(container.textContent).toContain('No controllable monitors found'));
  });

  it('draws a slider per monitor and sets the value from the slider and the presets', async () => {
    backend.monitors = [
      { name: 'DELL U2415', brightness: 70, min: 0, max: 100, index: 0 },
      { name: 'LG', brightness: 40, min: 0, max: 80, index: 10 },
    ];
    const { container } = render(BrightnessView);
    await vi.waitFor(() => expect(container.querySelectorAll('.monitor').length).toBe(2));
    const [first, second] = Array.from(container.querySelectorAll('.monitor'));
    expect(first.textContent).toContain('🖥 DELL U2415');
    expect(first.textContent).toContain('70%');
    const slider = first.querySelector('input[type=range]') as HTMLInputElement;
    expect(slider.min).toBe('25');
    expect(slider.max).toBe('100');
    await fireEvent.input(slider, { target: { value: '55' } });
    expect(api.SetBrightness).toHaveBeenLastCalledWith(0, 55);
    await vi.waitFor(() => expect(first.querySelector('.value')?.textContent).toBe('55%'));
    const presets = Array.from(second.querySelectorAll('.preset')) as HTMLButtonElement[];
    expect(presets.map((b) => b.textContent)).toEqual(['25%', '50%', '75%', '100%']);
    await fireEvent.click(presets[0]);
    expect(api.SetBrightness).toHaveBeenLastCalledWith(10, 20);
    await vi.waitFor(() => expect(second.querySelector('.value')?.textContent).toBe('20%'));
  });
});

describe('speed test view', () => {
  it('shows progress, then three cards, and runs again on request', async () => {
    let finish: (r: any) => void = () => {};
    backend.speed.push(() => new Promise((res) => (finish = res)));
    const { container, getByText } = render(SpeedTestView);
    expect(container.textContent).toContain('Testing speed...');
    finish({ download: 80, upload: 10, ping: 12, status: 'done' });
    await vi.waitFor(() => expect(container.querySelectorAll('.card').length).toBe(3));
    const cards = Array.from(container.querySelectorAll('.card')).map((c) => c.textContent?.replace(/\s+/g, ''));
    expect(cards).toEqual(['12msPING', '80MbpsDOWNLOAD', '10MbpsUPLOAD']);
    expect(container.querySelectorAll('.card')[1].classList.contains('accent')).toBe(true);
    await fireEvent.click(getByText('Run Again'));
    expect(api.RunSpeedTest).toHaveBeenCalledTimes(2);
  });

  it('says why when the service failed, and never shows a failed step as a figure', async () => {
    backend.speed.push(async () => ({ download: 0, upload: 0, ping: -1, status: 'done', error: 'ping: offline; download: offline; upload: offline' }));
    let view = render(SpeedTestView);
    await vi.waitFor(() => expect(view.container.textContent).toContain('Error running speed test'));
    expect(view.container.textContent).toContain('download: offline');
    expect(view.container.querySelectorAll('.card').length).toBe(0);
    view.unmount();
    backend.speed.push(async () => ({ download: 0, upload: 0, ping: 12, status: 'done', error: 'download: HTTP 404; upload: HTTP 404' }));
    view = render(SpeedTestView);
    await vi.waitFor(() => expect(view.container.querySelectorAll('.card').length).toBe(3));
    expect(view.container.textContent).toContain('download: HTTP 404');
  });

  it('shows the error text without Run Again for another status or a failed call', async () => {
    backend.speed.push(async () => ({ download: 0, upload: 0, ping: -1, status: 'running' }));
    let view = render(SpeedTestView);
    await vi.waitFor(() => expect(view.container.textContent).toContain('Error running speed test'));
    expect(view.queryByText('Run Again')).toBeNull();
    view.unmount();
    backend.speed.push(async () => {
      throw new Error('offline');
    });
    view = render(SpeedTestView);
    await vi.waitFor(() => expect(view.container.textContent).toContain('Error running speed test'));
    expect(api.RunSpeedTest).toHaveBeenCalledTimes(2);
  });
});
