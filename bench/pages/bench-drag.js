// The drag start, measured from the page: a handle that calls start_sample_drag as soon as the left button
// is pressed on it (no movement first, as the drag floor starts on the press). Each run stages a small sample
// with prepare_drag (a drag that ends on the window itself deletes the file it wrote), shows where the handle
// is, and posts, once the drag has ended, the moment of the call on the system's real-time clock (milliseconds
// since 1970, with the engine's fraction) and the outcome. The driver presses, reads the moment the native
// drag began from the application's debug log, and releases. Parameters: runs, tag.
"use strict";

E2E.run(async () => {
  const runs = Number(E2E.params.get("runs") || 10);
  const tag = E2E.params.get("tag") || "drag";
  const sampleId = "0b5e55ed-d2a6-4000-8000-00000000d2a6";
  const handle = document.createElement("div");
  handle.textContent = "Drag me";
  Object.assign(handle.style, {
    position: "fixed", left: "200px", top: "200px", width: "160px", height: "120px", background: "#ff7a2f",
    display: "grid", placeItems: "center", userSelect: "none", cursor: "grab",
  });
  document.body.append(handle);
  handle.addEventListener("dragstart", (event) => event.preventDefault());

  let pending = null;
  handle.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || !pending || pending.call) return;
    event.preventDefault();
    const calledAt = performance.timeOrigin + performance.now();
    pending.call = E2E.invoke("start_sample_drag", { sampleId }, undefined, 30000);
    pending.calledAt = calledAt;
  });

  const r = { runs: [] };
  for (let run = 0; run < runs; run++) {
    const prepared = await E2E.invoke("prepare_drag", E2E.patternBytes(6000 + run), {
      headers: { "x-sample-id": sampleId, "x-file-name": `bench-drag-${run}.wav` },
    });
    if (!prepared.ok) throw new Error(`prepare_drag: ${prepared.error}`);
    pending = {};
    const box = handle.getBoundingClientRect();
    await E2E.post(`bench.${tag}.ready.${run}`, {
      x: box.left + box.width / 2, y: box.top + box.height / 2, innerWidth, innerHeight,
    });
    const deadline = Date.now() + 30000;
    while (!pending.call && Date.now() < deadline) await E2E.sleep(20);
    const outcome = pending.call ? await pending.call : { ok: false, error: "the page saw no press" };
    const seen = { calledAt: pending.calledAt, outcome };
    r.runs.push(seen);
    await E2E.post(`bench.${tag}.done.${run}`, seen);
  }
  await E2E.post(`bench.${tag}.result`, r);
  return r;
});
