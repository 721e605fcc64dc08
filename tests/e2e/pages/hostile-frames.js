// Callers inside the trusted page that must be refused: iframes of other origins (another port, plain http,
// another host, an opaque origin) and requests without an Origin (images). The driver checks afterwards
// that nothing was written and nothing was opened.
"use strict";

E2E.run(async () => {
  const r = { frames: {}, images: {} };
  const here = location.origin;
  const frames = {};
  if (E2E.params.get("alt")) frames.otherPort = `https://localhost:${E2E.params.get("alt")}`;
  if (E2E.params.get("http")) frames.plainHttp = `http://localhost:${E2E.params.get("http")}`;
  if (E2E.params.get("www")) frames.otherHost = `https://www.localhost:${location.port || 443}`;

  const reports = new Map();
  window.addEventListener("message", (event) => {
    if (event.data && event.data.probe) reports.set(event.data.probe, { from: event.origin, ...event.data.result });
  });

  const stage = document.getElementById("stage");
  for (const [label, origin] of Object.entries(frames)) {
    const frame = document.createElement("iframe");
    frame.name = label;
    frame.src = `${origin}/kestrune/e2e/frame-probe`;
    stage.append(frame);
  }
  // An opaque origin: a KESTRUNE page in a sandbox without allow-same-origin.
  const sandboxed = document.createElement("iframe");
  sandboxed.name = "opaque";
  sandboxed.sandbox = "allow-scripts";
  sandboxed.src = `${here}/kestrune/e2e/frame-probe`;
  stage.append(sandboxed);
  const labels = [...Object.keys(frames), "opaque"];

  const deadline = Date.now() + 12000;
  while (Date.now() < deadline && labels.some((label) => !reports.has(label))) await E2E.sleep(100);
  for (const label of labels) r.frames[label] = reports.get(label) ?? { loaded: false };

  // GET requests without an Origin header.
  const images = {
    reset: "kestrune-ipc://localhost/reset_download_folder",
    openFolder: "kestrune-ipc://localhost/open_library_folder",
    openLink: "kestrune-ipc://localhost/open_external?url=https%3A%2F%2Fexample.com%2Ffrom-image",
  };
  for (const [label, src] of Object.entries(images)) {
    r.images[label] = await new Promise((resolve) => {
      const image = new Image();
      const timer = setTimeout(() => resolve("no answer"), 4000);
      image.onload = () => (clearTimeout(timer), resolve("loaded"));
      image.onerror = () => (clearTimeout(timer), resolve("error"));
      image.src = src;
    });
  }
  // The top page's own bridge still works after all that.
  r.bridgeAfter = await E2E.invoke("take_auth_code");
  return r;
});
