// Uncaught page errors go to the back end's error reports; a few per page load at most, so a
// fault in a render loop cannot flood the service.
import { ReportFrontendError } from './bridge';

const LIMIT = 5;
let sent = 0;

export function reportPageError(message: string, stack: string) {
  if (sent >= LIMIT) return;
  sent++;
  ReportFrontendError(String(message).slice(0, 500), String(stack ?? '').slice(0, 4000)).catch(() => {});
}

export function installErrorReports(target: Window = window) {
  target.addEventListener('error', (e) => {
    reportPageError(e.message || 'error', e.error instanceof Error ? (e.error.stack ?? '') : '');
  });
  target.addEventListener('unhandledrejection', (e) => {
    const r = e.reason;
    reportPageError(r instanceof Error ? r.message : String(r), r instanceof Error ? (r.stack ?? '') : '');
  });
}
