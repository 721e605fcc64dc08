// Shared helpers of the check pages: calls through the desktop bridge that always settle, reporting to
// the service's control channel, and waiting for the driver.
"use strict";

const E2E = (() => {
  const name = location.pathname.split("/").pop();
  const params = new URLSearchParams(location.search);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  function log(...parts) {
    const line = parts.map((part) => (typeof part === "string" ? part : JSON.stringify(part))).join(" ");
    const pre = document.getElementById("log");
    if (pre) pre.textContent += `${line}\n`;
  }

  // Posts a JSON value under `key`; `base` sends it to another origin's control channel.
  async function post(key, value, base = "") {
    for (let attempt = 0; attempt < 10; attempt++) {
      try {
        // text/plain keeps the request simple, so a cross-origin post needs no preflight.
        const reply = await fetch(`${base}/e2e/results/${key}`, {
          method: "POST",
          headers: { "content-type": "text/plain" },
          body: JSON.stringify(value),
        });
        if (reply.ok) return true;
      } catch (error) {
        log("post failed", String(error));
      }
      await sleep(250);
    }
    return false;
  }

  // One command through window.kestruneDesktop.invoke. Never throws: gives {ok, value} or {ok: false, error},
  // with the time taken, and gives up after `timeoutMs`.
  async function invoke(command, input, options, timeoutMs = 30000) {
    const bridge = window.kestruneDesktop;
    if (!bridge || typeof bridge.invoke !== "function") return { ok: false, error: "no bridge", noBridge: true };
    const started = performance.now();
    let timer;
    const timeout = new Promise((resolve) => {
      timer = setTimeout(() => resolve({ ok: false, error: `no reply within ${timeoutMs} ms`, timeout: true }),
                         timeoutMs);
    });
    const call = (async () => {
      try {
        return { ok: true, value: await bridge.invoke(command, input, options) };
      } catch (error) {
        return typeof error === "string"
          ? { ok: false, error }
          : { ok: false, error: String(error), errorType: typeof error };
      }
    })();
    const outcome = await Promise.race([call, timeout]);
    clearTimeout(timer);
    outcome.ms = Math.round(performance.now() - started);
    log(command, JSON.stringify(outcome).slice(0, 400));
    return outcome;
  }

  // Waits until the driver raises `key`; gives its value, or null after `seconds`.
  async function waitSignal(key, seconds = 60) {
    const deadline = Date.now() + seconds * 1000;
    while (Date.now() < deadline) {
      const wait = Math.max(1, Math.min(20, Math.ceil((deadline - Date.now()) / 1000)));
      try {
        const reply = await fetch(`/e2e/signal/${key}?wait=${wait}`, { cache: "no-store" });
        const answer = await reply.json();
        if (answer.raised) return answer.value;
      } catch (error) {
        await sleep(300);
      }
    }
    return null;
  }

  async function sha256(bytes) {
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    return [...digest].map((byte) => byte.toString(16).padStart(2, "0")).join("");
  }

  // Bytes that look random but are the same on every run (xorshift32).
  function patternBytes(length, seed = 0x2545f491) {
    const bytes = new Uint8Array(length);
    const words = new Uint32Array(bytes.buffer, 0, length >>> 2);
    let x = seed >>> 0;
    for (let i = 0; i < words.length; i++) {
      x ^= x << 13;
      x >>>= 0;
      x ^= x >>> 17;
      x ^= x << 5;
      x >>>= 0;
      words[i] = x;
    }
    for (let i = words.length * 4; i < length; i++) bytes[i] = i & 0xff;
    return bytes;
  }

  async function fetchBytes(path) {
    const reply = await fetch(path);
    if (!reply.ok) throw new Error(`${path}: ${reply.status}`);
    return reply.arrayBuffer();
  }

  // Valid input for every command, so that only a check of the calling page can refuse the call.
  function validCalls() {
    const id = "6f1c2a9e-3b47-4d8a-9e52-0c7d41a8b3f1";
    const body = new TextEncoder().encode("RIFF not really a sample");
    return [
      ["get_settings", undefined, undefined],
      ["set_duplicate_mode", { mode: "reuse_identical" }, undefined],
      ["choose_download_folder", undefined, undefined],
      ["reset_download_folder", undefined, undefined],
      ["open_library_folder", undefined, undefined],
      ["save_sample", body, { headers: { "x-file-name": "intruder.wav" } }],
      ["prepare_drag", body, { headers: { "x-sample-id": id, "x-file-name": "intruder.wav" } }],
      ["has_drag_file", { sampleId: id }, undefined],
      ["start_sample_drag", { sampleId: id }, undefined],
      ["take_auth_code", undefined, undefined],
      ["open_external", { url: "https://example.com/from-untrusted-page" }, undefined],
    ];
  }

  // Calls every command with valid input; a command that wrongly went ahead could open the picker or start a
  // drag, so no call is waited for long.
  async function callEverything() {
    const replies = {};
    for (const [command, input, options] of validCalls()) {
      replies[command] = await invoke(command, input, options, 8000);
    }
    return replies;
  }

  // Runs a check once the page has loaded, posts {page, result} under the page's name, then goes back to
  // the start page (or to ?home=…) unless `stay` is set.
  function run(body, { stay = false } = {}) {
    window.addEventListener("load", async () => {
      let result;
      try {
        result = await body();
      } catch (error) {
        result = { harnessError: String((error && error.stack) || error) };
      }
      await post(name, { page: location.href, result });
      if (!stay) location.href = params.get("home") || "/kestrune";
    });
  }

  return {
    name, params, sleep, log, post, invoke, waitSignal, sha256, patternBytes, fetchBytes, callEverything, run,
  };
})();
