// Large samples: the demo loop (a few MiB) and 64 MiB, which the bridge sends in parts, plus an odd size
// taken as a view into a larger buffer. The page reports the SHA-256 of what it sent, and the progress calls
// of the 64 MiB save.
"use strict";

E2E.run(async () => {
  const r = {};
  const loop = await E2E.fetchBytes("/kestrune/samples/loop-night-drive.wav");
  r.loop = await E2E.invoke("save_sample", loop, { headers: { "x-file-name": "loop-night-drive.wav" } }, 60000);
  r.loop.sent = { bytes: loop.byteLength, sha256: await E2E.sha256(loop) };

  const big = E2E.patternBytes(64 * 1048576);
  const bigSha = await E2E.sha256(big);
  const progress = [];
  r.big = await E2E.invoke("save_sample", new Blob([big]), {
    headers: { "x-file-name": "pattern-64MiB.bin" },
    onProgress: (sent, total) => progress.push([sent, total]),
  }, 180000);
  r.big.sent = { bytes: big.byteLength, sha256: bigSha };
  r.big.progress = progress;

  // 20 MiB and 3 bytes from offset 5 of the same buffer: a last part shorter than the others.
  const odd = new Uint8Array(big.buffer, 5, 20 * 1048576 + 3);
  r.odd = await E2E.invoke("save_sample", odd, { headers: { "x-file-name": "pattern-odd.bin" } }, 120000);
  r.odd.sent = { bytes: odd.byteLength, sha256: await E2E.sha256(odd) };
  return r;
});
