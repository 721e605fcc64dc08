// The page script's second channel, run in Node against a fake engine: while the command scheme answers,
// every call is a fetch; once a fetch fails at the network level, that document's calls (that one included)
// go as web messages with the same headers and parts and the body as base64, and read the same answers.
// Without an engine that offers web messages, a failed fetch fails the call as before.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const vm = require('node:vm');

const script = fs.readFileSync(process.argv[2], 'utf8');

// A document with the page script, a scripted fetch and, when `withMessages`, the engine's web messages
// served by `host` (which gets each call decoded and returns {status, body}).
const documentWith = ({ fetchAnswers, withMessages, host }) => {
  const fetched = [];
  const posted = [];
  const listeners = [];
  const window = {
    crypto: globalThis.crypto,
    btoa: globalThis.btoa,
    TextEncoder: globalThis.TextEncoder,
    Response: globalThis.Response,
    fetch: async (address, init) => {
      fetched.push({ address, init });
      const answer = fetchAnswers.shift();
      if (answer === undefined || answer === 'reject') {
        throw new TypeError('Failed to fetch');
      }
      return new Response(answer.body, { status: answer.status });
    },
  };
  if (withMessages) {
    window.chrome = {
      webview: {
        postMessage: (message) => {
          const copy = JSON.parse(JSON.stringify(message));  // what the host receives is JSON
          posted.push(copy);
          const bytes = Buffer.from(copy.body, 'base64');
          const reply = host({ command: copy.command, headers: copy.headers, bytes });
          setTimeout(() => {
            for (const listener of listeners) {
              listener({ data: { kestrune: 'reply', id: copy.id, status: reply.status, body: reply.body } });
            }
          }, 1);
        },
        addEventListener: (type, listener) => {
          if (type === 'message') listeners.push(listener);
        },
      },
    };
  }
  const context = vm.createContext({ window, Headers, Blob, ArrayBuffer, Uint8Array, Promise, Map, JSON,
                                     String, Math, Object, Array, TypeError, encodeURIComponent });
  vm.runInContext(script, context);
  return { invoke: window.kestruneDesktop.invoke, fetched, posted };
};

const done = { status: 200, body: '"done"' };

test('without web messages a failed fetch fails the call', async () => {
  const page = documentWith({ fetchAnswers: ['reject'], withMessages: false });
  await assert.rejects(page.invoke('get_settings'), (error) => error === 'The desktop application did not answer');
});

test('the scheme stays first until a fetch fails, then the document stays on web messages', async () => {
  const received = [];
  const page = documentWith({
    fetchAnswers: [done, 'reject'],
    withMessages: true,
    host: (call) => {
      received.push(call);
      return { status: 200, body: JSON.stringify(`message ${call.command}`) };
    },
  });
  assert.strictEqual(await page.invoke('get_settings'), 'done');
  assert.strictEqual(page.posted.length, 0);
  // This call's fetch fails: it is sent again as a message.
  assert.strictEqual(await page.invoke('set_duplicate_mode', { mode: 'keep_both' }), 'message set_duplicate_mode');
  assert.strictEqual(await page.invoke('take_auth_code'), 'message take_auth_code');
  assert.strictEqual(page.fetched.length, 2, 'no fetch after the move');
  assert.strictEqual(received[0].command, 'set_duplicate_mode');
  assert.strictEqual(received[0].headers['content-type'], 'application/json');
  assert.deepStrictEqual(JSON.parse(received[0].bytes.toString('utf8')), { mode: 'keep_both' });

  // A new document tries the scheme first again.
  const next = documentWith({ fetchAnswers: [done], withMessages: true, host: () => done });
  assert.strictEqual(await next.invoke('get_settings'), 'done');
  assert.strictEqual(next.posted.length, 0);
});

test('a raw body goes over web messages in the same parts, with progress and the same refusals', async () => {
  const size = 20 * 1024 * 1024 + 5;
  const bytes = new Uint8Array(size);
  for (let i = 0; i < size; ++i) bytes[i] = (i * 31) % 251;
  const assembled = new Uint8Array(size);
  const parts = [];
  const page = documentWith({
    fetchAnswers: ['reject'],
    withMessages: true,
    host: (call) => {
      if (call.headers['x-file-name'] === undefined) {
        return { status: 400, body: '"Missing file name"' };
      }
      const offset = Number(call.headers['x-kestrune-offset']);
      parts.push({ offset, length: Number(call.headers['x-kestrune-length']), total: call.headers['x-kestrune-total'] });
      assembled.set(call.bytes, offset);
      const received = parts.reduce((sum, part) => sum + part.length, 0);
      return received === size ? { status: 200, body: '"C:\\\\Samples\\\\kick.wav"' } : { status: 202, body: '' };
    },
  });
  const progress = [];
  const view = new Uint8Array(bytes.buffer, 3, size - 3);
  const path = await page.invoke('save_sample', bytes, {
    headers: { 'x-file-name': 'kick.wav' },
    onProgress: (sent, total) => progress.push([sent, total]),
  });
  assert.strictEqual(path, 'C:\\Samples\\kick.wav');
  assert.deepStrictEqual(parts.map((part) => part.offset), [0, 8 * 1024 * 1024, 16 * 1024 * 1024]);
  assert.ok(parts.every((part) => part.total === String(size)));
  assert.ok(Buffer.from(assembled).equals(Buffer.from(bytes)), 'every byte arrives as sent');
  assert.deepStrictEqual(progress[progress.length - 1], [size, size]);

  await assert.rejects(page.invoke('save_sample', view), (error) => error === 'Missing file name');
});
