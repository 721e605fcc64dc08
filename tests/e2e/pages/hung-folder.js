// A 100 MiB save into a library folder whose disk stops answering (the driver has stopped the file system's
// driver before this page runs): the save waits, and meanwhile every command that does not touch the
// library folder still answers at once.
"use strict";

E2E.run(async () => {
  const body = E2E.patternBytes(100 * 1048576);
  const save = E2E.invoke("save_sample", body, { headers: { "x-file-name": "hung.bin" } }, 120000);
  await E2E.post("hung-folder.sending", { bytes: body.byteLength });
  // Long enough for every part to reach the application, which cannot reach the folder.
  await new Promise((resolve) => setTimeout(resolve, 3000));
  const others = {
    takeCode: await E2E.invoke("take_auth_code", undefined, undefined, 5000),
    openExternal: await E2E.invoke("open_external", { url: "https://example.com/while-the-folder-hangs" }, undefined, 5000),
  };
  await E2E.post("hung-folder.others", others);
  return save;
});
