// The benchmark page, run unchanged in the application and in the scheme floor: the round trip of a command
// without arguments, saves of a typical sample's size (invoke → reply, many times in a row), and saves of
// large bodies, each size a few times; during one extra save of each size a probe keeps calling get_settings
// and records the longest round trip: how long the page waited, the engine's own latency under the upload
// included. Parameters: small (MiB of the typical sample, 0 for none), smallRuns, sizes (MiB,
// comma-separated), runs, trips, and tag, which names the program in every key the page posts (the driver
// runs the page in several programs).
"use strict";

E2E.run(async () => {
  const params = new URLSearchParams(location.search);
  const sizes = (params.get("sizes") || "16").split(",").map(Number);
  const runs = Number(params.get("runs") || 3);
  const trips = Number(params.get("trips") || 200);
  const tag = params.get("tag") || "run";
  const small = Number(params.get("small") || 0);
  const smallRuns = Number(params.get("smallRuns") || 50);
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
  // Small saves: one part each, one after the other; the driver clears the library folder afterwards.
  if (small > 0) {
    const body = E2E.patternBytes(Math.round(small * 1048576));
    const seconds = [];
    for (let run = 0; run < smallRuns; run++) {
      const started = performance.now();
      await bridge.invoke("save_sample", body, { headers: { "x-file-name": `bench-small-${serial++}.bin` } });
      seconds.push((performance.now() - started) / 1000);
    }
    r.small = { seconds: median(seconds), all: seconds };
  }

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

  // Part forms: saves through copies of the page script that differ only in the part size and the number of
  // parts in flight (bench-part-forms.js, which the driver writes from the page script); per size, each run
  // takes every form in turn, so a change of load touches them all. The driver clears the library folder
  // after each save.
  const forms = (params.get("forms") || "").split(",").filter(Boolean);
  if (forms.length > 0) {
    await new Promise((resolve, reject) => {
      const script = document.createElement("script");
      script.src = "/kestrune/e2e/static/bench-part-forms.js";
      script.onload = resolve;
      script.onerror = () => reject(new Error("bench-part-forms.js did not load"));
      document.head.append(script);
    });
    const formSizes = (params.get("formSizes") || "256").split(",").map(Number);
    const formRuns = Number(params.get("formRuns") || 3);
    r.forms = {};
    for (const mib of formSizes) {
      const body = E2E.patternBytes(mib * 1048576);
      const seconds = Object.fromEntries(forms.map((form) => [form, []]));
      for (let run = 0; run < formRuns; run++) {
        for (const form of forms) {
          const { invoke } = window.kestruneBenchForms[form];
          const started = performance.now();
          await invoke("save_sample", body, { headers: { "x-file-name": `bench-form-${serial++}.bin` } });
          seconds[form].push((performance.now() - started) / 1000);
          await E2E.post(`bench.${tag}.form.${mib}.${form}.${run}`, true);
          await E2E.waitSignal(`bench.${tag}.formgo.${mib}.${form}.${run}`, 300);
        }
      }
      r.forms[mib] = Object.fromEntries(forms.map((form) => [form, median(seconds[form])]));
    }
  }
  await E2E.post(`bench.${tag}.result`, r);
  return r;
});
