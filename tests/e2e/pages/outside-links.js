// Outside links leave through the system opener only: the window itself never requests them. The mail links
// here are clicked by script, without the user, and open nothing. The page
// clicks links to a second local site (the service's other https port, which counts every request it gets),
// submits a form there, sets its own address there by script, asks open_external for one, points a frame at
// an address the frame rule refuses, and does most of that again while a 64 MiB save is in flight, which must
// still complete with every byte in place.
"use strict";

E2E.run(async () => {
  const r = { start: location.href };
  const other = `https://localhost:${E2E.params.get("alt")}/elsewhere/outside-target`;
  const stage = document.getElementById("stage");
  const click = (address, label, target) => {
    const link = document.createElement("a");
    link.href = address;
    link.textContent = label;
    if (target) link.target = target;
    stage.append(link);
    link.click();
  };
  const submit = (action, query) => {
    const form = document.createElement("form");
    form.action = action;
    form.method = "get";
    const field = document.createElement("input");
    field.name = "q";
    field.value = query;
    form.append(field);
    stage.append(form);
    form.requestSubmit();
  };
  const refusedFrame = (address) => {
    const frame = document.createElement("iframe");
    frame.src = address;
    stage.append(frame);
  };

  click(`${other}?from=click`, "outside link");
  await E2E.sleep(1000);
  click(`${other}?from=click-top`, "outside link to the top level", "_top");
  await E2E.sleep(1000);
  submit(other, "kick drum");
  await E2E.sleep(1000);
  location.assign(`${other}?from=script`);
  await E2E.sleep(1000);
  // A link of the top document that names a frame navigates that frame, which may show an outside page.
  const side = document.createElement("iframe");
  side.name = "side";
  stage.append(side);
  click(`https://localhost:${E2E.params.get("alt")}/elsewhere/framed-by-name`, "link into a frame", "side");
  await E2E.sleep(1000);
  click("mailto:links@example.org?subject=Outside%20links", "mail link");
  await E2E.sleep(1000);
  r.openExternal = await E2E.invoke("open_external", { url: `${other}?from=open-external` });
  refusedFrame(`ftp://localhost:${E2E.params.get("alt")}/elsewhere/outside-target?from=frame`);
  await E2E.sleep(1000);
  r.stayedAt = location.href;

  // The same three while a save is under way: they start once its first part has been answered.
  const big = E2E.patternBytes(64 * 1048576);
  let firstPartAnswered;
  const started = new Promise((resolve) => (firstPartAnswered = resolve));
  const save = E2E.invoke("save_sample", new Blob([big]), {
    headers: { "x-file-name": "in-flight-64MiB.bin" },
    onProgress: () => firstPartAnswered(),
  }, 180000);
  await Promise.race([started, E2E.sleep(60000)]);
  click(`${other}?from=click-during-save`, "outside link during a save");
  click("mailto:links@example.org?subject=During%20a%20save", "mail link during a save");
  // A later navigation started in the same task would replace the mail link's, as in any browser.
  await E2E.sleep(300);
  location.assign(`${other}?from=script-during-save`);
  refusedFrame(`ftp://localhost:${E2E.params.get("alt")}/elsewhere/outside-target?from=frame-during-save`);
  r.save = await save;
  r.save.sent = { bytes: big.byteLength, sha256: await E2E.sha256(big) };
  r.stayedAtAfterSave = location.href;
  r.bridgeAfter = await E2E.invoke("take_auth_code");
  return r;
});
