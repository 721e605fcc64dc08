// A sign-in page of the service: shown in the window, but not a KESTRUNE page, so every command is refused.
"use strict";

E2E.run(async () => ({
  bridge: typeof window.kestruneDesktop?.invoke,
  replies: await E2E.callEverything(),
}));
