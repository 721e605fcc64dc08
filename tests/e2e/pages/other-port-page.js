// The KESTRUNE path on another port: every command must be refused.
"use strict";

E2E.run(async () => ({
  bridge: typeof window.kestruneDesktop?.invoke,
  replies: await E2E.callEverything(),
}));
