// Runs in a frame of another origin, at an address that the window itself would hand to the browser. Tells
// the top page that it loaded, then, when the top page asks, follows a mail link or leaves for another page.
// Nothing of it may reach the system opener.
"use strict";

(() => {
  const label = window.name || "unnamed";
  const tell = (what) => parent.postMessage({ outsideFrame: label, ...what, address: location.href }, "*");
  window.addEventListener("message", async (event) => {
    const order = event.data || {};
    if (order.follow) {
      const link = document.createElement("a");
      link.href = order.follow;
      link.textContent = order.follow;
      document.body.append(link);
      link.click();
      await E2E.sleep(1200);
      tell({ followed: order.follow });
    } else if (order.leaveFor) {
      location.href = order.leaveFor;
    }
  });
  tell({ loaded: true });
})();
