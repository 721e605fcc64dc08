// Runs in a frame of another origin on the trusted page and tries to move the top level: on the top page's
// word, by script with no user action; and on a click inside it, with the user's action.
"use strict";

(() => {
  const params = new URLSearchParams(location.search);
  document.body.style.cssText = "margin:0; min-height:100vh; background:#d6e4ff; cursor:pointer;";
  window.addEventListener("message", (event) => {
    if (event.data && event.data.bust) {
      top.location = event.data.bust;
      parent.postMessage({ bustingFrame: "tried" }, "*");
    }
  });
  document.addEventListener("click", () => {
    top.location = params.get("clickTo");
    parent.postMessage({ bustingFrame: "clicked" }, "*");
  });
  parent.postMessage({ bustingFrame: "loaded" }, "*");
})();
