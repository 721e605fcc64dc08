// The benchmark page, run unchanged in the application and in the scheme floor: the round trip of a command
// without arguments, and saves of large bodies (invoke → reply), each size a few times; during one extra
// save of each size a probe keeps calling get_settings and records the longest round trip: how long the page
// waited, the engine's own latency under the upload included. Parameters: sizes (MiB, comma-separated), runs,
// trips, and tag, which names the program in every key the page posts (the driver runs the page in two
// programs).
"use strict";

E2E.run(async () => {
  const params = new URLSearchParams(location.search);
  const sizes = (params.get("sizes") || "16").split(",").map(Number);
  const runs = Number(params.get("runs") || 3);
  const trips = Number(params.get("trips") || 200);
  const tag = params.get("tag") || "run";
  const bridge = window.kestruneDesktop;
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const r = { roundTripMs: null, saves: {} };

  // Round trips: a warm-up, then ten batches in a row, each timed as a whole (the engine's clock is too
  // coarse for one call); the median of the batches' means, so one stall of the machine does not move it.
  for (let i = 0; i < 10; i++) await bridge.invoke("get_settings");
  const batchMeans = [];
  const perBatch = Math.max(1, Math.round(trips / 10));
  for (let batch = 0; batch < 10; batch++) {
    const started = performance.now();
    for (let i = 0; i < perBatch; i++) await bridge.invoke("get_settings");
    batchMeans.push((performance.now() - started) / perBatch);
  }
  r.roundTripMs = median(batchMeans);

  let serial = 0;
  for (const mib of sizes) {
    const body = E2E.patternBytes(mib * 1048576);
    const seconds = [];
    for (let run = 0; run < runs; run++) {
      await E2E.post(`bench.${tag}.before.${mib}.${run}`, true);
      await E2E.waitSignal(`bench.${tag}.go.${mib}.${run}`, 300);
      const started = performance.now();
      await bridge.invoke("save_sample", body, { headers: { "x-file-name": `bench-${mib}-${serial++}.bin` } });
      seconds.push((performance.now() - started) / 1000);
      await E2E.post(`bench.${tag}.after.${mib}.${run}`, true);
    }
    // One more save with the probe running beside it.
    let saving = true;
    let longest = 0;
    let probes = 0;
    const probe = (async () => {
      while (saving) {
        const started = performance.now();
        await bridge.invoke("get_settings");
        longest = Math.max(longest, performance.now() - started);
        probes++;
        await E2E.sleep(5);
      }
    })();
    await bridge.invoke("save_sample", body, { headers: { "x-file-name": `bench-${mib}-${serial++}.bin` } });
    saving = false;
    await probe;
    r.saves[mib] = { seconds: median(seconds), all: seconds, longestProbeMs: longest, probes };
  }
  await E2E.post(`bench.${tag}.result`, r);
  return r;
});
