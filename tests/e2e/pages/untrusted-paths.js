// Pages of the service host outside the KESTRUNE site call every command. The top-level address is changed
// with history.replaceState, which moves the document without a navigation (the window's navigation rule
// would not let it go there). Every command must answer with its denial message and do nothing.
"use strict";

E2E.run(async () => {
  const original = location.href;
  const r = {};
  for (const address of ["/elsewhere", "/kestrune-beta/", "/Kestrune", "/"]) {
    history.replaceState(null, "", address);
    r[address] = { address: location.href, replies: await E2E.callEverything() };
  }
  // A body of several parts, two of them on their way at once: the page check's denial is the answer, not
  // the refusal of the part that arrives after the call has ended.
  history.replaceState(null, "", "/elsewhere");
  r.partsAtOnce = await E2E.invoke("save_sample", new Uint8Array(40 * 1048576), {
    headers: { "X-File-Name": "untrusted-parts.bin" },
  });
  history.replaceState(null, "", original);
  r.backAt = location.href;
  r.bridgeBack = await E2E.invoke("take_auth_code");
  return r;
});
