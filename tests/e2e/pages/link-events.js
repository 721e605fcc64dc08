// Listens for "kestrune-desktop-auth" while the driver starts the program again in many ways: every event is
// answered by take_auth_code and reported at once. Ends when the driver raises "link-events.stop".
"use strict";

E2E.run(async () => {
  const r = { events: 0, codes: [] };
  window.addEventListener("kestrune-desktop-auth", async () => {
    r.events += 1;
    const taken = await E2E.invoke("take_auth_code");
    r.codes.push(taken);
    await E2E.post("link-events.heard", { events: r.events, taken });
  });
  r.before = await E2E.invoke("take_auth_code");
  await E2E.post("link-events.listening", true);
  await E2E.waitSignal("link-events.stop", 600);
  r.after = await E2E.invoke("take_auth_code");
  return r;
});
