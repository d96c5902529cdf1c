// Node's own HTTP clients against the running server: fetch and node:http,
// both on Node's strict HTTP/1.1 parser, over every kind of answer.
import assert from 'node:assert/strict';
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

const base = process.env.SORVEL_BASE_URL;
const assets = join(process.env.SORVEL_WORKDIR, 'assets');
const asset = (name) => readFileSync(join(assets, name));
const LM = 'Thu, 02 Jan 2020 03:04:05 GMT';
const SIX = [
  ['cache-control', 'no-cache, no-store, must-revalidate'],
  ['pragma', 'no-cache'],
  ['expires', '0'],
  ['x-content-type-options', 'nosniff'],
  ['x-frame-options', 'DENY'],
  ['x-xss-protection', '1; mode=block'],
];
const NOT_FOUND = '404 page not found';
const REDIRECT_BODY = '<a href="/assets/">Moved Permanently</a>.\n\n';

function checkSix(headers, which) {
  for (const [name, value] of SIX) {
    const got = headers.get(name);
    if (which === 'none' || (which === 'five' && name === 'cache-control')) {
      assert.equal(got, null, `${name} must be absent`);
    } else {
      assert.equal(got, value, name);
    }
  }
}

function multipartParts(contentType, body) {
  const m = /^multipart\/byteranges; boundary=([0-9a-f]{60})$/.exec(contentType);
  assert.ok(m, `content type ${contentType}`);
  const b = m[1];
  const text = body.toString('latin1');
  assert.ok(text.startsWith(`--${b}\r\n`) && text.endsWith(`\r\n--${b}--\r\n`), 'multipart framing');
  return text
    .slice(b.length + 4, -(b.length + 8))
    .split(`\r\n--${b}\r\n`)
    .map((part) => {
      const [head, data] = part.split('\r\n\r\n');
      return { head: head.split('\r\n'), data };
    });
}

// path, request options, status, six headers, checks.
const cases = [
  ['/', {}, 200, 'all', { 'content-type': 'text/html; charset=utf-8', year: true }],
  ['/', { method: 'HEAD' }, 404, 'all', { 'content-type': 'text/plain', 'content-length': '18', body: '' }],
  ['/missing', {}, 404, 'all', { 'content-type': 'text/plain', body: NOT_FOUND }],
  ['/', { method: 'POST', body: 'a=1' }, 404, 'all', { body: NOT_FOUND }],
  ['/', { method: 'PUT', body: 'x'.repeat(100000) }, 404, 'all', { body: NOT_FOUND }],
  ['/assets', {}, 301, 'none', { location: '/assets/', body: REDIRECT_BODY }],
  ['/assets?a=1&b=2', {}, 301, 'none', { location: '/assets/?a=1&b=2' }],
  ['/assets', { method: 'HEAD' }, 307, 'none', { location: '/assets/', body: '' }],
  ['/assets/docs', {}, 301, 'all', { location: 'docs/', body: '' }],
  ['/assets/index.html', {}, 301, 'all', { location: './' }],
  ['/assets/index.css', {}, 200, 'all', { 'content-type': 'text/css; charset=utf-8', file: 'index.css' }],
  ['/assets/large.js', {}, 200, 'all', { file: 'large.js' }],
  ['/assets/ten.txt', { headers: { Range: 'bytes=0-4' } }, 206, 'all', { 'content-range': 'bytes 0-4/10', body: '01234' }],
  ['/assets/ten.txt', { headers: { Range: 'bytes=0-0,-1' } }, 206, 'all', { multipart: ['0', '9'] }],
  ['/assets/ten.txt', { headers: { 'If-Modified-Since': LM } }, 304, 'all', { 'last-modified': LM, 'content-type': null }],
  ['/assets/ten.txt', { headers: { 'If-Unmodified-Since': 'Thu, 02 Jan 2020 03:04:04 GMT' } }, 412, 'all', { body: '' }],
  ['/assets/ten.txt', { headers: { 'If-Match': '"x"' } }, 412, 'all', { body: '' }],
  ['/assets/ten.txt', { headers: { Range: 'bytes=10-' } }, 416, 'five', { 'content-range': 'bytes */10', body: 'invalid range: failed to overlap\n' }],
  ['/assets/ten.txt', { headers: { Range: 'bytes=5-2' } }, 416, 'five', { body: 'invalid range\n' }],
  ['/assets/nothing', {}, 404, 'all', { 'content-length': '0', body: '' }],
];

