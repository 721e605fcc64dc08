// Goes to the service's sign-in pages ("/~oauth…"), which stay in the window.
"use strict";

window.addEventListener("load", async () => {
  location.href = "/~oauth/e2e/sign-in-page?home=%2Fkestrune";
  await E2E.sleep(8000);
  await E2E.post("sign-in-page", { page: location.href, result: { navigationRefused: true } });
  location.href = "/kestrune";
});
