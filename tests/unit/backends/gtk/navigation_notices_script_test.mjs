// The navigation notices' script (src/backends/gtk/navigation_notices_script.js) in a small stand-in of a
// document: which notices each event produces, as a table of cases (trusted or not, prevented or not, the top
// document or a frame, the link's target, the navigation API's events, frame elements).
// Run: node tests/unit/backends/gtk/navigation_notices_script_test.mjs <script>

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import vm from "node:vm";

const source = readFileSync(process.argv[2], "utf8");

class FakeElement {
  constructor(attributes = {}) {
    this.attributes = { ...attributes };
    this.children = [];
  }
  hasAttribute(name) {
    return name in this.attributes;
  }
  getAttribute(name) {
    return this.attributes[name] ?? null;
  }
  querySelectorAll() {
    return this.children;
  }
}
class HTMLAnchorElement extends FakeElement {
  get href() {
    return this.attributes.href;
  }
}
class HTMLAreaElement extends HTMLAnchorElement {}
class HTMLFormElement extends FakeElement {
  get action() {
    return this.attributes.action;
  }
}
class HTMLIFrameElement extends FakeElement {
  get src() {
    return this.attributes.src;
  }
}
class HTMLFrameElement extends HTMLIFrameElement {}

// One document running the script: the top one, or a frame's.
function documentWith({ top }) {
  const messages = [];
  const listeners = {};
  const navigationListeners = {};
  const timers = [];
  let observe = null;
  const global = {
    HTMLAnchorElement, HTMLAreaElement, HTMLFormElement, HTMLIFrameElement, HTMLFrameElement,
    setTimeout: (callback) => timers.push(callback),
    addEventListener: (type, callback) => ((listeners[type] ||= []).push(callback)),
    document: { querySelector: () => null },
    MutationObserver: class {
      constructor(callback) {
        observe = callback;
      }
      observe() {}
    },
    navigation: {
      transition: null,
      addEventListener: (type, callback) => ((navigationListeners[type] ||= []).push(callback)),
      removeEventListener: (type, callback) => {
        navigationListeners[type] = (navigationListeners[type] || []).filter((c) => c !== callback);
      },
    },
    webkit: { messageHandlers: { kestruneNavigation: { postMessage: (message) => messages.push(message) } } },
  };
  global.window = global;
  global.top = top ? global : {};
  global.window.top = global.top;
  vm.runInNewContext(source, global);
  // Dispatches `event` to the script's listeners, lets the page's handlers act (`during`), then ends the
  // dispatch and runs the timers the script set.
  const dispatch = (bucket, type, event, during = () => {}) => {
    for (const callback of bucket[type] || []) callback(event);
    during(event);
    while (timers.length) timers.shift()();
  };
  return {
    messages,
    click: (event, during) => dispatch(listeners, "click", event, during),
    submit: (event, during) => dispatch(listeners, "submit", event, during),
    navigate: (event, during) => dispatch(navigationListeners, "navigate", event, (e) => {
      if (during) during(e, () => (navigationListeners.currententrychange || []).slice().forEach((c) => c()));
    }),
    mutate: (records) => observe(records),
  };
}

const link = (href, target) => new HTMLAnchorElement(target === undefined ? { href } : { href, target });
const click = (element, { trusted = true, ctrl = false } = {}) => ({
  isTrusted: trusted, button: 0, ctrlKey: ctrl, shiftKey: false, metaKey: false, altKey: false,
  defaultPrevented: false, composedPath: () => [element],
});
const prevent = (event) => (event.defaultPrevented = true);
const X = "https://example.org/x";