test('fetch reads every kind of answer', async (t) => {
  for (const [path, init, status, six, checks] of cases) {
    await t.test(`${init.method ?? 'GET'} ${path} ${JSON.stringify(init.headers ?? {})}`, async () => {
      const res = await fetch(base + path, { redirect: 'manual', ...init });
      const body = Buffer.from(await res.arrayBuffer());
      assert.equal(res.status, status);
      checkSix(res.headers, six);
      assert.match(res.headers.get('date'), /^\w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d GMT$/);
      for (const [name, want] of Object.entries(checks)) {
        if (name === 'body') assert.equal(body.toString('latin1'), want);
        else if (name === 'file') assert.ok(body.equals(asset(want)), `body of ${want}`);
        else if (name === 'year') assert.ok(body.toString().includes(`&copy; ${new Date().getFullYear()} Tavrine Vorle`));
        else if (name === 'multipart') {
          const parts = multipartParts(res.headers.get('content-type'), body);
          assert.deepEqual(parts.map((p) => p.data), want);
          assert.deepEqual(parts.map((p) => p.head), [
            ['Content-Range: bytes 0-0/10', 'Content-Type: text/plain; charset=utf-8'],
            ['Content-Range: bytes 9-9/10', 'Content-Type: text/plain; charset=utf-8'],
          ]);
        } else assert.equal(res.headers.get(name), want, name);
      }
    });
  }
});

// node:http with one kept-alive socket: the strict parser also sees the
// framing between answers.
function request(agent, options, body) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port: 8080, agent, ...options }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ res, body: Buffer.concat(chunks), reused: req.reusedSocket }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('node:http on one kept-alive connection, OPTIONS * included', async () => {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  try {
    const steps = [
      [{ method: 'OPTIONS', path: '*' }, 200, (r) => {
        assert.equal(r.res.headers['content-length'], '0');
        assert.deepEqual(Object.keys(r.res.headers), ['content-length', 'date']);
      }],
      [{ path: '/' }, 200, (r) => assert.equal(r.res.headers['content-length'], String(r.body.length))],
      // A HEAD redirect carries no Content-Length (nothing was written), and
      // Node's client then declines to reuse the socket: the next request
      // opens a new connection. The server itself keeps the old one open.
      [{ method: 'HEAD', path: '/assets' }, 307, (r) => assert.equal(r.res.headers['content-length'], undefined)],
      [{ path: '/assets/large.js' }, 200, (r) => assert.ok(r.body.equals(asset('large.js'))), 'fresh'],
      [{ path: '/assets/ten.txt', headers: { Range: 'bytes=0-0,-1' } }, 206, () => {}],
      [{ path: '/assets/ten.txt', headers: { 'If-Modified-Since': LM } }, 304, () => {}],
      [{ path: '/assets/ten.txt', headers: { Range: 'bytes=99-' } }, 416, () => {}],
      [{ method: 'OPTIONS', path: '*' }, 200, () => {}],
      [{ method: 'DELETE', path: '/x' }, 404, (r) => assert.equal(r.body.toString(), NOT_FOUND)],
    ];
    let index = 0;
    for (const [options, status, check, fresh] of steps) {
      const r = await request(agent, options);
      assert.equal(r.res.statusCode, status, `${options.method ?? 'GET'} ${options.path}`);
      assert.equal(r.res.httpVersion, '1.1');
      assert.equal(r.reused, index > 0 && fresh !== 'fresh', `socket reused at step ${index}`);
      check(r);
      index++;
    }
  } finally {
    agent.destroy();
  }
});
