// Tells the window, before the engine asks whether a navigation may happen, whose navigation it is. WebKitGTK's
// navigation question does not say whether the top level or a frame navigates; with these notices the answer
// is known before any request leaves, so an outside link goes to the browser unrequested, and a navigation
// that would be refused is refused before the engine stops the page's loads for it.
//
// In the top document:
// - the navigation API's "navigate" event names the navigations of the top level that the page starts (links,
//   forms, new addresses set by script, history), but not those to a scheme no document is fetched from (a
//   mail link);
// - a link that the user clicks and a form that the user submits, targeting the top level, are named from the
//   trusted event, which covers those schemes.
// In every document (the top one and each frame's):
// - a frame element given an address, and a link or form that names a frame, announce that frame's load;
// - a frame's own navigation API, links and forms announce the frame's own navigations.
// A notice is taken back when the page cancels the event or takes the navigation over (same document); a
// synthetic event (not isTrusted) never names a navigation of the top level.
// Runs in its own script world: the page's scripts can neither see it nor post to its channel.
(() => {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.kestruneNavigation;
  if (!channel) return;
  const notify = (message) => {
    try {
      channel.postMessage(message);
    } catch (error) {
      // a notice that cannot be sent leaves the navigation to the window's rule for unannounced ones
    }
  };
  const isTop = window === window.top;
  // Taken back once the event's dispatch is over, when the page prevented its default after all.
  const unlessPrevented = (event, kind, address) => {
    setTimeout(() => {
      if (event.defaultPrevented) notify(`cancel ${kind} ${address}`);
    }, 0);
  };

  // No target, "_self" (and, in the top document, "_top" and "_parent") mean this document's own frame; a
  // name means another frame (or a new window, which the engine never opens); "_blank" a new window.
  const ownTargets = isTop ? ["", "_self", "_top", "_parent"] : ["", "_self"];
  const baseTarget = () => {
    const base = document.querySelector("base[target]");
    return base ? base.getAttribute("target") : "";
  };
  const targetOf = (element, override) => {
    if (override !== null) return override;
    if (element.hasAttribute("target")) return element.getAttribute("target");
    return baseTarget();
  };
  const kindOfTarget = (target) => {
    const name = target.trim().toLowerCase();
    if (ownTargets.includes(name)) return "own";
    if (name === "_blank" || name === "_top" || name === "_parent") return "other";
    return "frame";
  };

  if (window.navigation && typeof window.navigation.addEventListener === "function") {
    window.navigation.addEventListener("navigate", (event) => {
      // A fragment, a history entry of the same document or a download loads no document.
      if (!event.isTrusted || event.hashChange || event.downloadRequest !== null) return;
      if (event.destination && event.destination.sameDocument) return;
      const address = event.destination.url;
      const kind = isTop ? "navigate" : "frame";
      notify(`${kind} ${address}`);
      // A navigation the page takes over becomes one of the same document: no document is fetched.
      const takenOver = () => notify(`cancel ${kind} ${address}`);
      window.navigation.addEventListener("currententrychange", takenOver, { once: true });
      setTimeout(() => {
        window.navigation.removeEventListener("currententrychange", takenOver);
        if (event.defaultPrevented) notify(`cancel ${kind} ${address}`);
      }, 0);
    });
  }

  // Capture phase on the window: nothing in the page can stop the notice from being sent before the engine
  // asks; the page may still cancel the click afterwards, which takes the notice back.
  addEventListener("click", (event) => {
    if (event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return;
    const isLink = (node) =>
      (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) && node.hasAttribute("href");
    const link = event.composedPath().find(isLink);
    if (!link) return;
    const target = kindOfTarget(targetOf(link, null));
    if (target === "frame" || (target === "own" && !isTop)) {
      // A link into a named frame, or a frame's own link (its mail links included, which its navigation
      // API does not name): a frame's navigation.
      notify(`frame ${link.href}`);
      unlessPrevented(event, "frame", link.href);
    } else if (target === "own" && isTop && event.isTrusted) {
      notify(`link ${link.href}`);
      unlessPrevented(event, "link", link.href);
    }
  }, true);

  addEventListener("submit", (event) => {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    const override =
      submitter && submitter.hasAttribute("formtarget") ? submitter.getAttribute("formtarget") : null;
    const action = submitter && submitter.hasAttribute("formaction") ? submitter.formAction : form.action;
    const target = kindOfTarget(targetOf(form, override));
    if (target === "frame" || (target === "own" && !isTop)) {
      notify(`frame-form ${action}`);
      unlessPrevented(event, "frame-form", action);
    } else if (target === "own" && isTop && event.isTrusted) {
      notify(`form ${action}`);
      unlessPrevented(event, "form", action);
    }
  }, true);

  // Frame elements of this document given an address, by the markup or by script: each such address is
  // that frame's load. Mutation records come after the script that made the change has run, which may be
  // after the engine asked; the window waits a little for them.
  const isFrame = (node) => node instanceof HTMLIFrameElement || node instanceof HTMLFrameElement;
  const announceFrame = (element) => {
    if (element.hasAttribute("src")) notify(`frame ${element.src}`);
  };
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.type === "attributes") {
        if (isFrame(record.target)) announceFrame(record.target);
        continue;
      }
      for (const node of record.addedNodes) {
        if (isFrame(node)) {
          announceFrame(node);
        } else if (node.querySelectorAll) {
          node.querySelectorAll("iframe, frame").forEach(announceFrame);
        }
      }
    }
  }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ["src"] });
})();
