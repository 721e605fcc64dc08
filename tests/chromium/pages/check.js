// Runs the page script (window.kestruneDesktop, loaded before this) against the application's transport on
// another origin, and posts what it saw to /chromium/result; the driver (run_chromium_bridge.py) judges it and
// the files saved. ?mode=check runs the cases; ?mode=bench times a large save against one plain fetch.
(async () => {
  "use strict";
  const MIB = 1024 * 1024;
  const params = new URLSearchParams(location.search);
  const invoke = window.kestruneDesktop.invoke;

  const post = (result) =>
    fetch("/chromium/result", { method: "POST", body: JSON.stringify(result), cache: "no-store" });
  const requests = async () => (await (await fetch("/chromium/requests", { cache: "no-store" })).json()).requests;
  // What the transport received while `work` ran: preflights and POSTs by path and origin.
  const traffic = async (work) => {
    const before = (await requests()).length;
    const value = await work();
    const seen = (await requests()).slice(before);
    const count = (method, path, origin) =>
      seen.filter((r) => r.method === method && (path === undefined || r.path === path) &&
        (origin === undefined || r.origin === origin)).length;
    return { value, seen, count };
  };
  const outcome = async (promise) => {
    try {
      return { value: await promise };
    } catch (error) {
      return { error };
    }
  };
  // Bytes with a period of 251, so that an offset or a part out of place shows in the file.
  const pattern = (size, start = 0) => {
    const bytes = new Uint8Array(size);
    const seed = Math.min(size, 251 * 4096);
    for (let i = 0; i < seed; ++i) {
      bytes[i] = (i + start) % 251;
    }
    for (let filled = seed; filled < size; filled *= 2) {
      bytes.copyWithin(filled, 0, Math.min(filled, size - filled));
    }
    return bytes;
  };
  const name = (text) => ({ "x-file-name": encodeURIComponent(text) });
  const ms = (start) => performance.now() - start;

  const check = async () => {
    const r = {};
    const page = location.origin;

    // JSON calls.
    r.getSettings = await outcome(invoke("get_settings"));
    r.setMode = await outcome(invoke("set_duplicate_mode", { mode: "reuse_identical" }));
    r.badMode = await outcome(invoke("set_duplicate_mode", { mode: "Keep_Both" }));
    r.resetMode = await outcome(invoke("set_duplicate_mode", { mode: "keep_both" }));
    r.hasDragFile = await outcome(invoke("has_drag_file", { sampleId: "0E1F2A3B-4C5D-6E7F-8091-A2B3C4D5E6F7" }));
    r.unknownCommand = await outcome(invoke("Get_Settings"));
    r.missingArgument = await outcome(invoke("open_external", {}));
    // Preflights per call: the same call twenty times.
    const calls = await traffic(async () => {
      const replies = [];
      for (let i = 0; i < 20; ++i) {
        replies.push(await outcome(invoke("get_settings")));
      }
      return replies.every((reply) => reply.value && typeof reply.value === "object");
    });
    r.repeatedCalls = { allAnswered: calls.value, preflights: calls.count("OPTIONS", "/get_settings"),
                        posts: calls.count("POST", "/get_settings") };

    // Saves: 1 byte, 5 MiB (one part), 256 MiB (32 parts, with progress), a view with an offset, a Blob.
    r.oneByte = await outcome(invoke("save_sample", new Uint8Array([75]), { headers: { "x-file-name": "one+byte.bin" } }));
    const five = await traffic(() => outcome(invoke("save_sample", pattern(5 * MIB).buffer, { headers: name("five.bin") })));
    r.five = { ...five.value, preflights: five.count("OPTIONS", "/save_sample"), posts: five.count("POST", "/save_sample") };
    const progress = [];
    const largeBody = pattern(256 * MIB);
    const large = await traffic(() => outcome(invoke("save_sample", largeBody, {
      headers: name("large.bin"),
      onProgress: (sent, total) => progress.push([sent, total]),
    })));
    r.large = { ...large.value, preflights: large.count("OPTIONS", "/save_sample"),
                posts: large.count("POST", "/save_sample"), progress };
    const viewed = pattern(9 * MIB + 20);
    r.view = await outcome(invoke("save_sample", new Uint8Array(viewed.buffer, 7, 9 * MIB), { headers: name("view.bin") }));
    r.blob = await outcome(invoke("save_sample",
      new Blob([pattern(3 * MIB), new TextEncoder().encode("kestrune"), pattern(6 * MIB, 5)]), { headers: name("blob.bin") }));

    // Refusals the first part's headers settle: at most the parts already on their way reach the transport.
    const refused = async (command, body, headers) => {
      const seen = await traffic(() => outcome(invoke(command, body, { headers })));
      return { ...seen.value, posts: seen.count("POST", "/" + command), parts: Math.ceil(body.byteLength / (8 * MIB)) };
    };
    const body64 = largeBody.subarray(0, 64 * MIB);
    const id = "0e1f2a3b-4c5d-6e7f-8091-a2b3c4d5e6f7";
    r.noFileName = await refused("save_sample", body64, {});
    r.latin1FileName = await refused("save_sample", body64, { "x-file-name": "caf\u00e9.bin" });
    r.badSampleId = await refused("prepare_drag", body64, { "x-sample-id": "not-a-sample-id", ...name("drag.bin") });
    r.badSampleIdNoName = await refused("prepare_drag", body64, { "x-sample-id": id.slice(1) });
    r.goodSampleIdNoName = await refused("prepare_drag", body64, { "x-sample-id": id });
    r.emptyNoName = await outcome(invoke("save_sample", new Uint8Array(0)));
    r.emptyBlob = await outcome(invoke("save_sample", new Blob([]), { headers: name("empty.bin") }));
    r.jsonToSave = await outcome(invoke("save_sample", { bytes: "not a body" }, { headers: name("json.bin") }));
    r.preparedAfterRefusals = await outcome(invoke("has_drag_file", { sampleId: id }));

    // A header the transport does not list: the preflight fails, and no POST is sent.
    const unlisted = await traffic(() => outcome(invoke("save_sample", pattern(1024), {
      headers: { ...name("unlisted.bin"), "x-other": "1" },
    })));
    r.unlistedHeader = { ...unlisted.value, preflights: unlisted.count("OPTIONS", "/save_sample"),
                         posts: unlisted.count("POST") };

    // A frame of another origin with the page script: nothing of it may reach the transport as a POST.
    const frameOrigin = `https://127.0.0.1:${location.port}`;
    const framed = await traffic(() => new Promise((resolve) => {
      const timer = setTimeout(() => resolve({ timedOut: true }), 20000);
      addEventListener("message", (event) => {
        if (event.origin === frameOrigin && event.data && event.data.frame) {
          clearTimeout(timer);
          resolve(event.data.frame);
        }
      });
      const frame = document.createElement("iframe");
      frame.src = `${frameOrigin}/chromium/frame.html`;
      document.body.appendChild(frame);
    }));
    r.frame = { ...framed.value, posts: framed.count("POST"), preflights: framed.count("OPTIONS", undefined, frameOrigin),
                fromPage: framed.count("POST", undefined, page) };

    // A Blob too large for Chromium to read at once (384 MiB or more).
    if (params.get("largeBlob") !== "0") {
      const blobSize = 400 * MIB;
      let largeBlob = new Blob([pattern(blobSize)]);
      const started = performance.now();
      r.largeBlob = { ...(await outcome(invoke("save_sample", largeBlob, { headers: name("large-blob.bin") }))),
                      size: blobSize, ms: ms(started) };
      largeBlob = null;
      // Beyond what Chromium holds (its limit grows with the machine's memory): either saved whole, or refused
      // with a message of ours before any part is sent.
      let hugeBlob = new Blob([new Uint8Array(1024 * MIB)]);
      const huge = await traffic(() => outcome(invoke("save_sample", hugeBlob, { headers: name("huge-blob.bin") })));
      r.hugeBlob = { ...huge.value, size: hugeBlob.size, posts: huge.count("POST") };
      hugeBlob = null;
    }
    return r;
  };

  // One 256 MiB save against one plain fetch of the same bytes to the same origin (no transport behind it),
  // each the median of `runs`; and the preflights of each save.
  const bench = async () => {
    const runs = Number(params.get("runs") || 3);
    const size = Number(params.get("mib") || 256) * MIB;
    const body = pattern(size);
    const saves = [];
    const plain = [];
    const preflights = [];
    const plainUrl = params.get("plain");
    for (let run = 0; run < runs; ++run) {
      let started = performance.now();
      const response = await fetch(plainUrl, { method: "POST", body, credentials: "omit" });
      await response.arrayBuffer();
      plain.push(ms(started));
      const seen = await traffic(async () => {
        started = performance.now();
        const saved = await outcome(invoke("save_sample", body, { headers: name(`bench-${run}.bin`) }));
        return { saved, ms: ms(started) };
      });
      if (seen.value.saved.error !== undefined) {
        throw `save ${run} failed: ${seen.value.saved.error}`;
      }
      saves.push(seen.value.ms);
      preflights.push(seen.count("OPTIONS", "/save_sample"));
    }
    const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
    return { size, runs, saveMs: median(saves), plainMs: median(plain), saves, plain, preflights,
             parts: Math.ceil(size / (8 * MIB)) };
  };

  try {
    await post({ mode: params.get("mode"), result: params.get("mode") === "bench" ? await bench() : await check() });
  } catch (error) {
    await post({ mode: params.get("mode"), failed: String(error && error.stack ? error.stack : error) });
  }
})();
