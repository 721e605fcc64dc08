// Tells the window, before the engine asks whether a navigation may happen, which navigations the page's top
// frame is about to start. WebKitGTK's navigation question does not say whether it is the top level's or a
// frame's; with this notice the answer is known before any request leaves, so an outside link goes to the
// browser unrequested. The navigation API's "navigate" event names the navigations of the top level that the
// page starts (links, forms, new addresses set by script, history) before the engine is asked, but not those
// to a scheme no document is fetched from (a mail link); the document's own events show the two kinds the
// user starts: a link clicked in the top document that targets the top level, and a form submitted there.
// One navigation may so be named twice; it uses up every notice that names it.
// Runs in its own script world, in the top frame only: the page's scripts and its frames can neither see it
// nor post to its channel.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.kestruneTopNavigation;
  if (!channel) return;
  const notify = (kind, address) => {
    try {
      channel.postMessage(`${kind} ${address}`);
    } catch (error) {
      // a notice that cannot be sent leaves the decision to the response, as before
    }
  };
  // No target, "_self", "_top" and "_parent" all mean the top level in the top document; any other name is a
  // frame or a new window, which the engine places itself.
  const targetsTopLevel = (target) => ["", "_self", "_top", "_parent"].includes(target.trim().toLowerCase());
  const baseTarget = () => {
    const base = document.querySelector("base[target]");
    return base ? base.getAttribute("target") : "";
  };
  const targetOf = (element, override) => {
    if (override !== null) return override;
    if (element.hasAttribute("target")) return element.getAttribute("target");
    return baseTarget();
  };

  if (window.navigation && typeof window.navigation.addEventListener === "function") {
    window.navigation.addEventListener("navigate", (event) => {
      // A fragment or a download changes no document; anything else is a load of the top level.
      if (event.hashChange || event.downloadRequest !== null) return;
      notify("navigate", event.destination.url);
    });
  }

  // Capture phase on the window: nothing in the page can stop the notice from being sent first. A click that
  // the page then cancels starts no navigation, and its notice expires unused.
  addEventListener("click", (event) => {
    if (event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return;
    const isLink = (node) =>
      (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute("href");
    const link = event.composedPath().find(isLink);
    if (link && targetsTopLevel(targetOf(link, null))) notify("link", link.href);
  }, true);

  addEventListener("submit", (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    const override =
      submitter && submitter.hasAttribute("formtarget") ? submitter.getAttribute("formtarget") : null;
    if (!targetsTopLevel(targetOf(form, override))) return;
    const action = submitter && submitter.hasAttribute("formaction") ? submitter.formAction : form.action;
    notify("form", action);
  }, true);
})();