const clickCases = [
  ["a user's click on a link of the top document", true, link(X), {}, null, [`link ${X}`]],
  ["a user's click the page cancels is taken back", true, link(X), {}, prevent, [`link ${X}`, `cancel link ${X}`]],
  ["a synthetic click (a.click()) names nothing", true, link(X), { trusted: false }, null, []],
  ["a synthetic click the page cancels names nothing", true, link(X), { trusted: false }, prevent, []],
  ["a click with Ctrl names nothing", true, link(X), { ctrl: true }, null, []],
  ["a link to a new window names nothing", true, link(X, "_blank"), {}, null, []],
  ["a link into a named frame is that frame's, also when synthetic", true, link(X, "side"), { trusted: false },
   null, [`frame ${X}`]],
  ["a frame's own link is the frame's", false, link(X), {}, null, [`frame ${X}`]],
  ["a frame's own mail link is the frame's", false, link("mailto:a@example.org"), {}, null,
   ["frame mailto:a@example.org"]],
  ["a frame's link to the top level names nothing", false, link(X, "_top"), {}, null, []],
  ["a frame's link the page cancels is taken back", false, link(X), {}, prevent, [`frame ${X}`, `cancel frame ${X}`]],
];
for (const [what, top, element, options, during, expected] of clickCases) {
  const page = documentWith({ top });
  page.click(click(element, options), during || undefined);
  assert.deepEqual(page.messages, expected, what);
}

const form = (action, target) => new HTMLFormElement(target === undefined ? { action } : { action, target });
const submitCases = [
  ["a user's submission in the top document", true, true, form(X), null, [`form ${X}`]],
  ["a submission the page cancels is taken back", true, true, form(X), prevent, [`form ${X}`, `cancel form ${X}`]],
  ["a synthetic submit event names nothing", true, false, form(X), null, []],
  ["a form into a named frame is that frame's", true, true, form(X, "side"), null, [`frame-form ${X}`]],
  ["a frame's own form is the frame's", false, true, form(X), null, [`frame-form ${X}`]],
];
for (const [what, top, trusted, element, during, expected] of submitCases) {
  const page = documentWith({ top });
  page.submit({ isTrusted: trusted, target: element, submitter: null, defaultPrevented: false }, during || undefined);
  assert.deepEqual(page.messages, expected, what);
}

const navigateEvent = (overrides = {}) => ({
  isTrusted: true, hashChange: false, downloadRequest: null, defaultPrevented: false,
  destination: { url: X, sameDocument: false }, ...overrides,
});
const navigateCases = [
  ["a navigation of the top document", true, navigateEvent(), null, [`navigate ${X}`]],
  ["a navigation the page cancels is taken back", true, navigateEvent(), (event) => prevent(event),
   [`navigate ${X}`, `cancel navigate ${X}`]],
  ["a navigation the page takes over (same document) is taken back", true, navigateEvent(),
   (event, takenOver) => takenOver(), [`navigate ${X}`, `cancel navigate ${X}`]],
  ["a history entry of the same document names nothing", true,
   navigateEvent({ destination: { url: X, sameDocument: true } }), null, []],
  ["a fragment names nothing", true, navigateEvent({ hashChange: true }), null, []],
  ["a download names nothing", true, navigateEvent({ downloadRequest: "x.bin" }), null, []],
  ["an event the page dispatched itself names nothing", true, navigateEvent({ isTrusted: false }), null, []],
  ["a frame's own navigation is the frame's", false, navigateEvent(), null, [`frame ${X}`]],
];
for (const [what, top, event, during, expected] of navigateCases) {
  const page = documentWith({ top });
  page.navigate(event, during || undefined);
  assert.deepEqual(page.messages, expected, what);
}

{
  const page = documentWith({ top: true });
  const added = new HTMLIFrameElement({ src: "https://player.example.com/a" });
  const nested = new FakeElement();
  nested.children = [new HTMLIFrameElement({ src: "https://player.example.com/b" }), new HTMLIFrameElement()];
  const changed = new HTMLIFrameElement({ src: "https://player.example.com/c" });
  page.mutate([
    { type: "childList", addedNodes: [added, nested] },
    { type: "attributes", target: changed },
    { type: "attributes", target: new FakeElement({ src: "https://example.org/img" }) },
  ]);
  assert.deepEqual(page.messages, [
    "frame https://player.example.com/a", "frame https://player.example.com/b", "frame https://player.example.com/c",
  ], "frame elements given an address announce their frames' loads; other elements and frames without one do not");
}

console.log(`navigation notices' script: ${clickCases.length + submitCases.length + navigateCases.length + 1} cases passed`);
