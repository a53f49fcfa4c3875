import { describe, expect, it, vi } from 'vitest';

vi.mock('../src/lib/bridge', () => ({ ReportFrontendError: vi.fn(async () => null) }));

import { ReportFrontendError } from '../src/lib/bridge';
import { reportPageError } from '../src/lib/errors';

describe('page error reports', () => {
  it('sends the message and stack, at most five per load, cut to size', () => {
    for (let i = 0; i < 7; i++) reportPageError('boom ' + i + 'x'.repeat(600), 'at x');
    expect(ReportFrontendError).toHaveBeenCalledTimes(5);
    const [msg, stack] = vi.mocked(ReportFrontendError).mock.calls[0];
    expect(msg.startsWith('boom 0')).toBe(true);
    expect(msg.length).toBe(500);
    expect(stack).toBe('at x');
  });
});
