// The makers' service and a model provider, faked on 127.0.0.1 for the browser tests.
import { createServer } from 'node:http';

const b64url = (s) => Buffer.from(s).toString('base64url');
export const jwt = (payload) => `${b64url('{"alg":"HS256"}')}.${b64url(JSON.stringify(payload))}.c2ln`;

/**
 * Answers the sign-in, AI proxy and Gemini paths; records every request. Gemini's stream sends
 * `streamed(key)`'s pieces in order: a text is one event, { raw } is written as it is, and a
 * promise holds the stream until it settles; then the finishing event, unless { close: true }.
 */
export async function startFakeOnline({ email = 'e2e@tulvo.app', answer = 'ok', streamed } = {}) {
  const seen = [];
  const access = jwt({ email, exp: 0 });
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      seen.push({ method: req.method, path: url.pathname, body, auth: req.headers.authorization ?? '' });
      const send = (status, obj) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(obj));
      };
      if (url.pathname === '/api/auth/desktop-exchange') {
        const { code } = JSON.parse(body || '{}');
        if (code !== 'e2e-code') return send(400, { error: 'bad code' });
        return send(200, { accessToken: access, refreshToken: 'e2e-refresh' });
      }
      if (url.pathname === '/api/ai') {
        if (req.headers.authorization !== 'Bearer ' + access) return send(401, { answer: '', error: 'unauthorised' });
        return send(200, { answer: typeof answer === 'function' ? answer(JSON.parse(body).question) : answer, error: '' });
      }
      if (url.pathname === '/v1beta/models/gemini-2.5-flash:generateContent') {
        return send(200, { candidates: [{ content: { parts: [{ text: 'Direct: ' + url.searchParams.get('key') }] } }] });
      }
      if (url.pathname === '/v1beta/models/gemini-2.5-flash:streamGenerateContent') {
        const event = (text, finishReason) =>
          `data: ${JSON.stringify({ candidates: [{ content: { parts: [{ text }] }, ...(finishReason ? { finishReason } : {}) }] })}\r\n\r\n`;
        const key = url.searchParams.get('key');
        const pieces = streamed ? streamed(key) : ['Direct: ', key];
        res.writeHead(200, { 'Content-Type': 'text/event-stream' });
        (async () => {
          for (const p of pieces) {
            if (typeof p === 'string') res.write(event(p));
            else if (p && typeof p.then === 'function') await p;
            else if (p?.raw) res.write(p.raw);
            else if (p?.close) return res.destroy();
          }
          res.end(event('', 'STOP'));
        })();
        return;
      }
      if (url.pathname === '/api/errors') return send(200, {});
      send(404, { error: 'not found' });
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const url = `http://127.0.0.1:${server.address().port}`;
  return { url, seen, access, close: () => new Promise((r) => server.close(r)) };
}
