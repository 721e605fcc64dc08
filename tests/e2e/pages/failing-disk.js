// Saves on a disk that fails a step of the save (the driver injects the failure from outside with strace):
// the reply says so, and nothing the user would trust is left.
"use strict";

E2E.run(async () => {
  const small = E2E.patternBytes(5 * 1048576);
  const large = E2E.patternBytes(100 * 1048576);
  const results = {};
  if (await E2E.waitSignal("failing-disk.folder-flush", 60)) {
    results.folderFlush = await E2E.invoke("save_sample", small, { headers: { "x-file-name": "flush.wav" } }, 60000);
  }
  await E2E.post("failing-disk.folder-flush", results.folderFlush || {});
  if (await E2E.waitSignal("failing-disk.naming", 60)) {
    results.naming = await E2E.invoke("save_sample", large, { headers: { "x-file-name": "named.bin" } }, 120000);
  }
  await E2E.post("failing-disk.naming", results.naming || {});
  return results;
});
