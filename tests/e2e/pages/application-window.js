// The window acts as an application's: while a 256 MiB save is under way the driver presses a browser's
// reload, history and zoom keys, the mouse's back and forward buttons, and opens the context menu on the
// page and in a text field; the save must complete whole and the page stay. Then the page asks for
// permissions (camera, location, notifications), which must be denied with no dialog, and starts downloads,
// which must write nothing.
"use strict";

E2E.run(async () => {
  // The page's width in CSS pixels: a zoom of the page changes it (the engine's zoom leaves devicePixelRatio).
  const scale = () => ({ width: window.innerWidth, height: window.innerHeight });
  const r = { start: location.href, scaleBefore: scale() };
  const field = document.createElement("input");
  field.id = "field";
  field.value = "some text";
  field.style.cssText = "position:fixed; left:20px; top:20px; width:300px; height:40px;";
  document.body.append(field);

  const big = E2E.patternBytes(256 * 1048576);
  // The driver gets the window ready first, so that its keys meet the save in flight.
  await E2E.post("application-window.ready", true);
  await E2E.waitSignal("application-window.go", 60);
  let firstPartAnswered;
  const started = new Promise((resolve) => (firstPartAnswered = resolve));
  const save = E2E.invoke("save_sample", new Blob([big]), {
    headers: { "x-file-name": "during-keys-256MiB.bin" },
    onProgress: () => firstPartAnswered(),
  }, 300000);
  await Promise.race([started, E2E.sleep(60000)]);
  let saveDone = false;
  save.then(() => (saveDone = true));
  await E2E.post("application-window.keys", { field: field.getBoundingClientRect().toJSON() });
  // The reload and history keys and buttons come first, all at once, so they meet the save in flight.
  await E2E.waitSignal("application-window.history-keys-done", 120);
  r.saveInFlightAtHistoryKeys = !saveDone;
  await E2E.waitSignal("application-window.page-menu-done", 120);
  r.saveInFlightAtPageMenu = !saveDone;
  r.keysDone = await E2E.waitSignal("application-window.keys-done", 120);
  r.scaleAfter = scale();
  r.save = await save;
  r.save.sent = { bytes: big.byteLength, sha256: await E2E.sha256(big) };
  r.stayedAt = location.href;

  const settle = (promise, ms = 5000) => Promise.race([promise, E2E.sleep(ms).then(() => "no answer")]);
  r.camera = await settle(navigator.mediaDevices
    ? navigator.mediaDevices.getUserMedia({ video: true, audio: true }).then(() => "granted", (e) => e.name)
    : Promise.resolve("no mediaDevices"));
  r.location = await settle(new Promise((resolve) => navigator.geolocation.getCurrentPosition(
    () => resolve("granted"), (e) => resolve(`error ${e.code}`), { timeout: 4000 })));
  r.notifications = await settle(typeof Notification === "function"
    ? Notification.requestPermission() : Promise.resolve("no Notification"));
  r.locationState = await settle(navigator.permissions
    ? navigator.permissions.query({ name: "geolocation" }).then((s) => s.state, (e) => String(e))
    : Promise.resolve("no permissions API"));

  // Downloads: a link with "download" to a server file and to a blob.
  const link = (href, name) => {
    const a = document.createElement("a");
    a.href = href;
    a.download = name;
    document.body.append(a);
    a.click();
  };
  link("/kestrune/samples/kick-deep.wav", "refused-server-download.wav");
  link(URL.createObjectURL(new Blob(["not to be written"])), "refused-blob-download.txt");
  // A frame of another site whose answer is an attachment.
  const frame = document.createElement("iframe");
  frame.src = `https://localhost:${E2E.params.get("alt")}/elsewhere/attachment`;
  document.body.append(frame);
  await E2E.sleep(2000);
  r.stayedAtAfterDownloads = location.href;
  r.bridgeAfter = await E2E.invoke("take_auth_code");
  return r;
});
