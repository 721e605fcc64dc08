// Two saves of 80 MiB whose files cannot be named for a long time (the driver slows the naming down from
// outside); the driver ends the application with SIGTERM while they wait.
"use strict";

E2E.run(async () => {
  const body = E2E.patternBytes(80 * 1048576);
  const sha256 = await E2E.sha256(body);
  await E2E.post("slow-naming.sending", { bytes: body.byteLength, sha256 });
  return Promise.all(["slow-1.bin", "slow-2.bin"].map(
    (name) => E2E.invoke("save_sample", body, { headers: { "x-file-name": name } }, 120000)));
});
