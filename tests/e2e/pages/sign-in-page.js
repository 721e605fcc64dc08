// A sign-in page of the service: shown in the window, but not a KESTRUNE page, so every command is refused.
// Scripts on such a page (third-party sign-in, analytics) can rewrite its address with history.replaceState;
// the document is still the sign-in page, so every command stays refused at "/kestrune" too.
"use strict";

E2E.run(async () => {
  const r = { bridge: typeof window.kestruneDesktop?.invoke, replies: await E2E.callEverything() };
  const original = location.href;
  history.replaceState(null, "", "/kestrune");
  r.rewritten = { address: location.href, replies: await E2E.callEverything() };
  history.replaceState(null, "", original);
  return r;
});
