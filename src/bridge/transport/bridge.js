// window.kestruneDesktop.invoke(command, input, options) for the page.
//
// Each call is a POST to kestrune-ipc://localhost/<command>. A plain object travels as JSON; an ArrayBuffer,
// typed array or Blob travels as the raw body with options.headers. A raw body goes in parts of at most
// 8 MiB, two at a time, each carrying the call's id, its offset and length and the body's total size; the
// native side acknowledges every part but the one that completes the body with status 202, and that part's
// answer is the command's reply (or the first refusal, which ends the call).
// The promise resolves with the reply's value or rejects with the error text (always a string).
// options.onProgress(sentBytes, totalBytes), when given, is called each time a part of a raw body has been
// received by the native side, in order, the last time with sentBytes equal to totalBytes (when the
// command succeeds). A throwing progress callback does not disturb the call.
(() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'kestruneDesktop')) {
    return;
  }

  const endpoint = 'kestrune-ipc://localhost/';
  // The engine holds about two copies of the part in flight besides the call's buffer, so smaller parts keep
  // the memory a save needs close to the body's size; measured, 8 MiB parts cost no time against 16 MiB,
  // and 4 MiB parts are slower.
  const partSize = 8 * 1024 * 1024;
  // Two parts travel at once, so the engine carries one part over while the native side takes in the other;
  // measured, that took about a third off a 1 GiB save against one part at a time.
  const partsInFlight = 2;
  const acknowledged = 202;
  // Taken now, before any page script runs, so a page that replaces fetch does not see the calls.
  const getRandomValues = window.crypto.getRandomValues.bind(window.crypto);

  // The second channel, where the engine has one (WebView2's web messages): once a call over the command
  // scheme fails at the network level (the engine refused the fetch, lost its Origin header or its body),
  // this document sends every request as a web message instead, the body as base64 text, and reads the
  // same answers. The scheme stays the first choice of every new document.
  const withSecondChannel = (fetchOverScheme) => {
    const webview = window.chrome && window.chrome.webview;
    if (!webview || typeof webview.postMessage !== 'function') {
      return fetchOverScheme;
    }
    const postMessage = webview.postMessage.bind(webview);
    const encodeBase64 = window.btoa.bind(window);
    const Encoder = window.TextEncoder;
    const ResponseOf = window.Response;
    const waiting = new Map();
    let lastId = 0;
    let overMessages = false;
    webview.addEventListener('message', (event) => {
      const reply = event.data;
      if (reply !== null && typeof reply === 'object' && reply.kestrune === 'reply' && waiting.has(reply.id)) {
        const answer = waiting.get(reply.id);
        waiting.delete(reply.id);
        answer(new ResponseOf(reply.status === 204 ? null : String(reply.body), { status: reply.status }));
      }
    });
    const base64Of = (body) => {
      const bytes = typeof body === 'string' ? new Encoder().encode(body) : body;
      let text = '';
      for (let at = 0; at < bytes.length; at += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
      }
      return encodeBase64(text);
    };
    const overMessage = (address, init) => new Promise((answer) => {
      const id = ++lastId;
      waiting.set(id, answer);
      const headers = {};
      new Headers(init.headers).forEach((value, name) => { headers[name] = value; });
      postMessage({
        kestrune: 'call', id, command: address.slice(endpoint.length), headers, body: base64Of(init.body),
      });
    });
    return async (address, init) => {
      if (!overMessages) {
        try {
          return await fetchOverScheme(address, init);
        } catch (error) {
          overMessages = true;
        }
      }
      return overMessage(address, init);
    };
  };
  const send = withSecondChannel(window.fetch.bind(window));

  const isRawBody = (input) =>
    input instanceof ArrayBuffer || ArrayBuffer.isView(input) || input instanceof Blob;

  // A Blob's parts, read into memory from its stream one after the other, in the order they are asked for
  // (WebKitGTK's native side cannot take a Blob as a request body). Chromium reads a large Blob through its
  // stream where a slice of it already fails (from a few hundred MiB on, depending on the machine's memory
  // and what else the page holds); a Blob it cannot read at all fails the call before any part is sent, with
  // a message of ours (a File's own read failure is passed on as the engine says it).
  const blobParts = (blob) => {
    let reader = null;
    let position = 0;
    let left = null;  // the end of the last chunk read, which belongs to the next part
    let queue = Promise.resolve();
    const read = async (start, end) => {
      if (start !== position) {
        throw 'The parts of the upload were asked for out of order';
      }
      const part = new Uint8Array(end - start);
      let filled = 0;
      try {
        reader = reader || blob.stream().getReader();
        while (filled < part.length) {
          if (left === null) {
            const chunk = await reader.read();
            if (chunk.done) {
              throw new Error('the sample ended early');
            }
            left = chunk.value;
          }
          const taken = Math.min(left.length, part.length - filled);
          part.set(left.subarray(0, taken), filled);
          filled += taken;
          left = taken < left.length ? left.subarray(taken) : null;
        }
      } catch (error) {
        throw blob instanceof File ? String(error && error.message ? error.message : error)
          : 'The sample is too large for this window to hand over';
      }
      position = end;
      return part;
    };
    return {
      size: blob.size,
      slice: (start, end) => {
        const part = queue.then(() => read(start, end));
        queue = part.catch(() => {});
        return part;
      },
      finish: () => {
        if (reader !== null) {
          reader.cancel().catch(() => {});
        }
      },
    };
  };

  // The body as something that can be cut into parts.
  const partsOf = (input) => {
    if (input instanceof Blob) {
      return blobParts(input);
    }
    const bytes = input instanceof ArrayBuffer
      ? new Uint8Array(input)
      : new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
    return { size: bytes.byteLength, slice: async (start, end) => bytes.subarray(start, end), finish: () => {} };
  };

  const newCallId = () => {
    const bytes = getRandomValues(new Uint8Array(16));
    return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
  };

  // No cache mode: every answer says Cache-Control: no-store itself, and a request with cache: 'no-store'
  // skips Chromium's preflight cache, so each call and each part would cost one more request.
  const post = async (command, body, headers) => {
    try {
      return await send(endpoint + encodeURIComponent(command), {
        method: 'POST',
        body,
        headers,
        credentials: 'omit',
      });
    } catch (error) {
      throw 'The desktop application did not answer';
    }
  };

  // 200: the reply's JSON value. Anything else: the error text the native side sent as a JSON string.
  const answerOf = async (response) => {
    const text = await response.text();
    let value = null;
    if (text !== '') {
      try {
        value = JSON.parse(text);
      } catch (error) {
        value = text;
      }
    }
    if (response.status === 200) {
      return value;
    }
    throw typeof value === 'string' ? value : `The command failed (status ${response.status})`;
  };

  const invokeWithJson = async (command, input, headers) => {
    headers.set('content-type', 'application/json');
    const body = JSON.stringify(input === undefined || input === null ? {} : input);
    return answerOf(await post(command, body, headers));
  };

  const reportProgress = (onProgress, sent, total) => {
    if (typeof onProgress !== 'function') {
      return;
    }
    try {
      onProgress(sent, total);
    } catch (error) {
      // The page's progress display is its own business; the upload goes on.
    }
  };

  const invokeWithBody = async (command, input, headers, onProgress) => {
    const body = partsOf(input);
    headers.set('content-type', 'application/octet-stream');
    headers.set('x-kestrune-call', newCallId());
    headers.set('x-kestrune-total', String(body.size));
    // An empty body still goes as one (empty) part, which the native side refuses with the reason.
    const offsets = [];
    for (let offset = 0; offset === 0 || offset < body.size; offset += partSize) {
      offsets.push(offset);
    }
    let next = 0;
    let acknowledgedBytes = 0;
    // The first answer that is not an acknowledgement ends the call: the command's reply, or why the call
    // was refused (a part still on its way is then refused as belonging to an ended call, and ignored).
    let outcome = null;
    const sendParts = async () => {
      while (outcome === null && next < offsets.length) {
        const offset = offsets[next++];
        const end = Math.min(body.size, offset + partSize);
        const partHeaders = new Headers(headers);
        partHeaders.set('x-kestrune-offset', String(offset));
        partHeaders.set('x-kestrune-length', String(end - offset));
        let response;
        try {
          response = await post(command, await body.slice(offset, end), partHeaders);
        } catch (error) {
          outcome = outcome || { error };
          return;
        }
        if (response.status !== acknowledged) {
          outcome = outcome || { response };
          return;
        }
        acknowledgedBytes += end - offset;
        if (outcome === null) {
          reportProgress(onProgress, acknowledgedBytes, body.size);
        }
      }
    };
    const lanes = [];
    for (let lane = 0; lane < partsInFlight; ++lane) {
      lanes.push(sendParts());
    }
    await Promise.all(lanes);
    body.finish();
    if (outcome === null) {
      throw 'The upload ended without an answer';
    }
    if (outcome.response === undefined) {
      throw outcome.error;
    }
    const answer = await answerOf(outcome.response);
    reportProgress(onProgress, body.size, body.size);
    return answer;
  };

  const invoke = (command, input, options) => (async () => {
    try {
      if (typeof command !== 'string') {
        throw 'The command name must be a string';
      }
      const headers = new Headers(options && options.headers ? options.headers : undefined);
      return await (isRawBody(input)
        ? invokeWithBody(command, input, headers, options ? options.onProgress : undefined)
        : invokeWithJson(command, input, headers));
    } catch (error) {
      throw typeof error === 'string' ? error : String(error && error.message ? error.message : error);
    }
  })();

  Object.defineProperty(window, 'kestruneDesktop', {
    value: Object.freeze({ invoke }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
