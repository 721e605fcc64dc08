// The window's navigation rule seen from the page: every attempt below must leave the page where it is. The
// driver checks which of them reached the system opener (its log), in this order.
"use strict";

E2E.run(async () => {
  const start = location.href;
  const port = location.port ? `:${location.port}` : "";
  const attempts = [
    // [label, how, address]
    ["serviceHome", "link", `https://localhost${port}/elsewhere?from=link`],
    ["otherSite", "assign", "https://example.org/outside?q=1"],
    // Clicked by script, without the user: opens nothing (a user's click on a mail link is checked in
    // frame-busting.js).
    ["mail", "link", "mailto:someone@example.org?subject=Hello"],
    ["plainHttp", "assign", `http://localhost${port}/kestrune`],
    ["about", "assign", "about:blank"],
    ["data", "assign", "data:text/html,<p>data page</p>"],
    ["newWindow", "blank", "https://example.net/new-window"],
    ["script", "open", "https://example.net/window-open"],
  ];
  const r = { start, attempts: {} };
  for (const [label, how, address] of attempts) {
    if (how === "assign") {
      location.assign(address);
    } else if (how === "open") {
      r.windowOpen = String(window.open(address));
    } else {
      const link = document.createElement("a");
      link.href = address;
      link.textContent = label;
      if (how === "blank") link.target = "_blank";
      document.getElementById("stage").append(link);
      link.click();
    }
    await E2E.sleep(1200);
    r.attempts[label] = { stayedAt: location.href, alive: true };
  }
  r.bridgeAfter = await E2E.invoke("take_auth_code");
  return r;
});
