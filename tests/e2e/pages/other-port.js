// Opens the KESTRUNE path on another https port of the service host. The window's navigation rule lets it in
// (the port is not part of that rule), but the bridge serves only the service port.
"use strict";

window.addEventListener("load", async () => {
  const home = encodeURIComponent(`${location.origin}/kestrune`);
  location.href = `https://localhost:${E2E.params.get("alt")}/kestrune/e2e/other-port-page?home=${home}`;
  await E2E.sleep(8000);
  // Still here: the navigation was refused.
  await E2E.post("other-port-page", { page: location.href, result: { navigationRefused: true } });
  location.href = "/kestrune";
});
