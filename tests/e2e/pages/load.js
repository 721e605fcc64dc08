// Load: 10,000 small calls in one burst, then 50 saves of 16 MiB at once, each of its own bytes. The page
// reports how every call ended; the driver checks the files on disk against the SHA-256 sent.
"use strict";

E2E.run(async () => {
  const bridge = window.kestruneDesktop;
  const r = {};
  const burst = Number(E2E.params.get("burst") || 10000);
  const saves = Number(E2E.params.get("saves") || 50);
  const saveBytes = Number(E2E.params.get("mib") || 16) * 1048576;

  // The burst: two cheap commands in turn, so a reply that reached the wrong call would show (settings are an
  // object, the sign-in code is null while none waits).
  let started = performance.now();
  const settled = new Array(burst).fill(0);
  const calls = [];
  for (let i = 0; i < burst; i++) {
    const command = i % 2 ? "get_settings" : "take_auth_code";
    calls.push(bridge.invoke(command).then(
      (value) => { settled[i]++; return { ok: true, value }; },
      (error) => { settled[i]++; return { ok: false, error: String(error) }; }));
  }
  const outcomes = await Promise.all(calls);
  r.burst = {
    calls: burst,
    ms: Math.round(performance.now() - started),
    settledOnce: settled.filter((n) => n === 1).length,
    rightReplies: outcomes.filter((o, i) => o.ok && (i % 2 ? (o.value && typeof o.value === "object" &&
                                                                  "version" in o.value)
                                                               : o.value === null)).length,
    failures: outcomes.filter((o) => !o.ok).slice(0, 5).map((o) => o.error),
  };

  // The saves: every buffer its own pattern, all sent at once.
  const buffers = [];
  const sha = [];
  for (let i = 0; i < saves; i++) {
    buffers.push(E2E.patternBytes(saveBytes, 0x9e3779b9 + i));
    sha.push(await E2E.sha256(buffers[i]));
  }
  await E2E.post("load-saves-begin", { saves });
  started = performance.now();
  const saved = await Promise.all(buffers.map((bytes, i) =>
    E2E.invoke("save_sample", bytes, { headers: { "x-file-name": `load-${String(i).padStart(2, "0")}.bin` } },
               600000)));
  r.saves = {
    ms: Math.round(performance.now() - started),
    results: saved.map((o, i) => ({ ok: o.ok, value: o.value, error: o.error, bytes: saveBytes, sha256: sha[i] })),
  };
  buffers.length = 0;
  return r;
});
