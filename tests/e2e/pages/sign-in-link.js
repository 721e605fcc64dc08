// A sign-in link reaches the running application through a second start: the page hears
// "kestrune-desktop-auth" and takes the code once.
"use strict";

E2E.run(async () => {
  const r = { events: 0, codes: [] };
  let heard;
  const event = new Promise((resolve) => (heard = resolve));
  window.addEventListener("kestrune-desktop-auth", async () => {
    r.events += 1;
    r.codes.push(await E2E.invoke("take_auth_code"));
    heard();
  });
  r.before = await E2E.invoke("take_auth_code");
  await E2E.post("sign-in-link.listening", true);
  await Promise.race([event, E2E.sleep(30000)]);
  await E2E.sleep(1500);  // a second event (there must be none) would arrive meanwhile
  r.again = await E2E.invoke("take_auth_code");
  return r;
});
