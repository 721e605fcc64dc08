// A frame of another origin moves the top level during 256 MiB saves: without a user action (nothing may
// open, the save must complete) and on the user's click inside it (the browser opens, the save completes).
// After a flood of synthetic clicks and cancelled navigations, the user clicks the frame's own mail link (a frame's navigation: nothing opens), a mail link of the top
// document (the mail program opens) and a link that the page
// cancels to open it with open_external (one browser open), which a frame then follows (it loads in the frame,
// nothing more opens). The window itself never requests an outside page the top level was refused.
"use strict";

E2E.run(async () => {
  const r = { start: location.href };
  const other = `https://localhost:${E2E.params.get("alt")}`;
  const busted = `${other}/elsewhere/busted`;
  const messages = [];
  window.addEventListener("message", (event) => {
    if (event.data && event.data.bustingFrame) messages.push(event.data.bustingFrame);
  });
  const waitMessage = async (word, ms) => {
    const deadline = Date.now() + ms;
    while (Date.now() < deadline && !messages.includes(word)) await E2E.sleep(50);
    return messages.includes(word);
  };
  const place = (element, css) => {
    element.style.cssText = `position:fixed; ${css}`;
    document.body.append(element);
    return element;
  };
  const frame = document.createElement("iframe");
  frame.src = `${other}/elsewhere/e2e/busting-frame?clickTo=${encodeURIComponent(`${busted}?from=click`)}`;
  place(frame, "left:20px; top:120px; width:400px; height:200px; border:0;");
  r.frameLoaded = await waitMessage("loaded", 15000);

  const saveDuring = async (name, during) => {
    const big = E2E.patternBytes(256 * 1048576, name.length);
    let firstPartAnswered;
    const started = new Promise((resolve) => (firstPartAnswered = resolve));
    const save = E2E.invoke("save_sample", new Blob([big]), {
      headers: { "x-file-name": name },
      onProgress: () => firstPartAnswered(),
    }, 300000);
    await Promise.race([started, E2E.sleep(60000)]);
    await during();
    const outcome = await save;
    outcome.sent = { bytes: big.byteLength, sha256: await E2E.sha256(big) };
    return outcome;
  };

  r.withoutClick = await saveDuring("busting-no-click-256MiB.bin", async () => {
    frame.contentWindow.postMessage({ bust: `${busted}?from=no-click` }, "*");
    r.tried = await waitMessage("tried", 5000);
  });
  r.stayedAfterNoClick = location.href;

  const rect = (element) => element.getBoundingClientRect().toJSON();
  r.withClick = await saveDuring("busting-click-256MiB.bin", async () => {
    await E2E.post("frame-busting.click-frame", rect(frame));
    r.clicked = await waitMessage("clicked", 20000);
  });
  r.stayedAfterClick = location.href;

  const mail = document.createElement("a");
  mail.href = "mailto:clicked@example.org?subject=By%20the%20user";
  mail.textContent = "mail link";
  place(mail, "left:20px; top:20px; font-size:28px;");
  const cancelled = document.createElement("a");
  cancelled.href = `${other}/elsewhere/cancelled-click`;
  cancelled.textContent = "cancelled link";
  place(cancelled, "left:20px; top:60px; font-size:28px;");
  cancelled.addEventListener("click", (event) => {
    event.preventDefault();
    r.openExternal = E2E.invoke("open_external", { url: cancelled.href });
  });
  // A flood of what used to make notices before the user's clicks: synthetic clicks on links, cancelled and
  // not, and navigations the page takes back. None may push out the notice of the user's own click.
  const flood = document.createElement("a");
  flood.addEventListener("click", (event) => event.preventDefault());
  for (let i = 0; i < 64; i++) {
    flood.href = `${other}/elsewhere/flood?${i}`;
    flood.click();
  }
  if (window.navigation) {
    const takeBack = (event) => event.preventDefault();
    navigation.addEventListener("navigate", takeBack);
    for (let i = 0; i < 64; i++) navigation.navigate(`${location.pathname}?flood=${i}`).finished.catch(() => {});
    navigation.removeEventListener("navigate", takeBack);
  }
  await E2E.post("frame-busting.click-links", { frame: rect(frame), mail: rect(mail), cancelled: rect(cancelled) });
  await E2E.waitSignal("frame-busting.links-clicked", 60);
  await E2E.sleep(500);
  if (r.openExternal) r.openExternal = await r.openExternal;
  // A frame follows the cancelled link within seconds: a frame's navigation, which loads in the frame.
  const follower = place(document.createElement("iframe"), "left:500px; top:120px; width:200px; height:100px;");
  follower.src = cancelled.href;
  await E2E.sleep(1500);
  r.stayedAtEnd = location.href;
  r.bridgeAfter = await E2E.invoke("take_auth_code");
  return r;
});
