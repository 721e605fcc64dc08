// Frames on the trusted page whose addresses the window would hand to the browser at the top level: a page
// of another origin (it loads in its frame), a mail link followed inside it, the frame leaving for another
// outside page (it loads there too), an injected frame with a mail address, a frame of a site that cannot
// be reached. The driver checks that the system opener was asked for nothing.
"use strict";

E2E.run(async () => {
  const r = { start: location.href };
  const reports = [];
  window.addEventListener("message", (event) => {
    if (event.data && event.data.outsideFrame) reports.push({ from: event.origin, ...event.data });
  });
  const waitFor = async (test, ms) => {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline) {
      const found = reports.find(test);
      if (found) return found;
      await E2E.sleep(100);
    }
    return null;
  };
  const stage = document.getElementById("stage");
  const addFrame = (name, src) => {
    const frame = document.createElement("iframe");
    frame.name = name;
    frame.src = src;
    stage.append(frame);
    return frame;
  };

  const other = `https://localhost:${E2E.params.get("alt")}`;
  const outside = addFrame("outside", `${other}/elsewhere/e2e/outside-frame`);
  r.loaded = await waitFor((seen) => seen.loaded, 15000);
  if (r.loaded) {
    outside.contentWindow.postMessage({ follow: "mailto:frame@example.org?subject=From%20a%20frame" }, "*");
    r.followed = await waitFor((seen) => seen.followed, 8000);
    const port = location.port ? `:${location.port}` : "";
    outside.contentWindow.postMessage({ leaveFor: `https://localhost${port}/elsewhere?from=frame` }, "*");
  }
  addFrame("injectedMail", "mailto:injected@example.org");
  addFrame("unreachable", "https://unreachable.invalid/framed");
  await E2E.sleep(2500);
  r.stayedAt = location.href;
  r.bridgeAfter = await E2E.invoke("take_auth_code");
  return r;
});
