// Native drags of staged samples, one phase after the other, each driven by the real pointer (the driver
// moves it with xdotool and drops where the phase says). A phase stages its own sample first unless it
// drags what an earlier phase left behind; it then shows where the handle is and reports what
// start_sample_drag and has_drag_file answered. A busy phase, while its drag runs, also opens two folder
// pickers and reports whether other commands still answer (the driver then ends the application).
"use strict";

E2E.run(async () => {
  // [{name, id, prepare, seed, busy}]
  const phases = JSON.parse(E2E.params.get("phases") || "[]");
  const handle = document.createElement("div");
  handle.textContent = "Drag me";
  Object.assign(handle.style, {
    position: "fixed", left: "200px", top: "200px", width: "160px", height: "120px", background: "#ff7a2f",
    display: "grid", placeItems: "center", userSelect: "none", cursor: "grab",
  });
  document.body.append(handle);
  // The engine's own drag of the element must not replace the native one.
  handle.addEventListener("dragstart", (event) => event.preventDefault());

  let press = null;
  let started = null;
  let current = null;
  handle.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    press = { x: event.clientX, y: event.clientY };
  });
  document.addEventListener("mousemove", (event) => {
    if (!press || started || !current || !(event.buttons & 1)) return;
    if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < 4) return;
    started = E2E.invoke("start_sample_drag", { sampleId: current.id }, undefined, 60000);
    if (current.busy) busyWhileDragging(current);
  });

  // Two pickers and the drag wait for the user; the other commands must still answer.
  async function busyWhileDragging(phase) {
    const pickers = [E2E.invoke("choose_download_folder", undefined, undefined, 60000),
                     E2E.invoke("choose_download_folder", undefined, undefined, 60000)];
    await E2E.sleep(1500);
    const busy = { prepared: phase.prepared, pickersSettled: false };
    busy.hasDragFile = await E2E.invoke("has_drag_file", { sampleId: phase.id }, undefined, 10000);
    busy.settings = await E2E.invoke("get_settings", undefined, undefined, 10000);
    busy.thirdTask = await E2E.invoke("start_sample_drag", { sampleId: "0badc0de-0000-4000-8000-000000000000" },
                                      undefined, 10000);
    Promise.race(pickers).then(() => { busy.pickersSettled = true; });
    await E2E.sleep(100);
    await E2E.post(`drag-outcomes.busy.${phase.name}`, busy);
  }

  const r = { phases: {} };
  for (const phase of phases) {
    press = null;
    started = null;
    current = phase;
    const seen = {};
    if (phase.prepare) {
      const bytes = E2E.patternBytes(6000 + phase.seed, 0x5eed0000 + phase.seed);
      seen.prepared = await E2E.invoke("prepare_drag", bytes, {
        headers: { "x-sample-id": phase.id, "x-file-name": `${phase.name}.wav` },
      });
      phase.prepared = seen.prepared;
    }
    seen.readyBefore = await E2E.invoke("has_drag_file", { sampleId: phase.id });
    const box = handle.getBoundingClientRect();
    await E2E.post(`drag-outcomes.ready.${phase.name}`, {
      x: box.left + box.width / 2, y: box.top + box.height / 2, innerWidth, innerHeight,
    });
    const deadline = Date.now() + 45000;
    while (!started && Date.now() < deadline) await E2E.sleep(50);
    seen.outcome = started ? await started : { ok: false, error: "the drag never started in the page" };
    seen.readyAfter = await E2E.invoke("has_drag_file", { sampleId: phase.id });
    r.phases[phase.name] = seen;
    await E2E.post(`drag-outcomes.done.${phase.name}`, seen);
  }
  return r;
});
