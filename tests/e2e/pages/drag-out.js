// A native drag of a prepared sample, driven by the real pointer (the driver moves it with xdotool). Each
// phase prepares the sample, shows where the handle is, and reports the outcome of start_sample_drag.
"use strict";

E2E.run(async () => {
  const id = "2d9a7c15-e8b3-4f60-8c21-5a3e9b7d4f6c";
  const bytes = await E2E.fetchBytes("/kestrune/samples/hat-closed.wav");
  const handle = document.createElement("div");
  handle.textContent = "Drag me";
  Object.assign(handle.style, {
    position: "fixed", left: "200px", top: "200px", width: "160px", height: "120px", background: "#ff7a2f",
    display: "grid", placeItems: "center", userSelect: "none", cursor: "grab",
  });
  document.body.append(handle);
  // A file dropped back on the page must not be opened by the engine.
  for (const type of ["dragenter", "dragover", "drop"]) document.addEventListener(type, (event) => event.preventDefault());
  handle.addEventListener("dragstart", (event) => event.preventDefault());

  let press = null;
  let started = null;
  handle.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    press = { x: event.clientX, y: event.clientY };
  });
  document.addEventListener("mousemove", (event) => {
    if (!press || started || !(event.buttons & 1)) return;
    if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < 4) return;
    started = E2E.invoke("start_sample_drag", { sampleId: id }, undefined, 60000);
  });

  const r = { phases: {} };
  for (const phase of (E2E.params.get("phases") || "escape,inside,dropped,escape-after-drop").split(",")) {
    press = null;
    started = null;
    const seen = {};
    seen.prepared = await E2E.invoke("prepare_drag", bytes, { headers: { "x-sample-id": id, "x-file-name": "hat-closed.wav" } });
    seen.readyBefore = await E2E.invoke("has_drag_file", { sampleId: id });
    const box = handle.getBoundingClientRect();
    await E2E.post(`drag-out.ready.${phase}`, {
      x: box.left + box.width / 2, y: box.top + box.height / 2, innerWidth, innerHeight,
    });
    const deadline = Date.now() + 45000;
    while (!started && Date.now() < deadline) await E2E.sleep(50);
    seen.outcome = started ? await started : { ok: false, error: "the drag never started in the page" };
    seen.readyAfter = await E2E.invoke("has_drag_file", { sampleId: id });
    r.phases[phase] = seen;
    await E2E.post(`drag-out.done.${phase}`, seen);
    await E2E.waitSignal(`drag-out.checked.${phase}`, 60);  // the driver looks at the files first
  }
  return r;
});
