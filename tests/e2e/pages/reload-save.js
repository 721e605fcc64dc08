// A reload in the middle of a 1 GiB save, then two 1 GiB saves at once from the reloaded page. The call of
// the document that went away must end with it, and its share of the 2 GiB budget for calls in flight with
// it, so that both saves of the new document are taken and complete.
"use strict";

E2E.run(async () => {
  const GiB = 1024 * 1024 * 1024;
  const body = E2E.patternBytes(GiB);
  const walkedAway = sessionStorage.getItem("reload-save.sent");
  if (walkedAway === null) {
    let leaving = false;
    E2E.invoke("save_sample", body, {
      headers: { "x-file-name": "walked-away.bin" },
      onProgress: (sent) => {
        if (leaving || sent < 64 * 1048576) return;
        leaving = true;
        sessionStorage.setItem("reload-save.sent", String(sent));
        location.reload();
      },
    }, 600000);
    return new Promise(() => {});  // the reload ends this document
  }
  sessionStorage.removeItem("reload-save.sent");
  const started = performance.now();
  const [first, second] = await Promise.all(["after-reload-1.bin", "after-reload-2.bin"].map(
    (name) => E2E.invoke("save_sample", body, { headers: { "x-file-name": name } }, 600000)));
  return {
    walkedAwayAfter: Number(walkedAway),
    first,
    second,
    ms: Math.round(performance.now() - started),
    sent: { bytes: body.byteLength, sha256: await E2E.sha256(body) },
  };
});
